#pragma once
// The context switcher: the ribbon offers only the commands that fit what the
// user is working on. It keeps the context mode and, when asked, applies that
// mode's fixed tables to the tabs, groups, controls and commands, lets the
// plug-in host show its buttons for the mode, and hides the groups and tabs
// left without anything to show. It only shows and hides; enabling commands
// and loading values is the context refresh's work, which calls it first.
#include "platform/enum_set.h"
#include "shell/ribbon_layout.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>

class QAction;
class Ribbon;
class RibbonGroup;
class RibbonTab;
class TPersistent;

enum t_ZaznaczaneObiekty : std::uint8_t {
    zoBrak,             // nothing selected (the initial mode)
    zoRaport,           // a report selected in the report tree
    zoWarstwa,          // a layer
    zoPodwarstwa,       // a sub-layer
    zoObiektMapy,       // never set by the program; applied like zoBrak
    zoObiektMapyBrak,   // map work on the current layer, nothing selected
    zoObiektMapyJeden,  // one object selected
    zoObiektMapyWiele,  // two or more
    zoObiektMapyEdycja, // the shape of an object is being edited
};
inline constexpr int kLiczbaTrybow = 9;
using TDostepnoscFunkcji = EnumSet<t_ZaznaczaneObiekty, std::uint16_t>;

// What the switcher reads of the layer it is applied to (for a sub-layer, of
// the layer that owns it).
struct TCechyWarstwy {
    bool maWizualizacje = false;   // its visualisation set is not empty
    bool zrodloMapa = false;       // its data source is the map's own table
    bool zrodloBazaDanych = false; // its data source is a database
    bool maWarstweGIS = false;     // its main kernel layer exists
    bool punkty = false;           // the kernel layer holds points or multipoints
    bool linie = false;            // ... arcs
    bool poligony = false;         // ... polygons
    bool symbolCzcionki = false;   // its style's symbol is a font symbol
    bool symbolObrazka = false;    // ... a picture symbol
    bool maBitmape = false;        // its style's Bitmapa is not empty
    bool maSymbol = false;         // its style's Symbol text is not empty
};

// Reads the facts of the object the switch is applied to; nothing when the
// object is no layer or sub-layer.
using TCzytajWarstwe = std::function<std::optional<TCechyWarstwy>(TPersistent* obiekt, t_ZaznaczaneObiekty tryb)>;
// The plug-in host's part of a switch (its buttons for the mode).
using TPokazPrzyciskiModulow = std::function<void(t_ZaznaczaneObiekty tryb)>;

class TManagerFunkcji {
public:
    // The ribbon as ZbudujWstazkeGlowna lays it out; commands are found by
    // name through akcja. Neither is owned; both outlive the switcher.
    TManagerFunkcji(Ribbon& ribbon, TSzukajAkcji akcja, TCzytajWarstwe czytajWarstwe);
    TManagerFunkcji(const TManagerFunkcji&) = delete;
    TManagerFunkcji& operator=(const TManagerFunkcji&) = delete;

    t_ZaznaczaneObiekty Tryb() const { return tryb_; }
    TPersistent* AktualnyObiekt() const { return aktualnyObiekt_; }

    // Stores a different mode and forgets the object; the same mode changes
    // nothing. A number outside the modes is logged and refused.
    void UstawTryb(int tryb);
    // Applies the stored mode to the ribbon for the object: the report in
    // mode 1, the layer in modes 2 and 5 to 8, the sub-layer in mode 3.
    void PokazFunkcje(TPersistent* obiekt);
    // Hides the shown groups without a shown control, then the shown tabs
    // without a shown group; never shows anything.
    static void UkryjPusteGrupy(Ribbon& ribbon);
    // Layouts of the shared marker and fill sub-menu for a layer.
    void UstawMenuZnacznika(const TCechyWarstwy& warstwa);
    void UstawMenuWypelnienia(const TCechyWarstwy& warstwa);

    void UstawPrzyciskiModulow(TPokazPrzyciskiModulow pokaz) { przyciskiModulow_ = std::move(pokaz); }

private:
    enum class Kolumna { Raport, Warstwa, Podwarstwa, ObiektyMapy, Edycja, Brak };
    static Kolumna KolumnaTrybu(t_ZaznaczaneObiekty tryb);

    // Elements by name: commands first, then the ribbon's controls; found
    // once and kept. A name found in neither is logged once.
    QAction* Akcja(std::string_view nazwa);
    RibbonGroup* Grupa(std::string_view nazwa);
    RibbonTab* Zakladka(std::string_view nazwa);
    void Pokaz(std::string_view nazwa, bool widoczny);
    void PokazGrupe(std::string_view nazwa, bool widoczna);
    void PokazZakladke(std::string_view nazwa, bool widoczna);
    void Brakuje(std::string_view nazwa, const char* rodzaj);

    void ZastosujZakladki(Kolumna k, const TCechyWarstwy& cechy);
    void ZawartoscRaport(Kolumna k);
    void ZawartoscWidok(Kolumna k);
    void ZawartoscWarstwa(Kolumna k, const TCechyWarstwy& cechy);
    void ZawartoscPodwarstwa(Kolumna k);
    void ZawartoscPole(Kolumna k, const TCechyWarstwy& cechy);
    void ZawartoscOkna(Kolumna k);
    void ZawartoscEdytor(Kolumna k);
    void ZawartoscAnaliza(Kolumna k);
    void RegulaW(const TCechyWarstwy& cechy);
    void RegulaE(const TCechyWarstwy& cechy);
    void RegulaObrazka(const TCechyWarstwy& cechy);

    Ribbon& ribbon_;
    TSzukajAkcji akcja_;
    TCzytajWarstwe czytajWarstwe_;
    TPokazPrzyciskiModulow przyciskiModulow_;
    t_ZaznaczaneObiekty tryb_ = zoBrak;
    TPersistent* aktualnyObiekt_ = nullptr;
    std::unordered_map<std::string_view, QAction*> akcje_;
    std::unordered_map<std::string_view, RibbonGroup*> grupy_;
    std::unordered_map<std::string_view, RibbonTab*> zakladki_;
};
