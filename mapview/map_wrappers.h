#pragma once
// The two maps of the program as the map manager drives them: the main map
// with its technical layer (search shapes of the selection tools, the
// cutting line of a split) and the navigator with its frame, the outline of
// what the main map shows. The wrappers add layer ordering, zoom steps and
// the editor's shortcuts to the kernel's viewer; they hold no document
// state: the report model owns the layers they show, and taking a layer off
// a map only unlinks it.
#include <QPoint>

#include <memory>
#include <string>

#include "kernel/gis_types.h"
#include "viewer/viewer_wnd.h"

class TGEVRA_ViewerWnd;
class TGIS_LayerAbstract;
class TGIS_LayerVector;
class TGIS_Shape;

class TMapa {
public:
    // The viewer stays the window's; every operation does nothing for a nil
    // layer.
    explicit TMapa(TGEVRA_ViewerWnd* viewer);
    virtual ~TMapa() = default;
    TMapa(const TMapa&) = delete;
    TMapa& operator=(const TMapa&) = delete;

    TGEVRA_ViewerWnd* Viewer() const { return viewer_; }
    // A drag of the navigator's frame is under way.
    bool Przeciaganie = false;

    // Repaints: labels reset, the visible extent invalidated; the window
    // paints at its next paint event.
    virtual void Odswiez();

    void DodajWarstwe(TGIS_LayerAbstract* layer);
    // Ends shape editing first; a layer the viewer does not hold is left
    // alone.
    void UsunWarstwe(TGIS_LayerAbstract* layer);
    void WyczyscWarstwy();
    // Kierunek 0 one place towards the top, 1 towards the bottom.
    void PrzesunWarstwe(TGIS_LayerAbstract* layer, int kierunek);
    void PrzesunNaWierzch(TGIS_LayerAbstract* layer);
    // To the highest place held by an active layer other than the main
    // map's technical layer (0 when none).
    void UmiescNadAktywnymi(TGIS_LayerAbstract* layer);
    // The index of the layer in the viewer's list, -1 when absent.
    int IndeksWarstwy(const TGIS_LayerAbstract* layer) const;

    TGIS_ViewerMode Tryb() const;
    bool CzyTryb(TGIS_ViewerMode mode) const { return Tryb() == mode; }
    double Powiekszenie() const;

    void OdznaczWszystko(TGIS_LayerVector* layer);
    void Cofnij();
    void Przywroc();
    bool MoznaCofnac() const;
    bool MoznaPrzywrocic() const;
    void CofnijWszystko(TGIS_LayerVector* layer);
    void UsunEdytowany(TGIS_LayerVector* layer);
    void ZakonczEdycje();
    bool EdycjaAktywna() const;

    void UstawWidocznosc(bool visible);
    // Layers whose file is that path, compared in upper case.
    int LiczbaWarstwZPliku(const std::string& path) const;
    void UstawKolorTla(TColor colour);
    // Stored for the next paint; nothing repaints now.
    void UstawKolorZaznaczenia(TColor colour);
    void UstawGruboscZaznaczenia(int width);

protected:
    TGEVRA_ViewerWnd* viewer_;
};

class TDuzaMapa : public TMapa {
public:
    static constexpr const char* NazwaWarstwyTechnicznej = "DuzaMapa_WarstwaTechniczna";

    explicit TDuzaMapa(TGEVRA_ViewerWnd* viewer);
    ~TDuzaMapa() override;

    // The technical layer first goes back on top.
    void Odswiez() override;
    TGIS_LayerVector* WarstwaTechniczna() const { return warstwaTechniczna_.get(); }
    void WyczyscWarstweTechniczna();
    // Rodzaj 0 zooms in twice about the view's centre, 1 out, 2 shows the
    // full extent; any other value does nothing.
    void Powieksz(int rodzaj);
    // The same about a pixel of the viewer.
    void PowiekszWPunkcie(int rodzaj, const QPoint& point);

private:
    std::unique_ptr<TGIS_LayerVector> warstwaTechniczna_;
};

class TMalaMapa : public TMapa {
public:
    static constexpr const char* NazwaWarstwyRamki = "MalaMapa_Ramka";

    explicit TMalaMapa(TGEVRA_ViewerWnd* viewer);
    ~TMalaMapa() override;

    // The frame layer first goes back on top.
    void Odswiez() override;
    // A new frame layer with an empty frame in place of the one before,
    // which leaves the viewer and is freed.
    void UtworzRamke();
    TGIS_LayerVector* WarstwaRamki() const { return warstwaRamki_.get(); }
    TGIS_Shape* Ramka() const { return ramka_; }
    // The frame outlines the extent.
    void UstawRamke(const TGIS_Extent& extent);
    // A cross in place of the frame, 2 % of the frame layer's width from
    // the point each way: the frame of a much magnified main map would be
    // too small to see.
    void UstawZnacznik(const TGIS_Point& point);
    // The point moved so that a frame of the present size centred on it
    // stays inside the extent; when the frame is larger, its top right
    // corner goes on the extent's.
    TGIS_Point OgraniczSrodek(const TGIS_Point& point, const TGIS_Extent& extent) const;

private:
    std::unique_ptr<TGIS_LayerVector> warstwaRamki_;
    TGIS_Shape* ramka_ = nullptr;
};
