/*
 * Writes a layer's stored look into the kernel's parameter sections and publishes the settings
 * behind it as named properties. A form holds field names, chart series and value ranges, and
 * reaches its layer's section 0 through one helper that answers null when there is nothing to
 * write to. Each map or chart method first resets what an earlier visualisation left, then checks
 * the value field's extremes, and only then writes the renderer. Ranges become filter texts for
 * sub-layers instead. The chart method finishes by copying section 0's chart and renderer into the
 * remaining sections.
 */
#include "model/report/visualisation.h"

#include "kernel/bitmap.h"
#include "kernel/params.h"
#include "kernel/params_list.h"
#include "model/report/report_layer.h"
#include "model/base/ui_services.h"
#include "model/base/style_resources.h"
#include "platform/number_format.h"
#include "vector/layer_vector.h"

#include <charconv>
#include <cmath>
#include <limits>

GEVRA_PUBLISH(TSerieCollectionItem, TObjectCollectionItem, "TSerieCollectionItem", p)
{
    p.String("PoleWartosci", &TSerieCollectionItem::PoleWartosci);
    p.String("Opis", &TSerieCollectionItem::Opis);
    p.Boolean("Widoczna", &TSerieCollectionItem::Widoczna);
}

GEVRA_PUBLISH(TSerieCollection, TObjectCollection, "TSerieCollection", p) {}

GEVRA_PUBLISH(TPrzedzialyMapyTematycznejCollectionItem, TObjectCollectionItem,
              "TPrzedzialyMapyTematycznejCollectionItem", p)
{
    using C = TPrzedzialyMapyTematycznejCollectionItem;
    // Bounds are published unchecked: a reversed or non-finite pair is kept as given, and only
    // UtworzFiltr turns it into a filter without matches.
    p.Float("PoczatekPrzedzialu", &C::PoczatekPrzedzialu);
    p.Float("KoniecPrzedzialu", &C::KoniecPrzedzialu);
    p.Color("Kolor", &C::Kolor);
}

GEVRA_PUBLISH(TPrzedzialyMapyTematycznejCollection, TObjectCollection, "TPrzedzialyMapyTematycznejCollection", p) {}

GEVRA_PUBLISH(TFormaWizualizacji, TPersistent, "TFormaWizualizacji", p)
{
    using C = TFormaWizualizacji;
    // The names stand in the order of the enum's values, because Bit() makes the mask from the
    // position: a point map is 1, a thematic map 2, bars 4 and pies 8.
    p.Set("TypWizualizacji", "t_TypyWizualizacjiWarstwy",
          {"twPunktowa", "twTematyczna", "twWykresSlupkowy", "twWykresCiastkowy"}, &C::TypWizualizacji);
    p.String("PoleWspolrzednejX", &C::PoleWspolrzednejX);
    p.String("PoleWspolrzednejY", &C::PoleWspolrzednejY);
    p.String("PoleWartosci", &C::PoleWartosci);
    p.String("PolaGrupujace", &C::PolaGrupujace);
    p.String("PolaOpisuGrup", &C::PolaOpisuGrup);
    // Goes through the setter, so assigning this property also updates the label field of section
    // 0 when the layer has one.
    p.String("PoleOpisu", &C::GetPoleOpisu, &C::SetPoleOpisu);
    p.Color("KolorPoczatkowy", &C::KolorPoczatkowy);
    p.Color("KolorKoncowy", &C::KolorKoncowy);
    p.Owned("Serie", &C::GetSerie);
    p.Integer("ProcentWielkosciWykresu", &C::ProcentWielkosciWykresu);
    p.String("TytulMapy", &C::TytulMapy);
    p.Owned("PrzedzialyMapyTematycznej", &C::GetPrzedzialyMapyTematycznej);
    p.Boolean("UzywajPrzedzialowMapyTematycznej", &C::UzywajPrzedzialowMapyTematycznej);
    p.Boolean("ProponujPrzedzialyMapyTematycznej", &C::ProponujPrzedzialyMapyTematycznej);
}

// ---------------------------------------------------------------- ranges

