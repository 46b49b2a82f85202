/*
 * Prepares an export of accounting data to a linked tax program: it collects the settings of a
 * run, writes the head of the XML document and remembers the chosen files between runs. The
 * constructor of TComDataExport fills the members from constants, the product registry and an ini
 * file; SetSystemNode and then SetBasicNode turn them into XML, and the destructor saves the
 * choices back. Failures of the export travel as EDataExportError, whose code separates plain
 * information from real errors. The free functions read the registry and the SISETREG table and
 * tidy text, and TMojiBunkatu cuts a text into items by delimiter or by length.
 */
#include "export/ComDataExp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <memory>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccFunction_setting.h"
#include "core/uAccMessage.h"
#include "core/z5AppInfo.h"
#include "export/ComRendo.h"
#include "export/XMLSaveDoc.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/registry.h"
#include "platform/signals/ending_signals.h"

// ---------------------------------------------------------------------------------------------
// EDataExportError
// ---------------------------------------------------------------------------------------------

EDataExportError::EDataExportError(const QString& NativeError, const QString& Context, Integer ErrCode)
    : std::runtime_error(NativeError.toStdString()), FMessage(NativeError), FContext(Context),
      FErrorCode(ErrCode) {}

// Both parts end with a carriage return, even an empty context: the message "A" without a context
// gives "A\r\r".
QString EDataExportError::ShowText() const {
    return FMessage + QLatin1Char('\r') + FContext + QLatin1Char('\r');
}

// A mismatch the user can correct and a stopped run count as information; the other codes are
// errors.
bool EDataExportError::IsInformation() const {
    return FErrorCode == DataExportCode::EquityMismatch || FErrorCode == DataExportCode::Stopped;
}

// Shares the Summary code with accountSummaryFailed, so only the message tells the two apart.
EDataExportError EDataExportError::statementLoadFailed() {
    return {QStringLiteral("決算書の集計処理に失敗しました。"), QString(), DataExportCode::Summary};
}

EDataExportError EDataExportError::accountSummaryFailed() {
    return {QStringLiteral("科目の集計処理に失敗しました。"), QString(), DataExportCode::Summary};
}

EDataExportError EDataExportError::emptyCaption() {
    return {QStringLiteral("決算書項目で空の印刷名称が存在します。"), QString(),
            DataExportCode::EmptyCaption};
}

EDataExportError EDataExportError::equityMismatch() {
    return {QStringLiteral("株主資本等変動計算書に項目の不整合がありました。\r"
                           "ウィザード画面の[戻る]ボタンで設定ページに戻り、不整合項目を見直して下さい。\r\r"
                           "見直さずに終了するには、ウィザード画面の[キャンセル]ボタンを押してください。"),
            QString(), DataExportCode::EquityMismatch};
}

EDataExportError EDataExportError::ledgerFailed() {
    return {QStringLiteral("総勘定元帳の出力処理に失敗しました。"), QString(), DataExportCode::Ledger};
}

// The context names the step that raises it, SetBasicNode, because the message alone does not say
// where the prefix was needed.
EDataExportError EDataExportError::unknownBusinessPrefix() {
    return {QStringLiteral("業務Prefixが条件に加えられていません。"),
            QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"), DataExportCode::BusinessPrefix};
}

// ---------------------------------------------------------------------------------------------
// TComDataExport
// ---------------------------------------------------------------------------------------------

namespace {

const QString RendoIniFileName = QStringLiteral("Ovren.ini");
const QString KeyData = QStringLiteral("DATA");
const QString KeyKomonsaki = QStringLiteral("KOMONSAKI");
const QString KeyExportFile = QStringLiteral("EXPORTFILE");

// The registry lookup, the permitted version and the search version are built from these numbers.
// CONPGVER is a separate literal in the constructor and does not follow a change made here.
constexpr Integer ProductMajor = 17;
constexpr Integer ProductMinor = 0;
constexpr Integer ProductRevision = 0;

// Qt knows the program's path only once an application object exists; before that the link under
// /proc is resolved instead. canonicalFilePath gives an empty string when the link cannot be
// resolved, and the constructor then leaves FEXECDRIVE empty.
QString programFilePath() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); // check-sources: outside data roots
}

