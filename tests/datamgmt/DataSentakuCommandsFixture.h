#pragma once
// What the tests of the commands on data sets share, embedded and on the private server: a box
// recorder, company data sets with known facts in the list, and the focus on a row of the dialog.
#include <QTest>

#include <memory>

#include "DataListStoreFixture.h"
#include "core/uAccMessage.h"
#include "datamgmt/z5DataSentaku.h"

namespace dscmdtest {

using namespace dltest;

// Answers every box in turn from a queue (then with a default) and keeps what they said.
class Boxes final : public IMessageService {
public:
    explicit Boxes(Integer fallback = mrOk) : fallback_(fallback), previous_(SetMessageService(this)) {}
    ~Boxes() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        texts << MessageText(rec);
        return next();
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        texts << rec.MainCaption;
        return next();
    }
    QList<Integer> answers;
    QStringList texts;

private:
    Integer next() { return answers.isEmpty() ? fallback_ : answers.takeFirst(); }
    Integer fallback_;
    IMessageService* previous_;
};

class CommandsFixture : public DataListStoreFixture {
protected:
    // What the dialog's commands need besides the list: no data-access limits and the
    // operator's own folders.
    void commandSettings() {
        SysDef.DataSeigenNasi = 1;
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        SysDef.INI = folder(QStringLiteral("ini"));
        SysDef.USER = folder(QStringLiteral("user"));
        SysDef.EXEPATH = folder(QStringLiteral("exe"));
    }
    // A company data set in area `rec` with its facts in ACCDEF1 and its row in the list.
    QString company(Integer rec, const QString& shougou, const QString& listName, QVariantMap more = {},
                    const QString& kimatu = QStringLiteral("2026-03-31")) {
        const QString dir = area(rec);
        QDir().mkpath(dir);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        execOn(dir, QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, DATATYPE, NENDO, KISHU, KIMATU) "
                                   "VALUES (1, '%1', 'C%2', '%3', 1, 5, '2025-04-01', '%4')")
                        .arg(listName).arg(rec).arg(shougou, kimatu));
        more.insert(QStringLiteral("DATACODE"), QStringLiteral("C%1").arg(rec));
        more.insert(QStringLiteral("SHOUGOU"), shougou);
        more.insert(QStringLiteral("DATATYPE"), 1);
        addArea(rec, dir, listName, more);
        return dir;
    }
    // The company database in `dir`, connected for one use.
    template <typename F>
    static auto onCompany(const QString& dir, F&& use) {
        dmtest::TIBDatabase db;
        db.DatabaseName = testsupport::databaseName(dir + QStringLiteral("/vmacc2.fdb"));
        db.Params = credentials();
        db.Open();
        auto result = use(db);
        db.Close();
        return result;
    }
    static void execOn(const QString& dir, const QString& sql) {
        onCompany(dir, [&](dmtest::TIBDatabase& db) {
            exec(db, sql);
            return true;
        });
    }
    static QVariant valueOn(const QString& dir, const QString& sql) {
        return onCompany(dir, [&](dmtest::TIBDatabase& db) { return scalar(db, sql); });
    }
    static QStringList rowsOn(const QString& dir, const QString& sql) {
        return onCompany(dir, [&](dmtest::TIBDatabase& db) { return rowsOf(db, sql); });
    }
    static Integer status(const QString& dir) {
        TDataInfomation info;
        return info.ReadIniValue(dir, QStringLiteral("DATASTS"), QStringLiteral("STATUS")).toInt();
    }

    // A dialog of process type 0 with the grid focused on the row of data-list number `rec`.
    std::unique_ptr<TDataSentakuBox> dialog() {
        auto box = std::make_unique<TDataSentakuBox>();
        box->SetProcType(0);
        box->SetPrepare(true);
        box->show();
        box->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
        box->cxGrid1->setFocus();
        return box;
    }
    static void focus(TDataSentakuBox& box, Integer rec, Integer child = -1) {
        if (!focusRow(box, rec, child)) ADD_FAILURE() << "no row " << rec;
    }
    // As focus(), for a test where a dialog may rightly list no such row: answers whether it did.
    static bool focusRow(TDataSentakuBox& box, Integer rec, Integer child = -1) {
        // A progress window may have taken the activation meanwhile.
        if (!box.isActiveWindow()) {
            box.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        }
        TDataListGrid& g = box.Grid();
        box.cxGrid1->setFocus();
        for (int r = 0; r < g.rowCount(); ++r) {
            const bool isChild = g.text(r, dscol::GassanKbn) == "10";
            if (g.text(r, dscol::Rec).toInt() != rec || isChild != (child >= 0)) continue;
            if (isChild && g.text(r, dscol::ChildIndex).toInt() != child) continue;
            g.setCurrentCell(r, dscol::Code);
            box.SetFuncKeyCaption();
            return true;
        }
        return false;
    }
    static QString cell(TDataSentakuBox& box, Integer col) {
        return box.Grid().text(box.Grid().currentRow(), col);
    }
};

} // namespace dscmdtest
