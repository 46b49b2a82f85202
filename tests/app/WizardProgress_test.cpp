// The progress window of Finish on the demo company: it shows its text and its animation (the
// program's own, found in the program's folder) before the export takes the thread, and keeps
// painting and animating while the export runs.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "WizardTestSupport.h"
#include "app/main.h"
#include "controls/xAnimeProgressDialog.h"
#include "platform/progress/progress_pump.h"

namespace {

// What the window looked like at one moment of the export.
struct Sample {
    qint64 at = 0; // milliseconds since the window was first seen
    QString text;
    bool animating = false;
    int frame = -1;
    int colours = 0; // distinct colours of the grabbed window: a blank frame has one or two
};

int distinctColours(const QImage& image) {
    std::set<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) seen.insert(image.pixel(x, y));
    return int(seen.size());
}

TEST(WizardProgress, TheWindowPaintsItsTextAndAnimationWhileTheExportRuns) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    w.choose(wizardtest::companyFolder());
    TForm1& f = w.form();
    ASSERT_EQ(w.next(), "page3");
    ASSERT_EQ(w.next(), "page9");
    ASSERT_EQ(w.next(), "page4");
    f.Edit4a->setText(w.temp.file(QStringLiteral("progress.xml")));
    ASSERT_EQ(w.next(), "page5");

    // A zero-time timer runs whenever the window lets events through: at its showing and at
    // every progress point of the export.
    std::vector<Sample> samples;
    QElapsedTimer clock;
    QTimer sampler;
    sampler.setInterval(0);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        TxAnimeProgressDialog* dialog = f.xAnimeProgressDialog1;
        TxProgressForm* window = dialog ? dialog->Form() : nullptr;
        if (!window || !window->isVisible()) return;
        if (!clock.isValid()) clock.start();
        if (!samples.empty() && clock.elapsed() - samples.back().at < platform::PumpInterval) return;
        Sample s;
        s.at = clock.elapsed();
        s.text = dialog->Label()->text();
        s.animating = dialog->Animate()->Active() && !dialog->Animate()->FileName().isEmpty();
        s.frame = dialog->Animate()->Frame();
        s.colours = distinctColours(window->grab().toImage());
        samples.push_back(s);
    });
    sampler.start();
    f.Button2->click(); // Finish
    sampler.stop();

    EXPECT_EQ(w.messages.lastText(), QStringLiteral("中間ファイルが作成されました。"));
    ASSERT_GE(samples.size(), 3u) << "the window let events through fewer than three times in "
                                  << (clock.isValid() ? clock.elapsed() : 0) << " ms";
    std::set<int> frames;
    for (const Sample& s : samples) {
        EXPECT_EQ(s.text, QStringLiteral("連動データの作成中です…")) << s.at;
        EXPECT_TRUE(s.animating) << s.at;
        EXPECT_GT(s.colours, 8) << "a blank window at " << s.at << " ms";
        frames.insert(s.frame);
    }
    // Half way through, the animation has moved on: more than one frame was shown.
    EXPECT_GT(frames.size(), 1u);
    // Between two looks the window never waited much longer than the pump's interval.
    for (std::size_t i = 1; i < samples.size(); ++i)
        EXPECT_LT(samples[i].at - samples[i - 1].at, 1500) << "at " << samples[i].at << " ms";
}

} // namespace