// The settings hold the product folder in the Windows form ("maker\product").
QString productFolderPath() {
    // Works on a copy, as HomeDir itself must keep its Windows form. "maker\product" becomes
    // "maker/product" below the application data folder, and cleanPath removes doubled slashes at
    // the joint.
    QString home = HomeDir;
    home.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(fnGetAppDataFolder(1) + QLatin1Char('/') + home);
}

// Fixed eight digits whatever the locale: 1 April 2021 gives "20210401".
QString dateText(TDateTime ADate) {
    return FormatDateTime(QStringLiteral("yyyymmdd"), ADate, FormatSettings);
}

} // namespace

// The first argument is ignored; the program's path is found from the running process. The order
// of the body matters: the folders, RENDOSAKIID, IMPORTTYPE and ExpFilePath must be set before the
// ini file is read at the end.
TComDataExport::TComDataExport(const QString& /*_EXEPATH*/, const QString& _EXPFILEPATH,
                               Integer _FUNCTIONID) {
    const QFileInfo program(programFilePath()); // check-sources: names only
    EXENAME = program.fileName().toUpper();
    EXEPATH = program.absolutePath();
    // Linux has one root where Windows has drives.
    FEXECDRIVE = program.isAbsolute() ? QStringLiteral("/") : QString();

    FComDocHome = productFolderPath();
    FComDocIni = QDir(FComDocHome).filePath(QStringLiteral("ini"));
    // Made at once, so that the folder is there when the choices are written later.
    fnForceDirectory(FComDocIni); // check-sources: outside data roots

    // Both stay empty when the product has no registry entry. An error thrown here leaves the
    // constructor, so the destructor does not run and the ini file is not touched. PGNAME must be
    // read before RENDOCAPTION, which ends with it.
    PGNAME = fnReadProductReg(ProductMajor, 0, QStringLiteral("Product"));
    PGVER = fnReadProductReg(ProductMajor, 0, QStringLiteral("Version"));

    VMZPERMITVER = QStringLiteral("%1.%2.%3").arg(ProductMajor).arg(ProductMinor).arg(ProductRevision);
    CONPGVER = QStringLiteral("17.0.0");
    RENDOSAKIAPP = QStringLiteral("法人税のOvren");
    RENDOCAPTION = QStringLiteral("法人税のOvren（平成21年度版 以降） from ") + PGNAME;
    RENDOSAKIID = QStringLiteral("HJ");
    // Keeps the argument as it came, because 0 marks a stand-alone start for the ini handling.
    // FUNCTIONID cannot be 0: an argument of 0 gives IMPORTTYPE 0 and FUNCTIONID 3, while 2 gives
    // 2 in both.
    IMPORTTYPE = _FUNCTIONID;
    GYOUMUPREFIX = QStringLiteral("HJ21");
    VERSION = 1;
    FUNCTIONID = _FUNCTIONID == 0 ? 3 : _FUNCTIONID;
    // Derived from the target's id, so it must come after RENDOSAKIID is set. "HJ" contains
    // neither "ST" nor "SY" and gives 1.
    if (RENDOSAKIID.contains(QLatin1String("ST"))) KENSAKU_DATATYPE = 2;
    else if (RENDOSAKIID.contains(QLatin1String("SY"))) KENSAKU_DATATYPE = 0;
    else KENSAKU_DATATYPE = 1;
    KENSAKU_VERSION = QStringLiteral("%1.%2").arg(ProductMajor).arg(ProductMinor);
    KENSAKU_VERSION_MAJOR = QString::number(ProductMajor);
    ExpFilePath = _EXPFILEPATH;

    pcReadRendoIni();
}

