// F8 of the data-selection dialog: the data-list print options dialog (a fake in core's seam),
// then the print or preview of the rows shown through a recording print job; without the dialog
// or the print library the command only says so.
#include <gtest/gtest.h>

#include <QTest>

#include "DataSentakuCommandsFixture.h"
#include "RecordingPrintJob.h"

using namespace dscmdtest;
using namespace printtest;

namespace {

const QString kNotInstalled = QStringLiteral("印刷機能がインストールされていないため、印刷できません。");
const QString kHint = QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。");

class DataListPrintCommandTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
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

} // namespace
