#pragma once
// The outline of a drive-time zone around one point: the roads reached
// from it within a distance or a time along the network, and their outline,
// exact (the roads' buffers united) or simplified (their hull cut by the
// regions of a labelled grid). The network is cached by its owner, one for
// the road layer used last, and rebuilt when that layer changed since.
#include "kernel/gis_types.h"
#include "model/report/drive_time_zones.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TGIS_LayerVector;
class TGIS_Shape;
class TGIS_GroundFrame;
class TGIS_ShortestPath;
class TLinkOdlegloscList;

// Too many grid cells for an extent: the zone of that object is not built.
inline constexpr double kNajwiecejKomorekSiatki = 1e7;

// The one cached road network. It is current while the road layer it was
// built from has the same identity and change counter: an address alone
// could be taken by another layer after the first was freed, and a road
// edited since would give a stale graph.
class TSiecDrogStref {
public:
    TSiecDrogStref();
    ~TSiecDrogStref();
    TSiecDrogStref(const TSiecDrogStref&) = delete;
    TSiecDrogStref& operator=(const TSiecDrogStref&) = delete;

    using TKoszt = std::function<void(TGIS_Shape*, double&, double&)>;
    using TAkceptacja = std::function<void(TGIS_Shape*, bool&)>;
    // The network of the road layer with the hooks bound, built when there
    // is none or it was built from another layer or an earlier state. The
    // cost hook is asked at every weighing of a road (the searches' slow
    // walk through the link objects).
    TGIS_ShortestPath& Siec(TGIS_LayerVector* drogi, const TKoszt& koszt, const TAkceptacja& akceptacja);
    // The same for a cost hook that gives every road fixed costs, which
    // `kluczKosztow` names (equal keys, equal costs): the roads are weighed
    // once per key and the searches take the compact walk.
    TGIS_ShortestPath& Siec(TGIS_LayerVector* drogi, const TKoszt& koszt, const TAkceptacja& akceptacja,
                            const std::string& kluczKosztow);
    // How many times a network was built, and its roads weighed again for
    // another key (for the cache's tests).
    int LiczbaBudowan() const { return budowy_; }
    int LiczbaWazen() const { return wazenia_; }
    void Zwolnij();
    // Frees the network when it was built over that layer.
    void ZapomnijWarstwe(const TGIS_LayerVector* drogi);
    bool Zbudowana() const { return siec_ != nullptr; }
    // The network built last, or none.
    const TGIS_ShortestPath* Biezaca() const { return siec_.get(); }

private:
    TGIS_ShortestPath& Przygotuj(TGIS_LayerVector* drogi, const TKoszt& koszt, const TAkceptacja& akceptacja,
                                 const std::string* kluczKosztow);

    std::unique_ptr<TGIS_ShortestPath> siec_;
    std::uint64_t tozsamosc_ = 0;
    std::uint64_t licznikZmian_ = 0;
    // The key of the costs the roads hold; none: weighed at every search.
    std::optional<std::string> klucz_;
    int budowy_ = 0;
    int wazenia_ = 0;
};

struct TParametryObrysu {
    double Rozmiar = 0;
    bool WgOdleglosci = true;
    bool UwzgledniajSkrzyzowania = false;
    bool Dokladny = true;
};

// The outline of the roads reached from `srodek`, a new polygon owned by the
// caller, in the road layer's coordinates; none when nothing was reached.
// Sizes are metres on the ground (see TGIS_NetworkGround): on a layer in
// degrees the outline is built in a plane in metres around the start. Raises Exception with the message
// of the object's failure (no road to start from, a grid too large).
// With `sekundySzukania` the processor seconds of the search (the reset,
// the snapping and the reach) are left there.
std::unique_ptr<TGIS_Shape> WyznaczObrysStrefy(TGIS_ShortestPath& siec, const TGIS_Point& srodek,
                                               const TParametryObrysu& parametry, double* sekundySzukania = nullptr);

// The exact outline: each reached road buffered by max(80, (rozmiar - its
// distance) x f) with 2 points per quarter, united. With a frame the roads
// are moved into it and the outline is in the frame's coordinates.
std::unique_ptr<TGIS_Shape> ObrysDokladny(TGIS_LayerVector* drogi, const TLinkOdlegloscList& odcinki,
                                          const TParametryObrysu& parametry, const TGIS_GroundFrame* uklad = nullptr);
// The region labelled inside of the grid of the reached roads' vertices
// ("0Strefa") and the other roads' vertices ("1PozaStrefa") in the extent;
// without a given extent, the reached vertices' box. The extent used
// (widened) is left in `zakres`. With a frame, the vertices, the extent and
// the region are in the frame's coordinates.
std::unique_ptr<TGIS_Shape> StrefaZSiatki(TGIS_LayerVector* drogi, const TLinkOdlegloscList& odcinki,
                                          TGIS_Extent& zakres, bool zakresPodany,
                                          const TGIS_GroundFrame* uklad = nullptr);

// The program's owner of the one cached network: the zones' outlines
// through it. The network's overlay reads its road layer to the end, so the
// owner is told before a road layer is freed and drops the network first.
class TObrysyStrefSieci : public TObrysyStref {
public:
    std::unique_ptr<TGIS_Shape> Obrys(TStrefaDojazduItems& strefa, TGIS_LayerVector* drogi,
                                      const TGIS_Point& srodek) override;
    void ZapomnijWarstwe(const TGIS_LayerVector* warstwa) override { siec_.ZapomnijWarstwe(warstwa); }
    TSiecDrogStref& Siec() { return siec_; }

    // The searches of the outlines drawn so far: how many, how many took
    // the compact walk, and their processor seconds (for the benchmark).
    struct TSzukania {
        int Liczba = 0;
        int Kompaktowe = 0;
        double Sekundy = 0;
    };
    const TSzukania& Szukania() const { return szukania_; }
    void ZerujSzukania() { szukania_ = {}; }

private:
    TSiecDrogStref siec_;
    TSzukania szukania_;
};