namespace {

// A bound as a number constant of the kernel's query language: '.' as the
// separator, no exponent (the language reads no signed one), the sign an
// operator of its own, and digits enough to read back the same double.
std::string LiczbaZapytania(double value)
{
    // 400 characters hold every finite double in fixed notation: the largest has 309 digits before
    // the point, and the tiniest need well under 350 characters with their leading zeros. The "0"
    // fallback is thus not reached for the finite bounds UtworzFiltr passes.
    char buf[400];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

} // namespace

std::string TPrzedzialyMapyTematycznejCollectionItem::UtworzFiltr() const
{
    // The value field belongs to the form that owns the collection, not to the range. An item
    // outside a collection, or in one without a form as owner, gets an empty field name and the
    // quoted form of the bounds.
    std::string field;
    const TFormaWizualizacji* form = nullptr;
    if (TObjectCollection* c = GetCollection())
        if ((form = dynamic_cast<TFormaWizualizacji*>(c->GetOwner())))
            field = form->PoleWartosci;
    double start = PoczatekPrzedzialu, end = KoniecPrzedzialu;
    // A reversed or non-finite range matches nothing, whatever the values.
    if (!std::isfinite(start) || !std::isfinite(end) || start > end) {
        // The stored bounds stay as they are; only the local copies change. A range from 20 to 10
        // is written as >= 1 and <= 0, which no number satisfies.
        start = 1;
        end = 0;
    }
    if (form && form->PoleWartosciTekstowe()) {
        // Numbers held as text would compare as texts with a text bound
        // ('9' above '14'); against a number the kernel reads them as
        // numbers, as the legend and the proposed ranges do.
        return "\"" + field + "\" >= " + LiczbaZapytania(start) + " and \"" + field + "\" <= " + LiczbaZapytania(end);
    }
    // Stored filters and range lookups use ',' as the decimal separator.
    return "\"" + field + "\" >= '" + FormatFloatGeneral(start, 15, ',') + "' and \"" + field + "\" <= '" +
           FormatFloatGeneral(end, 15, ',') + "'";
}

TPrzedzialyMapyTematycznejCollectionItem*
TPrzedzialyMapyTematycznejCollection::ZnajdzPrzedzial(const std::string& filtr) const
{
    // Filters are rebuilt and compared as text, so a filter made for another value field, or
    // before a bound changed, is not found. Equal ranges give equal texts, as do all reversed ones
    // over the same field; the first in the collection wins.
    for (int i = 0; i < Count(); ++i)
        if (PobierzPrzedzial(i)->UtworzFiltr() == filtr)
            return PobierzPrzedzial(i);
    return nullptr;
}

// ---------------------------------------------------------------- form

TFormaWizualizacji::TFormaWizualizacji(TWarstwaCollectionItem* warstwa)
    : warstwa_(warstwa), serie_(std::make_unique<TSerieCollection>()),
      przedzialy_(std::make_unique<TPrzedzialyMapyTematycznejCollection>(this))
{
    // Both collections must exist by now, since the defaults clear them. The ranges were given
    // this form as owner, which is how UtworzFiltr finds the value field.
    UstawDomyslne();
}

TFormaWizualizacji::~TFormaWizualizacji() = default;

// Defined here because the header only forward-declares the layer class, and the conversion to its
// base needs the full type.
TPersistent* TFormaWizualizacji::GetOwner() const { return warstwa_; }

void TFormaWizualizacji::UstawDomyslne()
{
    TypWizualizacji = 0;
    PoleWspolrzednejX.clear();
    PoleWspolrzednejY.clear();
    PoleWartosci.clear();
    PolaGrupujace.clear();
    PolaOpisuGrup.clear();
    // Cleared directly, not through SetPoleOpisu, so resetting the form leaves the kernel's label
    // field as it is until the setter or ZastosujStyl writes it.
    poleOpisu_.clear();
    KolorPoczatkowy = 0;
    KolorKoncowy = 0;
    serie_->Clear();
    ProcentWielkosciWykresu = 100;
    TytulMapy.clear();
    przedzialy_->Clear();
    UzywajPrzedzialowMapyTematycznej = true;
    ProponujPrzedzialyMapyTematycznej = true;
}

namespace {

TGIS_ParamsSectionVector* Sekcja0(TWarstwaCollectionItem* layer) { return layer ? WybierzSekcjeStylu(layer) : nullptr; }

void KomunikatNieliczbowe(const std::string& pole)
{
    PokazBlad("Pole " + pole +
              " zawiera dane które nie są numeryczne.\n\rPole wartości może zawierać tylko wartości numeryczne.\n\r"
              "Proszę zmienić pole wartośći w kreatorze wizualizacji.");
}

int32_t Skalowany(double value, int32_t percent)
{
    // The product is formed in double and clamped before the cast, as converting an out-of-range
    // double to int32_t is undefined. 500 at 150 percent gives 750; 1200 at 200000000 percent
    // would be 2400000000 and stops at 2147483647.
    const double scaled = std::nearbyint(value * double(percent) / 100.0);
    return int32_t(
        std::clamp(scaled, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

} // namespace

void TFormaWizualizacji::SetPoleOpisu(const std::string& v)
{
    // Stored before the section is looked up, so the name survives without a layer or section and
    // ZastosujUstawienia can write it later.
    poleOpisu_ = v;
    if (TGIS_ParamsSectionVector* s = Sekcja0(warstwa_))
        s->GetLabel()->SetField(v);
}

void TFormaWizualizacji::ZastosujUstawienia() { SetPoleOpisu(poleOpisu_); }

bool TFormaWizualizacji::PoleWartosciTekstowe() const
{
    // A missing layer, source or field counts as not text, which makes UtworzFiltr choose the
    // quoted bounds.
    TZrodloDanych* source = warstwa_ ? warstwa_->GetZrodloDanych() : nullptr;
    const TPoleZrodlaDanychCollectionItem* field = source ? source->GetPola()->ZnajdzPole(PoleWartosci) : nullptr;
    return field && field->GetTypGIS() == gisFieldTypeString;
}

namespace {

// The sub-layers' sections of the layer: copies of section 0 that carry its
// visualisation (the renderer and the chart) for the objects they draw.
template <class Write>
void KazdaSekcjaPodwarstwy(TWarstwaCollectionItem* layer, Write&& write)
{
    TGIS_LayerVector* gis = layer ? layer->PobierzWarstweGIS() : nullptr;
    TGIS_ParamsList* list = gis ? gis->ParamsList() : nullptr;
    if (!list)
        return;
    // Starts at 1: section 0 is the layer's own and is handled by the callers, which in
    // ZastosujWykres also use it as the source of the copy.
    for (int i = 1; i < list->Count(); ++i)
        if (auto* s = dynamic_cast<TGIS_ParamsSectionVector*>(list->GetItem(i)))
            write(*s);
    // Leaves section 0 selected after the walk, whatever was selected before.
    list->SetSelected(0);
}

void WyczyscTekstyWizualizacji(TGIS_ParamsSectionVector& s)
{
    // Only texts are emptied here. Zones, extremes, sizes and colours of the renderer are not
    // written, so each method that sets an expression must set those it relies on as well.
    s.GetChart()->SetValues("");
    s.GetChart()->SetLegend("");
    s.GetChart()->SetSmartSizeField("");
    s.GetArea()->SetSmartSizeField("");
    s.GetMarker()->SetSmartSizeField("");
    s.GetRender()->SetChart("");
    s.GetRender()->SetExpression("");
}

} // namespace

void TFormaWizualizacji::PrzywrocDomyslneParametry()
{
    // What an earlier visualisation left in a sub-layer's section would
    // still be drawn for that sub-layer's objects.
    KazdaSekcjaPodwarstwy(warstwa_, WyczyscTekstyWizualizacji);
    TGIS_ParamsSectionVector* s = Sekcja0(warstwa_);
    if (!s)
        return;
    WyczyscTekstyWizualizacji(*s);
    // A point map leaves kRozmiarRenderera in the marker size; without this the marker would go on
    // asking for a size from a renderer that no longer has an expression.
    s->GetMarker()->SetSize(warstwa_->GetKsztalty()->GetWielkoscMarkera());
}

bool TFormaWizualizacji::ZakresPolaWartosci(double& minimum, double& maksimum, bool pokazBlad)
{
    TZrodloDanych* source = warstwa_ ? warstwa_->GetZrodloDanych() : nullptr;
    TPoleZrodlaDanychCollectionItem* field = source ? source->GetPola()->ZnajdzPole(PoleWartosci) : nullptr;
    // A missing source or unknown field ends in the same message as non-numeric data. On failure
    // both output arguments keep the caller's values.
    if (!field || !field->WyznaczMinMax()) {
        if (pokazBlad)
            KomunikatNieliczbowe(PoleWartosci);
        return false;
    }
    minimum = field->PobierzMinimum();
    maksimum = field->PobierzMaksimum();
    // A field without values keeps its extremes at +2^63 and -2^63, which
    // would invert the renderer: it counts as the single value 0.
    if (minimum > maksimum)
        minimum = maksimum = 0;
    return true;
}

void TFormaWizualizacji::ZastosujStyl()
{
    // Needs both the kernel layer and its section 0; without either nothing is written, so a style
    // is not left half applied by a missing section.
    TGIS_LayerVector* gis = warstwa_ ? warstwa_->PobierzWarstweGIS() : nullptr;
    TGIS_ParamsSectionVector* s = Sekcja0(warstwa_);
    if (!gis || !s)
        return;
    TWarstwaCollectionItem& w = *warstwa_;
    gis->Caption = w.GetEtykietaWarstwy();
    gis->Comments = w.GetOpis();
    gis->CodePage = w.GetToCodePage();
    gis->SetOutCodePage(w.GetFromCodePage());
    gis->SetTransparency(w.GetPrzezroczystosc());
    gis->SetAddition(w.GetDodawanie());
    gis->CachedPaint = w.GetBuforowaneWyswietlanie();
    gis->LabelsOnTop = w.GetEtykietyWierzch();
    gis->IncrementalPaint = w.GetWyswietlajPrzyrostowo();

    const TEtykiety& e = *w.GetEtykiety();
    TGIS_ParamsLabel* label = s->GetLabel();
    e.GetCzcionka()->PrzypiszDoCzcionki(label->Font);
    label->SetColor(e.GetKolor());
    // Takes the form's description field, not one from the label settings, so it agrees with what
    // SetPoleOpisu writes.
    label->SetField(poleOpisu_);
    // Only the default and switched-on modes show labels; any other mode hides them.
    label->SetVisible(e.TrybWyswietlania == tweDomyslny || e.TrybWyswietlania == tweWlaczone);
    label->SetWidth(e.GetSzerokosc());
    label->SetHeight(e.GetWysokosc());
    label->SetBitmap(WczytajBitmape(e.Bitmapa).get());
    label->SetPattern(e.Wzor);
    label->SetValue(e.Wartosc);
    label->SetPosition(e.PozycjeRysowane());
    label->SetAlignment(e.GetWyrownanie());
    label->SetAllocator(e.GetWykluczajNakladanie());
    label->SetDuplicates(e.GetPowtarzanie());

    const TKsztalty& k = *w.GetKsztalty();
    const TObramowanie& o = *k.GetObramowanie();
    auto feature = [&](TGIS_ParamsFeature& f) {
        f.SetColor(k.GetKolor());
        f.SetOutlineColor(o.GetKolor());
        f.SetPattern(k.GetWzor());
        f.SetBitmap(WczytajBitmape(k.GetBitmapa()).get());
    };
    auto outline = [&](TGIS_ParamsFeature& f) {
        f.SetOutlineStyle(o.GetStyl());
        f.SetOutlineWidth(o.GetSzerokosc());
        f.SetOutlineColor(o.GetKolor());
        f.SetOutlineBitmap(WczytajBitmape(o.Bitmapa).get());
        f.SetOutlinePattern(o.Wzor);
    };
    // One branch runs, in the order line, polygon, point. A layer whose set holds both arcs and
    // polygons gets only its line parameters written, and one with none of these types keeps its
    // shape parameters.
    const uint8_t types = gis->ShapeTypeSet();
    if (types & (1u << gisShapeTypeArc)) {
        TGIS_ParamsLine& l = *s->GetLine();
        feature(l);
        l.SetSymbol(TKsztalty::PobierzSymbol(k.GetSymbol()));
        l.SetSymbolRotate(k.GetRotacjaSymbolu());
        l.SetSymbolGap(k.GetOdstepSymbolu());
        l.SetStyle(k.GetStylLinii());
        l.SetWidth(k.GetSzerokoscLinii());
        outline(l);
    } else if (types & (1u << gisShapeTypePolygon)) {
        TGIS_ParamsArea& a = *s->GetArea();
        feature(a);
        a.SetSymbol(TKsztalty::PobierzSymbol(k.GetSymbol()));
        a.SetSymbolRotate(k.GetRotacjaSymbolu());
        a.SetSymbolGap(k.GetOdstepSymbolu());
        a.SetSymbolSize(k.GetWielkoscSymbolu());
        outline(a);
        a.SetOutlineSymbol(TKsztalty::PobierzSymbol(o.Symbol));
        a.SetOutlineRotate(o.RotacjaSymbolu);
        a.SetOutlineGap(o.OdstepSymbolu);
    } else if (types & ((1u << gisShapeTypePoint) | (1u << gisShapeTypeMultiPoint))) {
        TGIS_ParamsMarker& m = *s->GetMarker();
        feature(m);
        m.SetStyle(k.GetMarker());
        m.SetSymbol(TKsztalty::PobierzSymbol(k.GetSymbol()));
        m.SetSymbolRotate(k.GetRotacjaSymbolu());
        m.SetSize(k.GetWielkoscMarkera());
        outline(m);
    }
}

void TFormaWizualizacji::ZastosujMapePunktowa()
{
    // The reset comes first, so an empty or unusable value field leaves plain markers at the
    // layer's own size rather than the previous map.
    PrzywrocDomyslneParametry();
    if (PoleWartosci.empty())
        return;
    double mn = 0, mx = 0;
    if (!ZakresPolaWartosci(mn, mx))
        return;
    TGIS_ParamsSectionVector* s = Sekcja0(warstwa_);
    if (!s)
        return;
    // Hands the marker size over to the renderer, which grades it from 150 at the minimum to 1000
    // at the maximum in 20 zones.
    s->GetMarker()->SetSize(kRozmiarRenderera);
    TGIS_ParamsRender* r = s->GetRender();
    r->SetStartSize(150);
    r->SetEndSize(1000);
    r->SetExpression(PoleWartosci);
    r->SetZones(20);
    r->SetMinVal(mn);
    r->SetMaxVal(mx);
}

void TFormaWizualizacji::ZastosujMapeTematyczna()
{
    PrzywrocDomyslneParametry();
    double mn = 0, mx = 0;
    // Checked before the sub-layers are cleared, so a value field that is not numeric leaves them
    // in place. Success also proves that warstwa_ is not null, which the next lines rely on.
    if (!ZakresPolaWartosci(mn, mx))
        return;
    warstwa_->GetPodWarstwy()->Wyczysc(true);
    PolaGrupujace.clear();
    PolaOpisuGrup.clear();
    if (UzywajPrzedzialowMapyTematycznej) {
        for (int i = 0; i < przedzialy_->Count(); ++i) {
            const TPrzedzialyMapyTematycznejCollectionItem* range = przedzialy_->PobierzPrzedzial(i);
            // The label rounds to two decimals while the filter keeps the precision: a bound of
            // 1.23456 shows as 1,23 but still selects by 1,23456.
            const std::string label = FormatFloatFixed(range->PoczatekPrzedzialu, 2, ',') + " - " +
                                      FormatFloatFixed(range->KoniecPrzedzialu, 2, ',');
            warstwa_->GetPodWarstwy()->DodajPodwarstweMapyTematycznej(range->UtworzFiltr(), label,
                                                                      tpwPodwarstwyMapyTematycznej, range->Kolor);
        }
        // With ranges the colours come from the sub-layers, so section 0's renderer keeps the
        // empty expression from the reset. An empty collection yields no sub-layers at all.
        return;
    }
    TGIS_ParamsSectionVector* s = Sekcja0(warstwa_);
    if (!s)
        return;
    TGIS_ParamsRender* r = s->GetRender();
    r->SetExpression(PoleWartosci);
    r->SetZones(10);
    r->SetMinVal(mn);
    r->SetMaxVal(mx);
    // A single value would give the renderer a range of no width, so the top is raised: 5 to 5
    // becomes 5 to 105. A top that lands on 0 is raised again: -100 to -100 becomes -100 to 0,
    // then -100 to 10.
    if (r->GetMaxVal() == r->GetMinVal()) {
        r->SetMaxVal(r->GetMaxVal() + 100);
        if (r->GetMaxVal() == 0)
            r->SetMaxVal(r->GetMaxVal() + 10);
    }
    r->SetStartColor(KolorPoczatkowy);
    r->SetEndColor(KolorKoncowy);
    // Without these values the fill and marker would keep their fixed colours and ignore the
    // renderer's start and end colours.
    s->GetArea()->SetColor(kKolorRenderera);
    s->GetMarker()->SetColor(kKolorRenderera);
}

void TFormaWizualizacji::ZastosujWykres()
{
    PrzywrocDomyslneParametry();
    TGIS_ParamsSectionVector* s = Sekcja0(warstwa_);
    if (!s)
        return;
    double mn = 0, mx = 0;
    // The value field is optional for a chart: left empty, it raises no message and the size is
    // fixed. A named field that is not numeric shows the message, and the chart is still built at
    // the fixed size.
    const bool usable = !PoleWartosci.empty() && ZakresPolaWartosci(mn, mx);
    TGIS_ParamsRender* r = s->GetRender();
    if (usable) {
        s->GetChart()->SetSize(kRozmiarRenderera);
        // At 50 percent the charts range from 250 to 600, following the value field.
        r->SetStartSize(Skalowany(500, ProcentWielkosciWykresu));
        r->SetEndSize(Skalowany(1200, ProcentWielkosciWykresu));
        r->SetExpression(PoleWartosci);
        r->SetZones(10);
        r->SetMinVal(mn);
        r->SetMaxVal(mx);
    } else {
        s->GetChart()->SetSize(Skalowany(1000, ProcentWielkosciWykresu));
    }
    TZrodloDanych* source = warstwa_->GetZrodloDanych();
    std::string series;
    for (int i = 0; i < serie_->Count(); ++i) {
        const TSerieCollectionItem* item = serie_->PobierzSerie(i);
        // The separator goes in before a series can be skipped, so a hidden or unnamed one keeps
        // an empty place and the later ones keep their positions: A, hidden, C gives "A::C".
        if (i > 0)
            series += ":";
        if (!item->Widoczna || item->PoleWartosci.empty())
            continue;
        TPoleZrodlaDanychCollectionItem* field = source ? source->GetPola()->ZnajdzPole(item->PoleWartosci) : nullptr;
        if (!field) {
            PokazBlad("Pole \"" + item->PoleWartosci + "\" użyte jako wartość serii wykresu na warstwie \"" +
                      warstwa_->GetNazwa() + "\", nie istnieje w tej warstwie.");
            // The renderer may already have been set above, so giving up on a series needs a
            // second reset to clear its expression; no chart is drawn from part of the series.
            PrzywrocDomyslneParametry();
            return;
        }
        if (!field->WyznaczMinMax()) {
            PokazBlad("Pole \"" + item->PoleWartosci + "\" warstwy \"" + warstwa_->GetNazwa() +
                      "\" zawiera dane które nie są numeryczne.\n\rPole serii wykresu może zawierać tylko wartości "
                      "numeryczne.\n\r Proszę zmienić pole serii w kreatorze wizualizacji.");
            PrzywrocDomyslneParametry();
            return;
        }
        series += item->PoleWartosci;
    }
    s = Sekcja0(warstwa_);
    s->GetRender()->SetChart("0:0:" + series);
    // Bars win when both chart kinds are in the set; without the bar kind the style is 0, whether
    // or not the pie kind is set.
    s->GetChart()->SetStyle(Ma(twWykresSlupkowy) ? TGIS_ChartStyle(1) : TGIS_ChartStyle(0));
    // The chart is the layer's: the objects its sub-layers draw show it too.
    KazdaSekcjaPodwarstwy(warstwa_, [s](TGIS_ParamsSectionVector& sekcja) {
        // Copies the complete chart and renderer, not just the series text, so sizes, zones and
        // extremes agree with section 0. This must come after the last write to section 0, or the
        // sub-layers would get older values.
        sekcja.GetChart()->CopyFrom(*s->GetChart());
        sekcja.GetRender()->CopyFrom(*s->GetRender());
    });
}
