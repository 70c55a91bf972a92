#include "mapview/map_manager.h"

#include <QProgressBar>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "cipher/transakcje.h"
#include "mapview/editor_settings.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_wrappers.h"
#include "mapview/status_bar.h"
#include "mapview/overlay_manager.h"
#include "mapview/object_list_window.h"
#include "mapview/tool_switcher.h"
#include "mapview/viewer_lock.h"
#include "model/sources/data_source.h"
#include "model/sources/map_file_faults.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/transakcje_library.h"
#include "model/base/file_routines.h"
#include "model/base/ui_services.h"
#include "platform/number_format.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "vector/buffered_file_stream.h"
#include "vector/layer_shp.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/editor.h"

namespace {

constexpr int kMarginesPowiekszenia = 50;
constexpr int kMarginesPelnegoZasiegu = -5;
// Room the kernel gives a shape moved to a point.
constexpr double kToleranciaPrzesuniecia = 5.0;
constexpr int kSzerokoscPostepu = 200;

// The panels the manager writes.
constexpr int kPanelPowiekszenia = 0;
constexpr int kPanelWspolrzednych = 1;
constexpr int kPanelZaznaczonych = 2;
// The progress controls need the status bar's fourth panel.
constexpr int kPanelPostepu = 3;

constexpr const char* kBladDeszyfrowania = "Wystąpił błąd podczas deszyfrowania";
constexpr const char* kBladSzyfrowania = "Wystąpił błąd podczas szyfrowania";

// The failure of a cipher hook, after its message was shown.
class EBladSzyfru : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs the library's buffer routine over the buffer at its file position.
bool PrzeksztalcBufor(const char* eksport, std::int32_t pozycja, void* bufor, std::int32_t ile)
{
    const TTransakcjeLibrary* library = GetTransakcjeLibrary();
    auto* routine =
        library && library->Loaded() ? reinterpret_cast<TKodujBuforProc>(library->Export(eksport)) : nullptr;
    return routine && routine(bufor, ile, pozycja, "") == TRANSAKCJE_OK;
}

std::string Liczba(double value) { return FormatFloatFixed(value, 4, ','); }

// Whether the kernel layer is one of the report's: its own layer, or a map
// or navigator layer of one of its layers.
bool WarstwaRaportu(const TRaportCollectionItem& raport, const TGIS_LayerAbstract& warstwa)
{
    if (raport.GetWarstwaWlasna() == &warstwa)
        return true;
    const TWarstwaCollection& warstwy = *raport.GetWarstwy();
    for (int i = 0; i < warstwy.Count(); ++i) {
        const TWarstwaCollectionItem* w = warstwy.PobierzWarstwe(i);
        if (w->PobierzWarstweGIS() == &warstwa || w->PobierzWarstweNawigatora() == &warstwa)
            return true;
    }
    return false;
}

} // namespace

// ---- Construction -------------------------------------------------------------------------------------

TManagerMapy::TManagerMapy(TGEVRA_ViewerWnd* nawigator, TPowiadomienieModulow moduly, TPasekStatusu* pasek,
                           TGEVRA_ViewerWnd* glowna)
    : duzaMapa_(std::make_unique<TDuzaMapa>(glowna)), glowna_(glowna), nawigator_(nawigator), pasek_(pasek),
      moduly_(std::move(moduly))
{
    PodlaczDuzaMape();
    ustawieniaEdytora_ = std::make_unique<TUstawieniaEdytora>(glowna_->Editor());
    malaMapa_ = std::make_unique<TMalaMapa>(nawigator);
    PodlaczMalaMape();
    TrybZaznaczania = glowna_->Mode() == gisSelect ? 2 : 1;
    Operacja = 1;
    if (pasek_ && pasek_->LiczbaPaneli() > kPanelPostepu)
        UtworzKontrolkiPostepu();
    ZapamietanyTryb = glowna_->Mode();
    timerPodpowiedzi_.setInterval(InterwalPodpowiedzi);
    QObject::connect(&timerPodpowiedzi_, &QTimer::timeout, [this] {
        if (OnPodpowiedz)
            OnPodpowiedz();
    });
    OnPodpowiedz = [this] { PokazPodpowiedz(); };
    timerPodpowiedzi_.start();
    zmianaTrybu_ = new TF_ZmianaTrybu(glowna_->window());
    UstawManagerMapy(this);
    // The maps keep the layers of every open report and show the current
    // one's: the others, switched off, must not stretch the full extent
    // (nor "1:1") over places the map does not show. The current report's
    // layers count even when switched off, by the user or by the zoom, so
    // that the extent does not move with them.
    for (TGEVRA_ViewerWnd* v : {glowna_, nawigator_})
        v->WZasiegu = [this](const TGIS_LayerAbstract& warstwa) {
            const TRaportCollectionItem* raport = AktualnyRaport();
            return warstwa.Active || (raport && WarstwaRaportu(*raport, warstwa));
        };
}