TComDataExport::~TComDataExport() {
    // Once the program ends (a signal, a close request, a lost display) nothing is written on the
    // way out: the choices of a run that did not finish are not kept, and a write could hold the
    // end (a file system that does not answer).
    if (platform::programEnding()) return;
    try {
        // Compares with the last attempt, not the last success: pcWriteRendoIni records the values
        // before it writes. A write that failed with the same values is therefore not repeated
        // here, nor its message shown again.
        if (FLastWritten && *FLastWritten == currentRendoIniValues()) return;
        if (!pcWriteRendoIni()) ShowMessageText(1, FRendoIniError);
    } catch (...) {
        // Nothing may leave a destructor; the write itself reports through its result.
    }
}

QString TComDataExport::RendoIniPath() const { return QDir(FComDocIni).filePath(RendoIniFileName); }

// The id must match exactly, so "HJ" and "HJ_G" lead to different sections. An unknown id gives an
// empty string, which the reading and writing methods take as nothing to do.
QString TComDataExport::RendoIniSection(const QString& ARendoSakiId) {
    static const QList<QPair<QString, QString>> sections = {
        {QStringLiteral("HJ"), QStringLiteral("HOJINZEI")},
        {QStringLiteral("HJ_G"), QStringLiteral("HOJINZEI_G")},
        {QStringLiteral("SY"), QStringLiteral("SYOUHIZEI")},
        {QStringLiteral("UG"), QStringLiteral("UTIWAKESYO")},
        {QStringLiteral("UG_G"), QStringLiteral("GAIKYOUSYO")},
        {QStringLiteral("ST"), QStringLiteral("SYOTOKUZEI")},
        {QStringLiteral("ST_G"), QStringLiteral("SYOTOKUZEI_G")},
        {QStringLiteral("RC"), QStringLiteral("RENKETUNOUZEI")},
        {QStringLiteral("RC_G"), QStringLiteral("RENKETUNOUZEI_G")},
        {QStringLiteral("GC"), QStringLiteral("GROUPTSUSAN")},
        {QStringLiteral("GC_G"), QStringLiteral("GROUPTSUSAN_G")},
    };
    for (const auto& [id, section] : sections)
        if (id == ARendoSakiId) return section;
    return QString();
}

// Overwrites DataFilePathA and KOMONSAKI with what the section holds, even when that is empty; the
// export path is filled only under the condition below.
void TComDataExport::pcReadRendoIni() {
    const QString section = RendoIniSection(RENDOSAKIID);
    if (section.isEmpty()) return;
    // An unreadable file reads as empty values.
    const platform::IniFile ini(RendoIniPath());
    DataFilePathA = ini.readString(section, KeyData);
    KOMONSAKI = ini.readString(section, KeyKomonsaki);
    // A path the host gave on the command line stays: only a start without one (stand-alone)
    // takes the remembered path.
    if (IMPORTTYPE == 0 && ExpFilePath.isEmpty()) ExpFilePath = ini.readString(section, KeyExportFile);
}

// One snapshot serves both the write and the destructor's check for changes, so a value added to
// the ini file belongs here as well. exportFile stays unset unless the start was stand-alone,
// which keeps a path given by the host from replacing the remembered one.
TComDataExport::RendoIniValues TComDataExport::currentRendoIniValues() const {
    RendoIniValues v;
    v.section = RendoIniSection(RENDOSAKIID);
    v.data = DataFilePathA;
    v.komonsaki = KOMONSAKI;
    if (IMPORTTYPE == 0) v.exportFile = ExpFilePath;
    return v;
}

bool TComDataExport::pcWriteRendoIni() {
    const RendoIniValues values = currentRendoIniValues();
    // Recorded before anything can fail, so that the destructor does not try the same values a
    // second time.
    FLastWritten = values;
    FRendoIniError.clear();
    // A target without a section has nothing to keep; that counts as success and leaves the error
    // text empty.
    if (values.section.isEmpty()) return true;
    // Read again at writing time: the file's other sections stay as they are now.
    platform::IniFile ini(RendoIniPath());
    ini.writeString(values.section, KeyData, values.data);
    ini.writeString(values.section, KeyKomonsaki, values.komonsaki);
    if (values.exportFile) ini.writeString(values.section, KeyExportFile, *values.exportFile);
    // The strings set above reach the disk only here. On failure the caller gets false and finds
    // the text to show in FRendoIniError.
    if (ini.updateFile()) return true;
    FRendoIniError = QStringLiteral("連動設定ファイル(%1)を保存できませんでした。\r%2")
                         .arg(RendoIniFileName, ini.errorText());
    return false;
}

