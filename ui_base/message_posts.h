#pragma once
// Who posts what on the message bus: the receivers (as the set's byte) and
// the code of each kind of change, so that a poster names its change and the
// flags and code stay in one place.
#include <cstdint>

struct TPostKomunikatu {
    std::uint8_t flagi;
    std::uint8_t kod;
};

namespace posty {

// Report created, opened or closed; layer added (after its wizards), deleted
// or edited; visualisation wizard finished with OK, visualisation deleted.
inline constexpr TPostKomunikatu ZmianaDokumentu{1, 0};
// Zoom by rectangle, pan, the selection tools, deselect, editing commands on
// objects and inserts, undo, redo, saving a layer's changes.
inline constexpr TPostKomunikatu NarzedzieMapy{2, 1};
// End of editing, object deleted, attribute editor closed with OK, all
// changes reverted.
inline constexpr TPostKomunikatu KoniecEdycji{26, 1};
// Layer moved closer or further.
inline constexpr TPostKomunikatu KolejnoscWarstw{14, 1};
// Data window shown, ranking computed.
inline constexpr TPostKomunikatu OknoDanych{16, 1};
// Background colour, selection colour and width; style editors.
inline constexpr TPostKomunikatu UstawienieMapy{8, 1};
// Shape style editors that change the legend too: with the point map in the
// layer's visualisation, the legend window as well.
inline constexpr TPostKomunikatu StylZLegenda{12, 1};
inline constexpr TPostKomunikatu StylZLegendaPunktowa{44, 1};
// Report name, layer name.
inline constexpr TPostKomunikatu Nazwa{4, 1};
// Field added or edited.
inline constexpr TPostKomunikatu PoleDodane{30, 0};
// Field deleted or refreshed, all fields refreshed, fields imported, a new
// field from the ranking wizard.
inline constexpr TPostKomunikatu PolaZmienione{26, 0};
// Drive-time zone added or edited; deleted or computed.
inline constexpr TPostKomunikatu StrefaDodana{14, 0};
inline constexpr TPostKomunikatu StrefaWyznaczona{8, 0};
// Report tree selection changed (by what the new node needs), and a layer
// shown or hidden with the tree's activity check box.
inline constexpr TPostKomunikatu WyborWDrzewieWszystko{58, 2};
inline constexpr TPostKomunikatu WyborWDrzewieDane{18, 2};
inline constexpr TPostKomunikatu WyborWDrzewieOkno{2, 2};
inline constexpr TPostKomunikatu AktywnoscWarstwy{10, 2};
// Layer manager: activate, deactivate or invert all layers.
inline constexpr TPostKomunikatu AktywnoscWszystkichWarstw{8, 2};
// Map manager after a mouse release, double click, selection shown, zoom to
// objects or centring, by what it changed.
inline constexpr TPostKomunikatu StanMapyOkno{2, 3};
inline constexpr TPostKomunikatu StanMapyEdycja{26, 3};
inline constexpr TPostKomunikatu StanMapyZaznaczenie{24, 3};
inline constexpr TPostKomunikatu StanMapyWidok{8, 3};
// Data window: selected rows shown on the map, deselect on the map, its rows
// selected on the map, a row double-clicked.
inline constexpr TPostKomunikatu WierszeNaMapie{2, 4};
inline constexpr TPostKomunikatu OdznaczenieZOknaDanych{18, 0};
inline constexpr TPostKomunikatu ZaznaczenieZOknaDanych{2, 0};
inline constexpr TPostKomunikatu WierszDwuklik{8, 0};
// Host interface: select by value or values; start editing an object; end
// editing or delete the edited object; undo and redo; re-apply layers.
inline constexpr TPostKomunikatu ModulZaznaczenie{2, 0};
inline constexpr TPostKomunikatu ModulPoczatekEdycji{2, 4};
inline constexpr TPostKomunikatu ModulKoniecEdycji{26, 1};
inline constexpr TPostKomunikatu ModulCofnij{2, 1};
inline constexpr TPostKomunikatu ModulWarstwy{1, 3};

// Every post above, for checks over the whole table.
inline constexpr TPostKomunikatu kWszystkie[] = {
    ZmianaDokumentu,
    NarzedzieMapy,
    KoniecEdycji,
    KolejnoscWarstw,
    OknoDanych,
    UstawienieMapy,
    StylZLegenda,
    StylZLegendaPunktowa,
    Nazwa,
    PoleDodane,
    PolaZmienione,
    StrefaDodana,
    StrefaWyznaczona,
    WyborWDrzewieWszystko,
    WyborWDrzewieDane,
    WyborWDrzewieOkno,
    AktywnoscWarstwy,
    AktywnoscWszystkichWarstw,
    StanMapyOkno,
    StanMapyEdycja,
    StanMapyZaznaczenie,
    StanMapyWidok,
    WierszeNaMapie,
    OdznaczenieZOknaDanych,
    ZaznaczenieZOknaDanych,
    WierszDwuklik,
    ModulZaznaczenie,
    ModulPoczatekEdycji,
    ModulKoniecEdycji,
    ModulCofnij,
    ModulWarstwy,
};

} // namespace posty
