#pragma once
// The export object of one linkage: which target product and business the intermediate file is
// for, which accounting product and version produced it, the company and period it carries and
// where the file goes. It keeps the operator's last choices in the linkage settings file
// "Ovren.ini" and writes the SYSTEM and BASIC nodes; a derived class writes DATA.
//
// Also here: the export's error class with its codes, and three small services of the export
// and the shell (the blank remover, the typed per-branch setting, a text splitter).
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <stdexcept>

#include "core/uAccRecord.h"

namespace platform::ibx {
class TIBTransaction;
}

class TXmlSaveDoc;

// ---------------------------------------------------------------------------------------------
// EDataExportError
// ---------------------------------------------------------------------------------------------

// The error codes of the export. 6 and 16 are information: the request ends without a file and
// the wizard stays open for correction; every other code is a failure of the request.
namespace DataExportCode {
inline constexpr Integer Summary = 1;         // statement or account summary failed
inline constexpr Integer EmptyCaption = 2;    // a statement row without a printed name
inline constexpr Integer EquityMismatch = 6;  // equity statement assignments do not fit
inline constexpr Integer Stopped = 16;        // information; nothing of the export raises it
inline constexpr Integer Ledger = 18;         // general ledger output failed
inline constexpr Integer BusinessPrefix = 256; // BASIC: business prefix not known
} // namespace DataExportCode

class EDataExportError : public std::runtime_error {
public:
    EDataExportError(const QString& NativeError, const QString& Context, Integer ErrCode);

    QString Message() const { return FMessage; }
    QString Context() const { return FContext; }
    Integer ErrorCode() const { return FErrorCode; }

    // What the shell shows: the message, "\r", the context and "\r".
    QString ShowText() const;
    // Codes 6 and 16.
    bool IsInformation() const;

    // The errors of the export with their messages and contexts.
    static EDataExportError statementLoadFailed();   // 1 "決算書の集計処理に失敗しました。"
    static EDataExportError accountSummaryFailed();  // 1 "科目の集計処理に失敗しました。"
    static EDataExportError emptyCaption();          // 2
    static EDataExportError equityMismatch();        // 6
    static EDataExportError ledgerFailed();          // 18
    static EDataExportError unknownBusinessPrefix(); // 256, context "SetBasicNode(BASICﾉｰﾄﾞを作成)"

private:
    QString FMessage;
    QString FContext;
    Integer FErrorCode = 0;
};

// ---------------------------------------------------------------------------------------------
// TComDataExport
// ---------------------------------------------------------------------------------------------

class TComDataExport {
public:
    // Sets every field, reads the installed accounting product's name and version from the
    // registry and the last choices from the linkage settings file (creating its folder).
    // `_EXEPATH` is not used. `_FUNCTIONID` is the command line's function number (0 when
    // stand-alone); `_EXPFILEPATH` its output path (empty when stand-alone). The global HomeDir
    // (the product folder, set by the shell from the application settings) must be set first.
    TComDataExport(const QString& _EXEPATH, const QString& _EXPFILEPATH, Integer _FUNCTIONID);
    // Writes the linkage settings file unless an explicit pcWriteRendoIni already wrote (or tried
    // to write) the same values, or the program is ending. Never raises; a failed write is shown
    // as an error message.
    virtual ~TComDataExport();
    TComDataExport(const TComDataExport&) = delete;
    TComDataExport& operator=(const TComDataExport&) = delete;

    // Makes the document element REPORT and its SYSTEM node.
    void SetSystemNode(TXmlSaveDoc& _XmlSaveDoc);
    // Makes the BASIC node by GYOUMUPREFIX. A prefix it does not know (or "ST14" with a function
    // number outside 1 to 4) raises EDataExportError 256 after BASIC and KOMONSAKINAME are made.
    void SetBasicNode(TXmlSaveDoc& _XmlSaveDoc);
    // The DATA node of the derived linkage.
    virtual void SetDataNode(TXmlSaveDoc& _XmlSaveDoc) = 0;

    // Writes DATA, KOMONSAKI and (only when IMPORTTYPE is 0) EXPORTFILE into the section of
    // RENDOSAKIID now. False when the file could not be written; RendoIniError() says why.
    bool pcWriteRendoIni();
    QString RendoIniError() const { return FRendoIniError; }
    // The linkage settings file: FComDocIni + "Ovren.ini".
    QString RendoIniPath() const;
    // The settings section of a target identifier ("HJ" -> "HOJINZEI"); empty for one it does
    // not know, which then reads and writes nothing.
    static QString RendoIniSection(const QString& ARendoSakiId);

    // True when the installed product's version PGVER is VMZPERMITVER or later (see
    // fnCheckVersion in ComRendo.h); an unreadable version is refused.
    bool IsPermittedVersion() const;

    QString EXECDRIVE() const { return FEXECDRIVE; }
    QString ComDocHome() const { return FComDocHome; }
    QString ComDocIni() const { return FComDocIni; }

