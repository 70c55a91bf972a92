/*
 * Wraps the viewer windows of the main map and the navigator, so that callers work with layers,
 * edits and zoom through one small interface. TMapa passes its calls to a viewer that it does not
 * own, with a layer's place in the viewer's list as its drawing order, the last on top. TDuzaMapa
 * and TMalaMapa each own one helper layer, for search shapes and for the frame, and raise it to
 * the top before every refresh. Their destructors empty the viewer first, so it holds no layer
 * that is about to be freed.
 */
#include "mapview/map_wrappers.h"

#include <algorithm>

#include "kernel/params.h"
#include "mapview/gevra_viewer_wnd.h"
#include "platform/text.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/editor.h"

namespace {

// The navigator's frame: silver at 30 % with a two-pixel navy outline.
constexpr int kPrzezroczystoscRamki = 30;
// The same as 0xC0C0C0, that is 192 for each of the three colours.
constexpr TColor kKolorRamki = 12632256;
constexpr int kGruboscObrysuRamki = -2;
// TColor keeps blue in the highest of its three bytes, so this is a dark blue and not a dark red.
constexpr TColor kKolorObrysuRamki = 0x800000;
// The lock under which a shape's geometry is rebuilt in one go.
constexpr std::uint8_t kBlokadaZasiegu = 1;
// Zoom steps of the main map.
constexpr int kMarginesPowiekszania = 50;
constexpr int kMarginesPelnegoZasiegu = -5;
constexpr int kKrokiAnimacji = 3;

} // namespace

// ---- TMapa -------------------------------------------------------------------------------------------

TMapa::TMapa(TGEVRA_ViewerWnd* viewer) : viewer_(viewer) {}

void TMapa::Odswiez()
{
    // The window paints once when the program is back in its event loop,
    // however many repaints a command asked for: a paint of a large layer
    // takes the better part of a second.
    viewer_->LabelsArea().Reset();
    viewer_->InvalidateAll();
}

void TMapa::DodajWarstwe(TGIS_LayerAbstract* layer)
{
    if (layer)
        viewer_->AddLayer(layer);
}

// An open edit is ended first, whichever layer it belongs to, so the editor does not hold a shape
// of a layer that is leaving. As the viewer deletes by name, the index check makes sure that this
// very layer is on the map.
void TMapa::UsunWarstwe(TGIS_LayerAbstract* layer)
{
    if (!layer || viewer_->LayersCount() == 0)
        return;
    if (viewer_->Editor().Editing())
        viewer_->Editor().EndEdit();
    if (IndeksWarstwy(layer) >= 0)
        viewer_->DeleteLayer(layer->Name());
}

void TMapa::WyczyscWarstwy() { viewer_->ClearLayers(); }

// Compares pointers, not names, and gives -1 for a layer that is not in this viewer.
int TMapa::IndeksWarstwy(const TGIS_LayerAbstract* layer) const
{
    const auto& layers = viewer_->Layers();
    const auto it = std::find(layers.begin(), layers.end(), layer);
    return it == layers.end() ? -1 : static_cast<int>(it - layers.begin());
}

// Moves by one place: 0 towards the top, 1 towards the bottom. At either end, for an unknown layer
// or for another direction nothing happens.
void TMapa::PrzesunWarstwe(TGIS_LayerAbstract* layer, int kierunek)
{
    const int index = IndeksWarstwy(layer);
    if (index < 0)
        return;
    if (kierunek == 0 && index < viewer_->LayersCount() - 1)
        viewer_->MoveLayer(index, index + 1);
    else if (kierunek == 1 && index > 0)
        viewer_->MoveLayer(index, index - 1);
}

void TMapa::PrzesunNaWierzch(TGIS_LayerAbstract* layer)
{
    const int index = IndeksWarstwy(layer);
    const int last = viewer_->LayersCount() - 1;
    if (index >= 0 && index != last)
        viewer_->MoveLayer(index, last);
}

void TMapa::UmiescNadAktywnymi(TGIS_LayerAbstract* layer)
{
    if (!layer)
        return;
    int target = 0;
    const auto& layers = viewer_->Layers();
    // Searches from the top down for the first active layer, passing over the technical one, which
    // Odswiez keeps above the rest. With active layers at 0 and 2 and the technical one at 3 the
    // target is 2; with none active it stays 0.
    for (int i = static_cast<int>(layers.size()) - 1; i >= 0; --i)
        if (layers[i]->Active && layers[i]->Name() != TDuzaMapa::NazwaWarstwyTechnicznej) {
            target = i;
            break;
        }
    const int index = IndeksWarstwy(layer);
    if (index >= 0 && index != target)
        viewer_->MoveLayer(index, target);
}

