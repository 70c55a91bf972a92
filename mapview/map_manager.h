#pragma once
// The one object that binds the open reports to the two maps: it puts the
// kernel layers of reports on the main map and the navigator and takes them
// off, keeps the navigator's frame on what the main map shows, writes the
// status bar, answers the message bus, tells plug-in modules of map events
// and serves the cipher hooks of enciphered map files.
//
// It stands below the shell: the bus, the report tree and the module host
// reach it through the slots below, which the main window connects.
#include <QPoint>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kernel/gis_types.h"
#include "model/base/int_lists.h"
#include "model/sources/map_manager_link.h"
#include "vector/buffered_file_stream.h"
#include "viewer/viewer_wnd.h"

class QProgressBar;
class TDuzaMapa;
class TEtykieta;
class TFListaObiektow;
class TF_ZmianaTrybu;
class TGIS_LayerVector;
class TGIS_Shape;
class TGEVRA_ViewerWnd;
class TGIS_Viewer;
class TMalaMapa;
class TManagerWizualizacji;
class TPasekPostepu;
class TPasekStatusu;
class TRaportCollectionItem;
class TRaportyCollection;
class TUstawieniaEdytora;
class TWarstwaCollectionItem;

// A message to the plug-in modules: number, wParam, lParam.
using TPowiadomienieModulow = std::function<void(std::uint32_t komunikat, std::uint32_t wParam, std::uint32_t lParam)>;
// A post on the message bus: the receivers' flags and the code.
using TWyslanieKomunikatu = std::function<void(std::uint8_t flagi, std::uint8_t kod)>;

// The messages the map manager sends to plug-in modules.
namespace komunikatymodulow {
inline constexpr std::uint32_t ZwolnienieMyszy = 1125;
inline constexpr std::uint32_t ZmianaTrybu = 1127;
inline constexpr std::uint32_t PokazanoZaznaczenie = 1128;
inline constexpr std::uint32_t ZmianaEdytora = 1131;
} // namespace komunikatymodulow

// The map manager's posts on the bus: the receivers' flags, then the code
// of a change of the map's state.
namespace postymapy {
inline constexpr std::uint8_t KodStanuMapy = 3;
// After the release that ends a vertex edit.
inline constexpr std::uint8_t PoEdycji = 2;
// After a release or a double click of a selection or insert tool.
inline constexpr std::uint8_t PoOperacjiMyszy = 26;
// After objects were marked or unmarked.
inline constexpr std::uint8_t PoZaznaczeniu = 24;
// After the view moved: centred on a point or on the selection.
inline constexpr std::uint8_t PoWysrodkowaniu = 8;
} // namespace postymapy

// Registers itself as the model's map manager for its lifetime.
class TManagerMapy : public TManagerMapyModelu {
public:
    // Ratios this close to 1, and views that miss less than this share of
    // the map's extent, count as the whole map in view: a zoom in and out
    // again, or the kernel's own rounding, never lands on 1 exactly.
    static constexpr double TolerancjaPelnegoZasiegu = 1e-3;
    // From this ratio on the navigator shows a cross in place of the frame.
    static constexpr double WspolczynnikZnacznika = 65;
    static constexpr int InterwalPodpowiedzi = 2000;

    // The viewers stay their windows'; the status bar may be nil, and its
    // progress controls exist only when it has a fourth panel.
    TManagerMapy(TGEVRA_ViewerWnd* nawigator, TPowiadomienieModulow moduly, TPasekStatusu* pasek,
                 TGEVRA_ViewerWnd* glowna);
    ~TManagerMapy() override;
    TManagerMapy(const TManagerMapy&) = delete;
    TManagerMapy& operator=(const TManagerMapy&) = delete;

