/*
 * Implements the table of plain functions through which modules drive the running program: layers,
 * selection, editing, map overlays, images and global parameters. Apart from reading the last
 * error and freeing memory, an operation runs as a lambda inside Wykonaj, which admits it on the
 * GUI thread alone, once the host object exists, and turns exceptions into a status. Objects cross
 * the boundary as numbers made of a kind and an address; a number coming in is compared with the
 * handles of live objects and never cast back to a pointer. Lists and text blocks handed out are
 * malloc'd and belong to the caller until it returns them through ZwolnijPamiec.
 */
#include "shell/host_interface.h"

#include "model/base/global_params.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/layer_styles.h"
#include "model/report/topology_operations.h"
#include "model/sources/data_source.h"
#include "model/sources/database_source.h"
#include "mapview/attribute_editor.h"
#include "mapview/editor_settings.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/overlay_manager.h"
#include "maps/voronoi_regions.h"
#include "model/report/layer_image_export.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source_fields.h"
#include "platform/variant.h"
#include "shell/module_values.h"
#include "platform/text.h"
#include "shell/main_window.h"
#include "shell/report_tree_window.h"
#include "shell/wizard_windows.h"
#include "ui_base/shell_log.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "vector/shape_arc.h"
#include "vector/topology.h"
#include "viewer/editor.h"

#include <QAction>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The host object the table's functions work on: set by its constructor, cleared by its
// destructor. Null outside that span, which Wykonaj reports as GEVRA_NOT_READY.
TGEVRAInterfaceImpl* biezacy = nullptr;
// Only Wykonaj writes it, past its thread check, so another thread that asks for the last error
// reads its own, still empty copy.
thread_local std::string ostatniBlad;

// Bits 56 and up of a handle hold the kind, the 56 below them the address: kind 2 with address
// 0x1000 gives 0x0200000000001000.
constexpr unsigned kPrzesuniecie = 56;
constexpr GevraHandle kMaskaAdresu = (GevraHandle(1) << kPrzesuniecie) - 1;

bool WatekGUI()
{
    // With no application object there is no GUI thread to be on, so a call made before Qt starts
    // or after it ends is told GEVRA_WRONG_THREAD.
    const QCoreApplication* aplikacja = QCoreApplication::instance();
    return aplikacja && QThread::currentThread() == aplikacja->thread();
}

// Runs one operation: on the GUI thread only, once the program is ready
// for it, with every exception turned into a status and its text kept.
template <class F>
GevraStatus Wykonaj(bool wczesna, F&& operacja)
{
    // The thread comes first: `biezacy` has no lock, so it must not be read here from another
    // thread.
    if (!WatekGUI())
        return GEVRA_WRONG_THREAD;
    // Cleared ahead of the readiness check, so GEVRA_NOT_READY does not leave the text of an
    // earlier failure behind. A status returned by the operation itself, such as GEVRA_NOT_FOUND,
    // comes without a text too; only an exception sets one.
    ostatniBlad.clear();
    // `wczesna` lets an operation run before the windows are made. Sending a message, the main
    // window's handle and the global parameters use it; the other operations wait.
    if (!biezacy || (!wczesna && !biezacy->Okno().UtworzonoOkna()))
        return GEVRA_NOT_READY;
    try {
        return operacja(*biezacy);
    } catch (const std::exception& e) {
        ostatniBlad = e.what();
    } catch (...) {
        ostatniBlad = "nieznany wyjątek";
    }
    // Only the two catches lead here, so a failure by exception is logged once and its text stays
    // for OstatniBlad.
    ZapiszBladPowloki("Interfejs modułów: " + ostatniBlad);
    return GEVRA_FAILED;
}

// A bad argument is told only on the GUI thread: elsewhere nothing is
// looked at.
GevraStatus ZlyArgument() { return WatekGUI() ? GEVRA_BAD_ARGUMENT : GEVRA_WRONG_THREAD; }

// Null is refused before the UTF-8 check reads it, so after a true result the pointer can be
// dereferenced and made into a std::string.
bool Tekst(const char* tekst) { return tekst && IsValidUtf8(tekst); }

// Allows a first call for the length: size 0 with a null buffer sets `*potrzebny` and returns
// GEVRA_BUFFER_TOO_SMALL, and a second call with that size gets the text. The length counts the
// closing null, so "abc" needs 4 and an empty text 1. A buffer that is too small is not written at
// all, not even in part.
GevraStatus DoBufora(const std::string& tekst, char* bufor, int32_t rozmiar, int32_t* potrzebny)
{
    if (!potrzebny || rozmiar < 0 || (rozmiar > 0 && !bufor))
        return GEVRA_BAD_ARGUMENT;
    // Sizes travel as int32_t; a longer text is refused ahead of the cast, which would give a
    // wrong number.
    if (tekst.size() + 1 > static_cast<size_t>(INT32_MAX))
        return GEVRA_FAILED;
    *potrzebny = static_cast<int32_t>(tekst.size() + 1);
    if (rozmiar < *potrzebny)
        return GEVRA_BUFFER_TOO_SMALL;
    std::memcpy(bufor, tekst.c_str(), tekst.size() + 1);
    return GEVRA_OK;
}

// A uid list handed out: allocated with malloc, freed by ZwolnijPamiec.
GevraStatus DoListy(const IntList::TIntList& lista, int32_t** uidy, int32_t* liczba)
{
    *uidy = nullptr;
    *liczba = 0;
    const int n = lista.GetCount();
    // An empty list is a success with a null pointer and a count of 0. malloc is not asked for 0
    // bytes, since it may answer with null and that would pass for a failure.
    if (n == 0)
        return GEVRA_OK;
    auto* pamiec = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * static_cast<size_t>(n)));
    if (!pamiec)
        return GEVRA_FAILED;
    for (int i = 0; i < n; ++i)
        pamiec[i] = lista.Get(i);
    *uidy = pamiec;
    *liczba = n;
    return GEVRA_OK;
}

// Texts handed out: one malloc'd block, each text followed by its null.
GevraStatus DoTekstow(const std::vector<std::string>& teksty, char** wynik, int32_t* liczba)
{
    // The texts "ab" and "c" take 3 + 2 = 5 bytes with a count of 2. No extra null closes the
    // block, so a reader has to stop by the count.
    size_t rozmiar = 0;
    for (const std::string& t : teksty)
        rozmiar += t.size() + 1;
    // These returns leave the outputs as they are, so the caller has to set them to null and 0
    // beforehand, as WyznaczPoligonyVoronoi does.
    if (teksty.empty() || teksty.size() > size_t(INT32_MAX))
        return teksty.empty() ? GEVRA_OK : GEVRA_FAILED;
    char* pamiec = static_cast<char*>(std::malloc(rozmiar));
    if (!pamiec)
        return GEVRA_FAILED;
    char* p = pamiec;
    for (const std::string& t : teksty) {
        // c_str() ends in a null, so the one extra byte copied is the separator.
        std::memcpy(p, t.c_str(), t.size() + 1);
        p += t.size() + 1;
    }
    *wynik = pamiec;
    *liczba = static_cast<int32_t>(teksty.size());
    return GEVRA_OK;
}

