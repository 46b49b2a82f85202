/*
 * Follows a message from its record to its answer. A record is filled by kind, its buttons are put
 * in order, and the box goes to whatever service is installed, or is answered with the default
 * button when there is none. The recorder takes the place of the service, keeps the boxes it
 * receives and replies from a queue; THeldMessages puts itself in front of the current service for
 * as long as it lives.
 */
#include "core/uAccMessage.h"

#include <gtest/gtest.h>

#include "CoreTestServices.h"
#include "core/uAccMessage_held.h"

namespace {

TEST(Message2InfoRec, InitSetsTitleAndButtonsByKind)
{
    struct Case { Byte kind; TMsgDlgType type; const char* title; TMsgDlgButtons buttons; };
    // Kind 3 is the only one here with two buttons. Kind 9 shows the fallback: custom type, empty
    // title, a single Yes.
    const Case cases[] = {
        {0, mtWarning, "警告", {mbYes}},
        {1, mtError, "エラー", {mbYes}},
        {2, mtInformation, "情報", {mbYes}},
        {3, mtConfirmation, "確認", {mbOK, mbCancel}},
        {9, mtCustom, "", {mbYes}},
    };
    for (const Case& c : cases) {
        TMessage2InfoRec rec;
        // Leftovers from an earlier use; the init call must clear them, since a record may be
        // filled again.
        rec.Caption[3].Text = QStringLiteral("old");
        rec.AgreeCheck = true;
        rec.DlgButtonFocusIdx = 2;
        InitMessage2InfoRec(c.kind, rec);
        EXPECT_EQ(rec.DlgType, c.type) << int(c.kind);
        EXPECT_EQ(rec.Title, QString::fromUtf8(c.title)) << int(c.kind);
        EXPECT_TRUE(rec.DlgButtons == c.buttons) << int(c.kind);
        EXPECT_TRUE(rec.Caption[3].Text.isEmpty());
        EXPECT_FALSE(rec.AgreeCheck);
        EXPECT_EQ(rec.DlgButtonFocusIdx, 0);
    }
}

TEST(Message2InfoRec, ShownButtonsFollowSetOrderAndStopAtThree)
{
    TMessage2InfoRec rec;
    // The order written here has no effect: the buttons come out as Yes, No, Cancel, and Close is
    // dropped as the fourth.
    rec.DlgButtons = {mbCancel, mbNo, mbYes, mbClose};
    const QList<TMsgDlgBtn> shown = ShownButtons(rec);
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], mbYes);
    EXPECT_EQ(shown[1], mbNo);
    EXPECT_EQ(shown[2], mbCancel);
    // The focus index counts within the shown buttons from 0, so 2 is Cancel.
    rec.DlgButtonFocusIdx = 2;
    EXPECT_EQ(MsgDlgButtonResult(DefaultButton(rec)), mrCancel);
}

TEST(MessageService, WithoutServiceAnswersTheDefaultButton)
{
    // This test needs an empty service slot; a service left installed by another test would answer
    // instead.
    ASSERT_EQ(MessageService(), nullptr);
    EXPECT_EQ(ShowMessageText(3, QStringLiteral("続行しますか？")), mrOk);
    // Focus index 1 picks the second shown button, No.
    EXPECT_EQ(ShowMessageText(0, QStringLiteral("x"), {mbYes, mbNo}, 1), mrNo);
    TInputDlgRequest input;
    EXPECT_EQ(ShowInputDlg(input), mrCancel);
}

TEST(MessageService, RecorderSeesLinesAndAnswers)
{
    coretest::MessageRecorder recorder;
    // The queued answer differs from the default button, Yes, so the result shows that the
    // recorder was asked.
    recorder.answers = {mrNo};
    const Integer answer =
        ShowMessageText(0, QStringLiteral("一行目\r二行目\r\r四行目\r"), {mbYes, mbNo});
    // Each carriage return ends a line: the doubled one leaves Caption[2] empty, and the final one
    // adds no text.
    EXPECT_EQ(answer, mrNo);
    ASSERT_EQ(recorder.boxes.size(), 1);
    const TMessage2InfoRec& rec = recorder.boxes.first();
    EXPECT_EQ(rec.Title, QStringLiteral("警告"));
    EXPECT_EQ(rec.Caption[0].Text, QStringLiteral("一行目"));
    EXPECT_EQ(rec.Caption[1].Text, QStringLiteral("二行目"));
    EXPECT_TRUE(rec.Caption[2].Text.isEmpty());
    EXPECT_EQ(rec.Caption[3].Text, QStringLiteral("四行目"));
    EXPECT_TRUE(rec.Caption[4].Text.isEmpty());
}

// Boxes with one button wait for the holder's end and keep their order; a question is asked at
// once; the service in place before is in place again afterwards.
TEST(HeldMessages, SingleButtonBoxesWaitForTheEndQuestionsDoNot)
{
    // Must be created before the holder, which passes its boxes on to the service it found.
    coretest::MessageRecorder recorder;
    {
        THeldMessages held;
        // The caller gets the button's result at once, although the box has not been shown yet.
        EXPECT_EQ(ShowMessageText(1, QStringLiteral("一つ目"), {mbOK}), Integer(mrOk));
        EXPECT_EQ(ShowMessageText(0, QStringLiteral("二つ目")), Integer(mrYes));
        // Queued just before the question, which is the first box to reach the recorder.
        recorder.answers << mrCancel;
        EXPECT_EQ(ShowMessageText(3, QStringLiteral("質問")), Integer(mrCancel));
        ASSERT_EQ(recorder.boxes.size(), 1);
        EXPECT_EQ(MessageText(recorder.boxes[0]), QStringLiteral("質問"));
        EXPECT_NE(MessageService(), &recorder);
    }
    EXPECT_EQ(MessageService(), &recorder);
    ASSERT_EQ(recorder.boxes.size(), 3);
    // The question comes first because it was not held; the waiting boxes follow in the order they
    // were raised.
    EXPECT_EQ(MessageText(recorder.boxes[1]), QStringLiteral("一つ目"));
    EXPECT_EQ(MessageText(recorder.boxes[2]), QStringLiteral("二つ目"));
}

} // namespace