    // ---- What the main window connects -------------------------------------------------
    void UstawKomunikator(TWyslanieKomunikatu wyslij) { wyslij_ = std::move(wyslij); }
    // The report tree's current report and layer (nil when none).
    std::function<TRaportCollectionItem*()> AktualnyRaportDrzewa;
    std::function<TWarstwaCollectionItem*()> AktualnaWarstwaDrzewa;
    // Drawn over the layers of the main map on every paint to the screen,
    // the printer or a file: the route and line overlays, then the hover
    // labels.
    std::function<void(TGIS_Viewer& viewer)> RysujNakladki;
    // Takes the hover labels off the main map, repainting when asked;
    // answers whether there were any.
    std::function<bool(bool odswiez)> UsunEtykietyPodpowiedzi;
    // The hover timer's tick.
    std::function<void()> OnPodpowiedz;
    // Has the overlay manager (not owned; it outlives this one) draw its
    // overlays over the main map's layers.
    void UstawManagerWizualizacji(TManagerWizualizacji* wizualizacja);
    // Called with each search shape the selection tools built, before the
    // search: the tests read the shape here and may make the search fail.
    std::function<void(const TGIS_Shape& ksztalt)> OnKsztaltWyboru;
    // Called after every change of the main map's tool that is told to the
    // modules (the right button's pan is not): the ribbon's tool buttons
    // follow the tool whoever changed it.
    std::function<void()> PoZmianieTrybu;
    // The tool switcher, made with the manager; its tools find their ribbon
    // buttons through TF_ZmianaTrybu::UstawPrzyciski.
    TF_ZmianaTrybu& ZmianaTrybu() const;

    // ---- State -----------------------------------------------------------------------
    TDuzaMapa& DuzaMapa() const { return *duzaMapa_; }
    TMalaMapa& MalaMapa() const { return *malaMapa_; }
    TWarstwaCollectionItem* AktualnaWarstwa() const { return aktualnaWarstwa_; }
    // The main map's zoom over its full-extent zoom: 1 with the whole map in
    // view.
    double WspolczynnikPowiekszenia() const { return wspolczynnik_; }
    // The whole main map is in view: the ratio is 1, or the view covers the
    // map's extent.
    bool NaPelnymZasiegu() const;
    // 1 point search without the object list, 2 point, 3 rectangle,
    // 4 circle, 5 polygon.
    std::uint8_t TrybZaznaczania = 1;
    // 1 select, 2 edit, 3 insert, 4 split, 5 merge, 6 clip, 7 common part,
    // 8 symmetric difference.
    std::uint8_t Operacja = 1;
    std::vector<TGIS_Point> PunktyKlikniec;
    TIntList Zaznaczenie;
    // The mode a right-button pan returns to.
    TGIS_ViewerMode ZapamietanyTryb = gisSelect;
    TShiftState StanKlawiszy = 0;
    QPoint OstatniaPozycjaMyszy;
    QTimer& TimerPodpowiedzi() { return timerPodpowiedzi_; }
    // Nil without a fourth panel of the status bar.
    TPasekPostepu* PasekPostepu() const { return pasekPostepu_; }
    QProgressBar* WskaznikZajetosci() const { return wskaznikZajetosci_; }

    // ---- Layers and reports ---------------------------------------------------------------
    // Each does nothing for a nil layer or report.
    void ZaladujWarstwe(TWarstwaCollectionItem* warstwa, bool odswiez);
    // The report's layers in order, then its own layer above them.
    void ZaladujRaport(TRaportCollectionItem* raport);
    // Asks to save unsaved changes first.
    void WyladujWarstwe(TWarstwaCollectionItem* warstwa);
    // Every layer of the report, asking about each one's unsaved changes
    // unless the caller has asked already (pytaj false: what is still
    // unsaved was declined), and its own layer.
    void WyladujRaport(TRaportCollectionItem* raport, bool pytaj = true);
    // Shows the report's layers for the present zoom and hides those of
    // every other open report.
    void PokazRaport(TRaportCollectionItem* raport, TRaportyCollection* raporty);
    // Locks or unlocks the main kernel layers of the report's layers for a
    // bulk change.
    void BlokujWarstwyRaportu(TRaportCollectionItem* raport, bool blokuj);
    // Kierunek 0 one place later in the report (towards the top of the
    // maps), 1 one place earlier.
    void PrzesunWarstwe(TWarstwaCollectionItem* warstwa, int kierunek);
    // Empties both maps without freeing a layer.
    void WyczyscMapy();
    // Ends editing and clears the selection of the layer before.
    void UstawAktualnaWarstwe(TWarstwaCollectionItem* warstwa);
    // Unmarks every shape of the layer's main kernel layer and empties the
    // selection.
    void WyczyscZaznaczenie(TWarstwaCollectionItem* warstwa);
    int LiczbaZaznaczonych() const { return Zaznaczenie.GetCount(); }

