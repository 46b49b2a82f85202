/*
 * Builds a folder tree of old data sets for a conversion to read. For each company it copies an
 * initial database into a temporary folder, fills the copy with rows in one transaction, closes
 * it, saves it with gbak into the set's own folder and deletes the copy. The copy has the same
 * name for each set, so sets are written strictly one after another. The last area gets no backup,
 * only a hand-made header page posing as an old database file. Failures of files or of gbak stop
 * the run with a DemoError that names the path.
 */
#include "PreviousGeneration.h"

#include "DemoEnvironment.h"
#include "SummaryWriter.h"

#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"
#include "platform/win/process_runner.h"

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDate>
#include <QTemporaryDir>
#include <QVariant>

#include <functional>

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

namespace {

// File names inside a set's folder. The filled sets are left as backups; the database name is used
// only for the header page in area kOldStructureNo.
const QString kBackupName = QStringLiteral("vmacc2.fbk");
const QString kDatabaseName = QStringLiteral("vmacc2.fdb");

// Filled by position in writePreviousGeneration, where four of the five values are plain integers:
// reordering the fields would still compile but change their meaning.
struct OldSet {
    QString shougou;
    int dataType = 1;
    int codeType = 1;
    // Goes into ACCREG as text; 1 for the consolidated company itself, 0 for its children and for
    // the other sets.
    int gassanKbn = 0;
    int journalLines = 0;
};

// The 10 dropped characters are the length of "user_name=", so "user_name=demo" gives "demo". The
// first matching entry wins, even with an empty value; SYSDBA stands in only when there is no such
// entry.
QString userOf(const QStringList& AParams) {
    for (const QString& p : AParams)
        if (p.startsWith(QStringLiteral("user_name=")))
            return p.mid(10);
    return QStringLiteral("SYSDBA");
}

// Binds the values by position: values[0] goes to :P0, values[1] to :P1 and so on. A statement may
// repeat a name, as the KAMOKUMST one does with :P0 and :P2, and still passes the value once.
void run(TIBDatabase& db, TIBTransaction& tr, const QString& sql, const QVariantList& values = {}) {
    exec(db, tr, sql, [&](TIBSQL& q) {
        for (int i = 0; i < values.size(); ++i)
            q.ParamByName(QStringLiteral("P%1").arg(i)).setValue(values[i]);
    });
}

// The rows of one old data set, every one consistent with the constraints of the initial
// databases. Built-in rows of the copy are replaced by key where they exist.
void fill(const QString& APath, const QStringList& AParams, const OldSet& ASet) {
    TIBDatabase db;
    db.DatabaseName = APath;
    db.Params = AParams;
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    // Data type 3 changes the wording of some rows here and, further down, which of two
    // variant-specific tables is filled.
    const bool medical = ASet.dataType == 3;
    run(db, tr,
        "UPDATE OR INSERT INTO ACCDEF1 (REC, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, CLOUD_LINE, CLOUD_TIME) "
        "VALUES (1, :P0, :P1, :P2, 9, '2023-04-01', '2024-03-31', 1, '2024-01-05 10:20:30.1234') MATCHING (REC)",
        {ASet.shougou, ASet.dataType, ASet.codeType});
    // The rows with an empty SCODE and BCODE come first because the account balances and journals
    // below all carry those empty codes.
    run(db, tr, "UPDATE OR INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', :P0) MATCHING (SCODE)",
        {medical ? QStringLiteral("本院") : QStringLiteral("本社")});
    run(db, tr, "UPDATE OR INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('', '') MATCHING (BCODE)");
    run(db, tr, "UPDATE OR INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (0, '対象外') MATCHING (TAX_CODE)");
    run(db, tr, "UPDATE OR INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (1, '課税売上') MATCHING (TAX_CODE)");
    struct Account {
        const char* code;
        const char* name;
        int tax;
    };
    // The last member is the tax code, stored for both the debit and the credit side. Journals use
    // only 100 and 800, and their tax codes 0 and 1 agree with the ones given here.
    const Account accounts[] = {{"100", "現金", 0}, {"200", "普通預金", 0}, {"800", medical ? "医業収益" : "売上高", 1}};
    for (const Account& a : accounts) {
        run(db, tr,
            "UPDATE OR INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, EXT1_KS, EXT1_A4, EXT1_A3, TAX_LCODE, TAX_RCODE) "
            "VALUES (:P0, :P0, :P1, NULL, NULL, NULL, :P2, :P2) "
            "MATCHING (KCODE)",
            {QString::fromLatin1(a.code), QString::fromUtf8(a.name), a.tax});
        // HCODE is one space, not an empty string. KAMOKU_SZ and SIWAKE use the same space, so the
        // three must change together.
        run(db, tr, "UPDATE OR INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES (:P0, ' ', '') MATCHING (KCODE, HCODE)",
            {QString::fromLatin1(a.code)});
        run(db, tr,
            "UPDATE OR INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('', :P0, ' ', '') "
            "MATCHING (SCODE, KCODE, HCODE, BCODE)",
            {QString::fromLatin1(a.code)});
    }
    // Journals: pairs of lines of one journal number; the first texts are those a dump must carry
    // unchanged.
    const QStringList texts = {QStringLiteral("一行目\r\n二行目"), QStringLiteral("CRだけ\rLFだけ\n"),
                               QStringLiteral("値に);を含む'摘要'"), QStringLiteral("髙﨑①～㈱"), QString()};
    // Lines i = 0 and 1 form journal 1, 2 and 3 form journal 2; 12 lines make journals 1 to 6. An
    // odd count would leave the last journal with its debit line only.
    for (int i = 0; i < ASet.journalLines; ++i) {
        const int journal = i / 2 + 1;
        const bool debit = i % 2 == 0;
        const QVariant text = i < texts.size() ? (texts[i].isNull() ? QVariant() : QVariant(texts[i]))
                                               : QVariant(QStringLiteral("取引%1").arg(journal));
        // The credit line mirrors the debit line: accounts 100 and 800 and the two tax codes swap
        // places, while the amount stays equal (6000 on both lines of journal 6). Days wrap after
        // 360, so the latest date is 2024-03-25, still inside the fiscal year set in ACCDEF1. A
        // plain INSERT is enough as long as the copy has no journals with these REC values.
        run(db, tr,
            "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, SCODE, KCODE, HCODE, BCODE, R_KCODE, R_HCODE, R_BCODE, "
            "TAXCODE, R_TAXCODE, KINGAKU, TEKTEXT) VALUES (:P0, :P1, :P2, :P3, '', :P4, ' ', '', :P5, ' ', '', :P6, :P7, "
            ":P8, :P9)",
            {i + 1, journal, debit ? 1 : 2, QDate(2023, 4, 1).addDays(i % 360), QString::fromLatin1(debit ? "100" : "800"),
             QString::fromLatin1(debit ? "800" : "100"), debit ? 0 : 1, debit ? 1 : 0, qint64(1000 * journal), text});
    }
    run(db, tr, "UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', :P0) "
                "MATCHING (AGROUP, ACODE)",
        {QString::number(ASet.gassanKbn)});
    run(db, tr, "UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('通信設定', 'クラウド区分', '整数', '1') "
                "MATCHING (AGROUP, ACODE)");
    // A picture larger than one literal of the dump, and a memo of CR LF lines.
    QByteArray picture(20000, '\0');
    // Since 7 is odd, each run of 256 bytes holds every byte value once, zero, quotes and line
    // ends included; byte 37 is 259 & 0xFF = 3.
    for (int i = 0; i < picture.size(); ++i)
        picture[i] = char((i * 7) & 0xFF);
    run(db, tr, "UPDATE OR INSERT INTO ACCREG_BLOB_BINARY (FGROUP, FKEY, FTYPE, FVALUE) VALUES ('会社', 'ロゴ', '画像', :P0) "
                "MATCHING (FGROUP, FKEY)",
        {picture});
    run(db, tr,
        "UPDATE OR INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (1, 'MqAoYosanKihonRule', '') MATCHING (REC)");
    // Two rows share one CLASS and differ in OPTIONS, so REC has to be the matching key; matching
    // on CLASS would merge them.
    run(db, tr,
        "UPDATE OR INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (2, 'MqDataTusin', 'SyoriType=3') MATCHING (REC)");
    run(db, tr,
        "UPDATE OR INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (3, 'MqDataTusin', 'SyoriType=1') MATCHING (REC)");
    // The value begins with a full-width space and ends with a half-width one.
    run(db, tr, "UPDATE OR INSERT INTO UTIWAKE06 (REC, KUBUN) VALUES (1, '　区分 ') MATCHING (REC)");
    run(db, tr, "UPDATE OR INSERT INTO TUSIN_ID (REC, HOLDER) VALUES (1, 'h1') MATCHING (REC)");
    run(db, tr, "UPDATE OR INSERT INTO TUSIN_ID (REC, HOLDER) VALUES (2, 'h2') MATCHING (REC)");
    if (medical) {
        run(db, tr, "UPDATE OR INSERT INTO MK_JYUNSHISAN_HENDO (REC, NUM) VALUES (3, 0) MATCHING (REC)");
        run(db, tr, "UPDATE OR INSERT INTO MK_JYUNSHISAN_HENDO (REC, NUM) VALUES (9, 1) MATCHING (REC)");
    } else {
        // Addresses of 3 half-width and 5 full-width characters, re-laid by the conversion.
        run(db, tr, "UPDATE OR INSERT INTO AO_FUDOUSAN (REC, KUBUN, YOUTO, SHOZAITI, TINSYAKU) "
                    "VALUES (1, ' 店舗　', '　賃貸 ', 'abc', '大阪府堺市') MATCHING (REC)");
    }
    // gbak reads the file from another process and sees committed rows only, so the commit and the
    // close both come before backupDatabase.
    tr.Commit();
    db.Close();
}

// mkpath also creates missing parents and succeeds on an existing folder, so a second run into the
// same place passes.
void makeFolder(const QString& APath) {
    if (!QDir().mkpath(APath))
        throw DemoError(QStringLiteral("フォルダ %1 を作れません").arg(APath));
}

// A copy of the initial database, filled and saved as the backup file of `AFolder`.
void writeOldSet(const QString& AInitDb, const QString& AWork, const QString& AFolder, const QStringList& AParams,
                 const OldSet& ASet) {
    makeFolder(AFolder);
    const QString copy = QDir(AWork).filePath(QStringLiteral("old.fdb"));
    // QFile::copy refuses to overwrite, so a copy left by a failed set would block this one.
    QFile::remove(copy);
    QFile initial(AInitDb);
    // Cleared so that the cause put into the message cannot come from an earlier call.
    errno = 0;
    if (!initial.copy(copy))
        throw DemoError(QStringLiteral("%1 をコピーできません（%2）").arg(AInitDb, platform::fileDeviceErrorCause(initial)));
    // QFile::copy carries over the permissions of the source; an initial database installed
    // read-only would give a copy that cannot be filled.
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    fill(copy, AParams, ASet);
    backupDatabase(copy, QDir(AFolder).filePath(kBackupName), AParams);
    QFile::remove(copy);
}

} // namespace