TGIS_ViewerMode TMapa::Tryb() const { return viewer_->Mode(); }

double TMapa::Powiekszenie() const { return viewer_->GetZoom(); }

void TMapa::OdznaczWszystko(TGIS_LayerVector* layer)
{
    if (layer)
        layer->DeselectAll();
}

void TMapa::Cofnij() { viewer_->Editor().Undo(); }

void TMapa::Przywroc() { viewer_->Editor().Redo(); }

bool TMapa::MoznaCofnac() const { return viewer_->Editor().CanUndo(); }

bool TMapa::MoznaPrzywrocic() const { return viewer_->Editor().CanRedo(); }

void TMapa::CofnijWszystko(TGIS_LayerVector* layer)
{
    if (!layer)
        return;
    // The edit is closed before the layer is reverted, so the editor does not go on working on a
    // shape whose changes are being thrown away.
    if (EdycjaAktywna())
        ZakonczEdycje();
    layer->RevertAll();
}

void TMapa::UsunEdytowany(TGIS_LayerVector* layer)
{
    if (!layer)
        return;
    // The uid is read while the editor still has its shape, as the layer needs it after the editor
    // has let go.
    const std::int32_t uid = viewer_->Editor().GetUid();
    viewer_->Editor().DeleteShape();
    layer->DeleteShape(uid);
}

void TMapa::ZakonczEdycje() { viewer_->Editor().EndEdit(); }

bool TMapa::EdycjaAktywna() const { return viewer_->Editor().Editing(); }

void TMapa::UstawWidocznosc(bool visible)
{
    if (viewer_->isVisible() != visible)
        viewer_->setVisible(visible);
}

int TMapa::LiczbaWarstwZPliku(const std::string& path) const
{
    // Both paths are put in upper case, so a file counts as the same whatever the case of its
    // name. Several layers can come from one file, hence a count.
    const std::string wanted = Utf8Upper(path);
    return static_cast<int>(std::count_if(viewer_->Layers().begin(), viewer_->Layers().end(),
                                          [&](const TGIS_LayerAbstract* l) { return Utf8Upper(l->Path) == wanted; }));
}

void TMapa::UstawKolorTla(TColor colour) { viewer_->SetColor(colour); }

void TMapa::UstawKolorZaznaczenia(TColor colour) { viewer_->SelectionColor = colour; }

void TMapa::UstawGruboscZaznaczenia(int width) { viewer_->SelectionWidth = width; }

// ---- TDuzaMapa ---------------------------------------------------------------------------------------

TDuzaMapa::TDuzaMapa(TGEVRA_ViewerWnd* viewer) : TMapa(viewer), warstwaTechniczna_(std::make_unique<TGIS_LayerVector>())
{
    viewer_->SetZoom(1.0);
    // UmiescNadAktywnymi recognises the technical layer by this name and leaves it out of its
    // search.
    warstwaTechniczna_->SetName(NazwaWarstwyTechnicznej);
    DodajWarstwe(warstwaTechniczna_.get());
}

// The body runs before the members are destroyed, so the viewer lets go of the technical layer
// while it still exists.
TDuzaMapa::~TDuzaMapa() { WyczyscWarstwy(); }

void TDuzaMapa::Odswiez()
{
    PrzesunNaWierzch(warstwaTechniczna_.get());
    TMapa::Odswiez();
}

void TDuzaMapa::WyczyscWarstweTechniczna() { warstwaTechniczna_->RevertAll(); }

void TDuzaMapa::Powieksz(int rodzaj)
{
    const TPoint centre = viewer_->MapToScreen(viewer_->Center());
    PowiekszWPunkcie(rodzaj, QPoint(centre.X, centre.Y));
}

// Kind 0 doubles the scale, 1 halves it and 2 shows the whole map, for which the point does not
// matter. An unknown kind zooms nothing.
void TDuzaMapa::PowiekszWPunkcie(int rodzaj, const QPoint& point)
{
    viewer_->SetBigExtentMargin(kMarginesPowiekszania);
    double factor = 0;
    switch (rodzaj) {
    case 0: factor = 2; break;
    case 1: factor = 0.5; break;
    case 2:
        // Has to be set before FullExtent, to replace the wide margin from above. The next zoom
        // step sets the wide one again.
        viewer_->SetBigExtentMargin(kMarginesPelnegoZasiegu);
        viewer_->FullExtent();
        return;
    default: return;
    }
    viewer_->ZoomBy(factor, point, kKrokiAnimacji);
}

// ---- TMalaMapa ---------------------------------------------------------------------------------------

TMalaMapa::TMalaMapa(TGEVRA_ViewerWnd* viewer) : TMapa(viewer)
{
    viewer_->SetZoom(1.0);
    UtworzRamke();
}

