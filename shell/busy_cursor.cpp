#include "shell/busy_cursor.h"

#include <QCursor>
#include <QGuiApplication>

// Without a GUI application (a tool run without windows) there is no screen
// cursor to change, and Qt refuses the call; the guard then does nothing.
TKursorKlepsydry::TKursorKlepsydry() : set_(QGuiApplication::instance() != nullptr)
{
    if (set_)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

TKursorKlepsydry::~TKursorKlepsydry()
{
    if (set_)
        QGuiApplication::restoreOverrideCursor();
}