// Takes the manager as present, so it is for operations run with `wczesna` false, once the windows
// exist.
TManagerMapy& Mapa(TGEVRAInterfaceImpl& i) { return *i.Okno().ManagerMapy(); }

// A route's shape: part 0 the stops, part 1 the road.
std::unique_ptr<TGIS_Shape> KsztaltTrasy(const GevraPoint* przystanki, int32_t n, const GevraPoint* droga, int32_t m)
{
    auto ksztalt = std::make_unique<TGIS_ShapeArc>();
    // Both parts are opened whatever the counts, so the road's points follow the second AddPart
    // even when the route has no stops.
    ksztalt->AddPart();
    for (int32_t k = 0; k < n; ++k)
        ksztalt->AddPoint(TGIS_Point{przystanki[k].X, przystanki[k].Y});
    ksztalt->AddPart();
    for (int32_t k = 0; k < m; ++k)
        ksztalt->AddPoint(TGIS_Point{droga[k].X, droga[k].Y});
    return ksztalt;
}

// A null array is accepted with a count of 0, so a route may come without stops or without a road.
// A negative count is refused here, before the loops of KsztaltTrasy.
bool PunktyPoprawne(const GevraPoint* punkty, int32_t n) { return n >= 0 && (n == 0 || punkty); }

// The sublayers are cleared before the reload, which would otherwise start with the old ones in
// place. Sending the message is left to the caller, so that a reload of many layers can end in a
// single one.
void PrzeladujWarstwe(TWarstwaCollectionItem& warstwa, bool odbuduj)
{
    if (odbuduj)
        warstwa.GetPodWarstwy()->Wyczysc(true);
    warstwa.Przeladuj();
}

// ------------------------------------------------------------ operations

GevraStatus OstatniBlad(char* bufor, int32_t rozmiar, int32_t* potrzebny)
{
    // Does not go through Wykonaj, which would clear the very text asked for. Reading leaves the
    // text in place, so the call for its length and the call for its bytes see the same one.
    return DoBufora(ostatniBlad, bufor, rozmiar, potrzebny);
}

// Frees with the runtime that allocated in DoListy and DoTekstow. A module may be linked with
// another one, so it must hand blocks back here and not to its own free. Null is allowed, as for
// std::free.
void ZwolnijPamiec(void* pamiec) { std::free(pamiec); }

GevraStatus WyslijKomunikat(uint8_t flagi, uint8_t kod)
{
    return Wykonaj(true, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        i.Okno().Komunikaty().Wyslij(flagi, kod);
        return GEVRA_OK;
    });
}

GevraStatus OdswiezAktualnaWarstwe()
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Okno().F_RaportyTree()->AktualnaWarstwa();
        if (!w)
            return GEVRA_NOT_FOUND;
        // Only the reload: unlike OdswiezWarstwe, this clears no sublayers and sends no message.
        w->Przeladuj();
        return GEVRA_OK;
    });
}

GevraStatus OdswiezWarstwe(const char* nazwa, int32_t odbuduj)
{
    if (!Tekst(nazwa))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.WarstwaONazwie(nazwa);
        if (!w)
            return GEVRA_NOT_FOUND;
        PrzeladujWarstwe(*w, odbuduj != 0);
        // Sent after the reload, so that a receiver that reads the layer on this message does not
        // meet its old state.
        i.Okno().Komunikaty().Wyslij(std::uint8_t(1), std::uint8_t(3));
        return GEVRA_OK;
    });
}

GevraStatus AktualnaWarstwa(GevraHandle* wynik)
{
    if (!wynik)
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        // No current layer is a success with handle 0, not GEVRA_NOT_FOUND. Given back to another
        // operation, 0 matches no object.
        TWarstwaCollectionItem* w = i.Okno().F_RaportyTree()->AktualnaWarstwa();
        *wynik = w ? TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwa, w) : 0;
        return GEVRA_OK;
    });
}

GevraStatus AktualnaPodWarstwa(GevraHandle* wynik)
{
    if (!wynik)
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        // As for the layer, 0 with GEVRA_OK means that no sublayer is current.
        TPodWarstwaCollectionItem* p = i.Okno().F_RaportyTree()->AktualnaPodWarstwa();
        *wynik = p ? TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhPodWarstwa, p) : 0;
        return GEVRA_OK;
    });
}

GevraStatus ZaznaczoneObiekty(int32_t** uidy, int32_t* liczba)
{
    if (!uidy || !liczba)
        return ZlyArgument();
    // The caller gets a copy of the uids, which does not follow later changes of the selection.
    // Nothing selected gives null and 0 with GEVRA_OK.
    return Wykonaj(false,
                   [&](TGEVRAInterfaceImpl& i) -> GevraStatus { return DoListy(Mapa(i).Zaznaczenie, uidy, liczba); });
}

GevraStatus OknoGlowne(GevraHandle* okno)
{
    if (!okno)
        return ZlyArgument();
    // The result is a handle of kind uhOkno, built like the others here, and not a window id of
    // the operating system.
    return Wykonaj(true, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        *okno = i.UchwytAplikacji();
        return GEVRA_OK;
    });
}

// Selects the shapes of the current report's layer whose field holds one of
// the values, marks them and moves the map to them.
GevraStatus ZaznaczWartosci(TGEVRAInterfaceImpl& i, const char* nazwaWarstwy, const char* nazwaPola,
                            const std::vector<std::string>& wartosci)
{
    TWarstwaCollectionItem* w = i.WarstwaONazwie(nazwaWarstwy);
    // Both are needed below: the data source knows the field and the GIS layer holds the shapes. A
    // layer that lacks either counts as not found.
    if (!w || !w->PobierzWarstweGIS() || !w->GetZrodloDanych())
        return GEVRA_NOT_FOUND;
    // The search goes on with the name the found field itself gives, not with the caller's text.
    const TPoleZrodlaDanychCollectionItem* pole = w->GetZrodloDanych()->GetPola()->ZnajdzPole(nazwaPola);
    if (!pole)
        return GEVRA_NOT_FOUND;
    // The uids are gathered before the old selection is cleared, so an unknown field or an
    // exception in the search leaves that selection standing. Finding no shape is no error: the
    // selection then ends up empty.
    const std::vector<std::int32_t> uidy = ObiektyOWartosciach(*w->PobierzWarstweGIS(), pole->GetNazwa(), wartosci);
    TManagerMapy& mapa = Mapa(i);
    mapa.WyczyscZaznaczenie(w);
    for (const std::int32_t uid : uidy)
        mapa.Zaznaczenie.Add(uid);
    // Both calls are given only the layer, so the uids have to be in `Zaznaczenie` by now.
    mapa.PokazZaznaczenie(w);
    mapa.PrzesunDoZaznaczenia(w);
    i.Okno().Komunikaty().Wyslij(std::uint8_t(2), std::uint8_t(0));
    return GEVRA_OK;
}

