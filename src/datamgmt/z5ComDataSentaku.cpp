// The data-list records, the controller's set-up and its two listings.
#include "datamgmt/z5ComDataSentaku.h"

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QSet>

#include <stdexcept>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5ComDataSentaku_p.h"
#include "platform/win/drive_table.h"

using namespace dsdetail;

namespace dsdetail {

// Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole text comes back.
// "/data/0005" gives "0005".
QString lastFolderName(const QString& APath) {
    const QString p = fnExcludeBackslash(APath);
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

// Returns a null string when the path holds no slash, and an empty one for a folder directly below
// the root: "/data" has its slash at 0, so left(0) is empty. Callers can test both with isEmpty().
QString parentFolder(const QString& APath) {
    const QString p = fnExcludeBackslash(APath);
    const qsizetype at = p.lastIndexOf(QLatin1Char('/'));
    return at < 0 ? QString() : p.left(at);
}

// Builds the pattern for a LIKE that declares ESCAPE '!'. The wildcards and the escape sign itself
// are prefixed, so they match literally, and the closing % stands for the rest of the value. "A_1"
// becomes "A!_1%"; without the sign, the underscore would also match "AB1".
QString likePrefixPattern(const QString& APrefix) {
    QString out;
    out.reserve(APrefix.size() + 4);
    for (const QChar c : APrefix) {
        if (c == QLatin1Char('!') || c == QLatin1Char('%') || c == QLatin1Char('_')) out += QLatin1Char('!');
        out += c;
    }
    return out + QLatin1Char('%');
}

QString driveLetter(const QString& APath) { return fnCopyLeftChars(APath, 1, 0); }

} // namespace dsdetail

// Takes the group's share out of an operator code by remainder. With GROUPID 3 the divisor is
// 30000, so 30012 gives 12, and a code below 30000 stays as it is. A group of 0 or less would make
// the divisor unusable, so the code is then returned unchanged.
Integer plainOpCode(Integer ACode) {
    // 64 bits: a large group id must not wrap the divisor.
    const qint64 groupPart = qint64(SysDef.GROUPID) * 10000;
    return groupPart > 0 ? Integer(ACode % groupPart) : ACode;
}

// The name is trimmed first, so one that is blank after trimming counts as free just like an empty
// one. The marker texts are accepted too, since an area may carry such a text in place of a data
// name.
bool isFreeAreaName(const QString& AName) {
    const QString name = fnTrimZenkaku(AName);
    return name.isEmpty() || isAreaMarker(name);
}

// The error and no-status values share the same dash, so the text alone cannot tell them apart. A
// value without a case of its own is shown as an unknown state and is not an error.
QString GetDataStatusName(Integer AStatus) {
    switch (AStatus) {
    case mqdsError:
    case mqdsNone: return QStringLiteral("－");
    case mqdsExec: return QStringLiteral("使用中");
    case mqdsLock: return QStringLiteral("データロック中");
    case mqdsBack: return QStringLiteral("保存中");
    case mqdsRest: return QStringLiteral("復元中");
    case mqdsCopy: return QStringLiteral("コピー中");
    case mqdsPaste: return QStringLiteral("貼り付け中");
    case mqdsDelete: return QStringLiteral("削除中");
    case mqdsInit: return QStringLiteral("新規作成中");
    case mqdsHason: return QStringLiteral("破損");
    default: return QStringLiteral("状態不明");
    }
}

// ---------------------------------------------------------------------------------------------
// Lifetime and record set-up
// ---------------------------------------------------------------------------------------------

TDataSentakuListCtl::TDataSentakuListCtl()
    : FIBSQL1(std::make_unique<TIBSQL>(&DM->IBDatabaseDEF, &DM->IBTransactionDEF)),
      FIBSQL2(std::make_unique<TIBSQL>(&DM->IBDatabaseDEF, &DM->IBTransactionDEF)) {
    // With 0 the outcome does not depend on FAppType, so the table name is DATALIST from the start
    // and each listing has a table to read before a data place is chosen.
    SetDataPlaceRec(0);
    // The optional columns are decided once, from the definition database's version.
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(SysDef.SystemDBVerMajor)
                                .arg(SysDef.SystemDBVerMinor)
                                .arg(SysDef.SystemDBVerRev);
    // Both flags steer columnLines() and the check of a custom order line. SysDef must therefore
    // hold the definition database's version before this object is created; a later change of that
    // version is not noticed by an existing object.
    FDB_V1101_CloudShare = fnIsVersionOrLater(version, QStringLiteral("11.0.1"));
    FDB_V1200_ReadOnly = fnIsVersionOrLater(version, QStringLiteral("12.0.0"));
}

TDataSentakuListCtl::~TDataSentakuListCtl() = default;

TIBTransaction& TDataSentakuListCtl::tr() const { return DM->IBTransactionDEF; }

// A data place is kept only for the two server application types; otherwise it falls back to 0.
// FAppType must therefore be set before this call. Table choice, placeLine() and bindPlace() all
// test for a value above 0, so the table, the condition and the parameter stay in step.
void TDataSentakuListCtl::SetDataPlaceRec(Integer AValue) {
    FDataPlaceRec = 0;
    if ((FAppType == mqatCS || FAppType == mqatSBC) && AValue != 0) FDataPlaceRec = AValue;
    FDataListTableNM = FDataPlaceRec > 0 ? QStringLiteral("DATALIST_EX") : QStringLiteral("DATALIST");
}

// Counts and lists are reset together, because the readers keep each count equal to the size of
// its list after every row they append.
void TDataSentakuListCtl::Clear() {
    FItemCount = 0;
    FItemChildCount = 0;
    FItemList.clear();
    FItemChildList.clear();
}

// Returns a copy, so changing it does not change the list. An index out of range, including any
// index after Clear(), gives a default record and no error, so the caller has to check the index
// if it must tell the two apart.
TDataSentakuRec TDataSentakuListCtl::GetItem(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= FItemCount || AIndex >= FItemList.size()) return {};
    return FItemList.at(AIndex);
}