TManagerMapy::~TManagerMapy()
{
    if (PobierzManagerMapy() == this)
        UstawManagerMapy(nullptr);
    // The viewers belong to their windows and may outlive the manager: none
    // of their events may call into it afterwards.
    for (TGEVRA_ViewerWnd* v : {glowna_, nawigator_}) {
        v->WZasiegu = nullptr;
        v->OnMouseDown = nullptr;
        v->OnMouseMove = nullptr;
        v->OnMouseUp = nullptr;
    }
    glowna_->OnAfterVisibleExtentChanged = nullptr;
    glowna_->OnBusy = nullptr;
    glowna_->OnMouseWheelUp = nullptr;
    glowna_->OnMouseWheelDown = nullptr;
    glowna_->OnPaint = nullptr;
    glowna_->OnEditorChange = nullptr;
    glowna_->OnZoomChange = nullptr;
    glowna_->OnMouseLeave = nullptr;
    glowna_->OnDblClick = nullptr;
    // Both windows are children of the main window, which may be gone
    // first: QPointer knows.
    delete listaObiektow_;
    delete zmianaTrybu_;
}

TF_ZmianaTrybu& TManagerMapy::ZmianaTrybu() const { return *zmianaTrybu_; }

void TManagerMapy::PodlaczDuzaMape()
{
    // After-paint and resize need nothing of the manager.
    glowna_->OnAfterVisibleExtentChanged = [this](TObject*) { AktualizujRamke(); };
    glowna_->OnBusy = [this](TObject*, int pos, int end, bool&) { UstawPostep(pos, end); };
    glowna_->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { MyszWcisnieta(b, s, x, y); };
    glowna_->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { MyszPrzesunieta(s, x, y); };
    glowna_->OnMouseUp = [this](TObject*, TMouseButton b, TShiftState s, int x, int y) { MyszZwolniona(b, s, x, y); };
    glowna_->OnMouseWheelUp = [this](TObject*, TShiftState, QPoint p, bool& handled) { KolkoWGore(p, handled); };
    glowna_->OnMouseWheelDown = [this](TObject*, TShiftState, QPoint, bool& handled) { KolkoWDol(handled); };
    glowna_->OnPaint = [this](TObject*) { Malowanie(*glowna_); };
    glowna_->OnEditorChange = [this](TObject*) { Powiadom(komunikatymodulow::ZmianaEdytora, 0, 0); };
    glowna_->OnZoomChange = [this](TObject*) { ZmianaPowiekszenia(); };
    glowna_->OnMouseLeave = [this](TObject*) { MyszOpuscila(); };
    glowna_->OnDblClick = [this](TObject*) { MyszPodwojnieKliknieta(); };
}

void TManagerMapy::PodlaczMalaMape()
{
    nawigator_->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int) { RamkaWcisnieta(b); };
    nawigator_->OnMouseMove = [this](TObject*, TShiftState s, int x, int y) { RamkaPrzesunieta(s, x, y); };
    nawigator_->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int x, int y) { RamkaZwolniona(x, y); };
}

void TManagerMapy::UtworzKontrolkiPostepu()
{
    // Both sit on the right of the status bar, hidden until a long
    // operation reports.
    auto* postep = new TPasekPostepu(pasek_);
    postep->setFixedWidth(kSzerokoscPostepu);
    postep->hide();
    pasek_->addPermanentWidget(postep);
    pasekPostepu_ = postep;
    auto* zajetosc = new QProgressBar(pasek_);
    zajetosc->setRange(0, 0);
    zajetosc->setTextVisible(false);
    zajetosc->setFixedWidth(kSzerokoscPostepu);
    zajetosc->setFixedHeight(postep->sizeHint().height());
    zajetosc->hide();
    pasek_->addPermanentWidget(zajetosc);
    wskaznikZajetosci_ = zajetosc;
}

void TManagerMapy::Wyslij(std::uint8_t flagi, std::uint8_t kod)
{
    if (wyslij_)
        wyslij_(flagi, kod);
}

