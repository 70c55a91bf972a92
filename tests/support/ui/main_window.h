#pragma once
// The program's main window as the window tests open it: shown at a fixed
// size, with no module, and every file dialog a failure of the test (a
// dialog nobody answers would hang it).
#include "shell/main_window.h"

#include <QAction>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace uitest {

inline std::unique_ptr<TMainForm> OknoGlowne()
{
    auto okno = std::make_unique<TMainForm>(std::vector<std::string>{}, GEVRA_TRANSAKCJE_PATH);
    okno->UstawDialogPliku([](const TDialogPliku& d) -> std::optional<std::string> {
        ADD_FAILURE() << "unexpected dialog " << d.Tytul;
        return std::nullopt;
    });
    okno->resize(1000, 700);
    okno->show();
    QApplication::processEvents();
    return okno;
}

// The window's action triggered as the user does it: it must be there
// and enabled.
inline void Wyzwol(TMainForm& okno, const char* akcja)
{
    QAction* a = okno.Akcja(akcja);
    ASSERT_NE(a, nullptr) << akcja;
    ASSERT_TRUE(a->isEnabled()) << akcja;
    a->trigger();
    QApplication::processEvents();
}

} // namespace uitest
