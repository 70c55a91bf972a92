#pragma once
// The one widget application of the shell tests: the program's own (an
// exception that leaves a handler is a message, as in the program),
// offscreen (the test environment sets the platform), one fixed font, and
// the log of the shell pointed at a file that a test can read.
#include "shell/application.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace uitest {

inline const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kFontName = "DejaVu Sans";

// Each test process writes its program log (and the rest of the user's
// data) into a data folder of its own, removed at exit: processes running
// side by side must not empty each other's log.
inline void OwnDataFolder()
{
    // A buffer of static storage, so that the folder's name outlives every
    // object destroyed at exit.
    static char folder[] = "/tmp/gevra-ui-data-XXXXXX";
    static const bool utworzony = [] {
        if (!mkdtemp(folder))
            return false;
        setenv("XDG_DATA_HOME", folder, 1);
        std::atexit([] {
            std::error_code blad;
            std::filesystem::remove_all(folder, blad);
        });
        return true;
    }();
    (void)utworzony;
}

inline void EnsureApp()
{
    OwnDataFolder();
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new TAplikacja(argc, argv);
    QFontDatabase::addApplicationFont(kFontFile);
    QFont font(kFontName);
    font.setPixelSize(12);
    QApplication::setFont(font);
}

} // namespace uitest