void TManagerMapy::Powiadom(std::uint32_t komunikat, std::uint32_t wParam, std::uint32_t lParam)
{
    if (moduly_)
        moduly_(komunikat, wParam, lParam);
}

// ---- Layers -------------------------------------------------------------------------------------------

void TManagerMapy::ZaladujWarstwe(TWarstwaCollectionItem* warstwa, bool odswiez)
{
    if (!warstwa)
        return;
    TGIS_LayerVector* glownaWarstwa = warstwa->PobierzWarstweGIS();
    // A map layer whose file has gone, or could not be read when the
    // report loaded, is left off both maps: loading said so already.
    const TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
    const bool plikJest = (!zrodlo || zrodlo->GetTypZrodlaDanych() != tzMapa ||
                           (glownaWarstwa && std::filesystem::exists(glownaWarstwa->Path))) &&
                          !(warstwa->BladLadowania && warstwa->GetTypWarstwy() != twWarstwaBazodanowa);
    if ((warstwa->WidoczneNaDuzejMapie || warstwa->WidoczneNaMalejMapie) && !plikJest)
        return;
    try {
        if (warstwa->WidoczneNaDuzejMapie)
            duzaMapa_->DodajWarstwe(glownaWarstwa);
        if (warstwa->WidoczneNaMalejMapie)
            malaMapa_->DodajWarstwe(warstwa->PobierzWarstweNawigatora());
    } catch (const std::exception& e) {
        // A file that breaks only now (its navigator copy, say) takes the
        // layer off both maps; the other layers stay.
        duzaMapa_->UsunWarstwe(glownaWarstwa);
        malaMapa_->UsunWarstwe(warstwa->PobierzWarstweNawigatora());
        warstwa->BladLadowania = true;
        PokazBlad("Wystąpił błąd podczas próby załadowania warstwy " + warstwa->GetNazwa() + " " + e.what());
        return;
    }
    UstawTekstStatusu("Ładowanie warstwy: " + warstwa->GetNazwa());
    warstwa->ZastosujIndeksyRTree();
    if (odswiez)
        OdswiezMalaMape(false);
}

void TManagerMapy::ZdejmijWarstwe(TWarstwaCollectionItem* warstwa, bool pytaj)
{
    if (pytaj)
        warstwa->ZapiszZmianyPoPytaniu();
    duzaMapa_->UsunWarstwe(warstwa->PobierzWarstweGIS());
    if (TGIS_LayerVector* nawigatora = warstwa->PobierzWarstweNawigatora())
        malaMapa_->UsunWarstwe(nawigatora);
    // The layer item may go right after: the manager keeps no reference.
    if (aktualnaWarstwa_ == warstwa)
        aktualnaWarstwa_ = nullptr;
}

void TManagerMapy::PoZdjeciuWarstw()
{
    const auto& layers = glowna_->Layers();
    const bool pusto = layers.empty() || (layers.size() == 1 && layers.front() == duzaMapa_->WarstwaTechniczna());
    if (pusto)
        WyczyscMapy();
    UstawTryb(gisSelect, 2, true, 1);
    // The shapes are gone with their layers: nothing to unmark, and the
    // status bar tells of no selection, nor of a map that is no longer
    // there.
    Zaznaczenie.Clear();
    PokazLiczbeZaznaczonych(0);
    if (pusto && pasek_)
        for (const int panel : {kPanelPowiekszenia, kPanelWspolrzednych, kPanelZaznaczonych})
            pasek_->UstawTekstPanelu(panel, QString());
    OdbierzKomunikat(0);
}

void TManagerMapy::WyladujWarstwe(TWarstwaCollectionItem* warstwa)
{
    if (!warstwa || !warstwa->PobierzWarstweGIS())
        return;
    ZdejmijWarstwe(warstwa, true);
    PoZdjeciuWarstw();
}

void TManagerMapy::ZaladujRaport(TRaportCollectionItem* raport)
{
    if (!raport)
        return;
    const TBlokadaWidoku glowna(*glowna_), nawigator(*nawigator_);
    TWarstwaCollection& warstwy = *raport->GetWarstwy();
    for (int i = 0; i < warstwy.Count(); ++i)
        ZaladujWarstwe(warstwy.PobierzWarstwe(i), false);
    duzaMapa_->DodajWarstwe(raport->GetWarstwaWlasna());
    OdswiezMalaMape(false);
}

