#pragma once
// The program's main window as the window tests open it: shown at a fixed
// size, with no module, and every file dialog a failure of the test (a
// dialog nobody answers would hang it).
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "shell/main_window.h"
#include "support/fake_ui_services.h"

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

// The report opened as the user opens it: no message, the one open report
// with that many layers, each loaded; none when it did not open.
inline TRaportCollectionItem* OtworzRaport(TMainForm& okno, FakeUiServices& ui, const std::string& plik, int warstwy)
{
    ui.Komunikaty.clear();
    okno.OtworzPlik(plik);
    EXPECT_TRUE(ui.Teksty().empty()) << ui.Teksty().front();
    EXPECT_EQ(okno.Raporty()->Count(), 1);
    if (okno.Raporty()->Count() != 1)
        return nullptr;
    TRaportCollectionItem* raport = okno.Raporty()->PobierzRaport(0);
    EXPECT_EQ(raport->GetWarstwy()->Count(), warstwy);
    for (int i = 0; i < raport->GetWarstwy()->Count(); ++i)
        EXPECT_FALSE(raport->GetWarstwy()->PobierzWarstwe(i)->BladLadowania) << i;
    return raport;
}

// The open report closed, with no file dialog.
inline void ZamknijRaport(TMainForm& okno)
{
    okno.UstawDialogPliku([](const TDialogPliku& d) -> std::optional<std::string> {
        ADD_FAILURE() << "unexpected dialog " << d.Tytul;
        return std::nullopt;
    });
    okno.Akcja("A_RaportZamknij")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(okno.Raporty()->Count(), 0);
}

} // namespace uitest
