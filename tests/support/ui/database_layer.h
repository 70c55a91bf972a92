#pragma once
// A database table's points as the one layer of a new report in the
// program's main window, and an object picked on its map, as the window
// tests of database layers begin.
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "shell/main_window.h"
#include "shell/report_tree_window.h"
#include "support/model/test_report.h"
#include "support/ui/main_window.h"
#include "ui_base/message_posts.h"

#include <QAction>
#include <QApplication>
#include <QPoint>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace uitest {

// A new report whose one layer is the points of `tabela` (its columns x
// and y) read through `polaczenie`: on the map, and the current layer with
// the ribbon showing its commands, the map at its full extent. Null when
// no report opened; a layer that failed to load is left off the map, for
// the caller to tell.
inline TWarstwaCollectionItem* NowyRaportZPunktamiTabeli(TMainForm& okno, const std::string& polaczenie,
                                                         const std::string& tabela)
{
    okno.Akcja("A_RaportNowy")->trigger();
    QApplication::processEvents();
    TRaportCollectionItem* raport = okno.F_RaportyTree()->AktualnyRaport();
    EXPECT_NE(raport, nullptr);
    if (!raport)
        return nullptr;
    TWarstwaCollectionItem* warstwa = WarstwaPunktowZTabeli(*raport->GetWarstwy(), polaczenie, tabela);
    if (warstwa->BladLadowania)
        return warstwa;
    okno.ManagerMapy()->ZaladujWarstwe(warstwa, true);
    okno.Komunikaty().Wyslij(posty::ZmianaDokumentu);
    okno.F_RaportyTree()->UstawAktualnaWarstwe(warstwa);
    okno.OdswiezKontekstZDrzewa();
    QApplication::processEvents();
    Wyzwol(okno, "A_PowiekszFull");
    return warstwa;
}

// A click with the selection tool at that point of the map, as the user
// picks an object; how many objects are selected then.
inline int KliknijNaMapie(TMainForm& okno, double x, double y)
{
    Wyzwol(okno, "A_Zaznaczanie");
    const TPoint p = okno.MainGISViewer()->MapToScreen(GisPoint(x, y));
    QTest::mouseClick(okno.MainGISViewer()->viewport(), Qt::LeftButton, {}, QPoint(p.X, p.Y));
    QApplication::processEvents();
    return okno.ManagerMapy()->Zaznaczenie.GetCount();
}

} // namespace uitest