TDataListRec TDataSentakuListCtl::GetItemChild(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= FItemChildCount || AIndex >= FItemChildList.size()) return {};
    return FItemChildList.at(AIndex);
}

// Reads NetDrive, DataPath, Rec and GassanDataKbn, so those must be final before it is called.
// Callers that fill a record compute LocalPath after them; a record whose fields change later
// needs a fresh call.
QString TDataSentakuListCtl::MakeDataLocalPath(const TDataListRec& AData) const {
    const QString path = fnExcludeBackslash(AData.DataPath);
    if (AData.NetDrive != 1 || AData.DataPath.isEmpty()) return path;
    // A shared data set is used from its working copy below the local data folder.
    const QString area = fnExcludeBackslash(SysDef.IBPATHDEF) + QLatin1Char('/') + areaFolderName(AData.Rec);
    // Kinds 0 to 2 use the area's folder itself. Higher kinds, such as the 10 given to child rows,
    // get a folder of their own inside it. Children share their parent's Rec and hence its area
    // folder, so the last part of the data path is what keeps their working copies apart.
    if (AData.GassanDataKbn <= 2) return area;
    return area + QLatin1Char('/') + lastFolderName(path);
}

// The record is reset first, so nothing of its old content survives, and LocalPath comes last
// because it is derived from the fields set before it.
void TDataSentakuListCtl::InitDataListRecord(TDataListRec& AData, const QString& ADataPath) const {
    AData = TDataListRec{};
    AData.Group = SysDef.GROUPID;
    AData.Nendo = 1;
    AData.DataPath = ADataPath;
    AData.LocalPath = MakeDataLocalPath(AData);
}

// Lays the information read from a company database over an existing row. Rec, RowNo, NetDrive and
// DataPath are not set here but are used below, so the caller must have filled them already.
void TDataSentakuListCtl::DataInfoRecToDataListRec(const TDataInfomationRec& AInfoRec,
                                                   TDataListRec& AData) const {
    AData.Group = SysDef.GROUPID;
    AData.DataCode = AInfoRec.Code;
    AData.DataListName = AInfoRec.DataListName;
    AData.Shougou = AInfoRec.Shougou;
    AData.Nendo = AInfoRec.Nendo;
    TDateTime d = 0;
    // A date text that cannot be read becomes 0 and does not stop the conversion; the period text
    // is then made from that 0.
    AData.Kishu = TryStrToDate(AInfoRec.Kishu, d) ? d : 0;
    AData.Kimatu = TryStrToDate(AInfoRec.Kimatu, d) ? d : 0;
    AData.Kikan = fnKikanText(AData.Kishu, AData.Kimatu);
    AData.DataKbn = AInfoRec.DataKbn;
    AData.CodeKbn = AInfoRec.CodeKbn;
    AData.Tanto = AInfoRec.Tanto;
    AData.VerMajor = AInfoRec.VerMajor;
    AData.VerMinor = AInfoRec.VerMinor;
    AData.VerRevision = AInfoRec.VerRevision;
    AData.VerText = AInfoRec.VerText;
    AData.UpdateLock = AInfoRec.UpdateLock;
    AData.DataLock = 0;
    // A row number above 0 marks a child row. This has to happen before LocalPath is computed,
    // since the kind 10 is what sends MakeDataLocalPath() to the child's own subfolder.
    if (AData.RowNo > 0) AData.GassanDataKbn = 10;
    // DataLock holds the locking operator's code without its group part, and stays 0 unless the
    // status is a lock and an operator is recorded. In group 3, a lock by 30012 is kept as 12.
    if (AInfoRec.Status == mqdsLock && AInfoRec.OpCode != 0) AData.DataLock = plainOpCode(AInfoRec.OpCode);
    // Compares the full operator codes, group part included, so a share in use by somebody else
    // does not set the flag. When the test fails, the value already in the record is kept.
    if (AInfoRec.KyoyuStatus == mqksExec && AInfoRec.KyoyuOpCode == SysDef.OPCODE) AData.KyoyuLock = 1;
    AData.CloudShare = AInfoRec.CloudShare;
    AData.ReadOnly = AInfoRec.ReadOnly;
    const bool noName = AData.DataListName.isEmpty();
    // For shared data a marker text is replaced by the trade name as well as an empty name. For
    // local data only an empty name is replaced, so a marker text stays visible in the list.
    if (AData.NetDrive != 0) {
        if (noName || isAreaMarker(AData.DataListName))
            AData.DataListName = AData.Shougou;
    } else if (noName) {
        AData.DataListName = AData.Shougou;
    }
    AData.Display_DataListName = AData.DataListName;
    AData.LocalPath = MakeDataLocalPath(AData);
}

