/*
 * Makes Firebird company databases filled with demo data, and works out from the same data the
 * figures a test can expect. One empty database is built per run and copied for each company;
 * standardCompany keeps the filled ones by start month. journalMovements and lineBalance add up
 * journals and openings in plain C++, without the database, giving a test a second road to the
 * figures. CompanyTest points the process-wide records and DM at a company; connect has to follow
 * the base SetUp, which clears AccInf.
 */
#include "CompanyFixture.h"

#include <QFile>

#include <map>
#include <stdexcept>

#include "schema/SchemaApplier.h"

using demodata::CompanyData;
using demodata::Journal;
using demodata::Key;

namespace balancetest {

QStringList connectionParams()
{
    return {QStringLiteral("user_name=") + testsupport::userName(),
            QStringLiteral("password=") + testsupport::password(), QStringLiteral("lc_ctype=UTF8")};
}

namespace {

// The databases live as long as the test binary; the folder goes with it.
testsupport::TempDir& databaseFolder()
{
    static testsupport::TempDir dir;
    return dir;
}

// Applying the company scripts takes long; every company starts as a copy of one empty database.
const QString& emptyCompanyPath()
{
    // The static initialiser runs the scripts on the first call alone; if it throws, the next call
    // tries again.
    static const QString path = [] {
        const QString p = databaseFolder().file(QStringLiteral("company-empty.fdb"));
        schema::createDatabase(testsupport::databaseName(p), connectionParams(), schema::DatabaseKind::Company);
        return p;
    }();
    return path;
}

} // namespace

QString emptyCompanyCopy(const QString& fileName)
{
    const QString path = databaseFolder().file(fileName);
    // QFile::copy does not overwrite, so a file of this name has to go first. Reusing a name
    // therefore discards the earlier database.
    QFile::remove(path);
    if (!QFile::copy(emptyCompanyPath(), path))
        throw std::runtime_error("cannot copy the empty company database");
    return testsupport::databaseName(path);
}

namespace {

CompanyDatabase makeCompany(int startMonth)
{
    CompanyDatabase c;
    demodata::CompanyOptions options;
    options.startMonth = startMonth;
    c.data = demodata::makeCompanyData(options);
    c.path = databaseFolder().file(QStringLiteral("company-start%1.fdb").arg(startMonth));
    c.name = emptyCompanyCopy(QStringLiteral("company-start%1.fdb").arg(startMonth));
    platform::ibx::TIBDatabase db;
    db.DatabaseName = c.name;
    db.Params = connectionParams();
    db.Open();
    demodata::writeCompanyData(db, c.data);
    // Closed before the company is handed out; each test opens its own connection through TDM.
    db.Close();
    return c;
}

} // namespace

// Tests with the same start month share one database, so rows a test commits are seen by later
// ones. The reference stays valid as companies are added, because std::map does not move its
// entries.
const CompanyDatabase& standardCompany(int startMonth)
{
    static std::map<int, CompanyDatabase> companies;
    auto it = companies.find(startMonth);
    if (it == companies.end())
        it = companies.emplace(startMonth, makeCompany(startMonth)).first;
    return it->second;
}

// Each journal is posted once to its debit and once to its credit account, in the slot of its
// month. With nuk 1000 and zei 100, tax 0 posts 1100 to the account; another tax mode posts 1000,
// and the 100 goes to the provisional tax account if ATaxToProvisional is set, else nowhere. A
// side marked NoTax posts nuk alone.
Movements journalMovements(const CompanyData& d, const QList<Journal>& journals, int tax,
                           bool ATaxToProvisional)
{
    Movements m;
    for (const Journal& j : journals) {
        for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}}) {
            auto add = [&](const QString& kcode, const QString& hcode, qint64 amount) {
                auto& cell = m[Key{j.scode, kcode, hcode, s.bcode}][std::size_t(j.mnum)];
                (debit ? cell.first : cell.second) += amount;
            };
            if (tax == 0 || s.taxKind == demodata::NoTax) {
                add(s.kcode, s.hcode, s.nuk + (tax == 0 ? s.zei : 0));
            } else {
                add(s.kcode, s.hcode, s.nuk);
                if (ATaxToProvisional)
                    add(s.taxKind == demodata::SalesTax ? d.provisionalTaxReceived : d.provisionalTaxPaid,
                        QStringLiteral(" "), s.zei);
            }
        }
    }
    return m;
}