void TManagerMapy::WyladujRaport(TRaportCollectionItem* raport, bool pytaj)
{
    if (!raport)
        return;
    duzaMapa_->UsunWarstwe(raport->GetWarstwaWlasna());
    TWarstwaCollection& warstwy = *raport->GetWarstwy();
    for (int i = 0; i < warstwy.Count(); ++i)
        ZdejmijWarstwe(warstwy.PobierzWarstwe(i), pytaj);
    PoZdjeciuWarstw();
}

void TManagerMapy::PokazRaport(TRaportCollectionItem* raport, TRaportyCollection* raporty)
{
    if (!raporty)
        return;
    const TGIS_Extent przed = glowna_->Extent();
    for (int i = 0; i < raporty->Count(); ++i) {
        TRaportCollectionItem* r = raporty->PobierzRaport(i);
        if (r == raport)
            r->PokazWarstwy(wspolczynnik_);
        else
            r->UkryjWarstwy();
    }
    // The full extent is the shown report's: another report shown is shown
    // whole, the same one stays where the user looks.
    glowna_->RecalcExtent();
    OdswiezMalaMape(!GisIsSameExtent(przed, glowna_->Extent()));
}

void TManagerMapy::UsunPodpowiedzi()
{
    timerPodpowiedzi_.stop();
    if (UsunEtykietyPodpowiedzi)
        UsunEtykietyPodpowiedzi(false);
}

std::vector<std::int32_t> TManagerMapy::ZaznaczoneObiekty() const
{
    std::vector<std::int32_t> uidy;
    for (int i = 0; i < Zaznaczenie.GetCount(); ++i)
        uidy.push_back(Zaznaczenie.Get(i));
    return uidy;
}

void TManagerMapy::BlokujWarstwyRaportu(TRaportCollectionItem* raport, bool blokuj)
{
    if (!raport)
        return;
    TWarstwaCollection& warstwy = *raport->GetWarstwy();
    for (int i = 0; i < warstwy.Count(); ++i)
        if (TGIS_LayerVector* gis = warstwy.PobierzWarstwe(i)->PobierzWarstweGIS()) {
            if (blokuj)
                gis->Lock();
            else
                gis->Unlock();
        }
}

void TManagerMapy::PrzesunWarstwe(TWarstwaCollectionItem* warstwa, int kierunek)
{
    if (!warstwa)
        return;
    warstwa->SetIndex(warstwa->GetIndex() + (kierunek == 0 ? 1 : -1));
    if (warstwa->PobierzWarstweGIS() && warstwa->WidoczneNaDuzejMapie)
        duzaMapa_->PrzesunWarstwe(warstwa->PobierzWarstweGIS(), kierunek);
    if (warstwa->PobierzWarstweNawigatora() && warstwa->WidoczneNaMalejMapie)
        malaMapa_->PrzesunWarstwe(warstwa->PobierzWarstweNawigatora(), kierunek);
}

void TManagerMapy::WyczyscMapy()
{
    // The maps' own layers stay: the technical layer and the frame live as
    // long as the maps.
    ZakonczGest();
    duzaMapa_->WyczyscWarstwy();
    duzaMapa_->DodajWarstwe(duzaMapa_->WarstwaTechniczna());
    malaMapa_->WyczyscWarstwy();
    malaMapa_->UtworzRamke();
    OdbierzKomunikat(0);
}

void TManagerMapy::UstawAktualnaWarstwe(TWarstwaCollectionItem* warstwa)
{
    // Points clicked on one layer are no gesture on another.
    if (warstwa != aktualnaWarstwa_)
        ZakonczGest();
    if (aktualnaWarstwa_ && aktualnaWarstwa_ != warstwa) {
        if (EdycjaAktywna())
            duzaMapa_->ZakonczEdycje();
        WyczyscZaznaczenie(aktualnaWarstwa_);
    }
    aktualnaWarstwa_ = warstwa;
}

void TManagerMapy::WyczyscZaznaczenie(TWarstwaCollectionItem* warstwa)
{
    if (!warstwa || LiczbaZaznaczonych() == 0)
        return;
    duzaMapa_->OdznaczWszystko(warstwa->PobierzWarstweGIS());
    Zaznaczenie.Clear();
    PokazLiczbeZaznaczonych(0);
}