GevraStatus ZaznaczWgWartosci(const char* nazwaWarstwy, const char* nazwaPola, const GevraValue* wartosc)
{
    if (!Tekst(nazwaWarstwy) || !Tekst(nazwaPola) || !wartosc)
        return ZlyArgument();
    std::string tekst;
    // Converted ahead of Wykonaj, as this needs nothing but the caller's value; one that cannot be
    // made a text is a bad argument. From here a single value takes the same path as a list of
    // one.
    if (!WartoscJakoTekst(*wartosc, tekst))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        return ZaznaczWartosci(i, nazwaWarstwy, nazwaPola, {tekst});
    });
}

GevraStatus ZaznaczWgListyWartosci(const char* nazwaWarstwy, const char* nazwaPola, const char* const* wartosci,
                                   int32_t liczba)
{
    if (!Tekst(nazwaWarstwy) || !Tekst(nazwaPola) || liczba < 0 || (liczba > 0 && !wartosci))
        return ZlyArgument();
    std::vector<std::string> lista;
    lista.reserve(static_cast<size_t>(liczba));
    // The whole list is checked and copied before anything runs, so one bad text among many leaves
    // the selection as it was.
    for (int32_t k = 0; k < liczba; ++k) {
        if (!Tekst(wartosci[k]))
            return ZlyArgument();
        lista.emplace_back(wartosci[k]);
    }
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        return ZaznaczWartosci(i, nazwaWarstwy, nazwaPola, lista);
    });
}

GevraStatus EksportujWarstwyDoObrazu(const char* nazwaPliku, int32_t szerokosc, int32_t wysokosc, GevraHandle wzor,
                                     const GevraHandle* warstwy, int32_t liczba, int32_t uid)
{
    if (!Tekst(nazwaPliku) || liczba < 0 || (liczba > 0 && !warstwy))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TGEVRA_ViewerWnd* przegladarka = i.Okno().MainGISViewer();
        // `wzor` has to be the main map window's handle, as OknoMapy gives it; 0 or a handle of
        // another kind is refused.
        if (wzor != TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhPrzegladarka, przegladarka))
            return GEVRA_BAD_HANDLE;
        std::vector<TGIS_LayerVector*> lista;
        // All handles are resolved before the image is written, so a single one that matches
        // nothing means that no file is begun. The layers keep the order the caller gave them.
        for (int32_t k = 0; k < liczba; ++k) {
            TGIS_LayerVector* gis = i.WarstwaGIS(warstwy[k]);
            if (!gis)
                return GEVRA_BAD_HANDLE;
            lista.push_back(gis);
        }
        ZapiszObrazObiektu(nazwaPliku, szerokosc, wysokosc, *przegladarka, lista, uid);
        return GEVRA_OK;
    });
}

GevraStatus WyznaczPoligonyVoronoi(GevraHandle warstwa, const int32_t* uidy, int32_t liczbaUidow,
                                   const char* poleEtykiety, GevraHandle ksztaltWarstwa, int32_t ksztaltUid,
                                   GevraHandle warstwaDocelowa, const char* poleEtykietyDocelowe, int32_t wyczysc,
                                   char** nazwy, int32_t* liczbaNazw, int32_t* wynik)
{
    // `!nazwy != !liczbaNazw` is true when just one of the two is null. They come as a pair, and
    // both null means that the names are not wanted.
    if (!Tekst(poleEtykiety) || !Tekst(poleEtykietyDocelowe) || !wynik || liczbaUidow < 0 ||
        (liczbaUidow > 0 && !uidy) || (!nazwy != !liczbaNazw))
        return ZlyArgument();
    *wynik = 0;
    // Set before Wykonaj, so a refusal for the thread or for readiness leaves them null and 0 as
    // well, and DoTekstow may return early without touching them.
    if (nazwy) {
        *nazwy = nullptr;
        *liczbaNazw = 0;
    }
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TGIS_LayerVector* zrodlo = i.WarstwaGIS(warstwa);
        TGIS_LayerVector* cel = i.WarstwaGIS(warstwaDocelowa);
        // Handle 0 means that no area is given. A nonzero handle that matches nothing is an error
        // and is not taken for 0, which would run the work without the area the caller meant.
        TGIS_LayerVector* zKsztaltem = ksztaltWarstwa ? i.WarstwaGIS(ksztaltWarstwa) : nullptr;
        if (!zrodlo || !cel || (ksztaltWarstwa && !zKsztaltem))
            return GEVRA_BAD_HANDLE;
        TGIS_Shape* obszar = zKsztaltem ? zKsztaltem->GetShape(ksztaltUid) : nullptr;
        if (zKsztaltem && !obszar)
            return GEVRA_NOT_FOUND;
        // The pointer, not the count, tells two cases apart: null `uidy` passes no list at all,
        // while a non-null pointer with a count of 0 passes an empty list.
        TIntList lista;
        for (int32_t k = 0; k < liczbaUidow; ++k)
            lista.Add(uidy[k]);
        TGEVRAVoronoi voronoi(500000);
        std::vector<std::string> etykiety;
        *wynik = voronoi.WyznaczPoligony(zrodlo, uidy ? &lista : nullptr, poleEtykiety, obszar, cel,
                                         poleEtykietyDocelowe, wyczysc != 0, nazwy ? &etykiety : nullptr)
                     ? 1
                     : 0;
        // A false result of the work shows only as 0 in `*wynik`, with the status still GEVRA_OK,
        // so a caller has to look at both. The names gathered are handed out either way.
        return nazwy ? DoTekstow(etykiety, nazwy, liczbaNazw) : GEVRA_OK;
    });
}

GevraStatus UstawGrupowanie(GevraHandle uchwyt, int32_t przebuduj, const char* polaGrupujace, const char* polaOpisuGrup)
{
    if (!Tekst(polaGrupujace) || !Tekst(polaOpisuGrup))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        TFormaWizualizacji& wizualizacja = *w->GetFormaWizualizacji();
        // Both field lists are stored before the refresh, which is given only the rebuild flag and
        // has to find them in the layer's visualisation.
        wizualizacja.PolaGrupujace = polaGrupujace;
        wizualizacja.PolaOpisuGrup = polaOpisuGrup;
        w->GetPodWarstwyAutomatyczne()->OdswiezPodwarstwyAutomatyczne(przebuduj != 0);
        // Only the bit twTematyczna is taken out of the set and the others stay. An empty list of
        // fields leaves the set alone, so ending the grouping does not bring the bit back.
        if (*polaGrupujace)
            wizualizacja.TypWizualizacji &= ~Bit(twTematyczna);
        return GEVRA_OK;
    });
}