// ---------------------------------------------------------------------------------------------
// Statement pieces
// ---------------------------------------------------------------------------------------------

QString TDataSentakuListCtl::columnLines() const {
    // An older definition database lacks the last two columns, so a constant 0 is selected under
    // the same name. RowColumns can then demand CLOUD and READ_ONLY from every version. The text
    // starts without a comma and must follow a column list that ends with one.
    return QStringLiteral("VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,"
                          "YOBI1,YOBI2,YOBI3\n") +
           (FDB_V1101_CloudShare ? QStringLiteral(",CLOUD\n") : QStringLiteral(",0 AS CLOUD\n")) +
           (FDB_V1200_ReadOnly ? QStringLiteral(",READ_ONLY\n") : QStringLiteral(",0 AS READ_ONLY\n"));
}

// Goes together with bindPlace(): a statement that includes this line needs that call before it is
// executed, and both test the same condition.
QString TDataSentakuListCtl::placeLine() const {
    return FDataPlaceRec > 0 ? QStringLiteral("\nAND (DATAPLACEREC=:DATAPLACEREC)") : QString();
}

void TDataSentakuListCtl::bindPlace(TIBSQL& q) const {
    if (FDataPlaceRec > 0) q.ParamByName(QStringLiteral("DATAPLACEREC")).setInteger(FDataPlaceRec);
}

// The values of a local row's columns; only the parameters the statement names are bound.
void TDataSentakuListCtl::bindRow(TIBSQL& q, const TDataListRec& AData) const {
    // Asking HasParam first lets statements with different column sets share this one list.
    // GROUPID and DATAPLACEREC are taken from SysDef and from this object, not from the record, so
    // a row is bound to the current group whatever AData.Group says.
    const auto set = [&](const char* name, const auto& apply) {
        const QString n = QString::fromLatin1(name);
        if (q.HasParam(n)) apply(q.ParamByName(n));
    };
    using P = platform::ibx::TIBParam;
    set("REC", [&](P& p) { p.setInteger(AData.Rec); });
    set("ROWNO", [&](P& p) { p.setInteger(AData.RowNo); });
    set("GROUPID", [&](P& p) { p.setInteger(SysDef.GROUPID); });
    set("PASNAME", [&](P& p) { p.setString(AData.DataPath); });
    set("ENTTEXT", [&](P& p) { p.setString(AData.DataListName); });
    set("SHOUGOU", [&](P& p) { p.setString(AData.Shougou); });
    set("NETDRIVE", [&](P& p) { p.setInteger(AData.NetDrive); });
    set("DATATYPE", [&](P& p) { p.setInteger(AData.DataKbn); });
    set("CODETYPE", [&](P& p) { p.setInteger(AData.CodeKbn); });
    set("NENDO", [&](P& p) { p.setInteger(AData.Nendo); });
    set("KISHU", [&](P& p) { p.setTDateTime(AData.Kishu); });
    set("KIMATU", [&](P& p) { p.setTDateTime(AData.Kimatu); });
    set("DATALOCK", [&](P& p) { p.setInteger(AData.DataLock); });
    set("KYOYULOCK", [&](P& p) { p.setInteger(AData.KyoyuLock); });
    set("TANTOU", [&](P& p) { p.setInteger(AData.Tanto); });
    set("VER_MAJOR", [&](P& p) { p.setInteger(AData.VerMajor); });
    set("VER_MINOR1", [&](P& p) { p.setInteger(AData.VerMinor); });
    set("VER_MINOR2", [&](P& p) { p.setInteger(AData.VerRevision); });
    set("VER_TEXT", [&](P& p) { p.setString(AData.VerText); });
    set("UPDATE_LOCK", [&](P& p) { p.setInteger(AData.UpdateLock); });
    set("GASSAN", [&](P& p) { p.setInteger(AData.GassanDataKbn); });
    set("DATACODE", [&](P& p) { p.setString(AData.DataCode); });
    set("DATA_STATUS", [&](P& p) { p.setInteger(AData.Data_Status); });
    set("YOBI1", [&](P& p) { p.setString(AData.Yobi1); });
    set("YOBI2", [&](P& p) { p.setString(AData.Yobi2); });
    set("YOBI3", [&](P& p) { p.setString(AData.Yobi3); });
    set("CLOUD", [&](P& p) { p.setInteger(AData.CloudShare); });
    set("READ_ONLY", [&](P& p) { p.setInteger(AData.ReadOnly); });
    set("DATAPLACEREC", [&](P& p) { p.setInteger(FDataPlaceRec); });
}

