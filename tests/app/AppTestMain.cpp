// The shell's tests run in one QApplication with the program's start-up registrations and its
// buttons' focus frame; each test installs a message recorder in place of the real message boxes.
#include <QApplication>

#include <gtest/gtest.h>

#include "app/Program.h"
#include "controls/FocusFrameStyle.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    InstallProgramServices();
    // The buttons' focus frame of the program's start-up: the logon's tests look at it.
    installFocusFrameStyle();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