GevraStatus DodajTrase(const GevraPoint* przystanki, int32_t n, const GevraPoint* droga, int32_t m, int32_t autoKolor,
                       uint32_t kolor)
{
    if (!PunktyPoprawne(przystanki, n) || !PunktyPoprawne(droga, m))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TManagerWizualizacji& nakladki = i.Okno().ManagerWizualizacji();
        TWizualizacjaTrasy& trasy = nakladki.WizualizacjaTras();
        // Has to stand before the colour is picked: the number of routes is the index into
        // kKolory, which holds three. With two routes present the next gets kKolory[2], so raising
        // kNajwiecejTras needs more colours too.
        if (trasy.Trasy().size() >= size_t(TWizualizacjaTrasy::kNajwiecejTras))
            return GEVRA_REFUSED;
        static constexpr TColor kKolory[] = {958, 2325026, 9320962};
        auto trasa = std::make_unique<TParametryWizualizacjiTras>();
        trasa->Trasa = KsztaltTrasy(przystanki, n, droga, m);
        trasa->Kolor = autoKolor ? kKolory[trasy.Trasy().size()] : kolor;
        // Passed without std::move, because DodajTrase takes the pointer by reference and may
        // refuse the route. Then nothing is redrawn, and whatever `trasa` still holds is freed on
        // return.
        if (!trasy.DodajTrase(trasa))
            return GEVRA_REFUSED;
        nakladki.RysujTrasy();
        return GEVRA_OK;
    });
}

GevraStatus UsunTrasy()
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        i.Okno().ManagerWizualizacji().UsunTrasy(true);
        return GEVRA_OK;
    });
}

GevraStatus DodajTraseZOpisem(const GevraPoint* przystanki, int32_t n, const GevraPoint* droga, int32_t m,
                              uint32_t kolor, const char* opis, int32_t wartosc)
{
    if (!PunktyPoprawne(przystanki, n) || !PunktyPoprawne(droga, m) || !Tekst(opis))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TManagerWizualizacji& nakladki = i.Okno().ManagerWizualizacji();
        auto trasa = std::make_unique<TParametryWizualizacjiTras>();
        trasa->Trasa = KsztaltTrasy(przystanki, n, droga, m);
        trasa->Kolor = kolor;
        trasa->Opis = opis;
        trasa->Wartosc = wartosc;
        // Ownership goes over for good. Unlike DodajTrase, this path checks no limit, gets no
        // refusal back and takes its colour from the caller alone.
        nakladki.WizualizacjaTras().DodajTraseZOpisem(std::move(trasa));
        nakladki.RysujTrasy();
        return GEVRA_OK;
    });
}

GevraStatus PokazLegendeTras(int32_t pokaz)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        i.Okno().ManagerWizualizacji().UstawLegendeTras(pokaz != 0);
        return GEVRA_OK;
    });
}

GevraStatus UsunTrasyZOpisem()
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        i.Okno().ManagerWizualizacji().UsunTrasyZOpisem(true);
        return GEVRA_OK;
    });
}

GevraStatus DodajLinie(GevraPoint poczatek, GevraPoint koniec, uint32_t kolorPoczatku, uint32_t kolorKonca,
                       int32_t grubosc, int32_t strzalki, const char* opis)
{
    if (!Tekst(opis))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TManagerWizualizacji& nakladki = i.Okno().ManagerWizualizacji();
        auto linia = std::make_unique<TParametryLini>();
        linia->Poczatek = TGIS_Point{poczatek.X, poczatek.Y};
        linia->Koniec = TGIS_Point{koniec.X, koniec.Y};
        linia->KolorPoczatku = kolorPoczatku;
        linia->KolorKonca = kolorKonca;
        linia->Szerokosc = grubosc;
        // A flag, not a count: 5 is stored as 1.
        linia->Strzalki = strzalki ? 1 : 0;
        linia->Opis = opis;
        nakladki.WizualizacjaLini().Dodaj(std::move(linia));
        // Drawing takes no argument, so the new line has to be in the collection before it.
        nakladki.RysujLinie();
        return GEVRA_OK;
    });
}

GevraStatus UsunLinie()
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        i.Okno().ManagerWizualizacji().UsunLinie(true);
        return GEVRA_OK;
    });
}

GevraStatus EdytujObiekt(GevraHandle uchwyt, int32_t uid, int32_t wieloczesciowe, int32_t przyciaganie,
                         uint8_t rodzajPrzyciagania, int32_t sledzenie, int32_t atrybutyPoWstawieniu)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        TManagerMapy& mapa = Mapa(i);
        // The snapshot stands until ZakonczEdycje, whatever follows here.
        TUstawieniaEdytora& ustawienia = mapa.UstawieniaEdytora();
        // Taken before the settings below are overwritten, as it is what Przywroc in ZakonczEdycje
        // goes back to. A return with GEVRA_NOT_FOUND or GEVRA_FAILED further down keeps the new
        // settings as well, so ZakonczEdycje is due after such a failure too.
        ustawienia.Zapamietaj();
        ustawienia.ObiektyWieloczesciowe = wieloczesciowe != 0;
        ustawienia.Przyciaganie = przyciaganie != 0;
        ustawienia.Edytor().SetSnapKind(rodzajPrzyciagania);
        ustawienia.Edytor().ShowTracking = sledzenie != 0;
        // A uid of -1 asks for a new object, which the user draws with the program's own insert
        // command. `atrybutyPoWstawieniu` counts only here and is ignored for an existing object.
        if (uid == -1) {
            ustawienia.EdycjaAtrybutowPoWstawieniu = atrybutyPoWstawieniu != 0;
            QAction* wstaw = i.Okno().Akcja("A_WstawWielokat");
            if (!wstaw)
                return GEVRA_FAILED;
            // Pressed, as a click presses it: a button already down stays
            // down and its command runs all the same.
            if (wstaw->isCheckable() && wstaw->isChecked())
                emit wstaw->triggered(true);
            else
                wstaw->trigger();
            return GEVRA_OK;
        }
        // Cleared before the shape is looked up, so a uid that is not there also ends the old
        // selection.
        mapa.WyczyscZaznaczenie(w);
        if (!w->PobierzWarstweGIS() || !w->PobierzWarstweGIS()->GetShape(uid))
            return GEVRA_NOT_FOUND;
        // The edit command below is given no uid. The object is therefore selected, shown and
        // announced first, so that the command finds it in the selection.
        mapa.Zaznaczenie.Add(uid);
        mapa.PokazZaznaczenie(w);
        i.Okno().Komunikaty().Wyslij(std::uint8_t(2), std::uint8_t(4));
        if (QAction* edytuj = i.Okno().Akcja("A_EdytujObiekt"))
            edytuj->trigger();
        return GEVRA_OK;
    });
}

GevraStatus EdytujAtrybuty(GevraHandle uchwyt, int32_t uid, int32_t* ok)
{
    if (!ok)
        return ZlyArgument();
    *ok = 0;
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        // Looked up before the dialog is made, so the user is not shown a form for an object that
        // does not exist.
        if (!w->PobierzWarstweGIS() || !w->PobierzWarstweGIS()->GetShape(uid))
            return GEVRA_NOT_FOUND;
        // exec() holds this call until the user closes the dialog, so the module waits as long.
        // Any end other than mrOk leaves 0 in `*ok` with the status GEVRA_OK.
        TFEdycjaDanych okno(&i.Okno());
        okno.Warstwa = w;
        okno.Uid = uid;
        okno.NowyObiekt = false;
        *ok = okno.exec() == mrOk ? 1 : 0;
        return GEVRA_OK;
    });
}

