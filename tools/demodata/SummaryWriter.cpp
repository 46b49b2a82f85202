/*
 * Turns a list of journals into the figures of a set of books and writes journals, masters and
 * summaries to the database. The first half works in memory: it orders and numbers the journals,
 * then adds them up per key of branch, account, sub-account and department. The second half binds
 * rows to prepared inserts, with amounts as whole numbers until yen() converts them at the
 * binding. numberJournals has to run before the journals are written, since row numbers derive
 * from swkrec; the chart and the organisation have to be written before the journals, which look
 * up names in their tables. Everything runs in the caller's transaction and nothing here commits.
 */
#include "demodata/SummaryWriter.h"

#include <QHash>

#include "platform/progress/progress_pump.h"

#include <algorithm>
#include <tuple>

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

namespace {
// The HCODE of an account used without a sub-account: one space, whereas a missing branch or
// department is an empty string. writeChart gives each account a HOJOMST row with this code.
const QString kNoSub = QStringLiteral(" ");
}

// ---- Making the journals ---------------------------------------------------------------------

QDate monthEnd(const QDate& start, int monthIndex) {
    // Index 0 is the month of the start date itself. From 2023-04-01, index 10 gives 2024-02-01
    // and so 2024-02-29.
    const QDate first = start.addMonths(monthIndex);
    return QDate(first.year(), first.month(), first.daysInMonth());
}

// Periods are counted from 1 to 16; slot 0 is left out here and in the other loops over periods.
qint64 total(const Periods& p) {
    qint64 t = 0;
    for (int i = 1; i <= 16; ++i)
        t += p[i];
    return t;
}

void numberJournals(QList<Journal>& journals) {
    // Within one date the lower kessan comes first, and the stable sort keeps the given order of
    // journals equal in both. The numbers therefore come out the same for the same input, running
    // from 1 without gaps.
    std::stable_sort(journals.begin(), journals.end(), [](const Journal& a, const Journal& b) {
        return std::tie(a.date, a.kessan) < std::tie(b.date, b.kessan);
    });
    for (int i = 0; i < journals.size(); ++i)
        journals[i].swkrec = i + 1;
}

// Sums each key's change per period, counted positive on the account's own side. Without tax
// accounts a side contributes its full amount. With them it contributes the amount without tax,
// and the tax goes to the received or paid account: a sales side of 10000 plus 1000 tax gives
// 11000 on one key, or 10000 and 1000 on two.
QMap<Key, Periods> movements(const QList<Journal>& journals, const std::function<bool(const QString&)>& debitSide,
                             const ProvisionalTaxAccounts* tax) {
    QMap<Key, Periods> out;
    const auto add = [&](const Key& key, bool debit, qint64 amount, int mnum) {
        // A posting adds when it falls on the account's normal side, so a credit to an account
        // that is not debit-sided is positive. A key met for the first time starts from zero.
        out[key][mnum] += (debit == debitSide(key.kcode)) ? amount : -amount;
    };
    for (const Journal& j : journals) {
        platform::progressPoint();
        for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}}) {
            add({j.scode, s.kcode, s.hcode, s.bcode}, debit, tax ? s.nuk : s.amount(), j.mnum);
            // The tax line keeps the branch but drops sub-account and department. Its sign follows
            // the normal side of the tax account, not that of the account it came from.
            if (tax && s.taxKind != NoTax)
                add({j.scode, s.taxKind == SalesTax ? tax->received : tax->paid, kNoSub, QString()}, debit, s.zei,
                    j.mnum);
        }
    }
    return out;
}

Books::Books(std::function<bool(const QString&)> debitSide, std::function<bool(const QString&)> incomeStatement,
             const ProvisionalTaxAccounts* tax, const QMap<Key, qint64>& opening)
    : debitSide_(std::move(debitSide)), incomeStatement_(std::move(incomeStatement)) {
    // The tax accounts are copied, so the caller's object need not outlive the books.
    if (tax)
        tax_ = *tax;
    // Each balance holds two figures, tax included at 0 and tax excluded at 1. An opening balance
    // is one number and starts both.
    for (auto it = opening.begin(); it != opening.end(); ++it)
        balances_[it.key()] = {it.value(), it.value()};
}

