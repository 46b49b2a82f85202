#include "Screens.h"

#include "DemoEnvironment.h"
#include "core/uAccRecord.h"
#include "platform/signals/ending_signals.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QWidget>

namespace screens {

ScreenContext::ScreenContext(QString givenRoot) : root_(std::move(givenRoot)) {
    if (!root_.isEmpty()) qputenv("OVREN_SETTINGS_ROOT", QFile::encodeName(root_));
}

ScreenContext::~ScreenContext() = default;

QString ScreenContext::root() {
    if (!root_.isEmpty()) return root_;
    temp_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovren-screens-XXXXXX"));
    if (!temp_->isValid()) throw std::runtime_error("cannot create a temporary folder for the demo data");
    const QString dir = temp_->path() + QStringLiteral("/root");
    QDir().mkpath(dir);
    demodata::Settings settings;
    settings.journalLines = 1000;
    // The build runs no event loop for tens of seconds: while it runs, a signal ends it at its next
    // progress point (EndedBySignal) as it ends the demo-data tool, and the folder goes with temp_.
    // A signal still waiting in the pipe is taken first.
    QCoreApplication::processEvents();
    if (const int signal = platform::endingSignal()) throw platform::EndedBySignal(signal);
    platform::installEndingSignals(platform::EndingMode::Headless);
    try {
        demodata::build(dir, dir, settings);
    } catch (...) {
        platform::installEndingSignals(platform::EndingMode::EventLoops);
        throw;
    }
    platform::installEndingSignals(platform::EndingMode::EventLoops);
    root_ = dir;
    qputenv("OVREN_SETTINGS_ROOT", QFile::encodeName(root_));
    return root_;
}

void ScreenRegistry::add(const QString& name, ScreenFunc render) {
    entries_.append(Entry{name, std::move(render)});
}

void operatorColors() {
    SysDef.ColHeaderColor = DefHeaderColor;
    SysDef.ColHeaderGradColor1 = DefHeaderGradColor1;
    SysDef.ColHeaderGradColor2 = DefHeaderGradColor2;
    SysDef.RowHeaderColor = DefHeaderColor2;
    SysDef.ClientColor = DefDetailColor;
    SysDef.ClientColor1 = DefOddRowColor;
    SysDef.ClientColor2 = DefEvenRowColor;
    SysDef.TotalColor = DefTotalRowColor;
    SysDef.ActiveColor = DefSelectColor;
}

QString boxText(QWidget* box) {
    QStringList texts{box->windowTitle()};
    for (const QLabel* label : box->findChildren<QLabel*>())
        if (label->isVisibleTo(box) && !label->text().trimmed().isEmpty()) texts << label->text().trimmed();
    for (const QPlainTextEdit* area : box->findChildren<QPlainTextEdit*>())
        if (area->isVisibleTo(box) && !area->toPlainText().trimmed().isEmpty()) texts << area->toPlainText().trimmed();
    texts.removeAll(QString());
    return texts.join(QStringLiteral(" / ")).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

namespace {

// A plain caption bar above the client area, so that the picture shows the window's title as
// the operator sees it (the offscreen platform draws no frames); a window without a frame gets
// only the edge.
QImage withCaption(const QPixmap& client, const QWidget* window) {
    const QString title = window->windowTitle();
    const int bar = window->windowFlags().testFlag(Qt::FramelessWindowHint) ? 1 : 24;
    QImage image(client.width() + 2, client.height() + bar + 1, QImage::Format_ARGB32);
    image.fill(QColor(0x9c, 0xa8, 0xb8));
    QPainter p(&image);
    if (bar > 1) {
        p.fillRect(QRect(1, 1, client.width(), bar - 1), QColor(0xdd, 0xe4, 0xee));
        p.setPen(Qt::black);
        p.setFont(QApplication::font());
        p.drawText(QRect(8, 1, client.width() - 16, bar - 1), Qt::AlignVCenter | Qt::AlignLeft, title);
    }
    p.drawPixmap(1, bar, client);
    return image;
}

} // namespace

QImage grabWindow(QWidget* window) {
    window->show();
    settle();
    return withCaption(window->grab(), window);
}

QImage grabWithPopups(QWidget* window, const QList<QWidget*>& popups) {
    window->show();
    settle();
    QRect bounds = window->geometry();
    for (QWidget* p : popups)
        if (p->isVisible()) bounds |= p->geometry();
    QImage canvas(bounds.size(), QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawPixmap(window->geometry().topLeft() - bounds.topLeft(), window->grab());
    // Pop-ups stand over the window; its caption goes above everything.
    for (QWidget* p : popups)
        if (p->isVisible()) painter.drawPixmap(p->geometry().topLeft() - bounds.topLeft(), p->grab());
    painter.end();
    return withCaption(QPixmap::fromImage(canvas), window);
}

} // namespace screens
