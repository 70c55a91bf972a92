// The map manager's selection tools: the main map's mouse, the rubber band
// of a drag, the search shape and its hits, the choice among several hits
// at a point, and marking, unmarking and showing the selection.
#include "mapview/map_manager.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <utility>

#include "kernel/params.h"
#include "kernel/params_list.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_wrappers.h"
#include "mapview/object_list_window.h"
#include "mapview/tool_switcher.h"
#include "mapview/viewer_lock.h"
#include "model/base/ui_services.h"
#include "model/report/layer_lock.h"
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

// A point click takes what lies within this many pixels.
constexpr double kPromienKlikniecia = 5;
// More hits at one point than the object list offers.
constexpr int kNajwiecejNaLiscie = 64;

constexpr const char* kZaDuzoObiektow =
    "Zbyt duża liczba obiektów do zaznaczenia punktowego.\r"
    "Jeżeli chcesz zaznaczyć wszystkie obiekty zmień sposób zaznaczania w zakładce Widok np. na "
    "\"Zaznaczanie prostokątem\".";
constexpr const char* kPytaniePodzialu = "Czy na pewno chcesz podzielić zaznaczony obiekt?";

// The layer's object of that uid; none for an unknown or deleted one.
TGIS_Shape* Obiekt(TGIS_LayerVector& gis, std::int32_t uid)
{
    // A uid can outlive its object, so both a missing shape and one flagged as deleted come back
    // as null. UstawZaznaczenieObiektu ignores null, which lets its callers pass this result
    // straight on.
    TGIS_Shape* shape = gis.GetShape(uid);
    return shape && !shape->IsDeleted ? shape : nullptr;
}

// Gesture points are kept in map units and turned into pixels only for drawing, so they keep their
// place on the map if the view changes between two clicks.
QPoint Piksel(TGIS_Viewer& viewer, const TGIS_Point& punkt)
{
    const TPoint p = viewer.MapToScreen(punkt);
    return {p.X, p.Y};
}

} // namespace

// ---- The gesture's state ----------------------------------------------------------------------------

// Empties the click points and takes the rubber band off the screen, on
// every way out of a release or a double click.
class TManagerMapy::TKoniecGestu {
public:
    explicit TKoniecGestu(TManagerMapy& manager) : manager_(manager) {}
    ~TKoniecGestu() { manager_.ZakonczGest(); }
    TKoniecGestu(const TKoniecGestu&) = delete;
    TKoniecGestu& operator=(const TKoniecGestu&) = delete;

private:
    TManagerMapy& manager_;
};

// Besides dropping the points this sets pierwszeRysowanie_, so the next gesture's first band does
// not try to erase a figure that is no longer on the screen.
void TManagerMapy::ZakonczGest()
{
    PunktyKlikniec.clear();
    glowna_->ClearXorFigures();
    pierwszeRysowanie_ = true;
}

// ---- Mouse on the main map ------------------------------------------------------------------------------

void TManagerMapy::MyszWcisnieta(TMouseButton button, TShiftState shift, int x, int y)
{
    // The keys are remembered at the press. The release and the double click read Ctrl from here
    // and not from their own state, so letting Ctrl go before the button still adds to the
    // selection.
    StanKlawiszy = shift;
    if (button == mbMiddle) {
        // Held down, the middle button shows the tool switcher.
        if (!zmianaTrybu_->isVisible())
            zmianaTrybu_->show();
        return;
    }
    if (button == mbRight) {
        // A second press before the pan ended must not take the pan for the
        // tool to come back to.
        if (glowna_->ModeMouseButton != mbRight)
            ZapamietanyTryb = glowna_->Mode();
        UstawTryb(gisDrag, 0, false, 0);
        // mbRight in ModeMouseButton marks a pan in progress. The move and release handlers test
        // or reset it, and ZapamietanyTryb holds the mode they return to.
        glowna_->ModeMouseButton = mbRight;
        return;
    }
    // The second press of a double click adds no point, as it falls on the spot of the first one.
    // A busy layer starts no gesture at all.
    if (glowna_->IsEmpty() || (shift & ssDouble) || !(CzyTryb(gisSelect) || CzyTryb(gisEdit)) ||
        WarstwaZajeta(aktualnaWarstwa_))
        return;
    // The press gives the fixed point of the gesture: a corner of the rectangle, the centre of the
    // circle or the next vertex of the polygon. The flag lets a double click take back a point
    // that its own press added.
    PunktyKlikniec.push_back(glowna_->ScreenToMap(GisIntPoint(x, y)));
    wcisniecieDodaloPunkt_ = true;
    pierwszeRysowanie_ = true;
}

