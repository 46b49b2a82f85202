// The export object: function numbers, the linkage settings file, the installed product from
// the registry file, the version check, the export errors, and the SYSTEM and BASIC nodes.
#include "export/ComDataExp.h"
#include "platform/registry/registry.h"
#include "export/ComRendo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <memory>

#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "core/z5AppInfo.h"
#include "export/XMLSaveDoc.h"
#include "platform/codec/codec.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

namespace {

// Makes the abstract export object creatable by giving the DATA step an empty body, so these tests
// reach construction, the settings file and the SYSTEM and BASIC nodes without any statement data.
// The inherited constructor takes the caller's output path second and the function number third.
class TestExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    void SetDataNode(TXmlSaveDoc&) override {}
};

// Replaces the global message service for as long as it lives and puts the former one back. It has
// to outlive any export object whose destructor may report something, so declare it outside that
// object's block.
class MessageRecorder : public IMessageService {
public:
    MessageRecorder() { previous_ = SetMessageService(this); }
    ~MessageRecorder() override { SetMessageService(previous_); }
    // Answering with the default button lets the code under test continue as if the user had
    // pressed Enter, with no dialog to wait for.
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        texts.append(MessageText(rec));
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    // Messages on this path are answered but not recorded, so the count in `texts` covers
    // showMessageBox2 alone.
    Integer showMessageBox(TMessageInfoRec&) override { return mrOk; }
    QStringList texts;

private:
    IMessageService* previous_ = nullptr;
};

