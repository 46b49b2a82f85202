/*
 * Builds the data sets and environment for running the program in a test, and afterwards checks
 * what the ended program left behind. makeDemoRoot comes first, since makeStepData and
 * operatedEnvironment work from the paths it returns, and onDisplay may then replace the offscreen
 * platform with a real display. Status is read and written through the information file's text,
 * while rows are read over a fresh database connection. The state shared between calls is on disk,
 * apart from an environment variable that ownLockHeld sets for a moment. Failures are recorded
 * through gtest, and the two makers return empty paths that the caller must test for.
 */
#include "ProgramEnd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/ibx/ibx.h"
#include "platform/win/named_mutex.h"
#include "platform/win/shell_folders.h"

namespace programend {

// The data set's information file, as the program writes it (UTF-16 with its byte order mark).
QString readInfo(const QString& AFolder) {
    QFile f(AFolder + QStringLiteral("/vmacc2.ini"));
    // A missing file reads as empty text, which dataStatus turns into -1 and setStatus takes as
    // "no file yet".
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2)
        .remove(QChar(0xFEFF));
}

// Replaces the whole file. The byte order mark is put back here because readInfo strips it, so a
// read followed by a write keeps exactly one. A failed ASSERT_TRUE leaves only this function; the
// caller runs on.
void writeInfo(const QString& AFolder, const QString& AText) {
    QFile f(AFolder + QStringLiteral("/vmacc2.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    const QString text = QChar(0xFEFF) + AText;
    f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The data set's status in its information file ("[DATASTS] STATUS"): 1 free, -1 none written.
int dataStatus(const QString& AFolder) {
    // [^\[]* cannot cross the next "[", so a STATUS in a later section is not taken, and the \n
    // before the name keeps it from matching the tail of a longer key.
    // "[DATASTS]\r\nOPCODE=5\r\nSTATUS=2" gives 2.
    const auto m = QRegularExpression(QStringLiteral("\\[DATASTS\\][^\\[]*\\nSTATUS=(\\d+)")).match(readInfo(AFolder));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Sets one value of the information file's [DATASTS] section (added when missing).
static void setStatusValue(QString& AText, const QString& AName, const QString& AValue) {
    if (!AText.contains(QStringLiteral("[DATASTS]"))) AText.prepend(QStringLiteral("[DATASTS]\r\n"));
    // The captured part stops before \r, so replacing it keeps the line ending and the rest of the
    // section.
    const auto m = QRegularExpression(QStringLiteral("\\[DATASTS\\][^\\[]*\\n(%1=[^\\r\\n]*)").arg(AName)).match(AText);
    // Without the key, the line goes in straight after the section header: "[DATASTS]" is 9
    // characters and its \r\n 2 more, hence 11. This relies on the header ending in \r\n.
    if (m.hasMatch()) AText.replace(m.capturedStart(1), m.capturedLength(1), AName + QLatin1Char('=') + AValue);
    else AText.insert(AText.indexOf(QStringLiteral("[DATASTS]")) + 11, AName + QLatin1Char('=') + AValue + QStringLiteral("\r\n"));
}

// Sets the data set's status as another user's program would (2, in use by operator 99), or frees it.
void setStatus(const QString& AFolder, int AStatus) {
    QString text = readInfo(AFolder);
    // Freeing a data set that has no information file creates none, so its status stays -1 rather
    // than becoming 1.
    if (text.isEmpty() && AStatus == 1) return;
    setStatusValue(text, QStringLiteral("STATUS"), QString::number(AStatus));
    // OPCODE is written only along with status 2; a later setStatus with 1 leaves the old operator
    // in place.
    if (AStatus == 2) setStatusValue(text, QStringLiteral("OPCODE"), QStringLiteral("100000099"));
    writeInfo(AFolder, text);
}

// The first value of a query on a database, opened as another program of the user would.
QString firstValue(const QString& ADatabase, const QString& ASql) {
    platform::ibx::TIBDatabase d;
    d.DatabaseName = ADatabase;
    d.Params = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"), QStringLiteral("lc_ctype=UTF8")};
    d.Open();
    platform::ibx::TIBTransaction tr;
    tr.SetDefaultDatabase(&d);
    tr.StartTransaction();
    platform::ibx::TIBSQL q(&d, &tr);
    q.SetSQL(ASql);
    q.ExecQuery();
    // Read without an Eof check, so the query must yield a row; SELECT COUNT(*) does so even on an
    // empty table.
    const QString value = q.Fields(0).AsString();
    q.Close();
    tr.Commit();
    d.Close();
    return value;
}

// Takes a snapshot of the settings database as text, one string for each row of its user tables,
// for comparing with changedRows. LOGONUSERLIST is left out of it; logonRows counts that table
// separately.
QStringList settingRows(const DemoRoot& ADemo) {
    platform::ibx::TIBDatabase d;
    d.DatabaseName = ADemo.dataFolder + QStringLiteral("/vmaccdef2.fdb");
    d.Params = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"), QStringLiteral("lc_ctype=UTF8")};
    d.Open();
    platform::ibx::TIBTransaction tr;
    tr.SetDefaultDatabase(&d);
    tr.StartTransaction();
    QStringList tables;
    {
        platform::ibx::TIBSQL q(&d, &tr);
        // Views have a non-null RDB$VIEW_BLR and are skipped. TRIM takes off the padding of the
        // fixed-width name, which would otherwise end up inside the quoted name below.
        q.SetSQL(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                                "AND RDB$VIEW_BLR IS NULL AND RDB$RELATION_NAME <> 'LOGONUSERLIST'"));
        for (q.ExecQuery(); !q.Eof(); q.Next()) tables << q.Fields(0).AsString();
    }
    QStringList rows;
    for (const QString& table : tables) {
        platform::ibx::TIBSQL q(&d, &tr);
        q.SetSQL(QStringLiteral("SELECT * FROM \"%1\"").arg(table));
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            // The table name leads the row, so equal values in two tables stay distinct: T with 1
            // and A becomes "T|1|A".
            QStringList fields{table};
            for (int i = 0; i < q.FieldCount(); ++i) fields << q.Fields(i).AsString();
            rows << fields.join(QLatin1Char('|'));
        }
    }
    tr.Commit();
    d.Close();
    // SELECT without ORDER BY promises no order, so sorting makes two snapshots comparable.
    rows.sort();
    return rows;
}

// A row that was altered shows up twice, as "-" with its old text and "+" with its new. Rows are
// compared by presence, so a different number of identical rows is not reported.
QStringList changedRows(const QStringList& ABefore, const QStringList& AAfter) {
    QStringList changed;
    for (const QString& row : ABefore)
        if (!AAfter.contains(row)) changed << QLatin1Char('-') + row;
    for (const QString& row : AAfter)
        if (!ABefore.contains(row)) changed << QLatin1Char('+') + row;
    return changed;
}

int logonRows(const QString& ADataFolder) {
    return firstValue(ADataFolder + QStringLiteral("/vmaccdef2.fdb"), QStringLiteral("SELECT COUNT(*) FROM LOGONUSERLIST")).toInt();
}

// The settings root is set in the test's own environment just for the lookup. It is then removed,
// not restored, so a value set earlier is gone after this call.
bool ownLockHeld(const QString& ARoot) {
    qputenv(platform::kSettingsRootVariable, QFile::encodeName(ARoot));
    const bool held = platform::NamedMutex::exists(QStringLiteral("OVREN_RENDO"));
    qunsetenv(platform::kSettingsRootVariable);
    return held;
}

// In the mask, bit n-1 stands for signal n: a blocked SIGTERM (15) shows as 0x4000. A process that
// is gone gives nullopt, which differs from a mask of 0, nothing blocked.
std::optional<quint64> blockedSignals(qint64 APid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    const auto blocked = QRegularExpression(QStringLiteral("SigBlk:\\s*([0-9a-f]+)")).match(QString::fromLatin1(status.readAll()));
    bool ok = false;
    const quint64 mask = blocked.captured(1).toULongLong(&ok, 16);
    return blocked.hasMatch() && ok ? std::optional<quint64>(mask) : std::nullopt;
}

// What a running tool says (on its read channel) until ALine appears or it ends.
QByteArray readUntil(QProcess& ATool, const QByteArray& ALine) {
    // The deadline applies to each wait for output, not to the whole call. The result may lack
    // ALine, or hold text after it, so callers must check for it.
    QByteArray said;
    while (!said.contains(ALine) && ATool.state() == QProcess::Running &&
           ATool.waitForReadyRead(testsupport::ChildDeadlineMs))
        said += ATool.readAll();
    return said;
}

DemoRoot makeDemoRoot(const testsupport::TempDir& AFolder, int AJournalLines) {
    DemoRoot demo;
    const QString root = AFolder.file(QStringLiteral("root"));
    QProcess tool;
    QStringList arguments{QStringLiteral("--root"), root};
    if (AJournalLines > 0) arguments << QStringLiteral("--journal-lines") << QString::number(AJournalLines);
    tool.start(QStringLiteral(OVREN_DEMODATA_PROGRAM), arguments);
    const bool finished = tool.waitForFinished(testsupport::ChildDeadlineMs);
    EXPECT_TRUE(finished && tool.exitCode() == 0) << tool.readAllStandardError().toStdString();
    // EXPECT_TRUE does not stop the function, so the failure is tested again here; the empty root
    // tells the caller.
    if (!finished || tool.exitCode() != 0) return demo;
    demo.root = root;
    demo.dataFolder = root + QStringLiteral("/ProgramData/mobrel/vemmerzaimu2/data");
    demo.company = demo.dataFolder + QStringLiteral("/0001");
    return demo;
}

// Tells whether a path still names the same file: one replaced by renaming another over it keeps
// its path but gets a different number. 0 means that stat failed.
ino_t inode(const QString& APath) {
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 ? st.st_ino : 0;
}

// Looks both inside the target and beside it. The names begin with a dot, so QDir::Hidden is
// needed to list them.
QStringList workLeft(const QString& ATarget) {
    QStringList left;
    for (const QString& folder : {ATarget, QFileInfo(ATarget).absolutePath()})
        left += QDir(folder).entryList({QStringLiteral(".~work-*"), QStringLiteral(".restore-*")},
                                       QDir::AllEntries | QDir::Hidden);
    return left;
}

StepData makeStepData(const testsupport::TempDir& AFolder, const DemoRoot& ADemo) {
    const QString target = ADemo.dataFolder + QStringLiteral("/0006");
    const QString backupFolder = AFolder.file(QStringLiteral("backup"));
    // QFile::copy does not overwrite, so a target database that already exists makes this fail.
    if (!QDir().mkpath(target) || !QDir().mkpath(backupFolder) ||
        !QFile::copy(ADemo.company + QStringLiteral("/vmacc2.fdb"), target + QStringLiteral("/vmacc2.fdb"))) {
        ADD_FAILURE() << "the paste's target could not be made";
        return {};
    }
    QProcess gbak;
    gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                       ADemo.company + QStringLiteral("/vmacc2.fdb"), backupFolder + QStringLiteral("/vmacc2.fbk")});
    if (!gbak.waitForFinished(testsupport::ChildDeadlineMs) || gbak.exitCode() != 0) {
        ADD_FAILURE() << gbak.readAllStandardError().toStdString();
        return {};
    }
    // Written after the copy and the backup, so only the company's folder grows: 256 blocks of 1
    // << 20 bytes, 256 MiB. A failed write returns an empty target without recording a failure
    // itself.
    QFile filler(ADemo.company + QStringLiteral("/filler.bin"));
    if (!filler.open(QIODevice::WriteOnly)) return {};
    const QByteArray block(1 << 20, 'x');
    for (int i = 0; i < 256; ++i)
        if (filler.write(block) != block.size()) return {};
    return {target, backupFolder};
}