    // ---- Selection -----------------------------------------------------------------------
    // Selects what the click points meet on the layer; with Dodaj (Ctrl at
    // the press) adds to the selection, and the point tool's single hit
    // that is selected comes off. Several hits of the point tool are chosen
    // from the object list.
    void Zaznacz(TWarstwaCollectionItem* warstwa, bool dodaj);
    // The uids of the layer's objects that the search shape meets, less
    // those of hidden sub-layers.
    TIntList ZnajdzObiekty(TWarstwaCollectionItem* warstwa);
    // Reads and tests every candidate of the search in full, as the plain
    // version of the faster search: the same hits, kept to check it
    // against.
    void UstawProsteWyszukiwanie(bool proste) { prosteWyszukiwanie_ = proste; }
    // The search shape (or the object to insert) from the click points, in
    // the given layer; nil without the points it needs.
    TGIS_Shape* UtworzKsztaltWyboru(TGIS_LayerVector* warstwa);
    // Sets the shape's selected mark; nothing for a nil shape or a mark
    // already so.
    void UstawZaznaczenieObiektu(TGIS_Shape* ksztalt, bool zaznacz);
    // Marks or unmarks the listed objects under one lock; uids without an
    // object are skipped. The selection itself stays.
    void ZaznaczObiekty(TWarstwaCollectionItem* warstwa, const TIntList& lista, bool zaznacz);
    void PokazZaznaczenie(TWarstwaCollectionItem* warstwa);
    // Unmarks the selection's objects and empties it.
    void OdznaczObiekty(TWarstwaCollectionItem* warstwa);
    // Moves the main map so that every selected object is in view.
    void PrzesunDoZaznaczenia(TWarstwaCollectionItem* warstwa);

    // ---- Hover hints --------------------------------------------------------------------------
    // The hint timer's handler: a label with the hint fields of the object
    // under the resting mouse, from the report's last layer that has one
    // there.
    void PokazPodpowiedz();
    // The label's rows: the title with the layer's name, then the layer's
    // hint fields in their order, valued for the object of that uid.
    void WypelnijEtykiete(TWarstwaCollectionItem& warstwa, std::int32_t uid, TEtykieta& etykieta);

    // ---- Editing commands the mouse hands over to ------------------------------------------
    // Inserts the object the click points draw; true when it was inserted.
    bool WstawObiekt(TWarstwaCollectionItem* warstwa);
    // The commands on the selected objects; with Anuluj false they ask and
    // perform.
    void PolaczObiekty(TWarstwaCollectionItem* warstwa, bool anuluj);
    void PrzytnijObiekty(TWarstwaCollectionItem* warstwa, bool anuluj);
    void CzescWspolnaObiektow(TWarstwaCollectionItem* warstwa, bool anuluj);
    void RoznicaSymetrycznaObiektow(TWarstwaCollectionItem* warstwa, bool anuluj);
    // Operation 4: splits the selected object by the click points' line.
    void WykonajOperacje(TWarstwaCollectionItem* warstwa, int rodzaj);
    // Writes the layer's edits to its map file, asking first when asked to;
    // true when nothing needed saving or the save went through.
    bool ZapiszWarstwe(TWarstwaCollectionItem* warstwa, bool pytaj) override;

