#pragma once
// The one widget application of the shell tests: offscreen (the test
// environment sets the platform), one fixed font, and the log of the shell
// pointed at a file that a test can read.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace uitest {

inline const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kFontName = "DejaVu Sans";

inline void EnsureApp()
{
    if (QApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QFontDatabase::addApplicationFont(kFontFile);
    QFont font(kFontName);
    font.setPixelSize(12);
    QApplication::setFont(font);
}

} // namespace uitest