// A private settings root (registry file and all-users application data) and the application
// settings the export object reads, restored afterwards.
class ExportObjectTest : public ::testing::Test {
protected:
    // The globals and the environment variable must be in place before a test creates an export
    // object, because its constructor already reads the registry file and the settings folder from
    // them.
    void SetUp() override {
        // Kept apart from the value, since an unset variable and an empty one both read back as an
        // empty array, and TearDown has to restore the two differently.
        hadRoot_ = qEnvironmentVariableIsSet(platform::kSettingsRootVariable);
        oldRoot_ = qgetenv(platform::kSettingsRootVariable);
        qputenv(platform::kSettingsRootVariable, root_.path().toLocal8Bit());
        savedAppInfo_ = AppInfo;
        savedHomeDir_ = HomeDir;
        AppInfo.ComRegKey = QStringLiteral("\\SOFTWARE\\TESTMAKER");
        AppInfo.RegKey = QStringLiteral("TESTZAIMU");
        HomeDir = QStringLiteral("testmaker\\testzaimu"); // the Windows form of the settings file
        // The subkey is RegKey followed by the major version, TESTZAIMU plus 17. Tests that need
        // another product overwrite this file before creating their export object.
        writeRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\TESTZAIMU17]\n"
                      "Product=テスト財務\nVersion=\"17.0.0\"\n");
    }
    void TearDown() override {
        AppInfo = savedAppInfo_;
        HomeDir = savedHomeDir_;
        if (hadRoot_) qputenv(platform::kSettingsRootVariable, oldRoot_);
        else qunsetenv(platform::kSettingsRootVariable);
    }

    // Truncates, so each call replaces the whole registry rather than adding to it. A failed
    // ASSERT here leaves this helper but not the calling test.
    void writeRegistry(const QByteArray& text) {
        QFile f(root_.file(QStringLiteral("registry.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QString iniFolder() const {
        return root_.path() + QStringLiteral("/ProgramData/testmaker/testzaimu/ini");
    }
    QString iniPath() const { return iniFolder() + QStringLiteral("/Ovren.ini"); }
    // Creates the folder itself because it runs before the export object, which would otherwise
    // make it. The text is stored as code page 932, the encoding that iniText decodes again.
    void writeIni(const QString& text) {
        ASSERT_TRUE(QDir().mkpath(iniFolder()));
        QFile f(iniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(platform::codec::toCp932(text));
    }
    // A file that cannot be opened gives a null string, so a missing file fails a text comparison
    // instead of stopping the test.
    QString iniText() const {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? platform::codec::fromCp932(f.readAll()) : QString();
    }

    testsupport::TempDir root_;

private:
    bool hadRoot_ = false;
    QByteArray oldRoot_;
    TAppInfoRec savedAppInfo_;
    QString savedHomeDir_;
};

// Created with function number 0 and no path, on the registry SetUp wrote. The name and version
// come from that registry, while the search versions 17.0 and 17 are leading parts of 17.0.0.
TEST_F(ExportObjectTest, FixedFactsAfterCreation) {
    TestExport e(QString(), QString(), 0);
    EXPECT_EQ(e.ComDocHome(), root_.path() + QStringLiteral("/ProgramData/testmaker/testzaimu"));
    EXPECT_EQ(e.ComDocIni(), iniFolder());
    // Nothing in the fixture creates this folder beforehand, so its presence can be put down to
    // the constructor.
    EXPECT_TRUE(QFileInfo(iniFolder()).isDir()) << "the settings folder is made at creation";
    EXPECT_EQ(e.PGNAME, QStringLiteral("テスト財務"));
    EXPECT_EQ(e.PGVER, QStringLiteral("17.0.0"));
    EXPECT_EQ(e.RENDOCAPTION, QStringLiteral("法人税のOvren（平成21年度版 以降） from テスト財務"));
    EXPECT_EQ(e.RENDOSAKIAPP, QStringLiteral("法人税のOvren"));
    EXPECT_EQ(e.RENDOSAKIID, QStringLiteral("HJ"));
    EXPECT_EQ(e.GYOUMUPREFIX, QStringLiteral("HJ21"));
    EXPECT_EQ(e.VERSION, 1);
    EXPECT_EQ(e.CONPGVER, QStringLiteral("17.0.0"));
    EXPECT_EQ(e.VMZPERMITVER, QStringLiteral("17.0.0"));
    EXPECT_EQ(e.KENSAKU_DATATYPE, 1);
    EXPECT_EQ(e.KENSAKU_VERSION, QStringLiteral("17.0"));
    EXPECT_EQ(e.KENSAKU_VERSION_MAJOR, QStringLiteral("17"));
    EXPECT_EQ(e.SIME, 99);
    EXPECT_EQ(e.JIGYONENDOFROM, 0);
    // Installed and required version are both 17.0.0 here, which shows that the lower bound itself
    // is accepted.
    EXPECT_TRUE(e.IsPermittedVersion());
}

// Function number from the command line: what SYSTEM gets, whether the remembered output path
// is taken and whether the path is remembered at the end.
TEST_F(ExportObjectTest, FunctionNumberRulesAndRememberedPath) {
    struct Case {
        int function;
        QString argumentPath;
        int functionId;
        QString pathAfterCreate;
        QString storedAfterEnd;
    };
    const QString stored = QStringLiteral("/out/前回.xml");
    const QString given = QStringLiteral("/host/a.xml");
    // Number 0 is turned into FUNCTIONID 3, but IMPORTTYPE keeps the 0. Only the first row, with 0
    // and no path, picks up the stored path; number 1 without a path stays empty although the file
    // holds one. At the end, both rows with 0 store /chosen.xml and the rows with 2 and 1 leave
    // the old entry.
    const Case cases[] = {
        {0, QString(), 3, stored, QStringLiteral("/chosen.xml")},   // stand-alone
        {0, given, 3, given, QStringLiteral("/chosen.xml")},        // host passing 0: its path holds
        {2, given, 2, given, stored},                               // host: path never stored
        {1, QString(), 1, QString(), stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        // Rewritten for every case, because the export object of the previous case changed the
        // file when it was destroyed.
        writeIni(QStringLiteral("[OTHER]\r\nX=1\r\n[HOJINZEI]\r\nDATA=/data/0001\r\nKOMONSAKI=前の会社\r\n"
                                "EXPORTFILE=") + stored + QStringLiteral("\r\n"));
        {
            // The enclosing block matters: the settings are written when this object is destroyed,
            // so the file may be checked only after the block has closed.
            TestExport e(QStringLiteral("/opt/ovren/rendo"), c.argumentPath, c.function);
            EXPECT_EQ(e.FUNCTIONID, c.functionId);
            EXPECT_EQ(e.IMPORTTYPE, c.function);
            EXPECT_EQ(e.ExpFilePath, c.pathAfterCreate);
            EXPECT_EQ(e.DataFilePathA, QStringLiteral("/data/0001"));
            EXPECT_EQ(e.KOMONSAKI, QStringLiteral("前の会社"));
            // The characters ①, 髙 and 﨑 exist in code page 932 but not in the basic JIS set, so
            // the name comes back intact only if the file is written with the Windows code page.
            e.KOMONSAKI = QStringLiteral("株式会社①髙﨑");
            e.ExpFilePath = QStringLiteral("/chosen.xml");
        }
        const platform::IniFile ini(iniPath());
        // The name is saved for all function numbers, unlike the output path two lines below.
        EXPECT_EQ(ini.readString("HOJINZEI", "KOMONSAKI"), QStringLiteral("株式会社①髙﨑"));
        EXPECT_EQ(ini.readString("HOJINZEI", "DATA"), QStringLiteral("/data/0001"));
        EXPECT_EQ(ini.readString("HOJINZEI", "EXPORTFILE"), c.storedAfterEnd);
        EXPECT_EQ(ini.readString("OTHER", "X"), QStringLiteral("1")) << "other sections stay";
    }
}

TEST_F(ExportObjectTest, MissingSettingsFileReadsEmptyAndIsCreatedAtTheEnd) {
    {
        TestExport e(QString(), QString(), 0);
        EXPECT_TRUE(e.ExpFilePath.isEmpty());
        EXPECT_TRUE(e.KOMONSAKI.isEmpty());
        e.KOMONSAKI = QStringLiteral("会社");
        e.ExpFilePath = QStringLiteral("/x.xml");
    }
    // Compares the whole file, which fixes the section name, the order of the keys and the CRLF
    // line ends. DATA was not set, yet its key is written with an empty value.
    EXPECT_EQ(iniText(), QStringLiteral("[HOJINZEI]\r\nDATA=\r\nKOMONSAKI=会社\r\nEXPORTFILE=/x.xml\r\n"));
}

// Checks when the destructor writes, in two blocks: first with nothing changed since a save, then
// with a changed name but a linkage target that has no entry.
TEST_F(ExportObjectTest, ExplicitSaveAndUnknownTargetWriteOnlyWhatTheyShould) {
    {
        TestExport e(QString(), QString(), 0);
        e.KOMONSAKI = QStringLiteral("A");
        ASSERT_TRUE(e.pcWriteRendoIni());
        EXPECT_TRUE(iniText().contains(QStringLiteral("KOMONSAKI=A")));
        // Deleting the saved file makes a second write visible, as the destructor would bring the
        // file back.
        QFile::remove(iniPath());
        // Unchanged since the explicit save: the end does not write again.
    }
    EXPECT_FALSE(QFile::exists(iniPath()));
    {
        TestExport e(QString(), QString(), 0);
        e.RENDOSAKIID = QStringLiteral("XX");
        // Changing the name gives the destructor something to save, so the missing file below
        // results from the unknown identifier and not from unchanged data.
        e.KOMONSAKI = QStringLiteral("B");
    }
    EXPECT_FALSE(QFile::exists(iniPath())) << "an identifier outside the table writes nothing";
}

TEST_F(ExportObjectTest, FailedWriteIsReportedNotDropped) {
    // Declared before the inner block so that it is still installed when the export object is
    // destroyed and reports its failure.
    MessageRecorder messages;
    // A folder where the file should be: it can be neither read nor replaced.
    ASSERT_TRUE(QDir().mkpath(iniPath()));
    {
        TestExport e(QString(), QString(), 0);
        e.KOMONSAKI = QStringLiteral("A");
        EXPECT_FALSE(e.pcWriteRendoIni());
        EXPECT_TRUE(e.RendoIniError().contains(QStringLiteral("Ovren.ini")));
        EXPECT_TRUE(messages.texts.isEmpty()) << "the explicit save leaves the report to its caller";
        // A new change after the failed save, so the destructor has unsaved data and tries the
        // write once more.
        e.KOMONSAKI = QStringLiteral("B");
    }
    // The list was still empty at the end of the block, so this single message comes from the
    // destructor.
    ASSERT_EQ(messages.texts.size(), 1) << "the write at the end reports its failure";
    EXPECT_TRUE(messages.texts[0].contains(QStringLiteral("Ovren.ini")));
}

TEST_F(ExportObjectTest, ProductFromRegistry) {
    struct Case {
        const char* registry;
        QString name;
        QString version;
    };
    // Subkeys are matched by the start of their name without regard to case: TESTZAIMU17 and
    // testzaimu17_B both count for major version 17, while TESTZAIMU16 does not. When nothing
    // matches or the values are absent, name and version are empty and creation still succeeds.
    const Case cases[] = {
        // Several subkeys of the product and major version: the last listed wins.
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\TESTZAIMU17]\nProduct=A\nVersion=\"17.0.0\"\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\testzaimu17_B]\nProduct=B\nVersion=\"17.1.0\"\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\TESTZAIMU16]\nProduct=Old\nVersion=\"16.0.0\"\n",
         QStringLiteral("B"), QStringLiteral("17.1.0")},
        // Only another major version installed.
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\TESTZAIMU16]\nProduct=Old\nVersion=\"16.9.9\"\n",
         QString(), QString()},
        // The matching subkey without values.
        {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\TESTZAIMU17]\nOther=1\n", QString(), QString()},
        // No product key.
        {"", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.registry);
        writeRegistry(c.registry);
        TestExport e(QString(), QString(), 0);
        EXPECT_EQ(e.PGNAME, c.name);
        EXPECT_EQ(e.PGVER, c.version);
    }

    // A damaged registry file is reported with its name and the fault, not taken for an old
    // or missing product.
    writeRegistry("not a registry\n");
    // The error leaves the constructor itself, so code that creates an export object has to be
    // ready to catch it.
    try {
        TestExport e(QString(), QString(), 0);
        ADD_FAILURE() << "a damaged registry file was read as a registry";
    } catch (const platform::RegistryError& error) {
        EXPECT_EQ(error.file(), root_.file(QStringLiteral("registry.ini")));
        // The damaged text is the first line of the file, so counting starts at 1.
        EXPECT_EQ(error.line(), 1);
        EXPECT_FALSE(error.reason().isEmpty());
    }
}

