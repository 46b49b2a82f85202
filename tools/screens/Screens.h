#pragma once
// What a set of screens needs to render itself: where the demo environment is, a registry to add
// named screens to, and helpers that grab shown widgets into images.
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QTemporaryDir;
class QWidget;

namespace screens {

class ScreenContext {
public:
    explicit ScreenContext(QString givenRoot);
    ~ScreenContext();
    // The settings root of the demo environment (OVREN_SETTINGS_ROOT is set to it). Without
    // --root one is built in a temporary folder the first time a screen asks; throws when that
    // fails.
    QString root();

private:
    QString root_;
    std::unique_ptr<QTemporaryDir> temp_;
};

// Renders one screen. Throwing (or answering a null image) marks the screen as failed.
using ScreenFunc = std::function<QImage(ScreenContext&)>;

class ScreenRegistry {
public:
    struct Entry {
        QString name;
        ScreenFunc render;
    };
    // `name` is the PNG's base name ("controls-messagebox2-warning").
    void add(const QString& name, ScreenFunc render);
    const QList<Entry>& entries() const { return entries_; }

private:
    QList<Entry> entries_;
};

// Shows the window (offscreen), lets layouts and painting settle, and grabs it.
QImage grabWindow(QWidget* window);
// Grabs a window together with pop-up windows that stand over or beside it (a dropped list), on
// one canvas large enough for all of them, in their screen positions.
QImage grabWithPopups(QWidget* window, const QList<QWidget*>& popups);
// Lets pending events (layouts, timers of zero time, painting) run.
void settle();
// The texts a box shows (its title, labels and text areas), for a screen that fails on a box it
// did not expect.
QString boxText(QWidget* box);
// The grid and header colours of the operator's settings as a logon leaves them by default.
void operatorColors();

} // namespace screens
