#pragma once
// A data module on a fresh definition database in a local data folder named "DATA", as the
// operator group of stand-alone use (10000), with helpers to put rows into the data-list tables
// and read them back.
#include <QDate>
#include <QDir>
#include <QVariantMap>

#include "../core/DataModuleFixture.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5ComDataSentaku.h"

namespace dltest {

using dmtest::credentials;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

constexpr Integer kGroup = 10000;

class DataListStoreFixture : public dmtest::DataModuleFixture {
protected:
    void SetUp() override {
        DataModuleFixture::SetUp();
        SysDef.IBPATHDEF = folder(QStringLiteral("DATA"));
        SysDef.GROUPID = kGroup;
        SysDef.OPCODE = kGroup * 10000 + 10;
        SysDef.OPCODE2 = 10;
        savedLimit = DataListMax;
        DataListMax = 120;
    }
    void TearDown() override {
        DataListMax = savedLimit;
        DataModuleFixture::TearDown();
    }

    // Creates the definition database of the variant and connects the module to it.
    void openDefinition(const schema::Symbols& symbols = {}) {
        const QString path = SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb");
        schema::createDatabase(testsupport::databaseName(path), credentials(), schema::DatabaseKind::Definition,
                               symbols);
        dm->IBDatabaseDEF.DatabaseName = testsupport::databaseName(path);
        dm->IBDatabaseDEF.Params = credentials();
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
    }

    std::unique_ptr<TDataSentakuListCtl> controller(TMqAppType type = mqatSA) {
        auto ctl = std::make_unique<TDataSentakuListCtl>();
        ctl->SetAppType(type);
        return ctl;
    }

    // One row with the given columns (values bound as they are).
    void addRow(const QString& table, const QVariantMap& values) {
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        QStringList names = values.keys();
        QStringList params;
        for (const QString& n : names) params << QLatin1Char(':') + n;
        q.SetSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), params.join(',')));
        for (const QString& n : names) q.ParamByName(n).setValue(values.value(n));
        q.ExecQuery();
        q.Close();
        t.Commit();
    }
    // A local data-list row of the group; `more` adds or overrides columns.
    void addArea(Integer rec, const QString& path, const QString& name, QVariantMap more = {},
                 const QString& table = QStringLiteral("DATALIST")) {
        QVariantMap v{{"REC", rec}, {"GROUPID", kGroup}, {"PASNAME", path}, {"ENTTEXT", name},
                      {"SHOUGOU", name.isEmpty() ? QString() : name + QStringLiteral("株式会社")}};
        for (auto it = more.cbegin(); it != more.cend(); ++it) v.insert(it.key(), it.value());
        addRow(table, v);
    }

    // The rows of a query, each as its columns joined by "|".
    QStringList rows(const QString& sql) { return rowsOf(dm->IBDatabaseDEF, sql); }
    static QStringList rowsOf(dmtest::TIBDatabase& db, const QString& sql) {
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.SetSQL(sql);
        QStringList out;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList cols;
            for (int i = 0; i < q.FieldCount(); ++i) cols << q.Fields(i).AsString();
            out << cols.join('|');
        }
        q.Close();
        t.Commit();
        return out;
    }
    QString one(const QString& sql) {
        const QStringList r = rows(sql);
        return r.isEmpty() ? QString() : r.first();
    }

    static QList<Integer> recs(const TDataSentakuListCtl& ctl) {
        QList<Integer> out;
        for (const TDataSentakuRec& item : ctl.ItemList()) out << item.Data.Rec;
        return out;
    }
    QString area(Integer rec) const { return SysDef.IBPATHDEF + QStringLiteral("/%1").arg(rec, 4, 10, QLatin1Char('0')); }

    Integer savedLimit = 120;
};

} // namespace dltest