void TManagerMapy::MyszPrzesunieta(TShiftState shift, int x, int y)
{
    const QPoint pozycja(x, y);
    // A move event at an unchanged position is dropped, so it neither restarts the hint timer nor
    // redraws the band.
    if (glowna_->IsEmpty() || pozycja == OstatniaPozycjaMyszy)
        return;
    OstatniaPozycjaMyszy = pozycja;
    timerPodpowiedzi_.stop();
    // The wheel reaches the map that has the keyboard.
    if (glowna_->window()->isActiveWindow())
        glowna_->setFocus();
    if (glowna_->ModeMouseButton == mbRight && !(shift & ssRight)) {
        // The right button went up outside the map: the pan is over.
        UstawTryb(ZapamietanyTryb, 0, false, 0);
        glowna_->ModeMouseButton = mbLeft;
        return;
    }
    const TGIS_Point punkt = glowna_->ScreenToMap(GisIntPoint(x, y));
    PokazWspolrzedne(punkt.X, punkt.Y);
    if (CzyTryb(gisSelect)) {
        // Each real move stops the timer and select mode starts it again, so it can run out only
        // after the mouse has rested.
        timerPodpowiedzi_.start();
        if (UsunEtykietyPodpowiedzi)
            UsunEtykietyPodpowiedzi(true);
    } else if (CzyTryb(gisEdit)) {
        if (UsunEtykietyPodpowiedzi)
            UsunEtykietyPodpowiedzi(true);
    } else {
        return;
    }
    // Without a click point there is no gesture and so nothing to stretch a band from.
    if (!PunktyKlikniec.empty())
        RysujGumke(x, y);
}

// Moves the band by drawing in XOR: the old figure drawn a second time vanishes, then the new one
// goes on. The old one must be repeated with the same points and colour, so kolorGumki_,
// promienGumki_ and kotwica_ may change only after the erasing call.
void TManagerMapy::RysujGumke(int x, int y)
{
    const QPoint mysz(x, y);
    const QPoint poczatek = Piksel(*glowna_, PunktyKlikniec.front());
    // The polyline through the click points, ending at `koniec`.
    const auto linia = [&](const QPoint& koniec) {
        TGIS_XorFigure f{TGIS_XorFigure::Polyline, {}, kolorGumki_};
        for (const TGIS_Point& p : PunktyKlikniec)
            f.Points.push_back(Piksel(*glowna_, p));
        f.Points.push_back(koniec);
        return f;
    };
    // The circle is given by two opposite corners of its bounding box. With the centre at (100,
    // 100) and a radius of 5 these are (95, 95) and (105, 105).
    const auto kolo = [&](int promien) {
        return TGIS_XorFigure{TGIS_XorFigure::Ellipse,
                              {poczatek - QPoint(promien, promien), poczatek + QPoint(promien, promien)},
                              kolorGumki_};
    };
    switch (TrybZaznaczania) {
    case 3:
        if (!pierwszeRysowanie_)
            glowna_->XorFigure({TGIS_XorFigure::Rectangle, {poczatek, Piksel(*glowna_, kotwica_)}, kolorGumki_});
        kolorGumki_ = glowna_->RandomColor();
        glowna_->XorFigure({TGIS_XorFigure::Rectangle, {poczatek, mysz}, kolorGumki_});
        break;
    case 4:
        if (!pierwszeRysowanie_)
            glowna_->XorFigure(kolo(promienGumki_));
        // The radius is the pixel distance from the centre to the mouse, rounded: 3 across and 4
        // down give 5. It is kept so that the next move can erase exactly this circle.
        promienGumki_ = static_cast<int>(std::nearbyint(std::hypot(x - poczatek.x(), y - poczatek.y())));
        kolorGumki_ = glowna_->RandomColor();
        glowna_->XorFigure(kolo(promienGumki_));
        break;
    case 5:
        if (!pierwszeRysowanie_)
            glowna_->XorFigure(linia(Piksel(*glowna_, kotwica_)));
        kolorGumki_ = glowna_->RandomColor();
        glowna_->XorFigure(linia(mysz));
        break;
    default: break;
    }
    // The mouse position becomes the old end of the band for the next move. The polygon and the
    // rectangle are erased from it, the circle from its stored radius.
    kotwica_ = glowna_->ScreenToMap(GisIntPoint(x, y));
    pierwszeRysowanie_ = false;
}