// PGVER comes from the registry and is empty when the product was not found; the permitted version
// is "17.0.0".
bool TComDataExport::IsPermittedVersion() const { return fnCheckVersion(PGVER, VMZPERMITVER); }

// Creates the REPORT root, which SetBasicNode does not do, so this method has to run first on a
// new document.
void TComDataExport::SetSystemNode(TXmlSaveDoc& _XmlSaveDoc) {
    _XmlSaveDoc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    XmlElement* system = _XmlSaveDoc.fnXmlNewChildNode(nullptr, QStringLiteral("SYSTEM"), QString(), QString());
    const auto text = [&](const char* name, const QString& value) {
        _XmlSaveDoc.fnXmlNewChildBottomNode(system, QString::fromLatin1(name), value, QString(), QString());
    };
    text("GYOUMUPREFIX", GYOUMUPREFIX);
    text("VERSION", QString::number(VERSION));
    text("FUNCTIONID", QString::number(FUNCTIONID));
    text("CONNECTEDPROGRAMVER", CONPGVER);
    text("PROGRAMNAME", PGNAME);
    text("PROGRAMVER", PGVER);
}

// Which nodes follow the client's name depends on GYOUMUPREFIX, and for ST14 on FUNCTIONID too. A
// combination without a branch throws only after BASIC and KOMONSAKINAME have been added, so the
// caller must not use the document after the error.
void TComDataExport::SetBasicNode(TXmlSaveDoc& _XmlSaveDoc) {
    XmlElement* basic = _XmlSaveDoc.fnXmlNewChildNode(nullptr, QStringLiteral("BASIC"), QString(), QString());
    const auto text = [&](XmlElement* parent, const char* name, const QString& value) {
        _XmlSaveDoc.fnXmlNewChildBottomNode(parent, QString::fromLatin1(name), value, QString(), QString());
    };
    const auto node = [&](XmlElement* parent, const char* name) {
        return _XmlSaveDoc.fnXmlNewChildNode(parent, QString::fromLatin1(name), QString(), QString());
    };
    const auto fiscalYear = [&] {
        text(basic, "JIGYOUNENDOFROM", dateText(JIGYONENDOFROM));
        text(basic, "JIGYOUNENDOTO", dateText(JIGYONENDOTO));
    };
    // Compares the whole prefix, with case; "HJ2" would not match "HJ21".
    const auto is = [&](std::initializer_list<const char*> prefixes) {
        for (const char* p : prefixes)
            if (GYOUMUPREFIX == QLatin1String(p)) return true;
        return false;
    };

    text(basic, "KOMONSAKINAME", KOMONSAKI);

    if (is({"HJ16", "HJ13", "UG16", "UG13", "HJ18", "HJ19"})) {
        fiscalYear();
    } else if (is({"HJ21", "RC25", "GC34"})) {
        fiscalYear();
        // The codes below are constants and do not depend on the company's data. Doubtful and
        // DepImp occur under more than one parent, so the parent node is what tells them apart.
        XmlElement* pattern = node(basic, "PATTERN");
        XmlElement* bs = node(pattern, "BS");
        text(node(bs, "CA"), "Doubtful", QStringLiteral("A2"));
        text(node(bs, "PPE"), "DepImp", QStringLiteral("B6"));
        XmlElement* ioa = node(bs, "IOA");
        text(ioa, "Doubtful", QStringLiteral("C2"));
        text(ioa, "DepImp", QStringLiteral("D6"));
        XmlElement* pl = node(pattern, "PL");
        text(pl, "Sales", QStringLiteral("E3"));
        text(pl, "Cos", QStringLiteral("F1"));
        text(pl, "Sga", QStringLiteral("G1"));
    } else if (is({"SY13", "SY26", "SY31", "SY35"})) {
        fiscalYear();
        // The two-way fields of this branch use "1" and "2" rather than 0 and 1; true selects "2".
        const auto flag = [](bool two) { return two ? QStringLiteral("2") : QStringLiteral("1"); };
        text(basic, "HOUJINKOJINKUBUN", flag(DataKUB1 == 2));
        text(basic, "KAZEIKUBUN", flag(TaxKAZEI != 0));
        text(basic, "KEIKASHOCHIKAZEISHISAN", flag(GYOUMUPREFIX == QLatin1String("SY13")));
        if (GYOUMUPREFIX != QLatin1String("SY35")) {
            const QString uriage = flag(TaxKEISAN != 0);
            text(basic, "URIAGEZEIGAKUKEISAN", uriage);
            // With TaxKAZEI set the node is still written, but empty. For TaxKEISAN 1, TaxKAZEI 0
            // gives "2" in both nodes, and TaxKAZEI 1 gives "2" for URIAGEZEIGAKUKEISAN and
            // nothing here.
            text(basic, "SHIIREZEIGAKUKEISAN", TaxKAZEI != 0 ? QString() : uriage);
        } else {
            // Runs the other way round from flag: true is "1" and false is "2", so
            // flag(Tax2wariTokurei) would swap the meaning.
            text(basic, "NIWARITOKUREI", Tax2wariTokurei ? QStringLiteral("1") : QStringLiteral("2"));
        }
    } else if (is({"ST14"}) && (FUNCTIONID == 1 || FUNCTIONID == 3)) {
        text(basic, "AOSIROKUBUN", QStringLiteral("1"));
        fiscalYear();
        text(basic, "SYOTOKUSYURUI", QString::number(SYOTOKUSYURUI));
    } else if (is({"ST14"}) && (FUNCTIONID == 2 || FUNCTIONID == 4)) {
        fiscalYear();
        // The setting's numbers differ from those of the XML: 1 becomes "3", 2 stays "2", and 0 or
        // another value becomes "1".
        QString hasuu = QStringLiteral("1");
        if (GENKA_HASUU1 == 1) hasuu = QStringLiteral("3");
        else if (GENKA_HASUU1 == 2) hasuu = QStringLiteral("2");
        text(basic, "HASUU_SYOUKYAKU", hasuu);
    } else {
        // Also reached by ST14 when FUNCTIONID lies outside 1 to 4.
        throw EDataExportError::unknownBusinessPrefix();
    }
}