TMalaMapa::~TMalaMapa() { WyczyscWarstwy(); }

void TMalaMapa::UtworzRamke()
{
    // The old layer leaves the viewer before the assignment below frees it. ramka_ points into
    // that layer, so it is cleared as well.
    if (warstwaRamki_)
        UsunWarstwe(warstwaRamki_.get());
    ramka_ = nullptr;
    auto layer = std::make_unique<TGIS_LayerVector>();
    layer->SetTransparency(kPrzezroczystoscRamki);
    TGIS_ParamsArea& area = *layer->GetParams()->GetArea();
    area.SetColor(kKolorRamki);
    area.SetOutlineWidth(kGruboscObrysuRamki);
    area.SetOutlineColor(kKolorObrysuRamki);
    layer->SetName(NazwaWarstwyRamki);
    warstwaRamki_ = std::move(layer);
    DodajWarstwe(warstwaRamki_.get());
    // The shape belongs to the layer; ramka_ is only a pointer to it and is valid as long as
    // warstwaRamki_ is.
    ramka_ = warstwaRamki_->CreateShape(gisShapeTypePolygon);
}

void TMalaMapa::Odswiez()
{
    PrzesunNaWierzch(warstwaRamki_.get());
    TMapa::Odswiez();
}

// Redraws the frame as the four corners of the extent, in order round the outline. The lock holds
// from the first point to the last, and OgraniczSrodek later reads the frame's size back from
// these vertices.
void TMalaMapa::UstawRamke(const TGIS_Extent& extent)
{
    ramka_->Reset();
    ramka_->Lock(kBlokadaZasiegu);
    ramka_->AddPart();
    ramka_->AddPoint(GisPoint(extent.XMin, extent.YMin));
    ramka_->AddPoint(GisPoint(extent.XMax, extent.YMin));
    ramka_->AddPoint(GisPoint(extent.XMax, extent.YMax));
    ramka_->AddPoint(GisPoint(extent.XMin, extent.YMax));
    ramka_->Unlock();
    Odswiez();
}

void TMalaMapa::UstawZnacznik(const TGIS_Point& point)
{
    const TGIS_Extent& e = warstwaRamki_->Extent;
    // Half the marker's width, 2 % of the frame layer's width: 1000 units give 20, so the strokes
    // span 40. It must be worked out before Reset takes the old shape's points away.
    const double s = (e.XMax - e.XMin) * 0.02;
    ramka_->Reset();
    ramka_->Lock(kBlokadaZasiegu);
    ramka_->AddPart();
    ramka_->AddPoint(GisPoint(point.X - s, point.Y - s));
    ramka_->AddPoint(GisPoint(point.X + s, point.Y + s));
    // The second part keeps the two diagonals apart; in a single part they would be joined into
    // one outline.
    ramka_->AddPart();
    ramka_->AddPoint(GisPoint(point.X - s, point.Y + s));
    ramka_->AddPoint(GisPoint(point.X + s, point.Y - s));
    ramka_->Unlock();
    Odswiez();
}

// Moves a wanted centre so that the frame around it stays inside the extent. With a frame of 200
// by 100 and an extent of 0 to 1000 by 0 to 500, the centre may lie in 100 to 900 by 50 to 450, so
// (30, 480) becomes (100, 450). A frame without vertices has size 0, and only the extent itself
// limits the point.
TGIS_Point TMalaMapa::OgraniczSrodek(const TGIS_Point& point, const TGIS_Extent& extent) const
{
    // The frame's size from its first four vertices, wherever they lie.
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    // Counts across parts, because the marker has its four vertices in two parts. The first vertex
    // sets all four limits, so the zeros above do not count as a point.
    int seen = 0;
    for (std::int32_t part = 0; part < ramka_->GetNumParts() && seen < 4; ++part)
        for (std::int32_t i = 0; i < ramka_->GetPartSize(part) && seen < 4; ++i, ++seen) {
            const TGIS_Point v = ramka_->GetPoint(part, i);
            xmin = seen ? std::min(xmin, v.X) : v.X;
            xmax = seen ? std::max(xmax, v.X) : v.X;
            ymin = seen ? std::min(ymin, v.Y) : v.Y;
            ymax = seen ? std::max(ymax, v.Y) : v.Y;
        }
    const double w = (xmax - xmin) / 2, h = (ymax - ymin) / 2;
    TGIS_Point result = point;
    if (extent.XMin + w > point.X)
        result.X = extent.XMin + w;
    if (extent.YMin + h > point.Y)
        result.Y = extent.YMin + h;
    if (extent.XMax - w < point.X)
        result.X = extent.XMax - w;
    if (extent.YMax - h < point.Y)
        result.Y = extent.YMax - h;
    return result;
}