void TManagerMapy::MyszZwolniona(TMouseButton button, TShiftState shift, int x, int y)
{
    // Button and keys are packed into one number as separate bits: a left release with Ctrl held
    // gives 1 + 8 = 9, a right one with Shift 2 + 4 = 6.
    std::uint32_t przyciski = button == mbLeft ? 1 : button == mbRight ? 2 : 16;
    if (shift & ssShift)
        przyciski += 4;
    if (shift & ssCtrl)
        przyciski += 8;
    // x goes to the low 16 bits and y to the high ones, so (300, 200) becomes 200 * 65536 + 300 =
    // 13107500. The mask keeps the sign bits of a negative x out of the half that holds y.
    const std::uint32_t pozycja = (static_cast<std::uint32_t>(x) & 0xFFFFu) | (static_cast<std::uint32_t>(y) << 16);
    // The modules are told before any of the returns below, so they hear of releases that this
    // handler itself does nothing with.
    Powiadom(komunikatymodulow::ZwolnienieMyszy, przyciski, pozycja);
    wcisniecieDodaloPunkt_ = false;
    if (button == mbMiddle) {
        // Let go, the switcher goes and its highlighted tool comes.
        if (zmianaTrybu_->isVisible())
            zmianaTrybu_->hide();
        return;
    }
    if (CzyTryb(gisUserDefined))
        return;
    if (button == mbRight) {
        UstawTryb(ZapamietanyTryb, 0, false, 0);
        glowna_->ModeMouseButton = mbLeft;
        return;
    }
    if (glowna_->IsEmpty() || GisIsEmptyExtent(glowna_->Extent()) || !(CzyTryb(gisSelect) || CzyTryb(gisEdit)))
        return;
    // A polygon is collected over many clicks and ends with a double click, so its releases stop
    // here. The return must stay above the guard, which would otherwise empty the points after
    // every click.
    if (TrybZaznaczania == 5 && Operacja != 2 && Operacja != 3)
        return;
    // From here on every way out empties the points, including the returns inside the try block.
    // The guard stands outside that block, so an error message is shown before the gesture is
    // cleared.
    const TKoniecGestu koniec(*this);
    // A release that no press on the map began is no gesture.
    if (PunktyKlikniec.empty() || WarstwaZajeta(aktualnaWarstwa_))
        return;
    // The release supplies the second point, which the rectangle and the circle need. For a point
    // click it is surplus, as only the first point is used there.
    PunktyKlikniec.push_back(glowna_->ScreenToMap(GisIntPoint(x, y)));
    try {
        const TZmianaKursora klepsydra;
        const bool ctrl = (StanKlawiszy & ssCtrl) != 0;
        TWarstwaCollectionItem* warstwa = aktualnaWarstwa_;
        switch (Operacja) {
        case 1: Zaznacz(warstwa, ctrl); break;
        // This case only posts its message. It returns past the clearing of the technical layer
        // and the closing message below, while the guard still ends the gesture.
        case 2: Wyslij(postymapy::PoEdycji, postymapy::KodStanuMapy); return;
        case 3:
            if (WstawObiekt(warstwa))
                UstawTryb(gisEdit, 2, true, 2);
            break;
        // First half of a split: the click must leave exactly one object selected before the mode
        // changes. The dividing line is then drawn click by click, and the double click handler
        // carries out the split.
        case 4:
            Zaznacz(warstwa, ctrl);
            if (LiczbaZaznaczonych() == 1)
                UstawTryb(gisSelect, 5, true, 4);
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            Zaznacz(warstwa, ctrl);
            // These operations combine objects, so with fewer than two selected the gesture ends
            // as a plain selection, to which a later Ctrl click can add.
            if (LiczbaZaznaczonych() > 1)
                UruchomOperacje(warstwa, Operacja);
            break;
        default: break;
        }
        duzaMapa_->WyczyscWarstweTechniczna();
        Wyslij(postymapy::PoOperacjiMyszy, postymapy::KodStanuMapy);
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

void TManagerMapy::MyszPodwojnieKliknieta()
{
    // If this double click's own press did add a point, it repeats the previous click and is
    // dropped. exchange also resets the flag, so the point cannot be taken off twice.
    if (std::exchange(wcisniecieDodaloPunkt_, false) && !PunktyKlikniec.empty())
        PunktyKlikniec.pop_back();
    // With fewer than three points the handler leaves before the guard exists, so the points stay
    // and the drawing can go on.
    if (glowna_->IsEmpty() || !(CzyTryb(gisSelect) || CzyTryb(gisEdit)) || PunktyKlikniec.size() < 3)
        return;
    const TKoniecGestu koniec(*this);
    if (WarstwaZajeta(aktualnaWarstwa_))
        return;
    // Repeating the first point closes the outline: A, B, C becomes A, B, C, A. The dividing line
    // of operation 4 must stay open.
    if (Operacja != 4)
        PunktyKlikniec.push_back(PunktyKlikniec.front());
    try {
        const TZmianaKursora klepsydra;
        const bool ctrl = (StanKlawiszy & ssCtrl) != 0;
        TWarstwaCollectionItem* warstwa = aktualnaWarstwa_;
        switch (Operacja) {
        case 1:
            if (TrybZaznaczania != 5)
                return;
            Zaznacz(warstwa, ctrl);
            break;
        case 4:
            // Answering no still runs the code after the switch, so the drawn line is cleared and
            // the closing message is posted as after a split.
            if (ZadajPytanieZTytulem(kPytaniePodzialu, "Pytanie"))
                WykonajOperacje(warstwa, 4);
            break;
        case 5:
        case 6:
        case 7:
        case 8:
            if (TrybZaznaczania != 5)
                return;
            Zaznacz(warstwa, ctrl);
            if (LiczbaZaznaczonych() > 1)
                UruchomOperacje(warstwa, Operacja);
            break;
        default: return;
        }
        duzaMapa_->WyczyscWarstweTechniczna();
        Wyslij(postymapy::PoOperacjiMyszy, postymapy::KodStanuMapy);
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

// Expects that the caller has checked for more than one selected object. Any code outside 5 to 8
// is ignored.
void TManagerMapy::UruchomOperacje(TWarstwaCollectionItem* warstwa, std::uint8_t operacja)
{
    switch (operacja) {
    case 5: PolaczObiekty(warstwa, false); break;
    case 6: PrzytnijObiekty(warstwa, false); break;
    case 7: CzescWspolnaObiektow(warstwa, false); break;
    case 8: RoznicaSymetrycznaObiektow(warstwa, false); break;
    default: break;
    }
}

// ---- Search shape and hits ------------------------------------------------------------------------------

TGIS_Shape* TManagerMapy::UtworzKsztaltWyboru(TGIS_LayerVector* warstwa)
{
    // The points must still be there when this runs, which is why the mouse handlers empty them
    // only at their very end. A null result means that there is nothing to search with.
    if (!warstwa || PunktyKlikniec.empty())
        return nullptr;
    const TGIS_Point& pierwszy = PunktyKlikniec[0];
    switch (TrybZaznaczania) {
    case 3:
        return PunktyKlikniec.size() < 2 ? nullptr : TKsztalty::UtworzProstokat(pierwszy, PunktyKlikniec[1], warstwa);
    case 4:
        return PunktyKlikniec.size() < 2 ? nullptr
                                         : TKsztalty::UtworzKoloPrzezPunkt(pierwszy, PunktyKlikniec[1], warstwa);
    // Takes every point collected, the closing one added by the double click included.
    case 5: return TKsztalty::UtworzWielokat(PunktyKlikniec, warstwa);
    default:
        // When an object is being inserted the exact point is wanted. Other clicks get a small
        // circle, so that thin lines and single points can be hit.
        if (TrybZaznaczania == 2 && Operacja == 3)
            return TKsztalty::UtworzPunkt(pierwszy, warstwa);
        // Dividing by the zoom turns pixels into map units, so the reach looks the same at every
        // scale: 5 pixels are 10 units at zoom 0.5 and 2.5 units at zoom 2.
        return TKsztalty::UtworzKolo(pierwszy, warstwa, kPromienKlikniecia / glowna_->Zoom());
    }
}

namespace {

// Empties the technical layer on every way out of a search.
class TSprzatanieTechnicznej {
public:
    explicit TSprzatanieTechnicznej(TDuzaMapa& mapa) : mapa_(mapa) {}
    ~TSprzatanieTechnicznej() { mapa_.WyczyscWarstweTechniczna(); }
    TSprzatanieTechnicznej(const TSprzatanieTechnicznej&) = delete;
    TSprzatanieTechnicznej& operator=(const TSprzatanieTechnicznej&) = delete;

private:
    TDuzaMapa& mapa_;
};

} // namespace

// Builds the search shape on the technical layer, asks the topology which objects of the layer it
// crosses, then removes those of hidden sub-layers. The result is a list of uids, which stays
// valid after the guard has emptied the technical layer and the shape is gone.
TIntList TManagerMapy::ZnajdzObiekty(TWarstwaCollectionItem* warstwa)
{
    TIntList trafione;
    TGIS_LayerVector* gis = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!gis)
        return trafione;
    const TSprzatanieTechnicznej sprzatanie(*duzaMapa_);
    TGIS_LayerVector* techniczna = duzaMapa_->WarstwaTechniczna();
    TGIS_Shape* ksztalt = UtworzKsztaltWyboru(techniczna);
    if (!ksztalt)
        return trafione;
    // The hook gets the shape before the search, the only time in which it exists.
    if (OnKsztaltWyboru)
        OnKsztaltWyboru(*ksztalt);
    const auto* warstwy = dynamic_cast<const TWarstwaCollection*>(warstwa->GetCollection());
    // The local topology serves simple searching and layers whose collection offers none. It is
    // declared here because the reference below may bind to it and needs it alive during the
    // search.
    TTopologia wlasna;
    wlasna.UstawProsteWyszukiwanie(prosteWyszukiwanie_);
    TTopologia& topologia =
        !prosteWyszukiwanie_ && warstwy && warstwy->GetTopologia() ? *warstwy->GetTopologia() : wlasna;
    trafione = topologia.ObiektyPrzecinajaceUid(ksztalt->Uid, techniczna, gis);

    // Objects of hidden sub-layers are not there to be hit.
    TGIS_ParamsList* sekcje = gis->ParamsList();
    if (!sekcje || trafione.GetCount() == 0)
        return trafione;
    // Looking only within the shape's extent is enough: whatever the shape crosses also reaches
    // into that extent, so no hit escapes the check.
    const TGIS_Extent zasieg = ksztalt->GetExtent();
    std::unordered_set<std::int32_t> ukryte;
    for (int i = sekcje->Count() - 1; i >= 0; --i) {
        const auto* sekcja = dynamic_cast<const TGIS_ParamsSectionVector*>(sekcje->GetItem(i));
        if (!sekcja || sekcja->GetVisible())
            continue;
        // The layer itself keeps the position of this search, as FindNext takes no argument. A
        // second search on the same layer must not be started inside the loop.
        for (TGIS_Shape* s = gis->FindFirst(zasieg, sekcja->GetQuery()); s; s = gis->FindNext())
            ukryte.insert(s->Uid);
    }
    if (ukryte.empty())
        return trafione;
    // Copies instead of deleting, which keeps the order of the hits. An object matching a hidden
    // section's query is dropped even if a visible section matches it too.
    TIntList widoczne;
    for (int i = 0; i < trafione.GetCount(); ++i)
        if (!ukryte.count(trafione.Get(i)))
            widoczne.Add(trafione.Get(i));
    return widoczne;
}

// ---- Selecting ------------------------------------------------------------------------------------------

TFListaObiektow& TManagerMapy::ListaObiektow()
{
    // The window is made at the first choice and reused for the later ones.
    if (!listaObiektow_)
        listaObiektow_ = new TFListaObiektow(glowna_->window());
    return *listaObiektow_;
}

// Turns the gesture's hits into the new selection. Without dodaj they replace the old one, so a
// click on empty ground clears it; with dodaj they are added. Zaznaczenie and the objects'
// IsSelected flags are changed together and have to stay in step.
void TManagerMapy::Zaznacz(TWarstwaCollectionItem* warstwa, bool dodaj)
{
    TGIS_LayerVector* gis = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!gis)
        return;
    TIntList trafione = ZnajdzObiekty(warstwa);
    // Set when the choice was cancelled or there were too many hits; the selection then stays as
    // it was.
    bool koniec = false;
    {
        // Both locks end with this block, before the count is shown and the modules are notified.
        const TBlokadaWarstwy blokada(gis);
        const TBlokadaWidoku widok(*glowna_);
        if (TrybZaznaczania == 2) {
            if (trafione.GetCount() == 1 && dodaj) {
                // Ctrl on the one selected object under the click takes it off.
                const int gdzie = Zaznaczenie.IndexOf(trafione.Get(0));
                if (gdzie >= 0) {
                    UstawZaznaczenieObiektu(Obiekt(*gis, trafione.Get(0)), false);
                    Zaznaczenie.Delete(gdzie);
                    // Emptied so that the loop below does not select again what was just taken
                    // off.
                    trafione.Clear();
                }
            } else if (trafione.GetCount() > kNajwiecejNaLiscie) {
                PokazInformacje(kZaDuzoObiektow);
                koniec = true;
            } else if (trafione.GetCount() > 1) {
                // From 2 to 64 hits the user chooses, and the list comes back holding only the
                // chosen ones.
                koniec = !WybierzZListy(warstwa, *gis, trafione, dodaj);
            }
        }
        if (!koniec) {
            if (!dodaj && LiczbaZaznaczonych() > 0)
                OdznaczObiekty(warstwa);
            // Guards against double entries when adding: with 4 and 7 selected and hits 7 and 9,
            // only 9 is added. A replaced selection starts empty, so it is not checked.
            std::unordered_set<std::int32_t> juz;
            if (dodaj)
                for (int i = 0; i < Zaznaczenie.GetCount(); ++i)
                    juz.insert(Zaznaczenie.Get(i));
            for (int i = 0; i < trafione.GetCount(); ++i) {
                const std::int32_t uid = trafione.Get(i);
                if (dodaj && !juz.insert(uid).second)
                    continue;
                Zaznaczenie.Add(uid);
                UstawZaznaczenieObiektu(Obiekt(*gis, uid), true);
            }
        }
    }
    PokazLiczbeZaznaczonych(LiczbaZaznaczonych());
    if (LiczbaZaznaczonych() > 0)
        Powiadom(komunikatymodulow::PokazanoZaznaczenie, 0, 0);
}

// Lets the user pick among the hits and writes the choice back to trafione. On cancel it returns
// false with trafione and the selection untouched.
bool TManagerMapy::WybierzZListy(TWarstwaCollectionItem* warstwa, TGIS_LayerVector& gis, TIntList& trafione, bool dodaj)
{
    TFListaObiektow& lista = ListaObiektow();
    UIntList::TIntList kandydaci;
    for (int i = 0; i < trafione.GetCount(); ++i)
        kandydaci.Add(trafione.Get(i));
    lista.Warstwa = warstwa;
    lista.Kandydaci = &kandydaci;
    const bool ok = lista.exec() == mrOk;
    // The window holds a pointer to a local list, so it is reset before any return; otherwise it
    // would dangle in a window that is reused.
    lista.Kandydaci = nullptr;
    if (!ok)
        return false;
    const UIntList::TIntList& wybrane = lista.Wybrane();
    std::unordered_set<std::int32_t> zaznaczone;
    for (int i = 0; i < wybrane.GetCount(); ++i)
        zaznaczone.insert(static_cast<std::int32_t>(wybrane.Get(i)));
    // Example: 4 and 7 are selected, the click hits 7 and 9, and the user ticks only 9. Here 7 is
    // taken off, Zaznacz then adds 9, and the selection is 4 and 9. Selected objects away from the
    // click are not touched.
    if (dodaj)
        // What the user unticked and was selected goes off.
        for (int i = trafione.GetCount() - 1; i >= 0; --i) {
            const std::int32_t uid = trafione.Get(i);
            const int gdzie = Zaznaczenie.IndexOf(uid);
            if (zaznaczone.count(uid) || gdzie < 0)
                continue;
            UstawZaznaczenieObiektu(Obiekt(gis, uid), false);
            Zaznaczenie.Delete(gdzie);
        }
    trafione.Clear();
    for (int i = 0; i < wybrane.GetCount(); ++i)
        trafione.Add(static_cast<std::int32_t>(wybrane.Get(i)));
    return true;
}

void TManagerMapy::UstawZaznaczenieObiektu(TGIS_Shape* ksztalt, bool zaznacz)
{
    // An object already in the wanted state is left alone, which spares making it editable and
    // repainting it.
    if (!ksztalt || ksztalt->IsSelected == zaznacz)
        return;
    // The flag is set on the shape that MakeEditable returns, as that need not be the one passed
    // in.
    TGIS_Shape* edytowalny = ksztalt->MakeEditable();
    edytowalny->IsSelected = zaznacz;
    edytowalny->Invalidate(false);
}

// Changes only the flags of the objects and leaves Zaznaczenie alone; callers keep that list
// themselves. The locks end before the message is posted.
void TManagerMapy::ZaznaczObiekty(TWarstwaCollectionItem* warstwa, const TIntList& lista, bool zaznacz)
{
    TGIS_LayerVector* gis = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!gis)
        return;
    {
        const TZmianaKursora klepsydra;
        const TBlokadaWarstwy blokada(gis);
        const TBlokadaWidoku widok(*glowna_);
        for (int i = 0; i < lista.GetCount(); ++i)
            UstawZaznaczenieObiektu(Obiekt(*gis, lista.Get(i)), zaznacz);
    }
    Wyslij(postymapy::PoZaznaczeniu, postymapy::KodStanuMapy);
}

// Puts the flags back on the objects from the uids in Zaznaczenie, without searching or changing
// the list.
void TManagerMapy::PokazZaznaczenie(TWarstwaCollectionItem* warstwa)
{
    ZaznaczObiekty(warstwa, Zaznaczenie, true);
    if (LiczbaZaznaczonych() > 0)
        Powiadom(komunikatymodulow::PokazanoZaznaczenie, 0, 0);
}

void TManagerMapy::OdznaczObiekty(TWarstwaCollectionItem* warstwa)
{
    // The flags must go first, because the list that names the objects is emptied on the next
    // line.
    ZaznaczObiekty(warstwa, Zaznaczenie, false);
    Zaznaczenie.Clear();
    PokazLiczbeZaznaczonych(0);
}

void TManagerMapy::PrzesunDoZaznaczenia(TWarstwaCollectionItem* warstwa)
{
    TGIS_LayerVector* gis = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!gis)
        return;
    {
        const TZmianaKursora klepsydra;
        const TBlokadaWarstwy blokada(gis);
        // Uids without a live object add nothing to the union. If none is found, the current view
        // takes the place of the empty extent and the map does not move.
        TGIS_Extent suma = GisEmptyExtent();
        for (int i = 0; i < Zaznaczenie.GetCount(); ++i)
            if (const TGIS_Shape* s = Obiekt(*gis, Zaznaczenie.Get(i)))
                suma = GisExtentUnion(suma, s->GetExtent());
        const TGIS_Extent widok = glowna_->GetVisibleExtent();
        if (GisIsEmptyExtent(suma))
            suma = widok;
        if (!GisIsSameExtent(widok, suma)) {
            glowna_->SetCenter(GisExtentCenter(suma));
            // The view is read again after centring, and the union can only widen it. A view of 0
            // to 100 with a selection of 180 to 200 moves to 140 to 240 and keeps its scale; a
            // selection of 0 to 300 gives 100 to 200 first, then 0 to 300.
            glowna_->SetVisibleExtent(GisExtentUnion(glowna_->GetVisibleExtent(), suma));
        }
    }
    Wyslij(postymapy::PoWysrodkowaniu, postymapy::KodStanuMapy);
}
