/*
 * Draws the route and line overlays, then the hover labels, over the main viewer, and holds the
 * painter that routes and lines share. A paint enters at RysujNakladki, which passes through
 * RysujTrasyILinie to the same drawing methods that outside callers use; called outside a paint,
 * these end in a repaint request. The shared painter is made on first use, so the control can be
 * set before or after it exists.
 */
#include "mapview/overlay_manager.h"

#include <QPainter>

#include <cstdint>
#include <exception>
#include <string>

#include "kernel/gdi.h"
#include "model/base/ui_services.h"
#include "platform/scope_guard.h"
#include "viewer/viewer.h"

TManagerWizualizacji::TManagerWizualizacji()
    : trasy_(std::make_unique<TWizualizacjaTrasy>()), linie_(std::make_unique<TWizualizacjaLini>()),
      etykiety_(std::make_unique<TWizualizacjaEtykiet>(this))
{
}

TManagerWizualizacji::~TManagerWizualizacji() = default;

void TManagerWizualizacji::UstawKontrolke(TGIS_Viewer* kontrolka)
{
    kontrolka_ = kontrolka;
    // A painter made earlier still points at the previous viewer, so it has to be told; one made
    // later takes kontrolka_ when it is constructed.
    if (malarz_)
        malarz_->UstawKontrolke(kontrolka);
}

TRysowanieGDIPlus& TManagerWizualizacji::UtworzMalarza()
{
    if (!malarz_)
        malarz_ = std::make_unique<TRysowanieGDIPlus>(kontrolka_);
    return *malarz_;
}

void TManagerWizualizacji::PoprosOMalowanie() const
{
    if (kontrolka_ && !kontrolka_->IsPainting())
        kontrolka_->Invalidate();
}

void TManagerWizualizacji::RysujTrasy()
{
    trasy_->Rysuj(&UtworzMalarza());
    PoprosOMalowanie();
}

void TManagerWizualizacji::RysujLinie()
{
    linie_->Rysuj(&UtworzMalarza());
    PoprosOMalowanie();
}

void TManagerWizualizacji::RysujEtykiety()
{
    etykiety_->Rysuj();
    PoprosOMalowanie();
}

void TManagerWizualizacji::UsunTrasy(bool odswiez) { trasy_->UsunTrasy(odswiez); }

void TManagerWizualizacji::UsunTrasyZOpisem(bool odswiez) { trasy_->UsunTrasyZOpisem(odswiez); }

void TManagerWizualizacji::UsunLinie(bool odswiez) { linie_->Usun(odswiez); }

bool TManagerWizualizacji::UsunEtykiety(bool odswiez) { return etykiety_->UsunEtykiety(odswiez); }

void TManagerWizualizacji::UstawLegendeTras(bool pokaz) { trasy_->UstawLegende(pokaz); }

void TManagerWizualizacji::RysujNakladki(TGIS_Viewer& viewer)
{
    if (&viewer != kontrolka_)
        return;
    // One try covers both steps: when the routes or lines throw, the labels of that paint are
    // skipped too.
    try {
        RysujTrasyILinie(viewer);
        RysujEtykiety();
    } catch (const std::exception& e) {
        ZapiszWLogu(std::string("Nakładki mapy nie zostały narysowane: ") + e.what());
    }
}

void TManagerWizualizacji::UstawProsteRysowanie(bool proste)
{
    prosteRysowanie_ = proste;
    obraz_.Zapomnij();
}

void TManagerWizualizacji::RysujTrasyILinie(TGIS_Viewer& viewer)
{
    TGIS_GDI* gdi = viewer.GetPaintGDI();
    QPainter* canvas = gdi ? gdi->GetCanvas() : nullptr;
    const bool puste = trasy_->Trasy().empty() && trasy_->TrasyZOpisem().empty() && linie_->Pusta();
    TRysowanieGDIPlus& malarz = UtworzMalarza();
    // Where nothing would be drawn (a viewer without layers), nothing is laid.
    if (prosteRysowanie_ || puste || !canvas || !canvas->isActive() || !malarz.KontrolkaMaluje()) {
        obraz_.Zapomnij();
        RysujTrasy();
        RysujLinie();
        return;
    }
    // Two counters that only grow: their sum changes whenever either does.
    const std::uint64_t wersja = trasy_->Wersja() + linie_->Wersja();
    // The callback may draw into a picture, so the shared painter is pointed at the QPainter it is
    // handed instead of the viewer's canvas.
    const bool nalozony = obraz_.Nakladaj(viewer, *canvas, wersja, [&](QPainter& cel) {
        malarz.UstawCel(&cel);
        // The target is lent for this call; the guard detaches it even when drawing throws, so
        // later passes find the viewer's canvas again.
        const ScopeExit zwolnij([&malarz] { malarz.UstawCel(nullptr); });
        RysujTrasy();
        RysujLinie();
    });
    // Without a laid picture the overlays go straight onto the viewer's canvas, so this paint
    // still shows them.
    if (!nalozony) {
        RysujTrasy();
        RysujLinie();
    }
}