// Looks up each column's position once per statement, so reading a row needs no search by name. It
// keeps a reference to the statement, which must outlive it. Members are initialized in order of
// declaration, so q has to stay above the indexes, whose initializers use it.
struct TDataSentakuListCtl::RowColumns {
    explicit RowColumns(const TIBSQL& q) : q(q) {}
    // Index of a column the statement must hold (a missing one raises), or -1 for an optional one.
    int at(const char* name) const { return q.FieldIndex(QString::fromLatin1(name)); }
    // Parent lists have no ROWNO, and server lists have neither NETDRIVE nor KYOYULOCK. Code that
    // reads one of these must rule out -1 first, by a test or by the row's source.
    int optional(const char* name) const {
        const QString n = QString::fromLatin1(name);
        return q.HasField(n) ? q.FieldIndex(n) : -1;
    }
    const TIBSQL& q;
    const int rec = at("REC"), rowNo = optional("ROWNO"), entText = at("ENTTEXT"), shougou = at("SHOUGOU"),
              pasName = at("PASNAME"), dataType = at("DATATYPE"), codeType = at("CODETYPE"), nendo = at("NENDO"),
              kishu = at("KISHU"), kimatu = at("KIMATU"), dataLock = at("DATALOCK"), tantou = at("TANTOU"),
              netDrive = optional("NETDRIVE"), kyoyuLock = optional("KYOYULOCK"), verMajor = at("VER_MAJOR"),
              verMinor1 = at("VER_MINOR1"), verMinor2 = at("VER_MINOR2"), verText = at("VER_TEXT"),
              updateLock = at("UPDATE_LOCK"), gassan = at("GASSAN"), dataCode = at("DATACODE"),
              dataStatus = at("DATA_STATUS"), yobi1 = at("YOBI1"), yobi2 = at("YOBI2"), yobi3 = at("YOBI3"),
              cloud = at("CLOUD"), readOnly = at("READ_ONLY");
    // The period's text, written once for each first and last day the statement's rows hold: a
    // list holds few fiscal years and many rows.
    QHash<QPair<double, double>, QString> periods;
};

// Meant for a single row: the column positions are looked up again on each call. Loops build one
// RowColumns and use the overload below, which also lets them reuse the period texts.
void TDataSentakuListCtl::readRow(const TIBSQL& q, TDataListRec& AData, RowSource ASource) const {
    RowColumns columns(q);
    readRow(q, columns, AData, ASource);
}

// ASource decides what differs between the lists: where the shared flags come from, whether the
// temporary fields are reset, and whether a local path may turn the row into a local one.
void TDataSentakuListCtl::readRow(const TIBSQL& q, RowColumns& c, TDataListRec& AData, RowSource ASource) const {
    const auto i = [&](int column) { return q.Fields(column).AsInteger(); };
    const auto s = [&](int column) { return q.Fields(column).AsString(); };
    AData.Rec = i(c.rec);
    AData.RowNo = c.rowNo >= 0 ? i(c.rowNo) : 0;
    AData.Group = SysDef.GROUPID;
    AData.DataListName = s(c.entText);
    AData.Shougou = s(c.shougou);
    // Paths are stored with this platform's separator: the lists have nothing to convert.
    AData.DataPath = s(c.pasName);
    AData.DataKbn = i(c.dataType);
    AData.CodeKbn = i(c.codeType);
    AData.Nendo = i(c.nendo);
    AData.Kishu = q.Fields(c.kishu).AsTDateTime();
    AData.Kimatu = q.Fields(c.kimatu).AsTDateTime();
    const QPair<double, double> period(AData.Kishu, AData.Kimatu);
    auto text = c.periods.constFind(period);
    if (text == c.periods.constEnd()) text = c.periods.insert(period, fnKikanText(AData.Kishu, AData.Kimatu));
    AData.Kikan = *text;
    AData.DataLock = i(c.dataLock);
    AData.Tanto = i(c.tantou);
    // Server statements select neither NETDRIVE nor KYOYULOCK, so their indexes are -1 here and
    // must not be passed to Fields().
    if (ASource == RowSource::Server) {
        // A server row always describes shared data that is not taken out.
        AData.NetDrive = 1;
        AData.KyoyuLock = 0;
    } else {
        AData.NetDrive = i(c.netDrive);
        AData.KyoyuLock = i(c.kyoyuLock);
    }
    AData.VerMajor = i(c.verMajor);
    AData.VerMinor = i(c.verMinor1);
    AData.VerRevision = i(c.verMinor2);
    AData.VerText = s(c.verText);
    AData.UpdateLock = i(c.updateLock);
    // Only the low byte is kept, as the field is a Byte: a stored 266 would be read as 10.
    AData.GassanDataKbn = Byte(i(c.gassan) & 0xFF);
    AData.DataCode = s(c.dataCode);
    AData.Data_Status = i(c.dataStatus) == 1 ? mqdbHason : mqdbOK;
    AData.Yobi1 = s(c.yobi1);
    AData.Yobi2 = s(c.yobi2);
    AData.Yobi3 = s(c.yobi3);
    AData.CloudShare = i(c.cloud) == 1 ? mqcsUse : mqcsUnUse;
    AData.ReadOnly = i(c.readOnly);
    AData.Display_DataListName = AData.DataListName;
    // A row read singly is refreshed in place, so the TempKey and TempWords the caller's record
    // already carries are kept. Listed rows start with both empty.
    if (ASource != RowSource::Single) {
        AData.TempKey = 0;
        AData.TempWords.clear();
    }
    // Has to follow the assignments of Rec, DataPath, NetDrive and GassanDataKbn, and precede the
    // next test, which compares its result.
    AData.LocalPath = MakeDataLocalPath(AData);
    // A listed row whose stored path already is its working path has nothing to fetch from a share
    // and is treated as local. Server rows stay shared, and a singly read row keeps the stored
    // value.
    if (ASource == RowSource::List && AData.DataPath == AData.LocalPath) AData.NetDrive = 0;
}

