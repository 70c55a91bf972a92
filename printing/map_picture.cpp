#include "printing/map_picture.h"

#include "printing/print_pictures.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

#include <QFile>

#include <cmath>
#include <exception>

namespace {

// One axis of the view against the full extent: the view takes the
// extent's range when it is at least as long, else it is moved inwards
// where it sticks out; the centre's coordinate follows.
void DopasujOs(double& vMin, double& vMax, double eMin, double eMax, double& c, double s)
{
    const double dL = vMin - eMin;
    const double dH = vMax - eMax;
    if (dL == 0 && dH == 0)
        return;
    if (dH >= dL) {
        vMin = eMin;
        vMax = eMax;
        c = s;
    } else if (dL < 0 && dH < 0) {
        vMin -= dL;
        vMax -= dL;
        c -= dL;
    } else if (dL > 0 && dH > 0) {
        vMin -= dH;
        vMax -= dH;
        c -= dH;
    }
}

// The viewer's paint flags for one picture, given back as they were.
class TTrybMalowania {
public:
    TTrybMalowania(TGIS_Viewer& viewer, bool pelne)
        : viewer_(viewer), pelne_(viewer.FullPaint()), przyrostowe_(viewer.IncrementalPaint())
    {
        viewer_.SetFullPaint(pelne);
    }
    ~TTrybMalowania()
    {
        viewer_.SetFullPaint(pelne_);
        viewer_.SetIncrementalPaint(przyrostowe_);
    }
    TTrybMalowania(const TTrybMalowania&) = delete;
    TTrybMalowania& operator=(const TTrybMalowania&) = delete;

private:
    TGIS_Viewer& viewer_;
    bool pelne_, przyrostowe_;
};

} // namespace

TGIS_Extent ZasiegMapy(TGIS_Point& c, const TGIS_Extent& e, const TGIS_Point& s, double hw, double hh, double r)
{
    // A ratio below 1 (zoomed out past the whole map) widens the picture
    // beyond the full extent; one that is no ratio at all (0 from a
    // viewer without a zoom, or not a number) would make it endless.
    if (r == 1 || !(r > 0) || !std::isfinite(r))
        return e;
    TGIS_Extent v = GisExtent(c.X - hw, c.Y - hh, c.X + hw, c.Y + hh);
    DopasujOs(v.XMin, v.XMax, e.XMin, e.XMax, c.X, s.X);
    DopasujOs(v.YMin, v.YMax, e.YMin, e.YMax, c.Y, s.Y);
    const double czynnik = 1 - 1 / r;
    const double dx = czynnik * (e.XMax - e.XMin);
    const double dy = czynnik * (e.YMax - e.YMin);
    const TGIS_Extent i = GisExtent(e.XMin + dx, e.YMin + dy, e.XMax - dx, e.YMax - dy);
    // Beyond a ratio of 2 the middle part is inside out: it holds nothing.
    if (i.XMin > i.XMax || i.YMin > i.YMax)
        return v;
    return GisExtent(std::min(v.XMin, i.XMin), std::min(v.YMin, i.YMin), std::max(v.XMax, i.XMax),
                     std::max(v.YMax, i.YMax));
}

const QByteArray* ObrazMapy(TRenderMap& render, TMapaWydruk& slot)
{
    render.Blad.clear();
    TGIS_Viewer* viewer = render.Viewer;
    if (!viewer)
        return nullptr;
    const TGIS_Point srodek = viewer->Center();
    // The object is marked for its picture only: its selected state, its
    // modified flag and the layer's unsaved changes come back as they were,
    // so printing leaves nothing to save; the viewer's centre comes back too.
    struct Przywroc {
        TGIS_Viewer* viewer;
        TGIS_Point srodek;
        TGIS_LayerVector* warstwa = nullptr;
        TGIS_Shape* ksztalt = nullptr;
        bool zaznaczony = false, zmieniony = false, warstwaZmieniona = false;
        ~Przywroc()
        {
            if (ksztalt) {
                ksztalt->IsSelected = zaznaczony;
                ksztalt->IsModified = zmieniony;
                ksztalt->Invalidate(false);
            }
            if (warstwa)
                warstwa->DataModified = warstwaZmieniona;
            try {
                viewer->MoveCenterTo(srodek);
            } catch (const std::exception&) {
                // The centre was valid a moment ago; nothing better to do.
            }
        }
    } przywroc{viewer, srodek};

    try {
        const TGIS_Point a = viewer->ScreenToMap(GisIntPoint(0, 0));
        const TGIS_Point b = viewer->ScreenToMap(GisIntPoint(slot.Szerokosc(), slot.Wysokosc()));
        const double hw = std::fabs(b.X - a.X) / 2;
        const double hh = std::fabs(b.Y - a.Y) / 2;
        TGIS_Point c = srodek;
        if (slot.Uid != -1 && render.Warstwa) {
            if (TGIS_Shape* ksztalt = render.Warstwa->GetShape(slot.Uid)) {
                c = ksztalt->GetCentroid();
                przywroc.warstwa = render.Warstwa;
                przywroc.warstwaZmieniona = render.Warstwa->DataModified;
                TGIS_Shape* edytowalny = ksztalt->MakeEditable();
                przywroc.ksztalt = edytowalny;
                przywroc.zaznaczony = edytowalny->IsSelected;
                przywroc.zmieniony = edytowalny->IsModified;
                edytowalny->IsSelected = true;
                edytowalny->Invalidate(false);
            }
        }
        const std::string plik = render.Katalog + "/" + slot.NazwaPliku();
        if (slot.Strumien.isEmpty() || render.WymusMapy) {
            const TGIS_Extent zasieg = ZasiegMapy(c, viewer->Extent(), srodek, hw, hh, render.WspolczynnikPowiekszenia);
            viewer->MoveCenterTo(c);
            const TTrybMalowania tryb(*viewer, render.PelneMalowanie);
            if (slot.Szerokosc() <= 0 || slot.Wysokosc() <= 0 ||
                !viewer->ExportToImage(plik, zasieg, slot.Szerokosc(), slot.Wysokosc(), 100, 0, 96)) {
                render.Blad = "mapa " + slot.NazwaPliku() + ": eksport obrazu mapy nie powiódł się";
                return nullptr;
            }
        }
        QFile wynik(QString::fromStdString(plik));
        if (!wynik.open(QIODevice::ReadOnly)) {
            render.Blad = "mapa " + slot.NazwaPliku() + ": nie można odczytać pliku " + plik;
            return nullptr;
        }
        slot.Strumien = wynik.readAll();
        return &slot.Strumien;
    } catch (const std::exception& e) {
        render.Blad = "mapa " + slot.NazwaPliku() + ": " + e.what();
        return nullptr;
    }
}