// The stored folder is extended with the lower-case product word, a number and an optional letter.
// Major version 17 gives 25; a second argument of 2 adds c and 0 adds nothing, so the results end
// in testzaimu25c and testzaimu25. ROOTDIR finds the value written as rootdir.
TEST_F(ExportObjectTest, RootDirGetsProductWordVersionAndLetter) {
    writeRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\TESTZAIMU17]\nrootdir=\"/opt/maker/\"\n");
    EXPECT_EQ(fnReadProductReg(17, 2, QStringLiteral("rootdir")), QStringLiteral("/opt/maker/testzaimu25c"));
    EXPECT_EQ(fnReadProductReg(17, 0, QStringLiteral("ROOTDIR")), QStringLiteral("/opt/maker/testzaimu25"));
}

// The subkey is named for 17 but its Version value says 16.9.9. The refusal shows that the check
// goes by the value and not by the name of the subkey.
TEST_F(ExportObjectTest, OldInstalledVersionIsRefused) {
    writeRegistry("[HKEY_LOCAL_MACHINE\\SOFTWARE\\TESTMAKER\\TESTZAIMU17]\nProduct=A\nVersion=\"16.9.9\"\n");
    TestExport e(QString(), QString(), 0);
    EXPECT_FALSE(e.IsPermittedVersion());
    EXPECT_EQ(fnVersionRefusalText(QStringLiteral("テスト財務"), e.VMZPERMITVER),
              QStringLiteral("このアプリケーションはインストールされている「テスト財務」のバージョンに対応していません。\r"
                             "バージョン:17.0.0以降をインストールしてください。\r\rアプリケーションを強制終了します。"));
}