// Moves both figures of a key with one sign, positive when the posting is on the account's normal
// side.
void Books::add(const Key& k, bool debit, qint64 included, qint64 excluded) {
    const qint64 sign = debit == debitSide_(k.kcode) ? 1 : -1;
    auto& b = balances_[k];
    b[0] += sign * included;
    b[1] += sign * excluded;
}

// Keeps both views of the books in step. With tax accounts, a sales credit of 10000 plus 1000 tax
// moves the sales account by 11000 included and 10000 excluded. Without them both figures take the
// full amount and stay equal.
void Books::post(const Journal& j) {
    for (const auto& [s, debit] : {std::pair{&j.debit, true}, std::pair{&j.credit, false}}) {
        add({j.scode, s->kcode, s->hcode, s->bcode}, debit, s->amount(), tax_ ? s->nuk : s->amount());
        // The included figure gets 0 because the tax is already inside the amount of the account
        // itself; adding it here would count it twice.
        if (tax_ && s->taxKind != NoTax)
            add({j.scode, s->taxKind == SalesTax ? tax_->received : tax_->paid, kNoSub, QString()}, debit, 0, s->zei);
        // Profit is kept per branch: credits raise it and debits lower it, whatever the account's
        // normal side. It follows the tax-excluded view when tax accounts are set.
        if (incomeStatement_(s->kcode))
            profit_[j.scode] += (debit ? -1 : 1) * (tax_ ? s->nuk : s->amount());
    }
}

// constFind leaves the map unchanged, so asking for a key that was never posted gives 0 without
// creating an entry.
qint64 Books::balance(const Key& k, bool taxExcluded) const {
    const auto it = balances_.constFind(k);
    return it == balances_.cend() ? 0 : (*it)[taxExcluded ? 1 : 0];
}

// Unlike movements, debit and credit are gathered separately and unsigned by account side, and the
// tax stays with the account that bore it. One key with a debit of 500 and a credit of 200 in a
// period keeps both numbers, not 300.
QMap<std::pair<Key, int>, PeriodSums> periodSums(const QList<Journal>& journals) {
    QMap<std::pair<Key, int>, PeriodSums> out;
    for (const Journal& j : journals) {
        platform::progressPoint();
        for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}}) {
            PeriodSums& m = out[{Key{j.scode, s.kcode, s.hcode, s.bcode}, j.mnum}];
            (debit ? m.karNuk : m.kasNuk) += s.nuk;
            (debit ? m.karTax : m.kasTax) += s.zei;
        }
    }
    return out;
}

// ---- Writing ---------------------------------------------------------------------------------

Insert::Insert(TIBDatabase& db, TIBTransaction& tr, const QString& table, const QStringList& columns)
    : q_(&db, &tr) {
    // Each parameter is named after its column, which is what lets callers bind with row["KCODE"].
    // Table BUMONMST with BCODE and BNAME becomes INSERT INTO BUMONMST (BCODE,BNAME) VALUES
    // (:BCODE,:BNAME).
    QStringList params;
    for (const QString& c : columns)
        params << ":" + c;
    q_.SetSQL(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, columns.join(','), params.join(',')));
}

// Every statement is a progress point: a large company is written row by row, and a signal
// stops the tool between two rows instead of after the last (the database layer has a point only
// where rows are fetched).
void Insert::exec() {
    platform::progressPoint();
    q_.ExecQuery();
    // The statement is closed but kept for the next row. Callers such as writeChart rely on values
    // bound earlier staying in place and rebind only the columns that change.
    q_.Close();
}