    QString EXENAME;  // the program's file name, upper-cased
    QString EXEPATH;  // the program's folder
    QString RENDOCAPTION;
    QString RENDOSAKIAPP;
    QString RENDOSAKIID;
    Integer IMPORTTYPE = 0;
    QString GYOUMUPREFIX;
    Integer VERSION = 0;
    Integer FUNCTIONID = 0;
    QString CONPGVER;
    QString PGNAME;
    QString PGVER;
    QString VMZPERMITVER;
    QString KOMONSAKI;
    Integer KAIKEINENDO = 0;
    TDateTime JIGYONENDOFROM = 0;
    TDateTime JIGYONENDOTO = 0;
    Integer SIME = 99;
    Integer SYOTOKUSYURUI = 0;
    Integer GENKA_HASUU1 = 0;
    bool UtiwakeOutFlg = false;
    QString DataFilePath;
    QString DataFilePathA;
    Integer KikanFrom = 0;
    Integer KikanTo = 0;
    Integer LastNo = 0;
    Integer TaxUH = 0;
    Integer TaxKAZEI = 0;
    Integer TaxJIGYOU = 0;
    Integer TaxKEISAN = 0;
    bool Tax2wariTokurei = false;
    Integer DataKUB1 = 0;
    Integer DataKUB2 = 0;
    QString ExpFilePath;
    Integer KENSAKU_DATATYPE = 0;
    QString KENSAKU_VERSION;
    QString KENSAKU_VERSION_MAJOR;

protected:
    QString FEXECDRIVE;
    QString FComDocHome;
    QString FComDocIni;

private:
    struct RendoIniValues {
        QString section;
        QString data;
        QString komonsaki;
        std::optional<QString> exportFile; // written only when IMPORTTYPE is 0
        bool operator==(const RendoIniValues&) const = default;
    };

    void pcReadRendoIni();
    RendoIniValues currentRendoIniValues() const;

    QString FRendoIniError;
    // The values of the last write attempt, so that the destructor neither writes them twice
    // nor reports a failure twice.
    std::optional<RendoIniValues> FLastWritten;
};

// ---------------------------------------------------------------------------------------------
// Services
// ---------------------------------------------------------------------------------------------

// A string value of the installed accounting product's registry key: under AppInfo.ComRegKey,
// the last listed subkey whose lower-cased name contains the lower-cased AppInfo.RegKey followed
// by the two-digit major version. "rootdir" answers the folder joined with the product word, the
// major version plus 8 and, for a letter above 0, the letter "a" + letter. Empty when the key, a
// matching subkey or the value is missing; a registry file that cannot be read or parsed raises
// platform::RegistryError.
QString fnReadProductReg(Integer AMajor, Integer ALetter, const QString& AValueName);

// The text with every half-width and full-width blank removed.
QString fnSpaceDelete(const QString& AText);

// True when the text, upper-cased, is "TRUE".
bool fnTextIsTrue(const QString& AText);

// The typed per-branch setting of table SISETREG of the company database. A missing setting is
// inserted with ADefault and answers ADefault. AValue by ARType: "文字" text, "論理" bool,
// "日付" TDateTime (0 for no date), "整数" int (0 for no number), "金額" Currency (0 for no
// number), any other type the text "Data Type Error". The company transaction is started and
// committed only when it was not active; on an error it is rolled back then and the error
// propagates. With AReadIn (a caller's active transaction, such as the export's read-only
// snapshot) the setting is read there, a missing one stored through the company transaction.
void ReadSisetReg(const QString& SCODE, const QString& RGROUP, const QString& RCODE,
                  const QString& RTYPE, const QVariant& ADefault, QVariant& AValue,
                  platform::ibx::TIBTransaction* AReadIn = nullptr);

namespace ComDataExp {

// The export's own text splitter (the shared classes have another with stricter rules). Items
// are separated by the delimiter and, outside double quotes, also by blanks and control
// characters; a double-quoted item keeps them, a doubled quote standing for one.
class TMojiBunkatu {
public:
    TMojiBunkatu() { Clear(); }

    void setDelimiter(QChar ADelimiter) { FDelimiter = ADelimiter; }
    Integer ItemCount() const { return FItemCount; }

    // No items gives one empty item.
    void Execute(const QString& AText);
    // Pieces of ALength characters, a piece one character shorter when it would end on the first
    // half of a two-unit character. A length below 1 keeps the text whole.
    void Execute(const QString& AText, Integer ALength);
    void Clear();

    // The item at the 0-based index; empty outside 0 .. ItemCount - 1.
    QString ItemGetter(Integer AIndex) const;
    QString operator[](Integer AIndex) const { return ItemGetter(AIndex); }

private:
    void setItems(const QStringList& AItems);

    QChar FDelimiter = QLatin1Char(',');
    QStringList FMojiArray;
    Integer FItemCount = 0;
};

} // namespace ComDataExp