QProcessEnvironment operatedEnvironment(const testsupport::TempDir& AFolder, const testsupport::TempDir& AScratch,
                                        const DemoRoot& ADemo, const char* AHold) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), AFolder.path());
    // Temporary files go to a folder apart from HOME, so that expectReleased can demand that no
    // folder is left in it.
    env.insert(QStringLiteral("TMPDIR"), AScratch.path());
    env.insert(QStringLiteral("TEMP"), AScratch.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), AFolder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("OVREN_SETTINGS_ROOT"), ADemo.root);
    env.insert(QStringLiteral("OVREN_OPERATED_DATA"), ADemo.company);
    env.insert(QStringLiteral("OVREN_OPERATED_HOLD"), QString::fromLatin1(AHold));
    env.insert(QStringLiteral("OVREN_OPERATED_OUTPUT"), AFolder.file(QStringLiteral("linkage.xml")));
    return env;
}

// Must run after operatedEnvironment, whose offscreen platform it overrides. XAUTHORITY is dropped
// because the inherited file belongs to the display of the test's own session.
void onDisplay(QProcessEnvironment& AEnv, const QString& ADisplay) {
    AEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    AEnv.insert(QStringLiteral("DISPLAY"), ADisplay);
    AEnv.remove(QStringLiteral("XAUTHORITY"));
}

// Call it once the program has ended. A data set held by another user must still read 2; otherwise
// the earlier status, free or none written will do, so with 1 before, a 2 left behind fails.
void expectReleased(const DemoRoot& ADemo, bool ABusy, int ABefore, const testsupport::TempDir& AScratch) {
    const int after = dataStatus(ADemo.company);
    if (ABusy) EXPECT_EQ(after, 2);
    else EXPECT_TRUE(after == ABefore || after == 1 || after == -1) << after;
    // Another program opens the data at once: nothing of the ended one holds it.
    EXPECT_EQ(logonRows(ADemo.dataFolder), 0);
    EXPECT_FALSE(ownLockHeld(ADemo.root));
    const QStringList left = QDir(AScratch.path()).entryList(QDir::NoDotAndDotDot | QDir::Dirs | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

} // namespace programend
