// F8 of the data-selection dialog and of the shared-data selection dialog: the data-list print
// options dialog (a fake in core's seam), then the print or preview of the rows shown through a
// recording print job; without the dialog or the print library the command only says so.
#include <gtest/gtest.h>

#include <QTest>

#include "DataSentakuCommandsFixture.h"
#include "RecordingPrintJob.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/ini/IniFile.h"

using namespace dscmdtest;
using namespace printtest;

namespace {

const QString kNotInstalled = QStringLiteral("印刷機能がインストールされていないため、印刷できません。");
const QString kHint = QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");

// The print options dialog as the test chooses: keeps what it was asked and answers the choice.
class FakePrintDialog {
public:
    explicit FakePrintDialog(TMqPrintModalResult AResult, Integer AOrientation = 0) {
        choice.PrintResult = AResult;
        choice.YousiHoukou = AOrientation;
        choice.PrintRec.TitleFontSize = 20;
        previous_ = SetDataListPrintDialog([this](QObject* AOwner, const TDataListPrintRequest& ARequest) {
            owners << AOwner;
            requests << ARequest;
            return choice;
        });
    }
    ~FakePrintDialog() { SetDataListPrintDialog(previous_); }
    TDataListPrintChoice choice;
    QList<QObject*> owners;
    QList<TDataListPrintRequest> requests;

private:
    TDataListPrintDialogFunc previous_;
};

QStringList textsOf(const Document& doc) {
    QStringList out;
    for (const Record& r : doc.records)
        if (r.kind != Record::Line && r.kind != Record::Eject) out << r.text;
    return out;
}

class DataListPrintCommandTest : public CommandsFixture {
protected:
    void SetUp() override {
        CommandsFixture::SetUp();
        company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
        company(2, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    }
};

TEST_F(DataListPrintCommandTest, PrintPreviewAndCancelOfTheDataList) {
    struct Case {
        TMqPrintModalResult result;
        Integer orientation;
        bool printed, previewed;
    };
    for (const Case c : {Case{mqprPrint, 1, true, false}, Case{mqprPreview, 0, false, true}, Case{mqprNone, 0, false, false},
                         Case{mqprCopy, 0, false, false}}) {
        SCOPED_TRACE(int(c.result));
        ScopedPrintLibrary library;
        FakePrintDialog dialog(c.result, c.orientation);
        auto box = this->dialog();
        Boxes boxes;
        box->FKeyClick(8);
        EXPECT_TRUE(boxes.texts.isEmpty());
        ASSERT_EQ(dialog.requests.size(), 1);
        EXPECT_EQ(dialog.owners.first(), box.get());
        EXPECT_EQ(dialog.requests.first().WindowTitle, QStringLiteral("データリストの印刷"));
        EXPECT_EQ(dialog.requests.first().MainCaption, QStringLiteral("データリストを印刷します。"));
        EXPECT_EQ(dialog.requests.first().MainHint, kHint + QLatin1Char('|') + kHint);
        EXPECT_EQ(library.doc.printed, c.printed);
        EXPECT_EQ(library.doc.previewed, c.previewed);
        if (!c.printed && !c.previewed) {
            EXPECT_EQ(library.last, nullptr); // nothing laid out
            continue;
        }
        ASSERT_NE(library.last, nullptr);
        EXPECT_EQ(library.last->Orientation(), c.orientation);
        EXPECT_TRUE(library.last->PrnDlg());
        EXPECT_EQ(library.last->Copie(), 1);
        const QStringList texts = textsOf(library.doc);
        EXPECT_EQ(texts.first(), QStringLiteral("データリスト"));
        EXPECT_EQ(library.doc.records.first().size, 20); // the options' title size
        EXPECT_TRUE(texts.contains(QStringLiteral("甲")));
        EXPECT_TRUE(texts.contains(QStringLiteral("乙")));
    }
}

TEST_F(DataListPrintCommandTest, WithoutDialogOrPrintLibraryOnlyTheMessage) {
    {
        ScopedPrintLibrary library; // no options dialog installed
        auto box = dialog();
        Boxes boxes;
        box->DataListPrint();
        EXPECT_EQ(boxes.texts, QStringList{kNotInstalled});
        EXPECT_EQ(library.last, nullptr);
    }
    FakePrintDialog dialog(mqprPrint); // no print library installed
    auto box = this->dialog();
    Boxes boxes;
    box->DataListPrint();
    EXPECT_EQ(boxes.texts, QStringList{kNotInstalled});
    EXPECT_TRUE(dialog.requests.isEmpty());

    // An empty list is refused before anything else.
    ScopedPrintLibrary library;
    box->Grid().clear();
    boxes.texts.clear();
    box->DataListPrint();
    EXPECT_EQ(boxes.texts, QStringList{"データリストが絞り込みにより表示されていません。"});
    EXPECT_TRUE(dialog.requests.isEmpty());
}

// The shared-data selection dialog on a share with two data sets.
class SharedListPrintTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        const QString root = folder(QStringLiteral("Shares/S"));
        settingsRoot.write(QStringLiteral("drives.ini"), ("[Drives]\r\nS=" + root + "\r\n").toUtf8());
        for (const char* name : {"sv0001", "sv0002"}) {
            const QString dir = root + QStringLiteral("/vemmerzaimu2/") + QLatin1String(name);
            QDir().mkpath(dir);
            QFile f(dir + QStringLiteral("/vmacc2.fdb"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("db");
            f.close();
            platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
            ini.writeString("DATASTS", "STATUS", "1");
            ini.writeString("DATASTS", "SHARE_STATUS", "1");
            ini.writeString("DATAINFO", "DATALISTNAME", QStringLiteral("共有%1").arg(QLatin1String(name)));
            ini.writeString("DATAINFO", "NENDO", "4");
            ASSERT_TRUE(ini.updateFile());
        }
    }
    std::unique_ptr<TServerSentakuBox> open() {
        auto box = std::make_unique<TServerSentakuBox>();
        box->SetDrive(QStringLiteral("S"));
        box->SetPrepare(true);
        return box;
    }
};

TEST_F(SharedListPrintTest, F8PrintsTheSharedListNumberedInPrintOrder) {
    ScopedPrintLibrary library;
    FakePrintDialog dialog(mqprPreview, 1);
    auto box = open();
    ASSERT_EQ(box->Grid().rowCount(), 2);
    Boxes boxes;
    box->F8Click();
    EXPECT_TRUE(boxes.texts.isEmpty());
    ASSERT_EQ(dialog.requests.size(), 1);
    EXPECT_EQ(dialog.requests.first().WindowTitle, QStringLiteral("共有データリストの印刷"));
    EXPECT_EQ(dialog.requests.first().MainCaption, QStringLiteral("共有データリストを印刷します。"));
    EXPECT_TRUE(library.doc.previewed);
    ASSERT_NE(library.last, nullptr);
    EXPECT_EQ(library.last->Orientation(), 1);
    const QStringList texts = textsOf(library.doc);
    EXPECT_EQ(texts.first(), QStringLiteral("共有データリスト"));
    EXPECT_TRUE(texts.contains(QStringLiteral("  1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("  2")));
}

TEST_F(SharedListPrintTest, F8WithoutPrintingOrWithAnEmptyListChangesNothing) {
    FakePrintDialog dialog(mqprPrint);
    auto box = open();
    Boxes boxes;
    box->F8Click(); // no print library
    EXPECT_EQ(boxes.texts, QStringList{kNotInstalled});
    EXPECT_TRUE(dialog.requests.isEmpty());

    ScopedPrintLibrary library;
    box->Grid().clear();
    boxes.texts.clear();
    box->F8Click();
    EXPECT_EQ(boxes.texts, QStringList{"共有データリストが表示されていません。"});
    EXPECT_TRUE(dialog.requests.isEmpty());
    EXPECT_EQ(library.last, nullptr);
}

} // namespace