// ---------------------------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------------------------

QString fnReadProductReg(Integer AMajor, Integer ALetter, const QString& AValueName) {
    const auto root = platform::RegistryRoot::LocalMachine;
    // A damaged registry file is the administrator's to mend: its error (file, line, fault) goes
    // to the caller rather than passing for a missing or too old product.
    const platform::Registry reg = platform::Registry::load();
    const QString key = AppInfo.ComRegKey;
    if (!reg.keyExists(root, key)) return QString();
    // The major version is padded to two digits: with a RegKey of "Abc", 17 looks for "abc17" and
    // 5 for "abc05". Both sides are in lower case, so the case of the subkey does not matter.
    const QString wanted =
        AppInfo.RegKey.toLower() + QStringLiteral("%1").arg(AMajor, 2, 10, QLatin1Char('0'));
    const QStringList subkeys = reg.subkeyNames(root, key);
    // Goes backwards, so of several matching subkeys the last one listed wins. The search ends at
    // that match even if the value is missing there, and the result is then empty.
    for (auto it = subkeys.crbegin(); it != subkeys.crend(); ++it) {
        if (!it->toLower().contains(wanted)) continue;
        QString value = reg.readString(root, key + QLatin1Char('\\') + *it, AValueName).value_or(QString());
        // For this value the stored folder is only the base: the product's own folder name is
        // added, numbered eight above the major version, so 17 gives 25. An ALetter of 1 adds "b",
        // 2 adds "c", and 0 adds nothing.
        if (AValueName.toLower() == QLatin1String("rootdir")) {
            value = fnIncludeBackslash(fnExcludeBackslash(value)) + AppInfo.RegKey.toLower() +
                    QStringLiteral("%1").arg(AMajor + 8, 2, 10, QLatin1Char('0'));
            if (ALetter > 0) value += QChar(char16_t(u'a' + ALetter));
        }
        return value;
    }
    return QString();
}