// One account with dac 1 makes the line a debit line, whatever the others are. Without one, dac 3
// makes it a credit line; if neither occurs, the last account decides, and 4 means debit. A line
// with 3 and 4 is thus a credit line.
bool lineIsDebitSide(const CompanyData& d, int ksLine)
{
    bool debit = false, credit = false;
    int other = 0;
    for (const demodata::Account& a : d.accounts) {
        if (a.ksLine != ksLine)
            continue;
        debit |= a.dac == 1;
        credit |= a.dac == 3;
        other = a.dac;
    }
    return debit || (!credit && other == 4);
}

// Sums over all facilities, sub-accounts and departments of an account, since only kcode is
// matched. An opening of 500 on a debit account with 300 debit and 100 credit gives 700, or -700
// on a credit line. With upTo 0 the openings alone count.
qint64 lineBalance(const CompanyData& d, int ksLine, const QMap<Key, qint64>& openings,
                   const Movements& movements, int upTo)
{
    // Debit minus credit of every account of the line, then on the line's side.
    qint64 dr = 0;
    for (const demodata::Account& a : d.accounts) {
        if (a.ksLine != ksLine)
            continue;
        for (auto it = openings.begin(); it != openings.end(); ++it)
            if (it.key().kcode == a.kcode)
                dr += a.debitSide() ? it.value() : -it.value();
        for (auto it = movements.begin(); it != movements.end(); ++it)
            if (it.key().kcode == a.kcode)
                for (int p = 1; p <= upTo; ++p)
                    dr += it.value()[std::size_t(p)].first - it.value()[std::size_t(p)].second;
    }
    return lineIsDebitSide(d, ksLine) ? dr : -dr;
}

void CompanyTest::connect(const CompanyDatabase& company)
{
    const CompanyData& d = company.data;
    AccInf.DATATYPE = 1;
    AccInf.CODETYPE = 1;
    AccInf.ZaimuDataType = mqztBasic;
    AccInf.KAISINO = d.options.startMonth;
    AccInf.SEIZOGENKA_USE = 1;
    AccInf.KARIHARAIZ = d.provisionalTaxPaid;
    AccInf.KARIUKEZ = d.provisionalTaxReceived;
    AccInf.UKETORI_TEGATA = d.notesReceivable;
    AccInf.WARIBIKI_TEGATA = d.discountedNotes;
    AccInf.URAGAKI_TEGATA = d.endorsedNotes;
    AccInf.SEIZOGENKA_ZAIRYOHI = QStringLiteral("材料費");
    AccInf.SEIZOGENKA_ROUMUHI = QStringLiteral("労務費");
    AccInf.SEIZOGENKA_SEIZOKEIHI = QStringLiteral("製造経費");
    AccInf.SEIZOGENKA_GAICHUHI = QStringLiteral("外注費");
    SysDef.ROOT = logs_.path();
    SysDef.LOG = logs_.path();
    messages_ = std::make_unique<MessageRecorder>();
    dm_ = std::make_unique<TDM>();
    // The engine works through the global DM, so it must be the module just created.
    ASSERT_EQ(DM, dm_.get());
    dm_->IBDatabaseDAT.DatabaseName = company.name;
    dm_->IBDatabaseDAT.Params = connectionParams();
    dm_->IBDatabaseDAT.Open();
}

// A start of 2024-04-01 gives 2023-04-01 and 2022-04-01 for the two years before; KISHU_A holds
// them newest first.
void CompanyTest::setFiscalYears(const CompanyDatabase& company)
{
    const QDate start = company.data.options.fiscalStart;
    AccInf.SIME = 99;
    AccInf.KISHU = QDateToDateTime(start);
    AccInf.zKISHU = QDateToDateTime(start.addYears(-1));
    AccInf.zzKISHU = QDateToDateTime(start.addYears(-2));
    AccInf.KISHU_A = {AccInf.KISHU, AccInf.zKISHU, AccInf.zzKISHU};
}

void CompanyTest::TearDown()
{
    // The data module goes while the recorder still answers message boxes; the base then restores
    // the records both were using.
    dm_.reset();
    messages_.reset();
    EngineStateTest::TearDown();
}

} // namespace balancetest