// For statements run once or seldom, with a new query object each time. An empty bind is allowed,
// as for SET GENERATOR, which has no parameters.
void exec(TIBDatabase& db, TIBTransaction& tr, const QString& sql, const std::function<void(TIBSQL&)>& bind) {
    platform::progressPoint();
    TIBSQL q(&db, &tr);
    q.SetSQL(sql);
    if (bind)
        bind(q);
    q.ExecQuery();
    q.Close();
}

// The statement has to contain all four parameters. A start of 2024-04-01 gives 2023-04-01 for
// ZKISHU and 2022-04-01 for ZZKISHU.
void bindFiscalYears(TIBSQL& q, const QDate& start, const QDate& end) {
    q.ParamByName("KISHU").setDate(start);
    q.ParamByName("KIMATU").setDate(end);
    q.ParamByName("ZKISHU").setDate(start.addYears(-1));
    q.ParamByName("ZZKISHU").setDate(start.addYears(-2));
}

// One fixed time for the creation and change stamps, so the rows do not depend on when the tool
// runs.
const QDateTime kStamp(QDate(2024, 3, 1), QTime(9, 0));

namespace {
// Whether each taxed side's tax is what the automatic calculation gives for the amount with tax
// included (10 %, fractions cut off), as the generator computes it.
bool automaticTax(const Journal& j) {
    // Multiplying first keeps the fraction until the division cuts it: 1099 gives 10990 / 110 =
    // 99. A side that is tax alone, say 500 of 500, would need 45 and fails, and one failing side
    // decides for the whole journal.
    for (const JournalSide* s : {&j.debit, &j.credit})
        if (s->taxKind != NoTax && s->zei != s->amount() * 10 / 110)
            return false;
    return true;
}

// Writes two rows per journal, one seen from the debit side and one from the credit side, each
// with the opposite side in the R_ columns. Returns the number of journals per branch, which
// writeJournalTables needs for the branch rows and generators.
QMap<QString, int> writeJournals(TIBDatabase& db, TIBTransaction& tr, const QString& table,
                                 const QList<Journal>& journals,
                                 const std::function<JournalAccount(const QString&)>& account) {
    static const QStringList sideColumns = {"KGROUP", "KCODE", "HCODE", "BCODE", "KNAME", "HNAME", "BNAME",
                                            "TAXCODE", "TAXUH", "NUK", "ZEI", "RIT"};
    QStringList columns = {"REC", "SWKREC", "SWKNO", "DELFLG", "TAISHAKU", "HIZUKE", "MNUM", "KESSAN", "DNUM",
                           "SDAYNUM", "MDAYNUM", "SCODE", "SITREC", "KINGAKU", "ZEIGAKU", "AUTCALCU",
                           "TAXCALCU", "TEKTEXT", "CTIME", "RTIME"};
    for (const QString& c : sideColumns)
        columns << c << "R_" + c;
    Insert row(db, tr, table, columns);

    // Names are read once into memory instead of once per row. The tab joins account and
    // sub-account code into one key, since a sub-account code is unique only within its account.
    // The read uses the same transaction, so masters written but not yet committed are found.
    QHash<QString, QString> subNames, deptNames;
    {
        TIBSQL q(&db, &tr);
        q.SetSQL("SELECT KCODE,HCODE,HNAME FROM HOJOMST");
        for (q.ExecQuery(); !q.Eof(); q.Next())
            subNames.insert(q.Fields(0).AsString() + '\t' + q.Fields(1).AsString(), q.Fields(2).AsString());
        q.SetSQL("SELECT BCODE,BNAME FROM BUMONMST");
        for (q.ExecQuery(); !q.Eof(); q.Next())
            deptNames.insert(q.Fields(0).AsString(), q.Fields(1).AsString());
    }
    // The prefix is empty for the row's own side and "R_" for the opposite one, so both sets of
    // columns are bound by the same code. A code without a name in the masters gives an empty
    // name.
    const auto bindSide = [&](const QString& prefix, const JournalSide& s) {
        const JournalAccount a = account(s.kcode);
        row[prefix + "KGROUP"].setString(a.group);
        row[prefix + "KCODE"].setString(s.kcode);
        row[prefix + "HCODE"].setString(s.hcode);
        row[prefix + "BCODE"].setString(s.bcode);
        row[prefix + "KNAME"].setString(a.name);
        // The row for kNoSub in HOJOMST bears the account's name; looking it up would show the
        // account name again as a sub-account.
        row[prefix + "HNAME"].setString(s.hcode == kNoSub ? QString() : subNames.value(s.kcode + '\t' + s.hcode));
        row[prefix + "BNAME"].setString(deptNames.value(s.bcode));
        row[prefix + "TAXCODE"].setInteger(taxCode(s.taxKind));
        row[prefix + "TAXUH"].setInteger(s.taxKind);
        row[prefix + "NUK"].setCurrency(yen(s.nuk));
        row[prefix + "ZEI"].setCurrency(yen(s.zei));
        row[prefix + "RIT"].setCurrency(s.taxKind == NoTax ? 0 : yen(10));
    };
    // A missing entry counts as 0, so each first journal gets number 1. The numbers follow the
    // order of the list, which is why it has to be sorted by date beforehand.
    QMap<QDate, int> dayNumbers;
    QMap<int, int> monthNumbers;
    QMap<QString, int> branchNumbers;
    for (const Journal& j : journals) {
        const int sitrec = ++branchNumbers[j.scode];
        const int sday = ++dayNumbers[j.date];
        // The year is part of the key: April 2023 is 202304 and never shares a counter with
        // another April.
        const int mday = ++monthNumbers[j.date.year() * 100 + j.date.month()];
        for (int taishaku = 1; taishaku <= 2; ++taishaku) {
            const JournalSide& own = taishaku == 1 ? j.debit : j.credit;
            const JournalSide& other = taishaku == 1 ? j.credit : j.debit;
            // Journal 1 takes rows 1 and 2, journal 3 rows 5 and 6. REC is unique only if swkrec
            // is.
            row["REC"].setInteger(j.swkrec * 2 - 2 + taishaku);
            row["SWKREC"].setInteger(j.swkrec);
            row["SWKNO"].setInteger(j.swkrec);
            row["DELFLG"].setInteger(0);
            row["TAISHAKU"].setInteger(taishaku);
            row["HIZUKE"].setDate(j.date);
            row["MNUM"].setInteger(j.mnum);
            row["KESSAN"].setInteger(j.kessan);
            row["DNUM"].setInteger(j.swkrec);
            row["SDAYNUM"].setInteger(sday);
            row["MDAYNUM"].setInteger(mday);
            row["SCODE"].setString(j.scode);
            row["SITREC"].setInteger(sitrec);
            // Both rows carry the debit side's amount, which presumes that the journal balances.
            // The tax beside it is the sum of both sides.
            row["KINGAKU"].setCurrency(yen(j.debit.amount()));
            row["ZEIGAKU"].setCurrency(yen(j.debit.zei + j.credit.zei));
            // A tax given by hand (the settlement's lines that are tax alone) is kept only with the
            // automatic calculation off: whatever recomputes a journal's tax from its own columns (a
            // journal file, a consolidation into a parent) would otherwise split the amount anew.
            row["AUTCALCU"].setInteger(automaticTax(j) ? 1 : 0);
            // The amount includes the tax (NUK + ZEI), which is what tax input kind 0 says.
            row["TAXCALCU"].setInteger(0);
            row["TEKTEXT"].setString(j.text);
            row["CTIME"].setDateTime(kStamp);
            row["RTIME"].setDateTime(kStamp);
            bindSide(QString(), own);
            bindSide(QStringLiteral("R_"), other);
            row.exec();
        }
    }
    return branchNumbers;
}
} // namespace