GevraStatus ZakonczEdycje(GevraHandle uchwyt)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        // The order matters: the edit is finished and announced first, and only then do the
        // settings saved by EdytujObiekt come back, so the finishing still runs under those the
        // edit was made with.
        Mapa(i).ZakonczEdycjeObiektu(w);
        i.Okno().Komunikaty().Wyslij(std::uint8_t(26), std::uint8_t(1));
        Mapa(i).UstawieniaEdytora().Przywroc();
        return GEVRA_OK;
    });
}

GevraStatus UstawAktualnaWarstwe(GevraHandle uchwyt)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        TF_RaportyTree& drzewo = *i.Okno().F_RaportyTree();
        drzewo.UstawAktualnaWarstwe(w);
        // The map is given the layer the tree now names as current, not `w`, so the two agree even
        // if the tree has settled on another one.
        Mapa(i).UstawAktualnaWarstwe(drzewo.AktualnaWarstwa());
        return GEVRA_OK;
    });
}

GevraStatus DodajObiektWKT(GevraHandle uchwyt, const char* wkt, int32_t* uid)
{
    if (!Tekst(wkt) || !uid)
        return ZlyArgument();
    *uid = -1;
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        TGIS_LayerVector* gis = w->PobierzWarstweGIS();
        if (!gis)
            return GEVRA_NOT_FOUND;
        TGIS_Shape* ksztalt = gis->CreateShape(gisShapeTypePolygon);
        if (!ksztalt)
            return GEVRA_FAILED;
        // Kept apart, because `ksztalt` must not be read once DeleteShape has run. The caller's
        // `*uid` stays -1 until the import has passed.
        const std::int32_t nowy = ksztalt->Uid;
        // A text that is no polygon must not leave an empty shape behind.
        try {
            ksztalt->ImportWKT(wkt);
            // A text can import without an error and still be of another type or hold nothing.
            // Throwing sends both cases through the same removal as a failed import.
            if (ksztalt->ShapeType != gisShapeTypePolygon || ksztalt->IsEmpty)
                throw std::runtime_error("tekst WKT nie opisuje wielokąta");
        } catch (...) {
            gis->DeleteShape(nowy);
            // Goes on to Wykonaj, which keeps the text for OstatniBlad and returns GEVRA_FAILED.
            throw;
        }
        *uid = nowy;
        return GEVRA_OK;
    });
}

GevraStatus ObiektyZawarte(int32_t uid, GevraHandle obiektu, GevraHandle szukana, int32_t** uidy, int32_t* liczba)
{
    if (!uidy || !liczba)
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        // Both handles must be of kind uhWarstwaGIS, as the table's WarstwaGIS entry gives them.
        // The handle of the layer item does not match here, though it belongs to the same layer.
        TGIS_LayerVector* a = i.WarstwaGIS(obiektu);
        TGIS_LayerVector* b = i.WarstwaGIS(szukana);
        if (!a || !b)
            return GEVRA_BAD_HANDLE;
        TTopologia topologia;
        return DoListy(topologia.ObiektyZawarte(uid, a, b), uidy, liczba);
    });
}

GevraStatus PrzeliczPolaWyznaczane(const char* nazwa)
{
    if (!Tekst(nazwa))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.WarstwaONazwie(nazwa);
        if (!w)
            return GEVRA_NOT_FOUND;
        w->WyznaczPolaWyznaczane(false);
        return GEVRA_OK;
    });
}

GevraStatus UsunObiektyWarstwy(const char* nazwa)
{
    if (!Tekst(nazwa))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.WarstwaONazwie(nazwa);
        if (!w || !w->PobierzWarstweGIS())
            return GEVRA_NOT_FOUND;
        TGIS_LayerVector* gis = w->PobierzWarstweGIS();
        // FindFirst and FindNext keep their place in the layer itself, so the uids are gathered
        // first and nothing is deleted during the walk.
        std::vector<std::int32_t> uidy;
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s; s = gis->FindNext())
            uidy.push_back(s->Uid);
        // Each object is looked up anew by uid, as a pointer from the walk need not outlast the
        // deletions before it. One that is gone or cannot be made editable is passed over, and the
        // call still returns GEVRA_OK.
        for (const std::int32_t uid : uidy)
            if (TGIS_Shape* s = gis->GetShape(uid))
                if (TGIS_Shape* edytowalny = s->MakeEditable())
                    edytowalny->Delete();
        return GEVRA_OK;
    });
}

GevraStatus ZapiszWarstwe(const char* nazwa)
{
    if (!Tekst(nazwa))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.WarstwaONazwie(nazwa);
        if (!w || !w->GetZrodloDanych())
            return GEVRA_NOT_FOUND;
        // A false here gives GEVRA_FAILED with an empty OstatniBlad, since nothing was thrown; an
        // exception gives the same status with its text.
        return w->GetZrodloDanych()->ZapiszTrwaleZmiany(false) ? GEVRA_OK : GEVRA_FAILED;
    });
}

GevraStatus WysrodkujMape(GevraPoint punkt)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        i.Okno().MainGISViewer()->SetCenter(TGIS_Point{punkt.X, punkt.Y});
        i.Okno().Komunikaty().Wyslij(std::uint8_t(8), std::uint8_t(3));
        return GEVRA_OK;
    });
}

GevraStatus CofnijLubPrzywroc(bool cofnij)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        // Undo and redo belong to the object being edited. With no edit under way the answer is
        // GEVRA_NOT_FOUND, and no message is sent.
        if (!i.Okno().MainGISViewer()->Editor().Editing())
            return GEVRA_NOT_FOUND;
        if (cofnij)
            Mapa(i).Cofnij();
        else
            Mapa(i).Przywroc();
        // Goes out in both directions, without asking whether a step was in fact taken.
        i.Okno().Komunikaty().Wyslij(std::uint8_t(2), std::uint8_t(1));
        return GEVRA_OK;
    });
}

GevraStatus Cofnij() { return CofnijLubPrzywroc(true); }
GevraStatus Przywroc() { return CofnijLubPrzywroc(false); }

GevraStatus UsunEdytowanyObiekt(GevraHandle uchwyt)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        // Comes after the handle check, so a handle that matches nothing is told as
        // GEVRA_BAD_HANDLE even when nothing is being edited.
        if (!i.Okno().MainGISViewer()->Editor().Editing())
            return GEVRA_NOT_FOUND;
        Mapa(i).UsunEdytowanyObiekt(w);
        // The same message as in ZakonczEdycje, but the editor's settings are not brought back
        // here; that still takes a call of ZakonczEdycje.
        i.Okno().Komunikaty().Wyslij(std::uint8_t(26), std::uint8_t(1));
        return GEVRA_OK;
    });
}

GevraStatus UsunNakladanie(GevraHandle uchwyt, int32_t uid)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        TGIS_LayerVector* gis = w->PobierzWarstweGIS();
        TGIS_Shape* ksztalt = gis ? gis->GetShape(uid) : nullptr;
        if (!ksztalt)
            return GEVRA_NOT_FOUND;
        TTopologia topologia;
        // The search covers only the object's own layer. If nothing crosses the object, the layer
        // is not touched and the call still succeeds.
        const IntList::TIntList przecinajace = topologia.ObiektyPrzecinajace(ksztalt, gis);
        if (przecinajace.GetCount() > 0)
            topologia.WytnijZObiektow(uid, przecinajace, gis);
        return GEVRA_OK;
    });
}