namespace {

// Why a layer's save failed, as the exception tells it: a file damaged, a
// file the system would not write (and its reason), else the kernel's own
// text. A guess at a cause the program did not see would send the user
// looking in the wrong place.
std::string PrzyczynaBleduZapisu(const std::exception& e, const std::string& sciezka)
{
    if (const std::optional<TWadaPlikuMapy> wada = OpiszWadePlikuMapy(e))
        return wada->Tekst;
    if (const auto* gis = dynamic_cast<const EGIS_Exception*>(&e)) {
        const std::string tekst = e.what();
        const auto kod = [&](const std::string& wzor) { return tekst.compare(0, 5, wzor, 0, 5) == 0; };
        if (kod(GIS_RS_ERR_FILEBADFORMAT))
            return "Plik '" + gis->Name() + "' jest uszkodzony.";
        if (kod(GIS_RS_ERR_FILEWRITE) || kod(GIS_RS_ERR_FILEMAPPING) || kod(GIS_RS_ERR_FILEREAD))
            return "Nie można zapisać pliku '" + gis->Name() + "'. " + PrzyczynaSystemowa(gis->Value());
    }
    if (const auto* otwarcie = dynamic_cast<const EFOpenError*>(&e))
        return PrzyczynaSystemowa(otwarcie->ErrorCode) + "\r" + e.what();
    if (const auto* system = dynamic_cast<const std::system_error*>(&e))
        return "Plik '" + sciezka + "': " + PrzyczynaSystemowa(system->code().value()) + " (" + e.what() + ")";
    return e.what();
}

// Puts the main map back in its selection mode and the kernel layer out of
// its bulk-change lock on every way out of a save.
class TKoniecZapisu {
public:
    TKoniecZapisu(TManagerMapy& manager, TGIS_LayerVector& layer) : manager_(manager), layer_(layer) { layer_.Lock(); }
    ~TKoniecZapisu()
    {
        manager_.UstawTryb(gisSelect, 2, true, 1);
        layer_.Unlock();
    }
    TKoniecZapisu(const TKoniecZapisu&) = delete;
    TKoniecZapisu& operator=(const TKoniecZapisu&) = delete;

private:
    TManagerMapy& manager_;
    TGIS_LayerVector& layer_;
};

} // namespace

bool TManagerMapy::ZapiszWarstwe(TWarstwaCollectionItem* warstwa, bool pytaj)
{
    TGIS_LayerVector* gis = warstwa ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!gis || !gis->IsModified())
        return true;
    if (pytaj && !ZadajPytanieZTytulem("Czy chcesz zapisać zmodyfikowaną warstwę?", "Pytanie"))
        return false;
    if (EdycjaAktywna())
        duzaMapa_->ZakonczEdycje();
    const TKoniecZapisu koniec(*this, *gis);
    // The navigator's copy of the file is read again after the save, at its
    // place among the navigator's layers.
    int indeks = -1;
    if (warstwa->WidoczneNaMalejMapie && warstwa->PobierzWarstweNawigatora()) {
        indeks = malaMapa_->IndeksWarstwy(warstwa->PobierzWarstweNawigatora());
        malaMapa_->UsunWarstwe(warstwa->PobierzWarstweNawigatora());
    }
    bool wynik = true;
    try {
        gis->SaveData();
    } catch (const EGIS_IncompleteSave& e) {
        ZapiszWLogu(e.what());
        PokazBlad("Nie można zapisać zmian w warstwie o nazwie '" + warstwa->GetNazwa() + "'\rZapis objąłby " +
                  std::to_string(e.Written) + " z " + std::to_string(e.Held) + " obiektów warstwy. Plik '" +
                  gis->Path + "' pozostał bez zmian, a zmiany w warstwie nie zostały utracone.");
        wynik = false;
    } catch (const std::exception& e) {
        ZapiszWLogu(e.what());
        const std::string poczatek = "Nie można zapisać zmian w warstwie o nazwie '" + warstwa->GetNazwa() + "'\r";
        if (duzaMapa_->LiczbaWarstwZPliku(gis->Path) > 1)
            PokazBlad(poczatek + "Plik '" + gis->Path + "' został załadowany wielokrotnie jak różne warstwy.");
        else
            PokazBlad(poczatek + PrzyczynaBleduZapisu(e, gis->Path));
        wynik = false;
    }
    // The save numbered the records from 1 again: the uids of the layer's
    // selection now name other objects, or none, and a command on them
    // would reach the wrong record.
    if (wynik && warstwa == aktualnaWarstwa_) {
        Zaznaczenie.Clear();
        PokazLiczbeZaznaczonych(0);
    }
    if (warstwa->WidoczneNaMalejMapie)
        if (TGIS_LayerVector* nowa = warstwa->OdnowWarstweNawigatora()) {
            try {
                malaMapa_->DodajWarstwe(nowa);
                const int nowyIndeks = malaMapa_->IndeksWarstwy(nowa);
                if (indeks >= 0 && nowyIndeks >= 0 && indeks != nowyIndeks)
                    nawigator_->MoveLayer(nowyIndeks, std::min(indeks, nawigator_->LayersCount() - 1));
            } catch (const std::exception& e) {
                // Files damaged behind the program stay off the navigator;
                // the save has said why already.
                malaMapa_->UsunWarstwe(nowa);
                ZapiszWLogu(e.what());
            }
        }
    return wynik;
}