void writeJournalTables(TIBDatabase& db, TIBTransaction& tr, const JournalYears& years,
                        const std::function<JournalAccount(const QString&)>& account, const QString& tradeName,
                        const QList<BranchRow>& branches) {
    // Only the current year's counts are kept; the two past years go to their own tables and do
    // not affect branch counts or generators.
    const QMap<QString, int> perBranch = writeJournals(db, tr, "SIWAKE", years.current, account);
    writeJournals(db, tr, "KAKOSIWAKE1", years.previous, account);
    writeJournals(db, tr, "KAKOSIWAKE2", years.beforePrevious, account);

    // The row with the empty branch code stands for the company as a whole and bears its trade
    // name; its journal count is left at 0. The branches then reuse the same statement.
    Insert ins(db, tr, "SISETUMST", {"SCODE", "SNAME", "QM_JIGYOU", "BUMEX", "SIWAKECOUNT"});
    ins["SCODE"].setString(QString());
    ins["SNAME"].setString(tradeName);
    ins["QM_JIGYOU"].setInteger(0);
    ins["BUMEX"].setInteger(0);
    ins["SIWAKECOUNT"].setInteger(0);
    ins.exec();
    for (const BranchRow& b : branches) {
        ins["SCODE"].setString(b.scode);
        ins["SNAME"].setString(b.name);
        ins["QM_JIGYOU"].setInteger(b.division);
        ins["BUMEX"].setInteger(b.bumex);
        // A branch without journals is missing from the map and gets 0.
        ins["SIWAKECOUNT"].setInteger(perBranch.value(b.scode));
        ins.exec();
    }
    // Next numbers of the journal rows and of each branch's journals.
    exec(db, tr, QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO %1").arg(years.current.size() * 2));
    // The branch code is part of the generator's name, so a generator has to exist for each branch
    // that has journals. Branches without any are not touched.
    for (auto it = perBranch.begin(); it != perBranch.end(); ++it)
        exec(db, tr, QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO %2").arg(it.key()).arg(it.value()));
}

// Matching on KNAME replaces a role that is already there, so the account of a role can be set
// again without a duplicate row.
void writeSystemAccounts(TIBDatabase& db, TIBTransaction& tr, const QList<std::pair<const char*, QString>>& roles) {
    for (const auto& [role, kcode] : roles)
        exec(db, tr, "UPDATE OR INSERT INTO ACCDEF2 (KNAME,KCODE) VALUES (:KNAME,:KCODE) MATCHING (KNAME)",
             [&](TIBSQL& q) {
                 q.ParamByName("KNAME").setString(QString::fromUtf8(role));
                 q.ParamByName("KCODE").setString(kcode);
             });
}

void writeStatementLines(TIBDatabase& db, TIBTransaction& tr, const QString& table,
                         const QList<StatementLine>& lines) {
    Insert ins(db, tr, table, {"REC", "KGROUP", "SUBREC", "KNAME1"});
    for (const StatementLine& l : lines) {
        ins["REC"].setInteger(l.rec);
        ins["KGROUP"].setString(l.kgroup);
        ins["SUBREC"].setInteger(l.subrec);
        ins["KNAME1"].setString(l.name);
        ins.exec();
    }
}

// Writes each account together with its sub-accounts. REC is the position in the list, counted
// from 1, so the order of the list is the order stored.
void writeChart(TIBDatabase& db, TIBTransaction& tr, const QList<ChartAccount>& accounts) {
    Insert ins(db, tr, "KAMOKUMST",
               {"KCODE", "REC", "USERCODE", "KNAME", "KKANA", "DAC", "BLDAC", "USE", "DELFLG", "GROUPM0", "GROUPM1",
                "GROUPM2", "GROUPM3", "GROUPR1", "GROUPR2", "BPFLG", "HOJOSW", "KEIHKUBU", "EXT1_KS", "EXT1_A4",
                "EXT1_A3", "TAX_LCODE", "TAX_RCODE", "RTIME"});
    Insert sub(db, tr, "HOJOMST", {"KCODE", "HCODE", "HNAME", "HKANA", "RTIME"});
    int rec = 0;
    for (const ChartAccount& a : accounts) {
        ins["KCODE"].setString(a.kcode);
        ins["REC"].setInteger(++rec);
        ins["USERCODE"].setString(a.usercode);
        ins["KNAME"].setString(a.name);
        ins["KKANA"].setString(QString());
        ins["DAC"].setInteger(a.dac);
        ins["BLDAC"].setInteger(a.bldac);
        ins["USE"].setInteger(1);
        ins["DELFLG"].setInteger(0);
        ins["GROUPM0"].setString(a.groupM0);
        // One group serves all five columns; only GROUPM0 has a value of its own.
        for (const char* g : {"GROUPM1", "GROUPM2", "GROUPM3", "GROUPR1", "GROUPR2"})
            ins[g].setString(a.group);
        ins["BPFLG"].setString(a.bpflg);
        ins["HOJOSW"].setString(a.subs.isEmpty() ? QString() : QStringLiteral("○"));
        ins["KEIHKUBU"].setString(QString());
        // Line number 0 means that the account has no line in that statement form and is stored as
        // NULL, not as 0.
        for (auto [column, line] :
             {std::pair{"EXT1_KS", a.ksLine}, std::pair{"EXT1_A4", a.a4Line}, std::pair{"EXT1_A3", a.a3Line}}) {
            if (line)
                ins[column].setInteger(line);
            else
                ins[column].setNull();
        }
        ins["TAX_LCODE"].setInteger(a.taxCode);
        ins["TAX_RCODE"].setInteger(a.taxCode);
        ins["RTIME"].setDateTime(kStamp);
        ins.exec();

        // Each account gets the kNoSub row first, named like the account itself, even when it has
        // no sub-accounts.
        sub["KCODE"].setString(a.kcode);
        sub["HCODE"].setString(kNoSub);
        sub["HNAME"].setString(a.name);
        sub["HKANA"].setString(QString());
        sub["RTIME"].setDateTime(kStamp);
        sub.exec();
        // The text has the form "code=name|code=name": "1=A|2=B" gives codes 1 and 2. The name is
        // everything after the first "=", so it may contain another one; empty pieces are skipped.
        // KCODE, HKANA and RTIME stay bound from the row before.
        for (const QString& s : a.subs.split('|', Qt::SkipEmptyParts)) {
            sub["HCODE"].setString(s.section('=', 0, 0));
            sub["HNAME"].setString(s.section('=', 1));
            sub.exec();
        }
    }
}

void writeTotalLines(TIBDatabase& db, TIBTransaction& tr, const QList<TotalLineRow>& lines, bool withDivisions) {
    QStringList columns = {"ARRAYNUM", "KGROUP", "PLUSNAME", "MINUSNAME", "MODIFY", "KESSAN_USE", "KESSAN_TEXT",
                           "KESKUBUN"};
    // The column is named only on request, so a table without QM_JIGYOU can be written as well.
    if (withDivisions)
        columns << "QM_JIGYOU";
    Insert ins(db, tr, "ACCTOTALNAME", columns);
    for (const TotalLineRow& t : lines) {
        ins["ARRAYNUM"].setInteger(t.row);
        ins["KGROUP"].setString(t.kgroup);
        ins["PLUSNAME"].setString(t.plus);
        // Without a separate name for a negative total, the positive name is repeated and MODIFY
        // stays 0; a separate name sets it to 1.
        ins["MINUSNAME"].setString(t.minus.isEmpty() ? t.plus : t.minus);
        ins["MODIFY"].setInteger(t.minus.isEmpty() ? 0 : 1);
        ins["KESSAN_USE"].setInteger(t.kessanText.isEmpty() ? 0 : 1);
        ins["KESSAN_TEXT"].setString(t.kessanText);
        ins["KESKUBUN"].setInteger(t.keskubun);
        if (withDivisions)
            ins["QM_JIGYOU"].setInteger(t.divisions);
        ins.exec();
    }
}

// Departments are written before the groups and branch assignments that refer to their codes.
void writeOrganisation(TIBDatabase& db, TIBTransaction& tr, const Organisation& o) {
    Insert dept(db, tr, "BUMONMST", {"BCODE", "BNAME"});
    for (const auto& [code, name] : o.departments) {
        dept["BCODE"].setString(QString::fromUtf8(code));
        dept["BNAME"].setString(QString::fromUtf8(name));
        dept.exec();
    }
    // Writes one group and then its members. Department and branch groups share this code because
    // their tables differ only in names and in the member's code column. An empty member list
    // leaves a group row alone.
    const auto group = [&](const char* groupTable, const char* listTable, const char* codeColumn,
                           const QString& gcode, const QString& name, const QStringList& members) {
        exec(db, tr, QStringLiteral("INSERT INTO %1 (GCODE,GNAME) VALUES (:G,:N)").arg(QLatin1String(groupTable)),
             [&](TIBSQL& q) {
                 q.ParamByName("G").setString(gcode);
                 q.ParamByName("N").setString(name);
             });
        Insert member(db, tr, listTable, {"GCODE", codeColumn});
        for (const QString& m : members) {
            member["GCODE"].setString(gcode);
            member[codeColumn].setString(m);
            member.exec();
        }
    };
    group("GROUPMST", "GROUPLIST", "BCODE", QStringLiteral("B1"), o.departmentGroupName, o.departmentGroup);
    group("SISETUGROUP", "SISETUGROUPLIST", "SCODE", QStringLiteral("G1"), o.branchGroupName, o.branchGroup);
    Insert branchDept(db, tr, "SISETUBUM", {"SCODE", "BCODE"});
    for (const auto& [scode, departments] : o.branchDepartments)
        for (const QString& dp : departments) {
            branchDept["SCODE"].setString(scode);
            branchDept["BCODE"].setString(dp);
            branchDept.exec();
        }
}

// Accounts outside the income statement get 0 in all periods, and percent is not called for them.
Periods allocationOf(bool incomeStatement, const std::function<int(int)>& percent) {
    Periods out{};
    for (int p = 1; incomeStatement && p <= 16; ++p)
        out[p] = percent(p);
    return out;
}

namespace {
// The period number is padded here, HAIBUN01 to HAIBUN16, but not in the past-year table, where it
// is HAIBUN_1. writeBalance and writePastYear build the same names again, so a change has to be
// made in both places.
QStringList balanceColumns() {
    QStringList c = {"SCODE", "KCODE", "HCODE", "BCODE", "KAISIZAN", "KAKOZAN", "KISHU_KOMI", "KISHU_NUKI"};
    for (int p = 1; p <= 16; ++p)
        c << QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0'));
    return c;
}

// Four columns for each of 16 periods follow the seven leading ones, 71 in all.
QStringList pastYearColumns() {
    QStringList c = {"NENDO", "SCODE", "KCODE", "HCODE", "BCODE", "KISHU", "TRIGGER_SWITCH"};
    for (int p = 1; p <= 16; ++p)
        c << QStringLiteral("KOMIZAN_%1").arg(p) << QStringLiteral("NUKIZAN_%1").arg(p)
          << QStringLiteral("IKKATSU_%1").arg(p) << QStringLiteral("HAIBUN_%1").arg(p);
    return c;
}

// Binds the part common to the three summary tables. Each of their column lists has to contain
// these four names.
void bindKey(Insert& row, const Key& k) {
    row["SCODE"].setString(k.scode);
    row["KCODE"].setString(k.kcode);
    row["HCODE"].setString(k.hcode);
    row["BCODE"].setString(k.bcode);
}
} // namespace

// The three statements are set up once and reused for each row, so the database and the
// transaction have to outlive the writer. The write methods fill different tables and need no
// order among themselves.
SummaryWriter::SummaryWriter(TIBDatabase& db, TIBTransaction& tr)
    : sz_(db, tr, "KAMOKU_SZ", balanceColumns()),
      ms_(db, tr, "KAMOKU_MS",
          {"SCODE", "KCODE", "HCODE", "BCODE", "MNUM", "KAR_NUK", "KAR_TAX", "KAR_IKKATSU", "KAS_NUK", "KAS_TAX",
           "KAS_IKKATSU", "BYOSAN", "BYOSAN2", "BYOSAN3", "RW_JISSEKI", "RW_JISSEKI_KBN"}),
      kako_(db, tr, "KAKOZAN", pastYearColumns()) {}

// Binds all columns on every call, so nothing of the previous key remains in the reused statement.
void SummaryWriter::writeBalance(const Key& k, qint64 kakozan, qint64 kishuKomi, qint64 kishuNuki,
                                 const Periods& allocation) {
    bindKey(sz_, k);
    sz_["KAISIZAN"].setCurrency(0);
    sz_["KAKOZAN"].setCurrency(yen(kakozan));
    sz_["KISHU_KOMI"].setCurrency(yen(kishuKomi));
    sz_["KISHU_NUKI"].setCurrency(yen(kishuNuki));
    for (int p = 1; p <= 16; ++p)
        sz_[QStringLiteral("HAIBUN%1").arg(p, 2, 10, QLatin1Char('0'))].setCurrency(yen(allocation[p]));
    sz_.exec();
}

// Takes the unsigned debit and credit sums as periodSums gives them, with the budget of the same
// key and period in one row.
void SummaryWriter::writePeriod(const Key& k, int period, const PeriodSums& sums, const Budget& budget) {
    bindKey(ms_, k);
    ms_["MNUM"].setInteger(period);
    ms_["KAR_NUK"].setCurrency(yen(sums.karNuk));
    ms_["KAR_TAX"].setCurrency(yen(sums.karTax));
    ms_["KAS_NUK"].setCurrency(yen(sums.kasNuk));
    ms_["KAS_TAX"].setCurrency(yen(sums.kasTax));
    for (const char* c : {"KAR_IKKATSU", "KAS_IKKATSU"})
        ms_[c].setCurrency(0);
    ms_["BYOSAN"].setCurrency(yen(budget.byosan));
    ms_["BYOSAN2"].setCurrency(yen(budget.byosan2));
    ms_["BYOSAN3"].setCurrency(yen(budget.byosan3));
    ms_["RW_JISSEKI"].setCurrency(yen(budget.jisseki));
    ms_["RW_JISSEKI_KBN"].setInteger(budget.jissekiKbn);
    ms_.exec();
}

// One row holds a whole past year of a key: the opening balance, then the tax-included,
// tax-excluded and allocation figures of each period. The arrays are read from 1 to 16, in line
// with pastYearColumns.
void SummaryWriter::writePastYear(const Key& k, int nendo, qint64 kishu, const Periods& komi, const Periods& nuki,
                                  const Periods& allocation) {
    kako_["NENDO"].setInteger(nendo);
    bindKey(kako_, k);
    kako_["KISHU"].setCurrency(yen(kishu));
    kako_["TRIGGER_SWITCH"].setInteger(0);
    for (int p = 1; p <= 16; ++p) {
        kako_[QStringLiteral("KOMIZAN_%1").arg(p)].setCurrency(yen(komi[p]));
        kako_[QStringLiteral("NUKIZAN_%1").arg(p)].setCurrency(yen(nuki[p]));
        kako_[QStringLiteral("IKKATSU_%1").arg(p)].setCurrency(0);
        kako_[QStringLiteral("HAIBUN_%1").arg(p)].setCurrency(yen(allocation[p]));
    }
    kako_.exec();
}

} // namespace demodata