GevraStatus UsunWszystkieNakladki()
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TManagerWizualizacji& nakladki = i.Okno().ManagerWizualizacji();
        // The removals get false here, while the single operations pass true; one update() after
        // the last of them then repaints the map for all three kinds.
        nakladki.UsunTrasy(false);
        nakladki.UsunLinie(false);
        nakladki.UsunTrasyZOpisem(false);
        i.Okno().MainGISViewer()->update();
        return GEVRA_OK;
    });
}

GevraStatus UstawParametrGlobalny(const char* nazwa, const char* wartosc)
{
    if (!Tekst(nazwa) || !Tekst(wartosc))
        return ZlyArgument();
    return Wykonaj(true, [&](TGEVRAInterfaceImpl&) -> GevraStatus {
        TParametryGlobalne& p = ParametryGlobalne();
        // Sets or adds, so a module need not ask first whether the name exists. The lambda makes
        // no use of the host object, yet Wykonaj still wants one to exist.
        if (p.IstniejeParametr(nazwa))
            p.UstawWartoscParametru(nazwa, wartosc);
        else
            p.DodajParametr(nazwa, wartosc);
        return GEVRA_OK;
    });
}

GevraStatus PobierzParametrGlobalny(const char* nazwa, char* bufor, int32_t rozmiar, int32_t* potrzebny)
{
    if (!Tekst(nazwa))
        return ZlyArgument();
    return Wykonaj(true, [&](TGEVRAInterfaceImpl&) -> GevraStatus {
        // A bad buffer or size is found only here, by DoBufora. The value is read anew on each
        // call, so if it has grown since the call for its length, the second call returns
        // GEVRA_BUFFER_TOO_SMALL again with the new size.
        return DoBufora(ParametryGlobalne().PobierzWartoscParametru(nazwa), bufor, rozmiar, potrzebny);
    });
}

GevraStatus UsunParametrGlobalny(const char* nazwa)
{
    if (!Tekst(nazwa))
        return ZlyArgument();
    return Wykonaj(true, [&](TGEVRAInterfaceImpl&) -> GevraStatus {
        ParametryGlobalne().UsunParametr(nazwa);
        return GEVRA_OK;
    });
}

GevraStatus OdswiezWarstwyZrodla(int32_t odbuduj, const char* const* teksty, int32_t liczba)
{
    if (liczba < 0 || (liczba > 0 && !teksty))
        return ZlyArgument();
    // All texts are checked before the first reload, so a bad one cannot leave some layers
    // reloaded and the rest not.
    for (int32_t k = 0; k < liczba; ++k)
        if (!Tekst(teksty[k]))
            return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TRaportCollectionItem* raport = i.Okno().F_RaportyTree()->AktualnyRaport();
        if (!raport)
            return GEVRA_NOT_FOUND;
        bool przeladowano = false;
        TWarstwaCollection& warstwy = *raport->GetWarstwy();
        for (int k = 0; k < warstwy.Count(); ++k) {
            TWarstwaCollectionItem* w = warstwy.PobierzWarstwe(k);
            // The cast gives null both for a layer without a source and for a source of another
            // class, so one test skips both. The type is asked as well, since a class derived from
            // TBazaDanych may report another kind.
            auto* baza = dynamic_cast<TBazaDanych*>(w->GetZrodloDanych());
            if (!baza || baza->GetTypZrodlaDanych() != tzBazaDanych)
                continue;
            bool pasuje = false;
            // One text found anywhere in the query is enough, and letter case counts: "drogi" is
            // found in "select * from drogi_2" but not in "select * from DROGI". An empty text is
            // found in any query, whereas an empty list of texts matches no layer.
            for (int32_t t = 0; t < liczba && !pasuje; ++t)
                pasuje = baza->Zapytanie.find(teksty[t]) != std::string::npos;
            if (!pasuje)
                continue;
            PrzeladujWarstwe(*w, odbuduj != 0);
            przeladowano = true;
        }
        // One message however many layers were reloaded, and none if there were none; the status
        // is GEVRA_OK in both cases.
        if (przeladowano)
            i.Okno().Komunikaty().Wyslij(std::uint8_t(1), std::uint8_t(3));
        return GEVRA_OK;
    });
}

GevraStatus WarstwaGISOp(GevraHandle uchwyt, GevraHandle* wynik)
{
    if (!wynik)
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        // Trades the handle of a layer item for that of its GIS layer, which operations such as
        // ObiektyZawarte ask for. An item without a GIS layer gives 0 with GEVRA_OK.
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        if (!w)
            return GEVRA_BAD_HANDLE;
        *wynik = w->PobierzWarstweGIS()
                     ? TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhWarstwaGIS, w->PobierzWarstweGIS())
                     : 0;
        return GEVRA_OK;
    });
}

GevraStatus OknoMapy(GevraHandle* wynik)
{
    if (!wynik)
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        *wynik = TGEVRAInterfaceImpl::Uchwyt(TGEVRAInterfaceImpl::uhPrzegladarka, i.Okno().MainGISViewer());
        return GEVRA_OK;
    });
}

GevraStatus ZaznaczoneWOknieDanych(int32_t** uidy, int32_t* liczba)
{
    if (!uidy || !liczba)
        return ZlyArgument();
    *uidy = nullptr;
    *liczba = 0;
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TOknoDanych* dane = i.Okno().OknoDanych();
        // A window closed or hidden counts as not found, so a selection the user cannot see is not
        // handed out. A visible one with nothing selected gives GEVRA_OK with null and 0.
        if (!dane || !dane->Okno() || !dane->Okno()->isVisible())
            return GEVRA_NOT_FOUND;
        std::vector<std::int32_t> wybrane;
        dane->PobierzZaznaczone(wybrane);
        IntList::TIntList lista;
        for (const std::int32_t uid : wybrane)
            lista.Add(uid);
        return DoListy(lista, uidy, liczba);
    });
}

GevraStatus Drukuj(int32_t rodzaj, int32_t indeks)
{
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        // No result is looked at, so only an exception shows up as a failure.
        i.Okno().DrukujSzablon(rodzaj, indeks);
        return GEVRA_OK;
    });
}

// A copy of a layer's shape that later reads of its layer leave alone.
std::unique_ptr<TGIS_Shape> KopiaKsztaltu(const TGIS_Shape* ksztalt)
{
    // Null and deleted shapes both give null, so the result of GetShape can be passed in unchecked
    // and the caller has one thing to test.
    if (!ksztalt || ksztalt->IsDeleted)
        return nullptr;
    std::unique_ptr<TGIS_Shape> kopia = ksztalt->CreateCopy();
    kopia->Unmap();
    return kopia;
}