void installConversionTool(const QString& AFile) {
    const QString built = QStringLiteral(OVREN_DATAPUMP_TOOL);
    // An existing tool has to go first, because QFile::copy does not replace files.
    QFile::remove(AFile);
    if (!QFile::copy(built, AFile))
        throw DemoError(QStringLiteral("変換ツール %1 を %2 として置けません").arg(built, AFile));
    QFile(AFile).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                QFile::ExeUser);
}

// The user reaches gbak through the environment variable ISC_USER and not through an argument. Its
// output goes to a log in a temporary folder that vanishes on return, so the text is read before
// the throw. The runner's own error is used when the log cannot be opened.
void backupDatabase(const QString& ADatabase, const QString& ABackup, const QStringList& ADbParams) {
    QTemporaryDir work;
    platform::ProcessRequest request;
    request.program = QStringLiteral("gbak");
    request.arguments = {QStringLiteral("-b"), ADatabase, ABackup};
    request.environment.insert(QStringLiteral("ISC_USER"), userOf(ADbParams));
    request.outputFile = work.filePath(QStringLiteral("gbak.log"));
    const platform::ProcessResult r = platform::runProcess(request);
    if (!r.succeeded()) {
        QFile out(request.outputFile);
        const QString text = out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()).trimmed() : r.error;
        throw DemoError(QStringLiteral("バックアップツールが %1 を保存できませんでした: %2").arg(ADatabase, text));
    }
}