namespace {

// Each of these four lists ends with a comma and is completed by columnLines(). The child lists
// add ROWNO. A column that RowColumns looks up with at() must be present in all of them, or
// reading that list raises an error.
const QString kRowColumns = QStringLiteral("REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,"
                                           "KIMATU,DATALOCK,KYOYULOCK,TANTOU,\n");
const QString kChildColumns = QStringLiteral("REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,"
                                             "KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,\n");
// The server tables are read without NETDRIVE and KYOYULOCK; readRow() supplies fixed values for
// both when the source is Server.
const QString kServerColumns = QStringLiteral("REC,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                                              "DATALOCK,TANTOU,\n");
const QString kServerChildColumns = QStringLiteral("REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,DATATYPE,CODETYPE,NENDO,"
                                                   "KISHU,KIMATU,DATALOCK,TANTOU,\n");

// A caller's order line is accepted only when it names the list's own columns, each optionally
// with ASC or DESC: it becomes part of the statement.
QString checkedOrderText(const QString& AOrderText, bool ACloud, bool AReadOnly) {
    static const QSet<QString> columns = {
        QStringLiteral("REC"), QStringLiteral("ENTTEXT"), QStringLiteral("SHOUGOU"), QStringLiteral("PASNAME"),
        QStringLiteral("NETDRIVE"), QStringLiteral("DATATYPE"), QStringLiteral("CODETYPE"),
        QStringLiteral("NENDO"), QStringLiteral("KISHU"), QStringLiteral("KIMATU"), QStringLiteral("DATALOCK"),
        QStringLiteral("KYOYULOCK"), QStringLiteral("TANTOU"), QStringLiteral("VER_MAJOR"),
        QStringLiteral("VER_MINOR1"), QStringLiteral("VER_MINOR2"), QStringLiteral("VER_TEXT"),
        QStringLiteral("UPDATE_LOCK"), QStringLiteral("GASSAN"), QStringLiteral("DATACODE"),
        QStringLiteral("DATA_STATUS"), QStringLiteral("YOBI1"), QStringLiteral("YOBI2"), QStringLiteral("YOBI3")};
    const QString text = AOrderText.trimmed();
    // A blank order text is not an error: the statement then has no ORDER BY, and the rows come in
    // whatever order the database returns them.
    if (text.isEmpty()) return QString();
    // The dot does not match a line break, so an order text whose column list runs over several
    // lines is refused.
    static const QRegularExpression head(QStringLiteral("^ORDER\\s+BY\\s+(.+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression item(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(ASC|DESC))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto refuse = [&] {
        throw std::invalid_argument(
            QStringLiteral("並び順の指定が正しくありません。(%1)").arg(text).toStdString());
    };
    const QRegularExpressionMatch m = head.match(text);
    // refuse() throws, so nothing after it runs with a failed match. Execute() calls this inside
    // its try block, and the message reaches the operator through reportError().
    if (!m.hasMatch()) refuse();
    QStringList parts;
    for (const QString& raw : m.captured(1).split(QLatin1Char(','))) {
        const QRegularExpressionMatch im = item.match(raw.trimmed());
        if (!im.hasMatch()) refuse();
        const QString column = im.captured(1).toUpper();
        // CLOUD and READ_ONLY may be sorted by only when the database really has them; in an older
        // one they exist just as constants in the select list.
        const bool known = columns.contains(column) || (ACloud && column == QLatin1String("CLOUD")) ||
                           (AReadOnly && column == QLatin1String("READ_ONLY"));
        if (!known) refuse();
        // The line is put together again from the matched parts, and none of the caller's text is
        // copied through as it stands. "order by rec desc, nendo" becomes "ORDER BY REC
        // DESC,NENDO".
        parts.append(im.captured(2).isEmpty() ? column : column + QLatin1Char(' ') + im.captured(2).toUpper());
    }
    return QStringLiteral("\nORDER BY ") + parts.join(QLatin1Char(','));
}

} // namespace

// REC closes each built-in order, so rows with equal keys keep a fixed sequence. Under name and
// data code the fiscal years run from newest to oldest in both directions. A custom order ignores
// ASortType, since its text carries its own directions.
QString TDataSentakuListCtl::listOrderLine(TMqSortField ASortField, TMqSortType ASortType,
                                           const QString& AOrderText) const {
    const bool desc = ASortType == mqstDesc;
    const auto pick = [&](const char* asc, const char* descending) {
        return QStringLiteral("\n") + QString::fromLatin1(desc ? descending : asc);
    };
    switch (ASortField) {
    case mqsfCustom: return checkedOrderText(AOrderText, FDB_V1101_CloudShare, FDB_V1200_ReadOnly);
    case mqsfRec: return pick("ORDER BY REC", "ORDER BY REC DESC");
    case mqsfName: return pick("ORDER BY ENTTEXT,NENDO DESC,REC", "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC");
    case mqsfNendo: return pick("ORDER BY NENDO,REC", "ORDER BY NENDO DESC,REC DESC");
    case mqsfKikan: return pick("ORDER BY KISHU,REC", "ORDER BY KISHU DESC,REC DESC");
    case mqsfPath: return pick("ORDER BY UPPER(PASNAME),REC", "ORDER BY UPPER(PASNAME) DESC,REC DESC");
    case mqsfDataVer:
        return pick("ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC",
                    "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC");
    case mqsfDataCode: return pick("ORDER BY DATACODE,NENDO DESC,REC", "ORDER BY DATACODE DESC,NENDO DESC,REC DESC");
    }
    return QString();
}

// Reads the child rows of an open statement into ItemChildList and appends each to the first
// listed data set of its number.
void TDataSentakuListCtl::readChildren(TIBSQL& q, bool AServer) {
    // Each child finds its parent by number in one look-up, not a pass over the whole list.
    QHash<Integer, qsizetype> firstOfNumber;
    // The parents must already be in FItemList. Walking backwards lets the lowest index win when a
    // number occurs twice: with number 5 at positions 0 and 3, 3 is stored first and then
    // overwritten by 0.
    firstOfNumber.reserve(FItemList.size());
    for (qsizetype i = FItemList.size() - 1; i >= 0; --i) firstOfNumber[FItemList[i].Data.Rec] = i;
    q.ExecQuery();
    RowColumns columns(q);
    for (; !q.Eof(); q.Next()) {
        TDataListRec child;
        readRow(q, columns, child, AServer ? RowSource::Server : RowSource::List);
        // The flat list takes every child, even one whose parent is not listed, for example
        // because a filter left the parent out. Only the copy below the parent is skipped then.
        FItemChildList.append(child);
        FItemChildCount = Integer(FItemChildList.size());
        const auto parent = firstOfNumber.constFind(child.Rec);
        if (parent == firstOfNumber.constEnd()) continue;
        // The reference stays valid because FItemList does not grow while the children are read.
        TDataSentakuRec& p = FItemList[*parent];
        p.ChildData.append(child);
        p.ChildDataCnt = Integer(p.ChildData.size());
    }
    q.Close();
}

// ---------------------------------------------------------------------------------------------
// Listing of this PC or data server
// ---------------------------------------------------------------------------------------------

void TDataSentakuListCtl::Execute(Integer AKyoyuNozoku, TMqSortField ASortField, TMqSortType ASortType,
                                  const QString& AOrderText) {
    // Clearing comes before the mode test, so a controller that lists shared data only ends up
    // with empty lists and not with those of an earlier call.
    Clear();
    if (FDataListMode == mqdlKyoyuList) return;
    // Only the stand-alone list can leave out areas holding a shared working copy.
    if (FAppType != mqatSA) AKyoyuNozoku = 0;
    try {
        // Built before the transaction scope is opened, so a refused order text ends the call
        // without touching the database.
        const QString order = listOrderLine(ASortField, ASortType, AOrderText);
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        QString filters;
        if (AKyoyuNozoku == 1) filters += QStringLiteral("\nAND (KYOYULOCK<>1)");
        if (FSelectNendo > 0) filters += QStringLiteral("\nAND (NENDO=:NENDO)");
        if (!FSelectShogo.isEmpty()) filters += QStringLiteral("\nAND (SHOUGOU=:SHOUGOU)");
        filters += placeLine();
        // Has to run after every SetSQL, as each statement needs its own values. Its conditions
        // mirror those that built the filter text, so a parameter is set exactly when the
        // statement names it.
        const auto bindFilters = [&] {
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
            if (FSelectNendo > 0) q.ParamByName(QStringLiteral("NENDO")).setInteger(FSelectNendo);
            if (!FSelectShogo.isEmpty()) q.ParamByName(QStringLiteral("SHOUGOU")).setString(FSelectShogo);
            bindPlace(q);
        };
        const auto readRows = [&] {
            q.ExecQuery();
            RowColumns columns(q);
            for (; !q.Eof(); q.Next()) {
                // Rows another PC added after the count are appended, never written past the end.
                TDataSentakuRec item;
                readRow(q, columns, item.Data, RowSource::List);
                FItemList.append(item);
                FItemCount = Integer(FItemList.size());
            }
            q.Close();
        };
        // A range test, so it depends on the order of the sort fields in their enumeration: a
        // field added between these two counts as a named column here and in ServerExecute().
        const bool named = ASortField >= mqsfName && ASortField <= mqsfDataCode;

        QString where = QStringLiteral("WHERE (GROUPID=:GROUPID)");
        if (FSelectType == mqstData) where += QStringLiteral(" AND (ENTTEXT<>'')");
        if (FSelectType == mqstNonData) where += QStringLiteral(" AND (ENTTEXT='')");
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM ") + FDataListTableNM + QLatin1Char('\n') +
                 where + filters);
        bindFilters();
        q.ExecQuery();
        // The count only sizes the list in advance. The loops run to the end of the result, so a
        // number that is out of date by then does no harm.
        const Integer counted = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        FItemList.reserve(counted);

        // With both kinds selected, a sort by number or a custom order reads named and empty areas
        // together in this one statement. A named sort reads only the named ones here and leaves
        // the empty ones to the second statement, so no area is listed twice.
        if (FSelectType != mqstNonData) {
            QString sql = QStringLiteral("SELECT ") + kRowColumns + columnLines() + QStringLiteral("FROM ") +
                          FDataListTableNM + QStringLiteral("\nWHERE (GROUPID=:GROUPID)");
            if (FSelectType == mqstData || named) sql += QStringLiteral("\nAND (ENTTEXT<>'')");
            q.SetSQL(sql + filters + order);
            bindFilters();
            readRows();
        }
        // Sorted by a named column, the empty areas follow the named ones. A list of the empty
        // areas alone comes in number order.
        if (FSelectType != mqstData && (named || FSelectType == mqstNonData)) {
            // The direction carries over to the empty areas when the sort is by path or another
            // named column. For a list of empty areas alone, sorted by number descending, the
            // order is still REC ascending. A custom order text is not applied in this statement.
            const bool desc = ASortType == mqstDesc;
            QString emptyOrder;
            if (ASortField == mqsfPath)
                emptyOrder = desc ? QStringLiteral("\nORDER BY PASNAME DESC,REC DESC") : QStringLiteral("\nORDER BY PASNAME,REC");
            else
                emptyOrder = desc && named ? QStringLiteral("\nORDER BY REC DESC") : QStringLiteral("\nORDER BY REC");
            q.SetSQL(QStringLiteral("SELECT ") + kRowColumns + columnLines() + QStringLiteral("FROM ") +
                     FDataListTableNM + QStringLiteral("\nWHERE (GROUPID=:GROUPID) AND (ENTTEXT='')") + filters +
                     emptyOrder);
            bindFilters();
            readRows();
        }

        // Children are neither filtered nor kept per data place.
        q.SetSQL(QStringLiteral("SELECT ") + kChildColumns + columnLines() +
                 QStringLiteral("FROM CHILD_DATALIST\nWHERE (GROUPID=:GROUPID)\nORDER BY REC,PASNAME"));
        // Only the group is bound, because this statement has none of the filter parameters;
        // bindFilters() would ask for names it does not hold.
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        // Must follow both row statements, since children are attached to the parents listed by
        // then.
        readChildren(q, false);
        scope.Commit();
    } catch (const std::exception& e) {
        // The lists are not cleared here: rows read before the failure stay, with counts that
        // match them.
        reportError(e, kClass + QStringLiteral("Execute"), QStringLiteral("データリストの取得に失敗しました。"), true);
    }
}

// ---------------------------------------------------------------------------------------------
// Listing of a shared data server
// ---------------------------------------------------------------------------------------------

void TDataSentakuListCtl::ServerExecute(TMqKyoyuReadMode AReadMode, const QString& AKyoyuPath,
                                        TMqSortField ASortField, TMqSortType ASortType, const QString&) {
    // Directory mode hands over to ServerRebuild() at once. The sort arguments and the list mode
    // have no effect on this path, and the tables are not read by the code below.
    if (AReadMode == mqrmDir) {
        // Listed through the share folder's door, opened once from the enrolled root that holds it.
        const QString folder = platform::resolveDrivePath(AKyoyuPath);
        // Stays false when no enrolled root holds the folder; the door is then opened on the
        // folder itself.
        bool below = false;
        platform::DataRoot share = platform::DataRoots::reach(folder, &below);
        if (!below) share = platform::DataRoot(folder); // check-sources: outside data roots (a server's folder)
        ServerRebuild(share, AKyoyuPath, nullptr);
        return;
    }
    Clear();
    if (FDataListMode == mqdlDataList) return;
    // The stored server list is kept per drive letter and group, so two share paths on the same
    // drive show the same rows.
    const QString drive = driveLetter(AKyoyuPath);
    try {
        TransactionScope scope(tr());
        TIBSQL& q = *FIBSQL1;
        // The count and the row statements all start from this condition, which is why bindKey()
        // fits each of them.
        const QString where = QStringLiteral("WHERE (DRIVELETTER=:DRIVELETTER) AND (GROUPID=:GROUPID)");
        const auto bindKey = [&] {
            q.ParamByName(QStringLiteral("DRIVELETTER")).setString(drive);
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        };
        const auto readRows = [&] {
            q.ExecQuery();
            RowColumns columns(q);
            for (; !q.Eof(); q.Next()) {
                TDataSentakuRec item;
                readRow(q, columns, item.Data, RowSource::Server);
                FItemList.append(item);
                FItemCount = Integer(FItemList.size());
            }
            q.Close();
        };
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM SERVERDATALIST\n") + where);
        bindKey();
        q.ExecQuery();
        const Integer counted = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // Without parent rows the two listing statements are skipped, but the children below are
        // still read and then appear in the flat child list only.
        if (counted > 0) {
            FItemList.reserve(counted);
            const bool desc = ASortType == mqstDesc;
            // Unlike in Execute(), a sort by path does not count as named here, so free and used
            // areas stay mixed in one run by path.
            const bool named = ASortField >= mqsfName && ASortField <= mqsfDataCode && ASortField != mqsfPath;
            const auto pick = [&](const char* asc, const char* descending) {
                return QStringLiteral("\n") + QString::fromLatin1(desc ? descending : asc);
            };
            QString order;
            switch (ASortField) {
            case mqsfName: order = pick("ORDER BY ENTTEXT,PASNAME", "ORDER BY ENTTEXT DESC,PASNAME DESC"); break;
            case mqsfNendo: order = pick("ORDER BY NENDO,PASNAME", "ORDER BY NENDO DESC,PASNAME DESC"); break;
            case mqsfKikan: order = pick("ORDER BY KISHU,PASNAME", "ORDER BY KISHU DESC,PASNAME DESC"); break;
            case mqsfDataVer:
                order = pick("ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC",
                             "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC");
                break;
            case mqsfDataCode: order = pick("ORDER BY DATACODE,REC", "ORDER BY DATACODE DESC,REC DESC"); break;
            case mqsfPath: order = pick("ORDER BY PASNAME", "ORDER BY PASNAME DESC"); break;
            case mqsfCustom:
            // A number sort and a custom order both fall back to the path, ascending whatever
            // ASortType says. The caller's order text is not used for server lists.
            case mqsfRec: order = QStringLiteral("\nORDER BY PASNAME"); break;
            }
            const QString select = QStringLiteral("SELECT ") + kServerColumns + columnLines() +
                                   QStringLiteral("FROM SERVERDATALIST\n");
            // A free area on a server may have an empty name or one of these two marker texts, so
            // both must be compared. The two statements below use opposite conditions, which puts
            // each named or free area in exactly one of them.
            const auto bindNames = [&] {
                q.ParamByName(QStringLiteral("AKI")).setString(kAkiRyouiki);
                q.ParamByName(QStringLiteral("ATARASII")).setString(kAtarasiiRyouiki);
            };
            if (named) {
                q.SetSQL(select + where +
                         QStringLiteral("\nAND (ENTTEXT<>'' AND ENTTEXT<>:AKI AND ENTTEXT<>:ATARASII)") + order);
                bindKey();
                bindNames();
                readRows();
                // Free areas come last and in ascending path order even when the named ones are
                // sorted descending.
                q.SetSQL(select + where +
                         QStringLiteral(" AND (ENTTEXT='' OR ENTTEXT=:AKI OR ENTTEXT=:ATARASII)\nORDER BY PASNAME"));
                bindKey();
                bindNames();
                readRows();
            } else {
                q.SetSQL(select + where + order);
                bindKey();
                readRows();
            }
        }
        q.SetSQL(QStringLiteral("SELECT ") + kServerChildColumns + columnLines() +
                 QStringLiteral("FROM CHILD_SERVERDATALIST\nWHERE (GROUPID=:GROUPID) AND (DRIVELETTER=:DRIVELETTER)\n"
                                "ORDER BY REC,PASNAME"));
        // The child statement names the same two parameters, so the key binding is reused; their
        // order in the text does not matter, as they are set by name.
        bindKey();
        // The true selects the server source, so each child is marked as shared and not taken out,
        // like the parents read above.
        readChildren(q, true);
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, kClass + QStringLiteral("ServerExecute"), QStringLiteral("共有データリストの取得に失敗しました。"),
                    true);
    }
}