// ---- Display and navigation -------------------------------------------------------------------------

bool TManagerMapy::NaPelnymZasiegu() const
{
    if (std::fabs(wspolczynnik_ - 1) <= TolerancjaPelnegoZasiegu)
        return true;
    // The ratio is taken against the full-extent zoom under the margin of
    // the moment, so after a zoom in and out it need not come back to 1:
    // what counts is that the whole map is in view.
    const TGIS_Extent full = glowna_->Extent();
    if (GisIsEmptyExtent(full))
        return true;
    const TGIS_Extent view = glowna_->GetVisibleExtent();
    const double ex = (full.XMax - full.XMin) * TolerancjaPelnegoZasiegu;
    const double ey = (full.YMax - full.YMin) * TolerancjaPelnegoZasiegu;
    return view.XMin <= full.XMin + ex && view.YMin <= full.YMin + ey && view.XMax >= full.XMax - ex &&
           view.YMax >= full.YMax - ey;
}

TRaportCollectionItem* TManagerMapy::AktualnyRaport() const
{
    return AktualnyRaportDrzewa ? AktualnyRaportDrzewa() : nullptr;
}

void TManagerMapy::OdbierzKomunikat(std::uint8_t /*kod*/)
{
    UstawAktualnaWarstwe(AktualnaWarstwaDrzewa ? AktualnaWarstwaDrzewa() : nullptr);
    if (TRaportCollectionItem* raport = AktualnyRaport()) {
        duzaMapa_->UmiescNadAktywnymi(raport->GetWarstwaWlasna());
        duzaMapa_->UstawKolorTla(raport->KolorTla);
        duzaMapa_->UstawKolorZaznaczenia(raport->KolorZaznaczenia);
        duzaMapa_->UstawGruboscZaznaczenia(raport->GruboscZaznaczenia);
    }
    duzaMapa_->Odswiez();
    malaMapa_->Odswiez();
}

void TManagerMapy::ZmianaPowiekszenia()
{
    wspolczynnik_ = glowna_->GetZoom() / glowna_->GetFullExtentZoom();
    glowna_->SetBigExtentMargin(wspolczynnik_ > 1 && !NaPelnymZasiegu() ? kMarginesPowiekszenia
                                                                        : kMarginesPelnegoZasiegu);
    PokazPowiekszenie(wspolczynnik_);
    if (TRaportCollectionItem* raport = AktualnyRaport())
        raport->PokazWarstwy(wspolczynnik_);
}

void TManagerMapy::AktualizujRamke()
{
    TGIS_Extent ramka;
    if (NaPelnymZasiegu())
        ramka = nawigator_->GetVisibleExtent();
    else if (wspolczynnik_ >= WspolczynnikZnacznika) {
        malaMapa_->UstawZnacznik(glowna_->Center());
        return;
    } else
        ramka = glowna_->GetVisibleExtent();
    malaMapa_->UstawRamke(ramka);
}

void TManagerMapy::OdswiezMalaMape(bool pelnyZasieg)
{
    if (glowna_->BigExtentMargin() != kMarginesPelnegoZasiegu)
        glowna_->SetBigExtentMargin(kMarginesPelnegoZasiegu);
    // The old frame must not count in the navigator's extent.
    malaMapa_->UsunWarstwe(malaMapa_->WarstwaRamki());
    nawigator_->RecalcExtent();
    nawigator_->FullExtent();
    malaMapa_->UtworzRamke();
    glowna_->RecalcExtent();
    TGIS_Extent ramka;
    if (NaPelnymZasiegu() || pelnyZasieg) {
        glowna_->FullExtent();
        ramka = nawigator_->GetVisibleExtent();
    } else
        ramka = glowna_->GetVisibleExtent();
    malaMapa_->UstawRamke(ramka);
    malaMapa_->Przeciaganie = false;
}