// Removes half-width and full-width blanks everywhere in the text, not just at its ends; tabs and
// line breaks stay.
QString fnSpaceDelete(const QString& AText) {
    QString s = AText;
    s.remove(QChar(u' '));
    s.remove(QChar(u'\u3000'));
    return s;
}

// Accepts any case, and so the "True" that variantText writes, but "1" or a "true" with blanks
// around it counts as false.
bool fnTextIsTrue(const QString& AText) { return AText.toUpper() == QLatin1String("TRUE"); }

namespace {

// The default as the variant's text form.
QString variantText(const QVariant& V) {
    // The order of the tests matters: an invalid or null default must leave as empty text before
    // its type is looked at. Currency is not a built-in Qt type and needs its own conversion, and
    // Qt would write a bool as "true" in small letters.
    if (!V.isValid() || V.isNull()) return QString();
    if (V.metaType() == QMetaType::fromType<Currency>()) return V.value<Currency>().toString();
    if (V.metaType().id() == QMetaType::Bool)
        return V.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is stored as "0.3".
    if (V.metaType().id() == QMetaType::Double) return QString::number(V.toDouble(), 'g', 15);
    return V.toString();
}

// Blanks at the ends are allowed, so " 42 " gives 42. Empty text, "12a" or a number too large for
// an int gives 0, not an error.
Integer textToInteger(const QString& S) {
    bool ok = false;
    const int n = S.trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// Reads one setting as text and converts it to the type the caller names in RTYPE. The stored type
// is not read, so a caller must ask with the same RTYPE the setting was written with.
void ReadSisetReg(const QString& SCODE, const QString& RGROUP, const QString& RCODE,
                  const QString& RTYPE, const QVariant& ADefault, QVariant& AValue,
                  platform::ibx::TIBTransaction* AReadIn) {
    if (!DM) throw std::runtime_error("会社データベースが開かれていません。");
    const QString text = fnReadSettingText(
        QStringLiteral("SELECT RTEXT FROM SISETREG "
                       "WHERE SCODE=:SCODE AND RGROUP=:RGROUP AND RCODE=:RCODE"),
        QStringLiteral("RTEXT"),
        QStringLiteral("INSERT INTO SISETREG(SCODE,RGROUP,RCODE,RTYPE,RTEXT) "
                       "VALUES(:SCODE,:RGROUP,:RCODE,:RTYPE,:RTEXT)"),
        [&](TIBQuery& q, bool AInsert) {
            // This function fills the parameters of both statements. The three keys occur in each
            // of them, but RTYPE and RTEXT only in the INSERT, so they may be set only when
            // AInsert is true.
            q.ParamByName(QStringLiteral("SCODE")).setString(SCODE);
            q.ParamByName(QStringLiteral("RGROUP")).setString(RGROUP);
            q.ParamByName(QStringLiteral("RCODE")).setString(RCODE);
            if (AInsert) {
                q.ParamByName(QStringLiteral("RTYPE")).setString(RTYPE);
                q.ParamByName(QStringLiteral("RTEXT")).setString(variantText(ADefault));
            }
        },
        variantText(ADefault), AReadIn);

    // Unreadable text does not raise an error for a number: "abc" read as 整数 gives 0. An unknown
    // RTYPE is not thrown either; AValue then holds the text "Data Type Error", which the caller
    // has to look for.
    if (RTYPE == QStringLiteral("文字")) AValue = text;
    else if (RTYPE == QStringLiteral("論理")) AValue = fnTextIsTrue(text);
    else if (RTYPE == QStringLiteral("日付")) AValue = fnStrToDateTimeDef0(text);
    else if (RTYPE == QStringLiteral("整数")) AValue = textToInteger(text);
    else if (RTYPE == QStringLiteral("金額")) AValue = QVariant::fromValue(fnStrToCurrDef0(text));
    else AValue = QStringLiteral("Data Type Error");
}

// ---------------------------------------------------------------------------------------------
// TMojiBunkatu
// ---------------------------------------------------------------------------------------------

namespace ComDataExp {

// Leaves no items at all, unlike setItems, which leaves at least one.
void TMojiBunkatu::Clear() {
    FMojiArray.clear();
    FItemCount = 0;
}

// Both Execute methods end here, which keeps FItemCount equal to the size of the array; ItemGetter
// relies on that. An empty list becomes one empty item, so an empty text gives a count of 1, not
// 0.
void TMojiBunkatu::setItems(const QStringList& AItems) {
    FMojiArray = AItems;
    if (FMojiArray.isEmpty()) FMojiArray.append(QString());
    FItemCount = Integer(FMojiArray.size());
}

// With a comma as FDelimiter, the text a, "b ""c""", gives three items: a, then b "c", then an
// empty one for the delimiter at the end.
void TMojiBunkatu::Execute(const QString& AText) {
    Clear();
    // The platform string list's delimited text: blanks and control characters (up to U+0020)
    // also end an item outside quotes and are skipped around delimiters.
    const QChar quote = QLatin1Char('"');
    const auto isBlank = [](QChar c) { return c.unicode() <= 0x20; };
    QStringList items;
    const qsizetype n = AText.size();
    qsizetype p = 0;
    while (p < n && isBlank(AText.at(p))) ++p;
    while (p < n) {
        QString item;
        if (AText.at(p) == quote) {
            ++p;
            // Inside quotes, blanks and delimiters are ordinary characters. A quote that is not
            // closed takes the rest of the text.
            while (p < n) {
                if (AText.at(p) == quote) {
                    // Two quotes in a row stand for one quote in the item; a single one closes it.
                    if (p + 1 < n && AText.at(p + 1) == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += AText.at(p++);
            }
        } else {
            // An empty item can arise here only when p stands on a delimiter, as in "a,,b". The
            // step over the delimiter below then moves p on, so the outer loop cannot stall.
            const qsizetype start = p;
            while (p < n && !isBlank(AText.at(p)) && AText.at(p) != FDelimiter) ++p;
            item = AText.mid(start, p - start);
        }
        items.append(item);
        while (p < n && isBlank(AText.at(p))) ++p;
        if (p < n && AText.at(p) == FDelimiter) {
            // Must be tested before p moves on, as the outer loop would end without adding the
            // last empty item. "a," gives two items, but "a, " gives one, because the delimiter is
            // not the last character.
            if (p + 1 == n) items.append(QString());
            do {
                ++p;
            } while (p < n && isBlank(AText.at(p)));
        }
    }
    setItems(items);
}

// Cuts the text into pieces of at most ALength UTF-16 units without splitting a pair, so a piece
// can be one unit shorter; only with an ALength of 1 can it be longer.
void TMojiBunkatu::Execute(const QString& AText, Integer ALength) {
    Clear();
    QStringList items;
    if (ALength < 1) {
        // A piece of no length would never advance.
        setItems({AText});
        return;
    }
    const qsizetype n = AText.size();
    qsizetype pos = 0;
    while (pos < n) {
        qsizetype take = std::min<qsizetype>(ALength, n - pos);
        // A piece that would end on the first half of a pair gives that half to the next piece.
        // For "ab", a pair and "c" with ALength 3, the pieces are "ab" and the pair with "c". The
        // last piece needs no test, as nothing follows it; this also ensures that a take of 2
        // stays inside the text.
        if (pos + take < n && fnIsLeadCharAt(AText.mid(pos, take), Integer(take))) {
            --take;
            // A one-character piece that starts a pair takes the whole pair.
            if (take == 0) take = 2;
        }
        items.append(AText.mid(pos, take));
        pos += take;
    }
    setItems(items);
}

// An index outside the items gives an empty string, so callers who must tell a missing item from
// an empty one have to compare with the count.
QString TMojiBunkatu::ItemGetter(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= FItemCount) return QString();
    return FMojiArray.at(AIndex);
}

} // namespace ComDataExp
