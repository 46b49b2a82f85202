#pragma once
// Company databases with a small chart of accounts and tax master for storing journals: the data
// module's company database (the target an import writes to) and, on request, a second company
// database standing for a child data set.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "JournalGlobals.h"
#include "JournalTestSupport.h"
#include "consolidation/z5SiwakeIO.h"

namespace journaltest {

inline const QString kTab = QStringLiteral("\t");

// A line of layout 0 for branch 01: cash to sales of department 10, changed column by column.
inline QString layout0Line(const std::map<int, QString>& AChanged, int AColumns = 30) {
    QStringList c{QStringLiteral("2024/06/15"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                  QStringLiteral("01"), QStringLiteral("1110"), QStringLiteral("100"), QStringLiteral(" "),
                  QStringLiteral(" "), QStringLiteral("0"), QStringLiteral("4110"), QStringLiteral("300"),
                  QStringLiteral(" "), QStringLiteral("10"), QStringLiteral("110"), QStringLiteral("11000"),
                  QStringLiteral("1000"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("1"),
                  QStringLiteral("0"), QStringLiteral("\"売上\""), QStringLiteral("\"\""), QStringLiteral("0"),
                  QStringLiteral("0"), QStringLiteral("\"\""), QStringLiteral("\"\""), QStringLiteral("\"0\""),
                  QString(), QStringLiteral("2024/06/16")};
    for (const auto& [i, v] : AChanged) c[i] = v;
    while (c.size() < AColumns) c << QStringLiteral("x");
    return QStringList(c.mid(0, AColumns)).join(kTab);
}

// Branches 01 and 02; cash (100), a bank account with sub-accounts (200), sales kept by department
// 10 (300) with taxed sales; tax codes 0, 110 and 511.
inline void seedChart(platform::ibx::TIBDatabase& ADb) {
    static const char* const statements[] = {
        "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店')",
        "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店')",
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES (' ', '')",
        "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部')",
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1) VALUES ('K100', '100', '現金', '1110')",
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1) VALUES ('K200', '200', '普通預金', '1120')",
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, TAX_RCODE) VALUES ('K300', '300', '売上高', '4110', 110)",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K100', ' ', '')",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K200', ' ', '')",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME, TAX_LCODE, ZEIRITUKBN) VALUES ('K200', '01', 'A銀行', 511, 3)",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K300', ' ', '')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K100', ' ', ' ')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K200', ' ', ' ')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K200', '01', ' ')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K300', ' ', ' ')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K300', ' ', '10')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('02', 'K100', ' ', ' ')",
        "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('02', 'K300', ' ', ' ')",
        "INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (0, '対象外', '対象外', 0, 0)",
        "INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (110, '仮受', '課税売上', 1, 2)",
        "INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (511, '仮払', '課税仕入', 2, 1)",
    };
    platform::ibx::TIBTransaction t(&ADb);
    t.StartTransaction();
    platform::ibx::TIBSQL q(&ADb, &t);
    for (const char* s : statements) {
        q.SetSQL(QString::fromUtf8(s));
        q.ExecQuery();
        q.Close();
    }
    t.Commit();
}

// The target database carries the chart; the fiscal year runs April 2024 to March 2025 and the
// operator (code 7, branch 01) may use every branch.
class StoreTest : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        seedChart(db());
        setFiscalYearAndOperator();
    }

    // A journal of branch 01 on 2024-06-15: cash to sales of department 10.
    static TSWKREC journal(TSiwakeWrite& AWriter) {
        TSWKREC r;
        AWriter.InitSiwakeRec(r, 0, EncodeDate(2024, 6, 15));
        r.SCODE = QStringLiteral("01");
        r.LK.KGROUP = QStringLiteral("1110");
        r.LK.KCODE = QStringLiteral("100");
        r.LK.HCODE = QStringLiteral(" ");
        r.LK.BCODE = QStringLiteral(" ");
        r.LK.KNAME = QStringLiteral("現金");
        r.LK.TAXCODE = QStringLiteral("0");
        r.RK.KGROUP = QStringLiteral("4110");
        r.RK.KCODE = QStringLiteral("300");
        r.RK.HCODE = QStringLiteral(" ");
        r.RK.BCODE = QStringLiteral("10");
        r.RK.KNAME = QStringLiteral("売上高");
        r.RK.BNAME = QStringLiteral("営業部");
        r.RK.TAXCODE = QStringLiteral("110");
        r.KINGAKU = Currency(11000);
        r.ZEIGAKU = Currency(1000);
        r.AUTCALCU = 1;
        r.TAXCALCU = 1;
        r.TEKTEXT = QStringLiteral("売上");
        return r;
    }

    // Stores a row in a transaction of its own.
    static Integer store(TSiwakeWrite& AWriter, TSWKREC& ARow) {
        AWriter.TransStart = true;
        return AWriter.PutSiwake(ARow);
    }

    // One value of the first row a query returns, in a transaction of its own.
    QVariant value(const QString& sql) { return valueIn(db(), sql); }
    static QVariant valueIn(platform::ibx::TIBDatabase& ADb, const QString& sql) {
        platform::ibx::TIBTransaction t(&ADb);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&ADb, &t);
        q.SetSQL(sql);
        q.ExecQuery();
        const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
        q.Close();
        t.Commit();
        return v;
    }
};

// A second company database with the same chart: the child data set a consolidation reads.
class ChildTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        const QString local = dir_.file(QStringLiteral("child.fdb"));
        ASSERT_TRUE(QFile::copy(companyTemplate(), local));
        QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
        child_ = std::make_unique<platform::ibx::TIBDatabase>();
        child_->DatabaseName = testsupport::databaseName(local);
        child_->Params = credentials();
        child_->Open();
        childTr_ = std::make_unique<platform::ibx::TIBTransaction>(child_.get());
        seedChart(*child_);
    }
    void TearDown() override {
        childTr_.reset();
        child_.reset();
        StoreTest::TearDown();
    }

    std::unique_ptr<platform::ibx::TIBDatabase> child_;
    std::unique_ptr<platform::ibx::TIBTransaction> childTr_;
};

} // namespace journaltest