TEST(ComRendo, VersionCheck) {
    struct Case {
        const char* installed;
        bool permitted;
    };
    // Parts are compared as numbers from the left, so 16.100.0 stays below 17.0.0 however large
    // its second part is. Missing parts do not lower a version: 17 passes as 17.0.0. A fourth part
    // is accepted, but a fifth part, a part that is no number, or an empty text is refused.
    const Case cases[] = {
        {"17.0.0", true},  {"16.9.9", false},    {"0.0.0", false},   {"", false},
        {"17", true},      {"17.1", true},       {"18.0.0", true},   {"17.0.0.4321", true},
        {"16.100.0", false}, {"17.0.0.1.2", false}, {"x.1.0", false}, {"16.5.2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fnCheckVersion(QString::fromLatin1(c.installed), QStringLiteral("17.0.0")), c.permitted)
            << c.installed;
}

TEST(DataExportError, CodesMessagesAndKinds) {
    struct Case {
        EDataExportError error;
        Integer code;
        QString message;
        QString context;
        bool information;
    };
    // Codes 6 and 16 count as information and the others as errors. The last row builds an error
    // directly from message, context and code, and shows that the kind follows there too.
    const Case cases[] = {
        {EDataExportError::statementLoadFailed(), 1, QStringLiteral("決算書の集計処理に失敗しました。"), {}, false},
        {EDataExportError::accountSummaryFailed(), 1, QStringLiteral("科目の集計処理に失敗しました。"), {}, false},
        {EDataExportError::emptyCaption(), 2, QStringLiteral("決算書項目で空の印刷名称が存在します。"), {}, false},
        {EDataExportError::equityMismatch(), 6,
         QStringLiteral("株主資本等変動計算書に項目の不整合がありました。\rウィザード画面の[戻る]ボタンで設定ページに戻り、"
                        "不整合項目を見直して下さい。\r\r見直さずに終了するには、ウィザード画面の[キャンセル]ボタンを押してください。"),
         {}, true},
        {EDataExportError::ledgerFailed(), 18, QStringLiteral("総勘定元帳の出力処理に失敗しました。"), {}, false},
        {EDataExportError::unknownBusinessPrefix(), 256, QStringLiteral("業務Prefixが条件に加えられていません。"),
         QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"), false},
        {EDataExportError(QStringLiteral("止めました"), QStringLiteral("ctx"), 16), 16, QStringLiteral("止めました"),
         QStringLiteral("ctx"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        try {
            // Throwing copies the error, and catching it as std::exception checks that the full
            // type, code and context survive for handlers that know only the base class.
            throw c.error;
        } catch (const std::exception& e) {
            const auto* d = dynamic_cast<const EDataExportError*>(&e);
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->ErrorCode(), c.code);
            EXPECT_EQ(d->Message(), c.message);
            EXPECT_EQ(QString::fromUtf8(e.what()), c.message);
            EXPECT_EQ(d->Context(), c.context);
            EXPECT_EQ(d->IsInformation(), c.information);
            // Both breaks are present even without a context, so a message alone ends in two
            // carriage returns.
            EXPECT_EQ(d->ShowText(), c.message + "\r" + c.context + "\r");
        }
    }
}

// The element tree as one line: name, "=text" for elements with text, children in brackets.
QString dump(const XmlElement* e) {
    // Recursive: each child contributes its own name, text and bracketed children. An element
    // without text shows as a bare name, which is how the expected strings tell an empty element
    // from a filled one.
    QString s = e->name();
    if (!e->text().isEmpty()) s += QLatin1Char('=') + e->text();
    if (e->firstChild()) {
        QStringList children;
        for (const XmlElement* c = e->firstChild(); c; c = c->nextSibling()) children << dump(c);
        s += QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return s;
}

TEST_F(ExportObjectTest, SystemAndBasicNodes) {
    TestExport e(QString(), QString(), 0);
    // The ampersand tests escaping: the expected outline has A&amp;B, so the element text is held
    // in its escaped form.
    e.KOMONSAKI = QStringLiteral("株式会社A&B");
    e.JIGYONENDOFROM = QDateToDateTime(QDate(2024, 4, 1));
    e.JIGYONENDOTO = QDateToDateTime(QDate(2025, 3, 31));
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    // SYSTEM is built before BASIC, and the expected tree has them in that order under REPORT.
    // Function number 0 appears as FUNCTIONID 3, and the two dates are written as eight digits,
    // 20240401 and 20250331.
    e.SetSystemNode(doc);
    e.SetBasicNode(doc);
    EXPECT_EQ(dump(doc.documentElement()),
              QStringLiteral("REPORT(SYSTEM(GYOUMUPREFIX=HJ21,VERSION=1,FUNCTIONID=3,CONNECTEDPROGRAMVER=17.0.0,"
                             "PROGRAMNAME=テスト財務,PROGRAMVER=17.0.0),"
                             "BASIC(KOMONSAKINAME=株式会社A&amp;B,JIGYOUNENDOFROM=20240401,JIGYOUNENDOTO=20250331,"
                             "PATTERN(BS(CA(Doubtful=A2),PPE(DepImp=B6),IOA(Doubtful=C2,DepImp=D6)),"
                             "PL(Sales=E3,Cos=F1,Sga=G1))))"));
}

// The product elements are still written, but empty, so the node keeps its shape.
// CONNECTEDPROGRAMVER stays 17.0.0 because it does not depend on the installed product.
TEST_F(ExportObjectTest, SystemNodeWithoutInstalledProductHasEmptyElements) {
    writeRegistry("");
    TestExport e(QString(), QString(), 2);
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    e.SetSystemNode(doc);
    EXPECT_EQ(dump(doc.documentElement()),
              QStringLiteral("REPORT(SYSTEM(GYOUMUPREFIX=HJ21,VERSION=1,FUNCTIONID=2,CONNECTEDPROGRAMVER=17.0.0,"
                             "PROGRAMNAME,PROGRAMVER))"));
}

// The BASIC variants of the other linkage targets, and the prefixes it refuses.
TEST_F(ExportObjectTest, BasicNodeByBusinessPrefix) {
    struct Case {
        const char* prefix;
        int function;
        std::function<void(TComDataExport&)> setup;
        QString children; // empty: refused with code 256
    };
    // Neither date is set in these cases, and the value 0 is day zero of the Delphi date count, 30
    // December 1899.
    const QString year = QStringLiteral("JIGYOUNENDOFROM=18991230,JIGYOUNENDOTO=18991230");
    // The settings are shifted or mapped on output: TaxKAZEI 0 gives KAZEIKUBUN 1 and 1 gives 2;
    // GENKA_HASUU1 1 gives HASUU_SYOUKYAKU 3 and 7 gives 1. With TaxKEISAN 1 the purchase element
    // is present but empty. Prefix ST14 also depends on the function number: 3 writes the income
    // kind, 2 and 4 the rounding, and 5 is refused.
    const Case cases[] = {
        {"HJ19", 1, {}, year},
        {"SY13", 1, [](TComDataExport& e) { e.DataKUB1 = 2; },
         year + ",HOUJINKOJINKUBUN=2,KAZEIKUBUN=1,KEIKASHOCHIKAZEISHISAN=2,URIAGEZEIGAKUKEISAN=1,"
                "SHIIREZEIGAKUKEISAN=1"},
        {"SY26", 1, [](TComDataExport& e) { e.TaxKAZEI = 1; e.TaxKEISAN = 1; },
         year + ",HOUJINKOJINKUBUN=1,KAZEIKUBUN=2,KEIKASHOCHIKAZEISHISAN=1,URIAGEZEIGAKUKEISAN=2,"
                "SHIIREZEIGAKUKEISAN"},
        {"SY35", 1, [](TComDataExport& e) { e.Tax2wariTokurei = true; },
         year + ",HOUJINKOJINKUBUN=1,KAZEIKUBUN=1,KEIKASHOCHIKAZEISHISAN=1,NIWARITOKUREI=1"},
        {"ST14", 3, [](TComDataExport& e) { e.SYOTOKUSYURUI = 4; }, "AOSIROKUBUN=1," + year + ",SYOTOKUSYURUI=4"},
        {"ST14", 2, [](TComDataExport& e) { e.GENKA_HASUU1 = 1; }, year + ",HASUU_SYOUKYAKU=3"},
        {"ST14", 4, [](TComDataExport& e) { e.GENKA_HASUU1 = 7; }, year + ",HASUU_SYOUKYAKU=1"},
        {"ST14", 5, {}, QString()},
        {"HJ22", 1, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(c.prefix)).arg(c.function).toStdString());
        TestExport e(QString(), QStringLiteral("/x.xml"), c.function);
        // Replaces the HJ21 set at creation. It must happen before SetBasicNode, which picks its
        // children by this prefix.
        e.GYOUMUPREFIX = QString::fromLatin1(c.prefix);
        e.KOMONSAKI = QStringLiteral("K");
        // An empty function marks a case that runs on the default settings, and calling it would
        // throw std::bad_function_call.
        if (c.setup) c.setup(e);
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        e.SetSystemNode(doc);
        if (c.children.isEmpty()) {
            try {
                e.SetBasicNode(doc);
                ADD_FAILURE() << "no error";
            } catch (const EDataExportError& err) {
                EXPECT_EQ(err.ErrorCode(), 256);
            }
            // The refusal comes after the client name has been written, so a document is left with
            // a partly filled BASIC element when the error is thrown.
            EXPECT_EQ(dump(doc.fnXmlGetNode(nullptr, QStringLiteral("BASIC"))), QStringLiteral("BASIC(KOMONSAKINAME=K)"));
        } else {
            e.SetBasicNode(doc);
            EXPECT_EQ(dump(doc.fnXmlGetNode(nullptr, QStringLiteral("BASIC"))),
                      QStringLiteral("BASIC(KOMONSAKINAME=K,") + c.children + QLatin1Char(')'));
        }
    }
}

TEST(ComDataExpServices, BlanksTruthAndSplitting) {
    // Both the half-width and the full-width blank are removed, inside the text as well as at its
    // ends.
    EXPECT_EQ(fnSpaceDelete(QStringLiteral(" 現金 及び　預金 ")), QStringLiteral("現金及び預金"));
    EXPECT_TRUE(fnTextIsTrue(QStringLiteral("True")));
    // Blanks are not trimmed first, so a leading one makes the text false.
    EXPECT_FALSE(fnTextIsTrue(QStringLiteral(" TRUE")));

    struct Case {
        QString text;
        QChar delimiter;
        QStringList items;
    };
    // An empty text gives one empty item, and a delimiter at the end gives a further empty one.
    // Blanks separate items as well, except next to the delimiter: " 17 .0.1 " yields three items,
    // not four. Quotes keep commas and blanks inside an item, and a doubled quote stands for one.
    const Case cases[] = {
        {QString(), ',', {QString()}},
        {QStringLiteral("a,,b"), ',', {"a", "", "b"}},
        {QStringLiteral("a,"), ',', {"a", ""}},
        {QStringLiteral("a b,\"c, d\"\"e\""), ',', {"a", "b", "c, d\"e"}},
        {QStringLiteral(" 17 .0.1 "), '.', {"17", "0", "1"}},
    };
    for (const Case& c : cases) {
        ComDataExp::TMojiBunkatu m;
        m.setDelimiter(c.delimiter);
        m.Execute(c.text);
        QStringList items;
        for (int i = 0; i < m.ItemCount(); ++i) items << m[i];
        EXPECT_EQ(items, c.items) << c.text.toStdString();
        // Reading one past the end or at -1 gives an empty string instead of failing, so callers
        // can ask for optional parts without checking the count.
        EXPECT_EQ(m.ItemGetter(m.ItemCount()), QString());
        EXPECT_EQ(m.ItemGetter(-1), QString());
    }

    ComDataExp::TMojiBunkatu m;
    const QString pair = QStringLiteral("𠮷"); // two UTF-16 units
    // Pieces of at most 3 UTF-16 units from 6 units. The first cut would fall inside the pair, so
    // that piece ends early as "ab"; the next takes the pair and c, which makes 3, and d remains.
    m.Execute(QStringLiteral("ab") + pair + QStringLiteral("cd"), 3);
    EXPECT_EQ(m.ItemCount(), 3);
    EXPECT_EQ(m[0], QStringLiteral("ab"));
    EXPECT_EQ(m[1], pair + QStringLiteral("c"));
    EXPECT_EQ(m[2], QStringLiteral("d"));
    // No whole character fits into one unit, so each piece grows to two. Otherwise the split would
    // stand still or tear the pair apart.
    m.Execute(pair + pair, 1);
    EXPECT_EQ(m.ItemCount(), 2) << "a one-unit piece at a pair takes the pair";
    // Splitting by length follows the same rule as splitting by delimiter: an empty text still
    // counts as one item.
    m.Execute(QString(), 4);
    EXPECT_EQ(m.ItemCount(), 1);
}

// ReadSisetReg on a company database of the embedded engine.
class SisetRegTest : public ::testing::Test {
protected:
    // The connection uses UTF-8 because the setting types are Japanese words that are stored and
    // compared as text.
    static QStringList params() {
        return {QStringLiteral("user_name=") + testsupport::userName(),
                QStringLiteral("password=") + testsupport::password(), QStringLiteral("lc_ctype=UTF8")};
    }
    void SetUp() override {
        const QString name = testsupport::databaseName(dir_.file(QStringLiteral("vmacc2.fdb")));
        {
            // A separate connection creates the file and its table, and is closed before the data
            // module opens the same database.
            platform::ibx::TIBDatabase db;
            db.DatabaseName = name;
            db.Params = params();
            db.CreateDatabase();
            platform::ibx::TIBTransaction t(&db);
            t.StartTransaction();
            TIBSQL q(&db, &t);
            q.SetSQL(QStringLiteral("CREATE TABLE SISETREG (SCODE VARCHAR(10) NOT NULL, RGROUP VARCHAR(64) NOT NULL, "
                                    "RCODE VARCHAR(64) NOT NULL, RTYPE VARCHAR(16), RTEXT VARCHAR(1000), "
                                    "PRIMARY KEY (SCODE, RGROUP, RCODE))"));
            q.ExecQuery();
            // The table has to be committed before the close, or the data module would not find
            // it.
            t.Commit();
            db.Close();
        }
        // ReadSisetReg is given no database; it works on the one opened in this data module, so
        // the module must exist before the first call.
        dm_ = std::make_unique<TDM>();
        dm_->IBDatabaseDAT.DatabaseName = name;
        dm_->IBDatabaseDAT.Params = params();
        dm_->IBDatabaseDAT.Open();
    }
    // Releases the module, and with it the open database, before the temporary folder is removed.
    void TearDown() override { dm_.reset(); }

    QString storedText(const QString& code) {
        // A transaction of its own sees committed rows only, so a result here also proves that
        // ReadSisetReg committed its insert.
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        TIBSQL q(&dm_->IBDatabaseDAT, &t);
        // COALESCE is needed because joining a null text would make the whole result null and hide
        // the type.
        q.SetSQL(QStringLiteral("SELECT RTYPE || '|' || COALESCE(RTEXT, '') AS R FROM SISETREG "
                                "WHERE SCODE=' ' AND RGROUP='G' AND RCODE=:C"));
        q.ParamByName(QStringLiteral("C")).setString(code);
        q.ExecQuery();
        // A missing row gives a null string, which no expected "type|text" value can equal.
        const QString r = q.Eof() ? QString() : q.FieldByName(QStringLiteral("R")).AsString();
        q.Close();
        t.Commit();
        return r;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<TDM> dm_;
};

TEST_F(SisetRegTest, MissingSettingIsInsertedWithItsDefaultAndTyped) {
    QVariant v;
    ReadSisetReg(QStringLiteral(" "), "G", "B", QStringLiteral("論理"), true, v);
    EXPECT_EQ(v, QVariant(true));
    // The boolean default is stored as the word True beside its type, and turned back into a
    // boolean for the result.
    EXPECT_EQ(storedText("B"), QStringLiteral("論理|True"));
    EXPECT_FALSE(dm_->IBTransactionDAT.Active()) << "committed what it started";

    // The default cannot be read as an integer. The result falls back to 0 instead of raising an
    // error.
    ReadSisetReg(QStringLiteral(" "), "G", "N", QStringLiteral("整数"), QStringLiteral("x"), v);
    EXPECT_EQ(v, QVariant(0)) << "no number reads as 0";
    ReadSisetReg(QStringLiteral(" "), "G", "M", QStringLiteral("金額"), QStringLiteral("1234.5"), v);
    EXPECT_EQ(v.value<Currency>(), Currency::fromString(QStringLiteral("1234.5")));
    ReadSisetReg(QStringLiteral(" "), "G", "R", QStringLiteral("実数"), QStringLiteral("1.5"), v);
    // A type that is not supported gives this marker text as the result, yet the row is inserted
    // with its type and default all the same, as the next check shows.
    EXPECT_EQ(v, QVariant(QStringLiteral("Data Type Error")));
    EXPECT_EQ(storedText("R"), QStringLiteral("実数|1.5"));

    // A stored value wins over the default; a transaction the caller holds stays open.
    dm_->IBTransactionDAT.StartTransaction();
    ReadSisetReg(QStringLiteral(" "), "G", "B", QStringLiteral("文字"), QStringLiteral("other"), v);
    // The row was stored as a boolean but is requested as text here. The type in the call decides
    // the result, so the word True comes back as a string.
    EXPECT_EQ(v, QVariant(QStringLiteral("True")));
    EXPECT_TRUE(dm_->IBTransactionDAT.Active());
    // The test opened this transaction and has to end it itself, since ReadSisetReg leaves a
    // caller's transaction alone.
    dm_->IBTransactionDAT.Commit();
}

} // namespace