// Fits the objects of `gis` to those of `wzor`: a pattern object that
// overlaps an object by less than half of itself is cut off it, one that
// lies mostly within it is added to it; what is left keeps its largest
// part. The two fields are carried over to an object made anew by adding,
// as stored (a null stays null).
void Dopasuj(TGIS_LayerVector& gis, TGIS_LayerVector& wzor, const std::string& pole1, const std::string& pole2)
{
    // Listed before anything changes: the loop below adds objects to this same layer, and a
    // running walk could meet them as if they had been there from the start.
    std::vector<std::int32_t> uidy;
    for (TGIS_Shape* s = gis.FindFirst(GisMaxExtent()); s; s = gis.FindNext())
        uidy.push_back(s->Uid);
    TTopologia topologia;
    TGIS_Topology silnik;
    for (const std::int32_t uid : uidy) {
        std::unique_ptr<TGIS_Shape> s = KopiaKsztaltu(gis.GetShape(uid));
        if (!s)
            continue;
        // Found once, for the shape as it was before the first cut.
        const IntList::TIntList przecinajace = topologia.ObiektyPrzecinajace(s.get(), &wzor);
        // Starts with the object itself, so a count above 1 means that at least one pattern object
        // waits to be merged.
        IntList::TIntList scal;
        scal.Add(uid);
        bool zmieniony = false;
        for (int k = 0; k < przecinajace.GetCount(); ++k) {
            const std::unique_ptr<TGIS_Shape> t = KopiaKsztaltu(wzor.GetShape(przecinajace.Get(k)));
            if (!t)
                continue;
            const std::unique_ptr<TGIS_Shape> czesc = silnik.Combine(s.get(), t.get(), 1, false);
            if (!czesc)
                continue;
            // Half of the pattern object's area is the measure, not half of `s`. With an area of
            // 100 and 30 in common, 50 > 30 and it is cut off; with 70 in common it is added.
            // Exactly 50 is added too, as the comparison is strict.
            if (t->GetArea() / 2 > czesc->GetArea()) {
                std::unique_ptr<TGIS_Shape> reszta = silnik.Combine(s.get(), t.get(), 2, false);
                TGIS_Shape* edytowany = gis.GetShape(uid)->MakeEditable();
                // No remainder means that nothing of the object is left, so its geometry is
                // emptied and not kept whole.
                if (reszta)
                    edytowany->CopyGeometryFrom(reszta.get());
                else
                    edytowany->Reset();
                // The next pattern objects are measured against the reduced shape, so the working
                // copy is taken again. If the object counts as deleted by now, the rest of the
                // pattern is not looked at.
                s = KopiaKsztaltu(edytowany);
                if (!s)
                    break;
            } else {
                // Polacz merges uids of a single layer, so the pattern object is first copied into
                // `gis`. The merge waits until the loop is over and `s` stays as it was, so later
                // pattern objects are compared without the added area.
                scal.Add(gis.AddShape(t.get())->Uid);
            }
            zmieniony = true;
        }
        std::int32_t wynik = uid;
        if (scal.GetCount() > 1) {
            // The values are read into copies before Polacz, as the old object may be gone after
            // it. An empty field name gives a blank Variant that is never written, because the
            // same test guards SetField.
            const TGIS_Shape* stary = gis.GetShape(uid);
            const Variant w1 = pole1.empty() ? Variant() : stary->GetFieldEx(pole1);
            const Variant w2 = pole2.empty() ? Variant() : stary->GetFieldEx(pole2);
            // If the merge gives no object, `wynik` keeps the old uid, and that object is the one
            // trimmed below.
            if (TGIS_Shape* nowy = topologia.Polacz(scal, &gis)) {
                nowy = nowy->MakeEditable();
                if (!pole1.empty())
                    nowy->SetField(pole1, w1);
                if (!pole2.empty())
                    nowy->SetField(pole2, w2);
                wynik = nowy->Uid;
            }
        }
        // An object the pattern did not touch keeps all its parts.
        if (zmieniony)
            if (TGIS_Shape* k = gis.GetShape(wynik); k && !k->IsDeleted)
                TKsztalty::ZostawNajwiekszaCzesc(k, false);
    }
}

GevraStatus DopasujDoWarstwy(GevraHandle uchwyt, GevraHandle uchwytWzoru, const char* pole1, const char* pole2)
{
    if (!Tekst(pole1) || !Tekst(pole2))
        return ZlyArgument();
    return Wykonaj(false, [&](TGEVRAInterfaceImpl& i) -> GevraStatus {
        TWarstwaCollectionItem* w = i.Warstwa(uchwyt);
        TWarstwaCollectionItem* wzor = i.Warstwa(uchwytWzoru);
        if (!w || !wzor)
            return GEVRA_BAD_HANDLE;
        TGIS_LayerVector* gis = w->PobierzWarstweGIS();
        TGIS_LayerVector* gisWzoru = wzor->PobierzWarstweGIS();
        if (!gis || !gisWzoru)
            return GEVRA_NOT_FOUND;
        // Fields named but missing are found out before anything changes.
        for (const char* pole : {pole1, pole2})
            if (*pole && gis->FindField(pole) < 0)
                return GEVRA_NOT_FOUND;
        // An empty field name has passed the check above and tells Dopasuj to carry nothing over.
        // Cuts and additions go to `gis` alone; the pattern layer is only searched and copied
        // from.
        Dopasuj(*gis, *gisWzoru, pole1, pole2);
        return GEVRA_OK;
    });
}

GevraHostInterface ZbudujTablice()
{
    // Value-initialised, so an entry not assigned below is a null pointer and not garbage. A new
    // operation needs its own line here besides its field in the struct.
    GevraHostInterface t{};
    t.Version = GEVRA_MODULE_ABI_VERSION;
    // The size of the struct as this program was built with it, by which a module built with a
    // longer one can tell which entries lie past the end.
    t.Size = sizeof t;
    t.Flags = 0;
    t.OstatniBlad = OstatniBlad;
    t.ZwolnijPamiec = ZwolnijPamiec;
    t.WyslijKomunikat = WyslijKomunikat;
    t.OdswiezAktualnaWarstwe = OdswiezAktualnaWarstwe;
    t.OdswiezWarstwe = OdswiezWarstwe;
    t.AktualnaWarstwa = AktualnaWarstwa;
    t.AktualnaPodWarstwa = AktualnaPodWarstwa;
    t.ZaznaczoneObiekty = ZaznaczoneObiekty;
    t.ZaznaczoneWOknieDanych = ZaznaczoneWOknieDanych;
    t.OknoGlowne = OknoGlowne;
    t.ZaznaczWgWartosci = ZaznaczWgWartosci;
    t.ZaznaczWgListyWartosci = ZaznaczWgListyWartosci;
    t.DodajTrase = DodajTrase;
    t.UsunTrasy = UsunTrasy;
    t.DodajTraseZOpisem = DodajTraseZOpisem;
    t.PokazLegendeTras = PokazLegendeTras;
    t.UsunTrasyZOpisem = UsunTrasyZOpisem;
    t.DodajLinie = DodajLinie;
    t.UsunLinie = UsunLinie;
    t.EdytujObiekt = EdytujObiekt;
    t.ZakonczEdycje = ZakonczEdycje;
    t.UstawAktualnaWarstwe = UstawAktualnaWarstwe;
    t.DodajObiektWKT = DodajObiektWKT;
    t.EksportujWarstwyDoObrazu = EksportujWarstwyDoObrazu;
    t.ObiektyZawarte = ObiektyZawarte;
    t.WyznaczPoligonyVoronoi = WyznaczPoligonyVoronoi;
    t.PrzeliczPolaWyznaczane = PrzeliczPolaWyznaczane;
    t.UsunObiektyWarstwy = UsunObiektyWarstwy;
    t.ZapiszWarstwe = ZapiszWarstwe;
    t.WysrodkujMape = WysrodkujMape;
    t.Drukuj = Drukuj;
    t.Cofnij = Cofnij;
    t.Przywroc = Przywroc;
    t.UsunEdytowanyObiekt = UsunEdytowanyObiekt;
    t.UsunNakladanie = UsunNakladanie;
    t.UstawGrupowanie = UstawGrupowanie;
    t.UsunWszystkieNakladki = UsunWszystkieNakladki;
    t.EdytujAtrybuty = EdytujAtrybuty;
    t.DopasujDoWarstwy = DopasujDoWarstwy;
    t.UstawParametrGlobalny = UstawParametrGlobalny;
    t.PobierzParametrGlobalny = PobierzParametrGlobalny;
    t.UsunParametrGlobalny = UsunParametrGlobalny;
    t.OdswiezWarstwyZrodla = OdswiezWarstwyZrodla;
    t.WarstwaGIS = WarstwaGISOp;
    t.OknoMapy = OknoMapy;
    return t;
}

} // namespace