    // ---- Editing commands ---------------------------------------------------------------------
    // Each does nothing for a nil layer or one without a main kernel layer.
    TUstawieniaEdytora& UstawieniaEdytora() const { return *ustawieniaEdytora_; }
    // Edits the vertices of the one selected object.
    void RozpocznijEdycjeObiektu(TWarstwaCollectionItem* warstwa);
    // Stores the edit in the record and ends it.
    void ZakonczEdycjeObiektu(TWarstwaCollectionItem* warstwa);
    void UsunEdytowanyObiekt(TWarstwaCollectionItem* warstwa);
    // Deleted objects leave the selection one by one, so a refusal midway
    // leaves only objects that still exist selected.
    void UsunZaznaczoneObiekty(TWarstwaCollectionItem* warstwa);
    void Cofnij();
    void Przywroc();
    bool MoznaCofnac() const;
    bool MoznaPrzywrocic() const;
    // Every unsaved edit of the layer and of its source goes.
    void CofnijWszystko(TWarstwaCollectionItem* warstwa);
    bool WarstwaZmodyfikowana(TWarstwaCollectionItem* warstwa) const;
    // Whether a walk of the layer (a save, an export, an index build) lets
    // events run now: a command or a gesture on its objects would change
    // what the walk writes, so none runs until the walk is over.
    bool WarstwaZajeta(TWarstwaCollectionItem* warstwa) const;
    // The shape's first vertex into the X and Y fields of a point layer
    // built from coordinate columns.
    void ZapiszWspolrzedneWAtrybutach(TWarstwaCollectionItem* warstwa, TGIS_Shape* ksztalt);
    // The X and Y the object's record holds; false when the layer keeps no
    // coordinates in fields or they are not numbers.
    bool WspolrzedneZAtrybutow(TWarstwaCollectionItem* warstwa, std::int32_t uid, TGIS_Point& punkt);

    // ---- Display and navigation ----------------------------------------------------------
    // The bus receiver; the code is not looked at.
    void OdbierzKomunikat(std::uint8_t kod);
    void OdswiezMalaMape(bool pelnyZasieg);
    // The navigator's frame after the main map's view changed.
    void AktualizujRamke();
    // 0 in, 1 out, 2 full extent.
    void Powieksz(int rodzaj);
    void PowiekszWPunkcie(int rodzaj, const QPoint& punkt);
    void WysrodkujMape(const TGIS_Point& punkt);
    void UstawWidocznoscMapy(bool widoczna);
    bool CzyTryb(TGIS_ViewerMode tryb) const;
    bool EdycjaAktywna() const;
    // Zero in either of the last two leaves that setting as it is.
    void UstawTryb(TGIS_ViewerMode tryb, std::uint8_t trybZaznaczania, bool powiadom, std::uint8_t operacja);
    void UstawTekstStatusu(const std::string& tekst);
    // -1 ends; an end of 0 shows the busy indicator; else a position of an
    // end.
    void UstawPostep(int pozycja, int koniec);
    void PokazPowiekszenie(double wspolczynnik);
    void PokazWspolrzedne(double x, double y);
    void PokazLiczbeZaznaczonych(int liczba);

    // ---- Cipher hooks of enciphered map files --------------------------------------------
    // Transform the buffer in place through the cipher library's buffer
    // routines. A failure (no library, no routine, the routine refusing)
    // shows its message and raises, so that the file operation fails: a
    // save keeps the old files, an open fails, and no plain or half-
    // transformed bytes are ever taken for the file's.
    void OdszyfrujBufor(TGIS_StreamAbstract* sender, std::int32_t pozycja, std::int32_t ile, void* bufor) override;
    void ZaszyfrujBufor(TGIS_StreamAbstract* sender, std::int32_t pozycja, std::int32_t ile, void* bufor) override;
    TGIS_ReadWriteEvent HakOdczytu();
    TGIS_ReadWriteEvent HakZapisu();

