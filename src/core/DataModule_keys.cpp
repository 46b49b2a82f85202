// Remembered values per operator and key, key=value extra fields, the module's two one-shot
// timers, and the tests whether cloud sharing applies and how the open data may be accessed.
#include "core/DataModule.h"

#include "core/DataModule_p.h"
#include "core/uAccServices.h"
#include "core/z5StringList2.h"

using namespace dmdetail;

// ---------------------------------------------------------------------------------------------
// Remembered values (STYLECOLOR of the definition database)
// ---------------------------------------------------------------------------------------------

QString TDM::ZenkaiKeyValue(Integer AOPCODE, const QString& AKey) {
    // An empty result stands for no row, an empty stored value or a failed read alike, so callers
    // cannot tell these apart. Should several rows match, the last one read is returned.
    QString result;
    try {
        TransactionScope scope(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT SSTR FROM STYLECOLOR\n"
                                "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(AOPCODE);
        q.ParamByName(QStringLiteral("STYLENAME")).setString(AKey);
        for (q.ExecQuery(); !q.Eof(); q.Next()) result = q.FieldByName(QStringLiteral("SSTR")).AsString();
        q.Close();
        scope.Commit();
    } catch (...) {
        // A remembered value is a convenience: without it the screen starts from its defaults.
        result.clear();
    }
    return result;
}

// Writes one row keyed by operator and style name, choosing UPDATE or INSERT by a count. It
// neither starts nor commits a transaction: the caller supplies a query with a running one and
// commits afterwards, as KeyValueHozon does.
void PutStyleColorRow(TIBSQL& AQuery, Integer AOPCODE, const QString& ASTYLENAME, const TStyleColors& AColors,
                      const QString& ASSTR) {
    const auto bindKey = [&] {
        AQuery.ParamByName(QStringLiteral("OPCODE")).setInteger(AOPCODE);
        AQuery.ParamByName(QStringLiteral("STYLENAME")).setString(ASTYLENAME);
    };
    AQuery.SetSQL(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM STYLECOLOR\n"
                                 "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
    bindKey();
    AQuery.ExecQuery();
    const bool exists = AQuery.FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
    AQuery.Close();
    // UPDATE sets the key columns to the values they already have, so that both statements take
    // the same ten parameters and the binding below serves either one.
    if (exists)
        AQuery.SetSQL(QStringLiteral(
            "UPDATE STYLECOLOR SET OPCODE=:OPCODE,STYLENAME=:STYLENAME,LINECOLOR1=:LINECOLOR1,"
            "LINECOLOR2=:LINECOLOR2,LINECOLOR3=:LINECOLOR3,LINECOLOR4=:LINECOLOR4,"
            "LINECOLOR5=:LINECOLOR5,NETCOLOR1=:NETCOLOR1,NETCOLOR2=:NETCOLOR2,SSTR=:SSTR\n"
            "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
    else
        AQuery.SetSQL(QStringLiteral(
            "INSERT INTO STYLECOLOR(OPCODE,STYLENAME,LINECOLOR1,LINECOLOR2,LINECOLOR3,LINECOLOR4,"
            "LINECOLOR5,NETCOLOR1,NETCOLOR2,SSTR)\n"
            "VALUES(:OPCODE,:STYLENAME,:LINECOLOR1,:LINECOLOR2,:LINECOLOR3,:LINECOLOR4,"
            ":LINECOLOR5,:NETCOLOR1,:NETCOLOR2,:SSTR)"));
    // The key is bound a second time because SetSQL has replaced the statement that the first
    // binding was for.
    bindKey();
    // The names stand in the order of the elements of TStyleColors, and the loop pairs them by
    // index. Its bound is the size of AColors, so a longer TStyleColors needs more names here or
    // the loop reads past the array.
    static const char* const columns[] = {"LINECOLOR1", "LINECOLOR2", "LINECOLOR3", "LINECOLOR4",
                                          "LINECOLOR5", "NETCOLOR1",  "NETCOLOR2"};
    for (std::size_t i = 0; i < AColors.size(); ++i)
        AQuery.ParamByName(QLatin1String(columns[i])).setInteger(AColors[i]);
    AQuery.ParamByName(QStringLiteral("SSTR")).setString(ASSTR);
    AQuery.ExecQuery();
    AQuery.Close();
}

void TDM::KeyValueHozon(Integer AOPCODE, const QString& AKey, const QString& AValue) {
    try {
        TransactionScope scope(IBTransactionDEF);
        TIBSQL q(&IBDatabaseDEF, &IBTransactionDEF);
        // The value travels in SSTR, and all seven colours are written as -1, on an existing row
        // too. A key must therefore not share its name with a style whose colours are to be kept
        // for that operator.
        PutStyleColorRow(q, AOPCODE, AKey, TStyleColors{-1, -1, -1, -1, -1, -1, -1}, AValue);
        scope.Commit();
    } catch (...) {
    }
}

// ---------------------------------------------------------------------------------------------
// Extra fields: key=value lines
// ---------------------------------------------------------------------------------------------

namespace {

// Index of the first line whose name part (before the first "=") equals the key, letter case
// ignored; -1 when none.
qsizetype exFieldIndex(const QStringList& lines, const QString& key) {
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
        // A line without "=" has no name part and can never match, but it stays in the list and is
        // written back by the methods that change the text.
        if (eq < 0) continue;
        if (QStringView(lines[i]).left(eq).compare(key, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

// The last line gets its line end as well, and an empty list gives an empty text.
QString joinLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

QString TDM::GetExField_Value(const QString& AExField, const QString& AKey) {
    const QStringList lines = StringListLines(AExField);
    const qsizetype i = exFieldIndex(lines, AKey);
    if (i < 0) return QString();
    // The cut is at the first "=", so a value may itself contain that sign: "Path=a=b" gives
    // "a=b". The search cannot fail here, because exFieldIndex only returns lines that have one.
    return lines[i].mid(lines[i].indexOf(QLatin1Char('=')) + 1);
}

// The old line is removed and the new one appended, so a changed key moves to the end and takes
// the spelling of AKey. AKey must not contain "=", since reading ends the name at the first one,
// and AValue must not contain a line break.
void TDM::SetExField_Value(QString& AExField, const QString& AKey, const QString& AValue) {
    QStringList lines = StringListLines(AExField);
    if (const qsizetype i = exFieldIndex(lines, AKey); i >= 0) lines.removeAt(i);
    lines.append(AKey + QLatin1Char('=') + AValue);
    AExField = joinLines(lines);
}

void TDM::DeleteExField_Key(QString& AExField, const QString& AKey) {
    QStringList lines = StringListLines(AExField);
    if (const qsizetype i = exFieldIndex(lines, AKey); i >= 0) lines.removeAt(i);
    // The text is rebuilt even when the key was not found, so its lines end in CR LF afterwards in
    // either case.
    AExField = joinLines(lines);
}

// ---------------------------------------------------------------------------------------------
// Timers
// ---------------------------------------------------------------------------------------------

TDM::TimerEvents::TimerEvents(TDM* ADM) {
    // Both handlers capture the raw module pointer, so they may only fire while that module
    // exists.
    ADM->TimerFormClose.OnTimer = [ADM] { ADM->TimerFormCloseTimer(ADM); };
    ADM->TimerSyoriKidou.OnTimer = [ADM] { ADM->TimerSyoriKidouTimer(ADM); };
}

// Tag carries the handle of the window to close, with 0 meaning none. Disabling the timer first
// makes it fire once per request.
void TDM::TimerFormCloseTimer(QObject* /*Sender*/) {
    TimerFormClose.SetEnabled(false);
    if (TimerFormClose.Tag == 0) return;
    const qintptr handle = TimerFormClose.Tag;
    // Tag is emptied before the hook runs, so a further request made from inside the hook is not
    // wiped out afterwards.
    TimerFormClose.Tag = 0;
    if (const TWindowCloseFunc& close = WindowCloseHook()) close(handle);
}

// Only one start can be pending: a second call before the timer fires replaces the first one's
// values. An empty AID does not enable the timer.
void TDM::SetTimerSyoriKidou(const QString& AID, Integer AFormStyle, const QString& AOption) {
    FSyoriID = AID;
    FSyoriFormStyle = AFormStyle;
    FSyoriOption = AOption;
    if (!AID.isEmpty()) TimerSyoriKidou.SetEnabled(true);
}

void TDM::TimerSyoriKidouTimer(QObject* /*Sender*/) {
    // Stopped before the hook is called, so the interval cannot elapse again while the hook is
    // still at work.
    TimerSyoriKidou.SetEnabled(false);
    // The shell installs the start hook for the whole run; a firing after it has gone starts
    // nothing.
    if (pub_fnSyoriKidou) pub_fnSyoriKidou(FSyoriID, FSyoriFormStyle, FSyoriOption);
    FSyoriID.clear();
    FSyoriFormStyle = 0;
    FSyoriOption.clear();
}

// ---------------------------------------------------------------------------------------------
// Cloud sharing and data access
// ---------------------------------------------------------------------------------------------

bool TDM::IsCloudShare(bool AKelvash_StartControl) {
    // The partner edition and server-based use do not share data through the cloud.
    bool result = OemEdition != 1 && AppType != mqatSBC;
    // ProductKind 2 is ruled out only when the caller passes the flag; without it the same product
    // still gets true.
    if (AKelvash_StartControl && ProductKind == 2) result = false;
    return result;
}

bool TDM::IsCloudShare(const TACCINF& AACCINF, bool AKelvash_StartControl) {
    bool result = IsCloudShare(AKelvash_StartControl);
    // The data record can only narrow the general answer, never widen it: sharing needs
    // GassanDataKbn at 0 and CLOUD_LINE other than 0.
    if (AACCINF.GassanDataKbn != 0 || AACCINF.CLOUD_LINE == 0) result = false;
    return result;
}

Integer TDM::GetDataAccessKbn() {
    // Product kinds 1 and 2 get the same answer as data marked Read_Only, whatever the data's own
    // mark says.
    if (ProductKind == 1 || ProductKind == 2 || AccInf.Read_Only == 1) return 1;
    return 0;
}
