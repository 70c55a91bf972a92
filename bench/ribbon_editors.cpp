// The ribbon's style editors at the speed of a click, on the sample report
// in an offscreen main window:
// - the layer context refresh for a layer of 300 fields and 40 sub-layers,
//   beside the switcher's bare mode switch and table step in the same run;
// - opening the marker sub-menu of a font-symbol layer (layout, 221 glyphs
//   drawn anew, loading: the handler the menu's opening runs), beside
//   drawing the same 221 characters into 16 x 16 images with plain
//   QPainter::drawText; the whole opening, menu painted, is printed beside;
// - a colour pick from the picker's close-up to the end of the bus post,
//   and each of 100 steps of the transparency spin, the map's repaint
//   excluded (its receiver is replaced by one that does nothing).
// Target: each under 16 ms, the sub-menu within 2 x the plain drawing.
#include "kernel/symbols.h"
#include "model/report/layer_styles.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "shell/colour_picker.h"
#include "shell/main_window.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_switcher.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QMenu>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The least of five runs of n calls, in seconds a call: other work on a
// shared machine only lengthens a run.
template <class F>
double BestPerCall(int n, F&& run)
{
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < n; ++i)
            run(i);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count() / n);
    }
    return best;
}

double Ms(double seconds) { return seconds * 1e3; }

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);

    TMainForm window;
    window.resize(1400, 900);
    window.show();
    window.OtworzPlik(std::string(GEVRA_SOURCE_DIR) + "/samples/sample.gvr");
    TRaportCollectionItem* report = window.Raporty()->Count() ? window.Raporty()->PobierzRaport(0) : nullptr;
    if (!report || report->GetWarstwy()->Count() < 3) {
        std::fprintf(stderr, "the sample report did not open\n");
        return 1;
    }
    // The map's repaint is not what is measured.
    window.Komunikaty().OdbiorcaMapy = [](std::uint8_t) {};
    Ribbon& ribbon = *window.dxRibbon1();
    TF_RaportyTree& tree = *window.F_RaportyTree();

    // A layer of 300 fields and 40 sub-layers.
    TWarstwaCollectionItem& layer = *report->GetWarstwy()->PobierzWarstwe(0);
    TPoleZrodlaDanychCollection& fields = *layer.GetZrodloDanych()->GetPola();
    for (int i = fields.Count(); i < 300; ++i) {
        TPoleZrodlaDanychCollectionItem* field = fields.DodajPole();
        field->SetNazwa("POLE_" + std::to_string(i));
        field->SetAlias("Pole " + std::to_string(i));
    }
    for (int i = layer.GetPodWarstwy()->Count(); i < 40; ++i)
        layer.GetPodWarstwy()->DodajPodwarstwe()->SetKryteriaPrzynaleznosci("POLE_" + std::to_string(i) + " > 0");
    layer.GetFormaWizualizacji()->PolaGrupujace = "POLE_10;POLE_20;";
    tree.UstawAktualnaWarstwe(&layer);
    constexpr int kRefreshes = 50;
    const double refresh = BestPerCall(kRefreshes, [&](int) {
        window.OdswiezKontekstZDrzewa();
        QApplication::processEvents();
    });
    TManagerFunkcji& switcher = *window.ManagerFunkcji();
    const double bare = BestPerCall(kRefreshes, [&](int i) {
        switcher.UstawTryb(i % 2 ? zoWarstwa : zoRaport);
        switcher.PokazFunkcje(i % 2 ? static_cast<TPersistent*>(&layer) : report);
        QApplication::processEvents();
    });
    std::printf("layer context refresh (%d fields, %d sub-layers): %.2f ms (target < 16 ms); "
                "bare mode switch and table step %.2f ms; ratio %.1f\n",
                fields.Count(), layer.GetPodWarstwy()->Count(), Ms(refresh), Ms(bare), refresh / bare);

    // The marker sub-menu of a font-symbol layer.
    TWarstwaCollectionItem& points = *report->GetWarstwy()->PobierzWarstwe(2);
    points.GetKsztalty()->SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki("DejaVu Sans", "A", 0));
    // No halo: each glyph is one drawText, as in the plain drawing.
    points.GetKsztalty()->GetObramowanie()->SetStyl(psClear);
    tree.UstawAktualnaWarstwe(&points);
    window.OdswiezKontekstZDrzewa();
    RibbonItem* markerMenu = ribbon.FindItem("dxBSI_Symbol");
    constexpr int kOpenings = 20;
    const double opening = BestPerCall(kOpenings, [&](int) {
        markerMenu->OpenMenu();
        QApplication::processEvents();
        markerMenu->Menu()->close();
    });
    // The opening's own work (the handler the menu's opening runs): layout,
    // the glyphs, loading; and, for comparison, the whole opening with the
    // menu shown and painted.
    const double handler = BestPerCall(kOpenings, [&](int) { window.dxBSI_SymbolPopup(); });
    QFont font("DejaVu Sans");
    font.setPixelSize(14);
    const double plain = BestPerCall(kOpenings, [&](int) {
        std::vector<QImage> images;
        images.reserve(221);
        for (char32_t c = 33; c <= 255; ++c) {
            if (c == '"' || c == '\'')
                continue;
            QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::red);
            painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, GisSymbolFontGlyph(c));
            painter.end();
            images.push_back(std::move(image));
        }
    });
    std::printf("marker sub-menu of a font symbol (221 glyphs), layout, glyphs and loading: %.2f ms "
                "(target < 16 ms); plain drawText of the 221 characters %.2f ms; ratio %.2f (target <= 2)\n",
                Ms(handler), Ms(plain), handler / plain);
    std::printf("  the whole opening with the menu shown and painted: %.2f ms\n", Ms(opening));

    // A colour pick, from the close-up to the end of the post.
    tree.UstawAktualnaWarstwe(&layer);
    window.OdswiezKontekstZDrzewa();
    RibbonItem* fillMenu = ribbon.FindItem("dxBSI_Wypenienie");
    fillMenu->OpenMenu();
    RibbonColorButton* combo = ribbon.FindItem("dxBarColorCombo_SymbolKolor")->ColorButton();
    constexpr int kPicks = 50;
    double worstPick = 0, allPicks = 0;
    for (int i = 0; i < kPicks; ++i) {
        combo->OpenDropDown();
        window.PanelWyboruKoloru()->SetWybranyKolor(i % 2 ? 0x3366CC : 0xCC6633);
        const auto t0 = Clock::now();
        window.PanelWyboruKoloru()->hide(); // the close-up
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        worstPick = std::max(worstPick, s);
        allPicks += s;
    }
    fillMenu->Menu()->close();
    std::printf("colour pick, close-up to the end of the post: mean %.3f ms, worst %.3f ms of %d (target < 16 ms)\n",
                Ms(allPicks / kPicks), Ms(worstPick), kPicks);

    // The transparency spin, one step at a time.
    RibbonItem* visibility = ribbon.FindItem("dxBSI_Widocznosc");
    visibility->OpenMenu();
    QDoubleSpinBox* spin = ribbon.FindItem("dxBarSpinEdit_WarstwaPrzezroczystosc")->SpinBox();
    spin->setValue(0);
    double worstStep = 0, allSteps = 0;
    for (int i = 1; i <= 100; ++i) {
        const auto t0 = Clock::now();
        spin->stepUp();
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        worstStep = std::max(worstStep, s);
        allSteps += s;
    }
    visibility->Menu()->close();
    std::printf("transparency spin steps: mean %.3f ms, worst %.3f ms of 100 (transparency now %d; target < 16 ms)\n",
                Ms(allSteps / 100), Ms(worstStep), layer.GetPrzezroczystosc());
    return 0;
}