    // ---- What the drive-time zones ask -----------------------------------------------------
    void UsunPodpowiedzi() override;
    std::vector<std::int32_t> ZaznaczoneObiekty() const override;

private:
    TRaportCollectionItem* AktualnyRaport() const;
    [[noreturn]] void ZglosBladSzyfru(const char* komunikat);
    void Wyslij(std::uint8_t flagi, std::uint8_t kod);
    void Powiadom(std::uint32_t komunikat, std::uint32_t wParam, std::uint32_t lParam);
    void PodlaczDuzaMape();
    void PodlaczMalaMape();
    void UtworzKontrolkiPostepu();
    // Main map events.
    void ZmianaPowiekszenia();
    void Malowanie(TGIS_Viewer& viewer);
    void MyszWcisnieta(TMouseButton button, TShiftState shift, int x, int y);
    void MyszPrzesunieta(TShiftState shift, int x, int y);
    void MyszZwolniona(TMouseButton button, TShiftState shift, int x, int y);
    void KolkoWDol(bool& handled);
    void KolkoWGore(const QPoint& position, bool& handled);
    void MyszOpuscila();
    void MyszPodwojnieKliknieta();
    // The rubber band of a drag or of the polygon's clicks to the mouse.
    void RysujGumke(int x, int y);
    // The click points go, and the band with them.
    void ZakonczGest();
    class TKoniecGestu;
    TFListaObiektow& ListaObiektow();
    // The object list over several hits; false when the user cancelled.
    bool WybierzZListy(TWarstwaCollectionItem* warstwa, TGIS_LayerVector& gis, TIntList& trafione, bool dodaj);
    void UruchomOperacje(TWarstwaCollectionItem* warstwa, std::uint8_t operacja);
    void KomendaNakladki(TWarstwaCollectionItem* warstwa, bool anuluj, std::uint8_t operacja, const char* pytanie);
    // A record for an object that a geometry command made.
    void UtworzRekord(TWarstwaCollectionItem* warstwa, std::int32_t uid);
    // Navigator events.
    void RamkaWcisnieta(TMouseButton button);
    void RamkaPrzesunieta(TShiftState shift, int x, int y);
    void RamkaZwolniona(int x, int y);
    void PrzesunRamke(int x, int y);
    // Removes both kernel layers of a layer item from the maps, asking
    // about unsaved changes first.
    void ZdejmijWarstwe(TWarstwaCollectionItem* warstwa, bool pytaj);
    void PoZdjeciuWarstw();

    std::unique_ptr<TDuzaMapa> duzaMapa_;
    std::unique_ptr<TMalaMapa> malaMapa_;
    std::unique_ptr<TUstawieniaEdytora> ustawieniaEdytora_;
    TGEVRA_ViewerWnd* glowna_;
    TGEVRA_ViewerWnd* nawigator_;
    TPasekStatusu* pasek_;
    TPasekPostepu* pasekPostepu_ = nullptr;
    QProgressBar* wskaznikZajetosci_ = nullptr;
    TPowiadomienieModulow moduly_;
    TWyslanieKomunikatu wyslij_;
    TWarstwaCollectionItem* aktualnaWarstwa_ = nullptr;
    double wspolczynnik_ = 1;
    bool bladSzyfruZgloszony_ = false;
    QTimer timerPodpowiedzi_;
    // Holds the hover labels; not owned.
    TManagerWizualizacji* wizualizacja_ = nullptr;
    // The rubber band: nothing of it drawn yet, its colour, the circle's
    // radius in pixels, and the map point it was last drawn to.
    bool pierwszeRysowanie_ = true;
    // The last press added a click point and no release followed yet: Qt
    // delivers the second press of a double click as a press of its own,
    // and its point is no click of the gesture.
    bool wcisniecieDodaloPunkt_ = false;
    bool prosteWyszukiwanie_ = false;
    TColor kolorGumki_ = 0;
    int promienGumki_ = 0;
    TGIS_Point kotwica_{};
    // Both windows are the main window's children, made once.
    QPointer<TFListaObiektow> listaObiektow_;
    QPointer<TF_ZmianaTrybu> zmianaTrybu_;
};