void TManagerMapy::Powieksz(int rodzaj) { duzaMapa_->Powieksz(rodzaj); }

void TManagerMapy::PowiekszWPunkcie(int rodzaj, const QPoint& punkt) { duzaMapa_->PowiekszWPunkcie(rodzaj, punkt); }

void TManagerMapy::WysrodkujMape(const TGIS_Point& punkt)
{
    glowna_->SetCenter(punkt);
    Wyslij(postymapy::PoWysrodkowaniu, postymapy::KodStanuMapy);
}

void TManagerMapy::UstawWidocznoscMapy(bool widoczna) { duzaMapa_->UstawWidocznosc(widoczna); }

bool TManagerMapy::CzyTryb(TGIS_ViewerMode tryb) const { return duzaMapa_->CzyTryb(tryb); }

bool TManagerMapy::EdycjaAktywna() const { return duzaMapa_->EdycjaAktywna(); }

void TManagerMapy::UstawTryb(TGIS_ViewerMode tryb, std::uint8_t trybZaznaczania, bool powiadom, std::uint8_t operacja)
{
    if (powiadom)
        Powiadom(komunikatymodulow::ZmianaTrybu, glowna_->Mode(), tryb);
    if (glowna_->Mode() != tryb)
        glowna_->SetMode(tryb);
    // Another tool starts its own gesture: the points of the last one,
    // say a polygon left without its double click, must not become the
    // corners of the next search.
    if ((trybZaznaczania != 0 && trybZaznaczania != TrybZaznaczania) || (operacja != 0 && operacja != Operacja))
        ZakonczGest();
    if (trybZaznaczania != 0 && trybZaznaczania != TrybZaznaczania)
        TrybZaznaczania = trybZaznaczania;
    if (operacja != 0 && operacja != Operacja)
        Operacja = operacja;
    if (powiadom && PoZmianieTrybu)
        PoZmianieTrybu();
}

void TManagerMapy::UstawTekstStatusu(const std::string& tekst)
{
    if (pasekPostepu_)
        pasekPostepu_->UstawPodpis(QString::fromStdString(tekst));
}

void TManagerMapy::UstawPostep(int pozycja, int koniec)
{
    if (!pasekPostepu_)
        return;
    if (pozycja == -1) {
        pasekPostepu_->setValue(0);
        pasekPostepu_->UstawPodpis({});
        pasekPostepu_->hide();
        wskaznikZajetosci_->hide();
        return;
    }
    if (koniec != 0) {
        if (pozycja == 0)
            pasekPostepu_->show();
        pasekPostepu_->setMaximum(koniec);
        pasekPostepu_->setValue(pozycja);
    } else
        wskaznikZajetosci_->show();
}

void TManagerMapy::PokazPowiekszenie(double wspolczynnik)
{
    if (pasek_)
        pasek_->UstawTekstPanelu(kPanelPowiekszenia, QString::fromStdString(" Zoom: x " + Liczba(wspolczynnik)));
}

void TManagerMapy::PokazWspolrzedne(double x, double y)
{
    if (pasek_)
        pasek_->UstawTekstPanelu(kPanelWspolrzednych,
                                 QString::fromStdString(" X: " + Liczba(x) + " | Y: " + Liczba(y)));
}

void TManagerMapy::PokazLiczbeZaznaczonych(int liczba)
{
    if (pasek_)
        pasek_->UstawTekstPanelu(kPanelZaznaczonych,
                                 QString::fromStdString(" Zaznaczonych: " + std::to_string(liczba)));
}

// ---- Main map events ------------------------------------------------------------------------------------

void TManagerMapy::UstawManagerWizualizacji(TManagerWizualizacji* wizualizacja)
{
    wizualizacja_ = wizualizacja;
    if (!wizualizacja) {
        RysujNakladki = nullptr;
        UsunEtykietyPodpowiedzi = nullptr;
        return;
    }
    RysujNakladki = [wizualizacja](TGIS_Viewer& viewer) { wizualizacja->RysujNakladki(viewer); };
    UsunEtykietyPodpowiedzi = [wizualizacja](bool odswiez) { return wizualizacja->UsunEtykiety(odswiez); };
}

void TManagerMapy::Malowanie(TGIS_Viewer& viewer)
{
    viewer.DrawLayers();
    // The overlays go over everything: never into the cache of the layers.
    if (viewer.PaintPhase() != TGIS_Viewer::TGIS_PaintPhase::CachedLayers && RysujNakladki)
        RysujNakladki(viewer);
}