// The latest object made takes over the table's functions. It refers to the window without owning
// it, so the window has to outlive it.
TGEVRAInterfaceImpl::TGEVRAInterfaceImpl(TMainForm& okno) : okno_(okno) { biezacy = this; }

TGEVRAInterfaceImpl::~TGEVRAInterfaceImpl()
{
    // An object already replaced by a later one must not clear the pointer to its successor.
    if (biezacy == this)
        biezacy = nullptr;
}

const GevraHostInterface& TGEVRAInterfaceImpl::Tablica()
{
    // Built on the first call and shared by the later ones, so a module may keep its address while
    // the program runs. The table holds no host object: its functions find that through `biezacy`
    // at each call.
    static const GevraHostInterface tablica = ZbudujTablice();
    return tablica;
}

GevraHandle TGEVRAInterfaceImpl::Uchwyt(TRodzajUchwytu rodzaj, const void* obiekt)
{
    // The mask keeps address bits from running into the kind. A null object would leave the kind
    // bits alone, so operations that may have no object test for that first and hand out 0.
    return GevraHandle(rodzaj) << kPrzesuniecie | (reinterpret_cast<std::uintptr_t>(obiekt) & kMaskaAdresu);
}

GevraHandle TGEVRAInterfaceImpl::UchwytAplikacji() const { return Uchwyt(uhOkno, &okno_); }

namespace {

// Builds the handle of a live object and compares it, so a made-up number is never followed as an
// address. The kind is part of the number, so a layer's handle does not pass for that of a report.
// Null objects are refused, else a handle with nothing but kind bits could match.
bool Pasuje(GevraHandle uchwyt, TGEVRAInterfaceImpl::TRodzajUchwytu rodzaj, const void* obiekt)
{
    return obiekt && uchwyt == TGEVRAInterfaceImpl::Uchwyt(rodzaj, obiekt);
}

} // namespace

template <class T, class F>
T* TGEVRAInterfaceImpl::ZnajdzWWarstwach(F&& szukaj) const
{
    // Walks the layers of all reports, not of the current one alone, and stops at the first
    // non-null answer of `szukaj`. Without a list of reports it finds nothing.
    const TRaportyCollection* raporty = okno_.Raporty();
    for (int r = 0; raporty && r < raporty->Count(); ++r) {
        const TWarstwaCollection& warstwy = *raporty->PobierzRaport(r)->GetWarstwy();
        for (int k = 0; k < warstwy.Count(); ++k)
            if (T* znaleziony = szukaj(warstwy.PobierzWarstwe(k)))
                return znaleziony;
    }
    return nullptr;
}

TRaportCollectionItem* TGEVRAInterfaceImpl::Raport(GevraHandle uchwyt) const
{
    const TRaportyCollection* raporty = okno_.Raporty();
    // Reports are compared here directly, since ZnajdzWWarstwach passes on only the layers within
    // them.
    for (int r = 0; raporty && r < raporty->Count(); ++r)
        if (Pasuje(uchwyt, uhRaport, raporty->PobierzRaport(r)))
            return raporty->PobierzRaport(r);
    return nullptr;
}

TWarstwaCollectionItem* TGEVRAInterfaceImpl::Warstwa(GevraHandle uchwyt) const
{
    return ZnajdzWWarstwach<TWarstwaCollectionItem>(
        [uchwyt](TWarstwaCollectionItem* w) { return Pasuje(uchwyt, uhWarstwa, w) ? w : nullptr; });
}

TPodWarstwaCollectionItem* TGEVRAInterfaceImpl::PodWarstwa(GevraHandle uchwyt) const
{
    return ZnajdzWWarstwach<TPodWarstwaCollectionItem>([uchwyt](TWarstwaCollectionItem* w) {
        // A layer keeps its automatic sublayers in a collection of their own, so both are
        // searched; a null one is passed over.
        for (const TPodWarstwaCollection* zbior : {w->GetPodWarstwy(), w->GetPodWarstwyAutomatyczne()})
            for (int p = 0; zbior && p < zbior->Count(); ++p)
                if (Pasuje(uchwyt, uhPodWarstwa, zbior->PobierzPodwarstwe(p)))
                    return zbior->PobierzPodwarstwe(p);
        // The cast is needed: the return type is deduced, and a bare nullptr would clash with the
        // pointer returned above.
        return static_cast<TPodWarstwaCollectionItem*>(nullptr);
    });
}

TGIS_LayerVector* TGEVRAInterfaceImpl::WarstwaGIS(GevraHandle uchwyt) const
{
    return ZnajdzWWarstwach<TGIS_LayerVector>([uchwyt](TWarstwaCollectionItem* w) {
        // A layer without a GIS layer gives null here, which Pasuje refuses, and the walk goes on.
        return Pasuje(uchwyt, uhWarstwaGIS, w->PobierzWarstweGIS()) ? w->PobierzWarstweGIS() : nullptr;
    });
}

TWarstwaCollectionItem* TGEVRAInterfaceImpl::WarstwaONazwie(const char* nazwa) const
{
    // Names are sought in the current report alone, while handles match in any report, so a layer
    // of another report can be reached by handle but not by name. No tree window, no current
    // report and no such name all give null.
    TRaportCollectionItem* raport = okno_.F_RaportyTree() ? okno_.F_RaportyTree()->AktualnyRaport() : nullptr;
    return raport ? raport->GetWarstwy()->ZnajdzWarstwe(nazwa) : nullptr;
}