QByteArray oldStructureDatabaseHeader() {
    // Page header: type 1 (header page); then the page size (4096) at offset 16 and the
    // structure's version at 18, with the flag of this engine's family (0x8000) and major 10;
    // the minor version at 64 stays 0.
    QByteArray page(4096, '\0');
    page[0] = 1;
    // Both numbers are little-endian: 00 10 is 0x1000 = 4096, and 0A 80 is 0x800A, the family flag
    // plus 10.
    page[16] = 0x00;
    page[17] = 0x10;
    page[18] = 0x0A;
    page[19] = char(0x80);
    return page;
}

void writePreviousGeneration(const PreviousGeneration& AGeneration) {
    makeFolder(AGeneration.dataFolder);
    QTemporaryDir work;
    if (!work.isValid())
        throw DemoError(QStringLiteral("古いデータの作業フォルダがありません"));
    const QDir data(AGeneration.dataFolder);
    // Pads the number to four digits: area 6 becomes "0006".
    const auto area = [&](int no) { return data.filePath(QStringLiteral("%1").arg(no, 4, 10, QLatin1Char('0'))); };
    const int lines = AGeneration.journalLines;
    writeOldSet(AGeneration.generalInitDb, work.path(), area(kOldStandardNo), AGeneration.dbParams,
                {QStringLiteral("旧デモ商事株式会社"), 1, 1, 0, lines});
    writeOldSet(AGeneration.medicalInitDb, work.path(), area(kOldMedicalNo), AGeneration.dbParams,
                {QStringLiteral("医療法人旧デモ会"), 3, 1, 0, lines});
    writeOldSet(AGeneration.generalInitDb, work.path(), area(kOldConsolidatedNo), AGeneration.dbParams,
                {QStringLiteral("旧デモ合算株式会社"), 2, 1, 1, lines});
    // The children lie inside the parent's folder, as 0008/001 and 0008/002. They share its data
    // type 2 but have kind 0, and their 4 lines make two journals each.
    for (int i = 0; i < 2; ++i)
        writeOldSet(AGeneration.generalInitDb, work.path(),
                    QDir(area(kOldConsolidatedNo)).filePath(QString::fromLatin1(kOldChildFolders[i])), AGeneration.dbParams,
                    {QStringLiteral("旧デモ分散%1").arg(i + 1), 2, 1, 0, 4});
    makeFolder(area(kOldStructureNo));
    QFile old(QDir(area(kOldStructureNo)).filePath(kDatabaseName));
    // A short write counts as a failure too, since a truncated page would no longer be a full
    // header.
    if (!old.open(QIODevice::WriteOnly | QIODevice::Truncate) || old.write(oldStructureDatabaseHeader()) != 4096)
        throw DemoError(QStringLiteral("%1 を書けません").arg(old.fileName()));
}

} // namespace demodata