void TManagerMapy::KolkoWDol(bool& handled)
{
    timerPodpowiedzi_.stop();
    if (UsunEtykietyPodpowiedzi)
        UsunEtykietyPodpowiedzi(false);
    // While the middle button holds the tool switcher up, the wheel moves
    // its highlight and leaves the map's zoom alone.
    if (zmianaTrybu_ && zmianaTrybu_->isVisible()) {
        zmianaTrybu_->FormMouseWheelDown();
        handled = true;
        return;
    }
    if (NaPelnymZasiegu())
        return;
    Powieksz(1);
    handled = true;
}

void TManagerMapy::KolkoWGore(const QPoint& position, bool& handled)
{
    timerPodpowiedzi_.stop();
    if (UsunEtykietyPodpowiedzi)
        UsunEtykietyPodpowiedzi(false);
    if (zmianaTrybu_ && zmianaTrybu_->isVisible()) {
        zmianaTrybu_->FormMouseWheelUp();
        handled = true;
        return;
    }
    // The viewer reports wheel positions in its own client pixels already.
    PowiekszWPunkcie(0, position);
    handled = true;
}

void TManagerMapy::MyszOpuscila()
{
    timerPodpowiedzi_.stop();
    if (UsunEtykietyPodpowiedzi)
        UsunEtykietyPodpowiedzi(true);
}

// ---- Navigator events -------------------------------------------------------------------------------------

void TManagerMapy::RamkaWcisnieta(TMouseButton button)
{
    if (nawigator_->IsEmpty())
        return;
    if (button != mbRight)
        malaMapa_->Przeciaganie = true;
}

void TManagerMapy::RamkaPrzesunieta(TShiftState shift, int x, int y)
{
    if (nawigator_->IsEmpty())
        return;
    if (shift & ssCtrl)
        RamkaZwolniona(x, y);
    else if (malaMapa_->Przeciaganie)
        PrzesunRamke(x, y);
}

void TManagerMapy::RamkaZwolniona(int x, int y)
{
    if (nawigator_->IsEmpty())
        return;
    PrzesunRamke(x, y);
    malaMapa_->Przeciaganie = false;
    glowna_->SetCenter(malaMapa_->Ramka()->GetCentroid());
}

void TManagerMapy::PrzesunRamke(int x, int y)
{
    const TGIS_Point punkt = malaMapa_->OgraniczSrodek(nawigator_->ScreenToMap(GisIntPoint(x, y)), glowna_->Extent());
    malaMapa_->Ramka()->MoveToPoint(punkt, malaMapa_->WarstwaRamki(), kToleranciaPrzesuniecia);
}

// ---- Cipher hooks -----------------------------------------------------------------------------------------

void TManagerMapy::OdszyfrujBufor(TGIS_StreamAbstract*, std::int32_t pozycja, std::int32_t ile, void* bufor)
{
    if (!PrzeksztalcBufor("DekodujBufor", pozycja, bufor, ile))
        ZglosBladSzyfru(kBladDeszyfrowania);
}

void TManagerMapy::ZaszyfrujBufor(TGIS_StreamAbstract*, std::int32_t pozycja, std::int32_t ile, void* bufor)
{
    if (!PrzeksztalcBufor("KodujBufor", pozycja, bufor, ile))
        ZglosBladSzyfru(kBladSzyfrowania);
}

void TManagerMapy::ZglosBladSzyfru(const char* komunikat)
{
    // A failed save or open may pass more buffers through the hooks on its
    // way out; the user hears of it once, and again for the next operation
    // once the program is back in its event loop.
    if (!bladSzyfruZgloszony_) {
        bladSzyfruZgloszony_ = true;
        QTimer::singleShot(0, &timerPodpowiedzi_, [this] { bladSzyfruZgloszony_ = false; });
        PokazBlad(komunikat);
    }
    throw EBladSzyfru(komunikat);
}

TGIS_ReadWriteEvent TManagerMapy::HakOdczytu()
{
    return [this](TGIS_StreamAbstract* s, std::int32_t pozycja, void* bufor, std::int32_t ile) {
        OdszyfrujBufor(s, pozycja, ile, bufor);
    };
}

TGIS_ReadWriteEvent TManagerMapy::HakZapisu()
{
    return [this](TGIS_StreamAbstract* s, std::int32_t pozycja, void* bufor, std::int32_t ile) {
        ZaszyfrujBufor(s, pozycja, ile, bufor);
    };
}
