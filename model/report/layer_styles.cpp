/*
 * Keeps the drawing style of a layer or sub-layer (shapes, outlines, labels and their font) in
 * persistent objects and mirrors it into the kernel's parameter sections. The publish blocks bind
 * property names to fields or to accessors. A setter keeps the value in its object and then writes
 * it to the section that the style owner points to; without a section the value just stays in the
 * object. Shapes and labels ask their own owner for that section, while outlines and fonts go one
 * step further up, to the owner of their owner. ZastosujUstawienia replays the kept values through
 * the setters, so it has to run once the section exists if values set earlier are to reach the
 * layer.
 */
#include "model/report/layer_styles.h"

#include "kernel/bitmap.h"
#include "kernel/params.h"
#include "kernel/params_converters.h"
#include "kernel/params_list.h"
#include "model/base/style_resources.h"
#include "platform/text.h"
#include "vector/layer_vector.h"

// One list for the three Wzor properties (outline, shapes, labels), so they share the same names.
// It is a macro because a bare braced list can be written as an argument but not kept in an
// untyped variable.
#define GEVRA_BRUSH_NAMES                                                                                              \
    {                                                                                                                  \
        "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross", "bsDiagCross"     \
    }
// Shared by the outline's Styl and the shapes' StylLinii.
#define GEVRA_PEN_NAMES                                                                                                \
    {                                                                                                                  \
        "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"                          \
    }

// Only Styl, Szerokosc and Kolor go through setters and so reach the kernel section. The other
// properties are bound straight to fields: assigning them changes this object and nothing on the
// layer.
GEVRA_PUBLISH(TObramowanie, TPersistent, "TObramowanie", p)
{
    using C = TObramowanie;
    p.Enum("Styl", "TPenStyle", GEVRA_PEN_NAMES, &C::GetStyl, &C::SetStyl);
    p.Integer("Szerokosc", &C::GetSzerokosc, &C::SetSzerokosc);
    p.Color("Kolor", &C::GetKolor, &C::SetKolor);
    p.String("Bitmapa", &C::Bitmapa);
    p.Enum("Wzor", "TBrushStyle", GEVRA_BRUSH_NAMES, &C::Wzor);
    p.String("Symbol", &C::Symbol);
    p.Float("RotacjaSymbolu", &C::RotacjaSymbolu);
    p.Integer("OdstepSymbolu", &C::OdstepSymbolu);
}

// The visibility flag, the zoom limits and the two thematic map colours are plain fields that no
// setter here passes to the kernel. The rest use accessors, so assigning them also writes to the
// section if there is one.
GEVRA_PUBLISH(TKsztalty, TPersistent, "TKsztalty", p)
{
    using C = TKsztalty;
    p.Boolean("ZawszeWidoczne", &C::ZawszeWidoczne);
    p.Float("PowiekszenieMin", &C::PowiekszenieMin);
    p.Float("PowiekszenieMax", &C::PowiekszenieMax);
    p.Color("Kolor", &C::GetKolor, &C::SetKolor);
    p.Enum("Marker", "TGIS_MarkerStyle",
           {"gisMarkerStyleBox", "gisMarkerStyleCircle", "gisMarkerStyleCross", "gisMarkerStyleDiagCross",
            "gisMarkerStyleTriangleUp", "gisMarkerStyleTriangleDown", "gisMarkerStyleTriangleLeft",
            "gisMarkerStyleTriangleRight"},
           &C::GetMarker, &C::SetMarker);
    p.Color("KolorPoczatkowyMapyTematycznej", &C::KolorPoczatkowyMapyTematycznej);
    p.Color("KolorKoncowyMapyTematycznej", &C::KolorKoncowyMapyTematycznej);
    p.Enum("Wzor", "TBrushStyle", GEVRA_BRUSH_NAMES, &C::GetWzor, &C::SetWzor);
    p.String("Bitmapa", &C::GetBitmapa, &C::SetBitmapa);
    p.String("Symbol", &C::GetSymbol, &C::SetSymbol);
    p.Float("RotacjaSymbolu", &C::GetRotacjaSymbolu, &C::SetRotacjaSymbolu);
    p.Integer("OdstepSymbolu", &C::GetOdstepSymbolu, &C::SetOdstepSymbolu);
    p.Integer("WielkoscSymbolu", &C::GetWielkoscSymbolu, &C::SetWielkoscSymbolu);
    // The outline is made in the constructor, so a getter is enough to reach it and no setter is
    // offered.
    p.Owned("Obramowanie", &C::GetObramowanie);
    p.Enum("StylLinii", "TPenStyle", GEVRA_PEN_NAMES, &C::GetStylLinii, &C::SetStylLinii);
    p.Integer("SzerokoscLinii", &C::GetSzerokoscLinii, &C::SetSzerokoscLinii);
    p.Integer("WielkoscMarkera", &C::GetWielkoscMarkera, &C::SetWielkoscMarkera);
}

GEVRA_PUBLISH(TCzcionkaOpis, TPersistent, "TCzcionkaOpis", p)
{
    using C = TCzcionkaOpis;
    p.String("Nazwa", &C::GetNazwa, &C::SetNazwa);
    p.Integer("Rozmiar", &C::GetRozmiar, &C::SetRozmiar);
    p.String("Styl", &C::GetStyl, &C::SetStyl);
    p.Color("Kolor", &C::GetKolor, &C::SetKolor);
}

// TrybWyswietlania, Wartosc, Bitmapa, Wzor, Widoczne and the visibility limits are stored only; a
// change to one of them does not touch the label parameters from here.
GEVRA_PUBLISH(TEtykiety, TPersistent, "TEtykiety", p)
{
    using C = TEtykiety;
    p.Boolean("ZawszeWidoczne", &C::ZawszeWidoczne);
    p.Float("PowiekszenieMin", &C::PowiekszenieMin);
    p.Float("PowiekszenieMax", &C::PowiekszenieMax);
    p.Color("Kolor", &C::GetKolor, &C::SetKolor);
    p.Enum("TrybWyswietlania", "t_TrybWyswietlaniaEtykiet", {"tweWlaczone", "tweWylaczone", "tweDomyslny"},
           &C::TrybWyswietlania);
    p.Integer("Szerokosc", &C::GetSzerokosc, &C::SetSzerokosc);
    p.Integer("Wysokosc", &C::GetWysokosc, &C::SetWysokosc);
    p.String("Bitmapa", &C::Bitmapa);
    p.Enum("Wzor", "TBrushStyle", GEVRA_BRUSH_NAMES, &C::Wzor);
    p.String("Wartosc", &C::Wartosc);
    p.Owned("Obramowanie", &C::GetObramowanie);
    p.Set("PozycjeWzgledemKsztaltu", "TGIS_LabelPositions",
          {"gisLabelPositionUpLeft", "gisLabelPositionUpCenter", "gisLabelPositionUpRight",
           "gisLabelPositionMiddleLeft", "gisLabelPositionMiddleCenter", "gisLabelPositionMiddleRight",
           "gisLabelPositionDownLeft", "gisLabelPositionDownCenter", "gisLabelPositionDownRight",
           "gisLabelPositionFlow"},
          &C::GetPozycjeBity, &C::SetPozycjeBity);
    p.Enum("Wyrownanie", "TGIS_LabelAlignment",
           {"gisLabelAlignmentSingle", "gisLabelAlignmentLeftJustify", "gisLabelAlignmentCenter",
            "gisLabelAlignmentRightJustify", "gisLabelAlignmentFollow"},
           &C::GetWyrownanie, &C::SetWyrownanie);
    p.Boolean("WykluczajNakladanie", &C::GetWykluczajNakladanie, &C::SetWykluczajNakladanie);
    p.Boolean("Powtarzanie", &C::GetPowtarzanie, &C::SetPowtarzanie);
    p.Boolean("Widoczne", &C::Widoczne);
    p.Owned("Czcionka", &C::GetCzcionka);
}

// Finds the kernel section that a style object writes to, or null when the owner is null, is no
// TWlascicielStylu, has no layer, or gives a section index outside the list. With three sections,
// 0 to 2 are accepted, while -1 and 3 give null. It has a side effect despite the const owner: the
// section found becomes the selected one of the layer and stays so after the call.
TGIS_ParamsSectionVector* WybierzSekcjeStylu(const TPersistent* owner)
{
    const auto* styled = dynamic_cast<const TWlascicielStylu*>(owner);
    if (!styled)
        return nullptr;
    TGIS_LayerVector* layer = styled->WarstwaGISStylu();
    const int section = styled->SekcjaStylu();
    if (!layer || !layer->ParamsList() || section < 0 || section >= layer->ParamsList()->Count())
        return nullptr;
    // The selection must come first, because GetParams takes no index and is relied on to return
    // the selected section.
    layer->ParamsList()->SetSelected(section);
    return layer->GetParams();
}

namespace {

// Writes into each of the feature parameters given, when the owner has a
// section.
template <class Write>
void Zapisz(const TPersistent* owner, Write&& write)
{
    // The callback runs at once, inside this call, or not at all, so the lambdas passed in may
    // capture local values by reference.
    if (TGIS_ParamsSectionVector* section = WybierzSekcjeStylu(owner))
        write(*section);
}

} // namespace

// ---------------------------------------------------------------- outline

TObramowanie::TObramowanie(TPersistent* owner, int32_t szerokosc) : owner_(owner), szerokosc_(szerokosc) {}

// The type of the direct owner decides which kind of outline this is; a null owner counts as a
// shape outline.
bool TObramowanie::DlaEtykiet() const { return dynamic_cast<const TEtykiety*>(owner_) != nullptr; }

// A label outline is the label's; a shape outline that of the marker, area
// and line alike.
void TObramowanie::ZapiszObrys(const std::function<void(TGIS_ParamsFeature&)>& write)
{
    // The direct owner is the shapes or labels object; the style owner with the layer is one level
    // above it.
    Zapisz(owner_ ? owner_->GetOwner() : nullptr, [&](TGIS_ParamsSectionVector& s) {
        if (DlaEtykiet()) {
            write(*s.GetLabel());
        } else {
            write(*s.GetMarker());
            write(*s.GetArea());
            write(*s.GetLine());
        }
    });
}

void TObramowanie::SetStyl(TPenStyle v)
{
    styl_ = v;
    ZapiszObrys([&](TGIS_ParamsFeature& f) { f.SetOutlineStyle(v); });
}

void TObramowanie::SetSzerokosc(int32_t v)
{
    szerokosc_ = v;
    ZapiszObrys([&](TGIS_ParamsFeature& f) { f.SetOutlineWidth(v); });
}

void TObramowanie::SetKolor(TColor v)
{
    kolor_ = v;
    ZapiszObrys([&](TGIS_ParamsFeature& f) { f.SetOutlineColor(v); });
}

// Sends the kept width, style and colour again, for when they were set before the owner had a
// section.
void TObramowanie::ZastosujUstawienia()
{
    SetSzerokosc(szerokosc_);
    SetStyl(styl_);
    SetKolor(kolor_);
}

// ---------------------------------------------------------------- shapes

TKsztalty::TKsztalty(TPersistent* owner) : owner_(owner), obramowanie_(std::make_unique<TObramowanie>(this, 1)) {}

TKsztalty::~TKsztalty() = default;

void TKsztalty::SetKolor(TColor v)
{
    kolor_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) {
        s.GetArea()->SetColor(v);
        s.GetLine()->SetColor(v);
        s.GetMarker()->SetColor(v);
    });
}

void TKsztalty::SetMarker(TGIS_MarkerStyle v)
{
    marker_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetMarker()->SetStyle(v); });
}

void TKsztalty::SetWzor(TBrushStyle v)
{
    wzor_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) {
        s.GetArea()->SetPattern(v);
        s.GetLine()->SetPattern(v);
        s.GetMarker()->SetPattern(v);
    });
}

void TKsztalty::SetBitmapa(const std::string& v)
{
    bitmapa_ = v;
    // A sub-layer's picture goes to its own section, like every other
    // setting: writing section 0 would change the layer's own fill.
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) {
        // The picture is loaded inside the callback, so without a section nothing is read and only
        // the name is kept. One loaded bitmap serves area, line and marker.
        const auto bitmap = WczytajBitmape(v);
        s.GetArea()->SetBitmap(bitmap.get());
        s.GetLine()->SetBitmap(bitmap.get());
        s.GetMarker()->SetBitmap(bitmap.get());
    });
}

// The name is kept as given and looked up only when there is a section to receive the symbol,
// separately for area, line and marker.
void TKsztalty::SetSymbol(const std::string& v)
{
    symbol_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) {
        s.GetArea()->SetSymbol(PobierzSymbol(v));
        s.GetLine()->SetSymbol(PobierzSymbol(v));
        s.GetMarker()->SetSymbol(PobierzSymbol(v));
    });
}

void TKsztalty::SetRotacjaSymbolu(double v)
{
    rotacjaSymbolu_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) {
        s.GetArea()->SetSymbolRotate(v);
        s.GetLine()->SetSymbolRotate(v);
        s.GetMarker()->SetSymbolRotate(v);
    });
}

// The gap, like the symbol size below, goes to the area parameters alone, unlike the symbol and
// its rotation, which area, line and marker all receive.
void TKsztalty::SetOdstepSymbolu(int32_t v)
{
    odstepSymbolu_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetArea()->SetSymbolGap(v); });
}

void TKsztalty::SetWielkoscSymbolu(int32_t v)
{
    wielkoscSymbolu_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetArea()->SetSymbolSize(v); });
}

void TKsztalty::SetStylLinii(TPenStyle v)
{
    stylLinii_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLine()->SetStyle(v); });
}

void TKsztalty::SetSzerokoscLinii(int32_t v)
{
    szerokoscLinii_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLine()->SetWidth(v); });
}

void TKsztalty::SetWielkoscMarkera(int32_t v)
{
    wielkoscMarkera_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetMarker()->SetSize(v); });
}

// Replays the kept shape values and then those of the outline. A new property with a kernel setter
// needs a line here too, or a value set before the section existed would never reach the layer.
void TKsztalty::ZastosujUstawienia()
{
    SetKolor(kolor_);
    SetMarker(marker_);
    SetWzor(wzor_);
    SetBitmapa(bitmapa_);
    SetSymbol(symbol_);
    SetRotacjaSymbolu(rotacjaSymbolu_);
    SetWielkoscMarkera(wielkoscMarkera_);
    SetOdstepSymbolu(odstepSymbolu_);
    SetWielkoscSymbolu(wielkoscSymbolu_);
    SetSzerokoscLinii(szerokoscLinii_);
    SetStylLinii(stylLinii_);
    obramowanie_->ZastosujUstawienia();
}

std::shared_ptr<TGIS_SymbolAbstract> TKsztalty::PobierzSymbol(const std::string& nazwa)
{
    // The leading :: is essential: inside the class the plain name finds this method, which would
    // then call itself without end.
    return ::PobierzSymbol(nazwa);
}

// Builds a font symbol name from the font, the character and the style bits, joined by colons.
// With "F", "65" and style 5 (bits 0 and 2) the result is "F:65:bold:underline". Bits above the
// fourth are ignored, and style 0 adds nothing.
std::string TKsztalty::UtworzNazweSymboluCzcionki(const std::string& czcionka, const std::string& znak, int32_t styl)
{
    std::string name = czcionka + ":" + znak;
    static const char* const kStyles[] = {"bold", "italic", "underline", "strikeout"};
    for (int bit = 0; bit < 4; ++bit)
        if (styl & (1 << bit))
            name += std::string(":") + kStyles[bit];
    return name;
}

// ---------------------------------------------------------------- font

void TCzcionkaOpis::SetNazwa(const std::string& v)
{
    nazwa_ = v;
    // The font belongs to the labels object, so the style owner is the owner of that object, as
    // with the outline.
    Zapisz(owner_ ? owner_->GetOwner() : nullptr, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->Font.Name = v; });
}

void TCzcionkaOpis::SetRozmiar(int32_t v)
{
    rozmiar_ = v;
    Zapisz(owner_ ? owner_->GetOwner() : nullptr, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->Font.Size = v; });
}

void TCzcionkaOpis::SetStyl(const std::string& v)
{
    styl_ = v;
    Zapisz(owner_ ? owner_->GetOwner() : nullptr, [&](TGIS_ParamsSectionVector& s) {
        TGIS_LabelFont& font = s.GetLabel()->Font;
        // The converter is also given the style the label font has now, so the result may depend
        // on more than the text.
        font.Style = ParamToFontStyle(v, font.Style);
    });
}

void TCzcionkaOpis::SetKolor(TColor v)
{
    kolor_ = v;
    Zapisz(owner_ ? owner_->GetOwner() : nullptr, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->Font.Color = v; });
}

void TCzcionkaOpis::ZastosujUstawienia()
{
    SetNazwa(nazwa_);
    SetRozmiar(rozmiar_);
    SetStyl(styl_);
    SetKolor(kolor_);
}

// Copies the description to a font outside the layer's section. An empty name means no font was
// described: the target then keeps its size, style and colour as well, even if those are set here.
void TCzcionkaOpis::PrzypiszDoCzcionki(TGIS_LabelFont& czcionka) const
{
    if (nazwa_.empty())
        return;
    czcionka.Name = nazwa_;
    czcionka.Size = rozmiar_;
    czcionka.Style = ParamToFontStyle(styl_, czcionka.Style);
    czcionka.Color = kolor_;
}

// ---------------------------------------------------------------- labels

TEtykiety::TEtykiety(TPersistent* owner)
    : owner_(owner), obramowanie_(std::make_unique<TObramowanie>(this, 0)),
      czcionka_(std::make_unique<TCzcionkaOpis>(this))
{
}

TEtykiety::~TEtykiety() = default;

void TEtykiety::SetKolor(TColor v)
{
    kolor_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->SetColor(v); });
}

void TEtykiety::SetSzerokosc(int32_t v)
{
    szerokosc_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->SetWidth(v); });
}

void TEtykiety::SetWysokosc(int32_t v)
{
    wysokosc_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->SetHeight(v); });
}

// An empty set is replaced by the upper centre position before it is stored, unlike in
// UstawPozycje, which stores the empty set as it is.
void TEtykiety::SetPozycjeWzgledemKsztaltu(TGIS_LabelPositions v)
{
    UstawPozycje(v.Empty() ? TGIS_LabelPositions{gisLabelPositionUpCenter} : v);
}

// Keeps the set exactly as given, even empty, but sends the kernel the set from PozycjeRysowane.
void TEtykiety::UstawPozycje(TGIS_LabelPositions v)
{
    // Unlike the other label setters, this one drops the value when the owner is no
    // TWlascicielStylu. A style owner that merely has no section yet still gets the value stored,
    // for ZastosujUstawienia to write later.
    if (!dynamic_cast<const TWlascicielStylu*>(owner_))
        return;
    pozycje_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->SetPosition(PozycjeRysowane()); });
}

// The positions to draw with: an empty set stands for upper centre, so the label always has a
// place, while pozycje_ still shows that none was chosen.
TGIS_LabelPositions TEtykiety::PozycjeRysowane() const
{
    return pozycje_.Empty() ? TGIS_LabelPositions{gisLabelPositionUpCenter} : pozycje_;
}

void TEtykiety::SetWyrownanie(TGIS_LabelAlignment v)
{
    wyrownanie_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->SetAlignment(v); });
}

void TEtykiety::SetWykluczajNakladanie(bool v)
{
    wykluczajNakladanie_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->SetAllocator(v); });
}

void TEtykiety::SetPowtarzanie(bool v)
{
    powtarzanie_ = v;
    Zapisz(owner_, [&](TGIS_ParamsSectionVector& s) { s.GetLabel()->SetDuplicates(v); });
}

void TEtykiety::ZastosujUstawienia()
{
    SetKolor(kolor_);
    SetPowtarzanie(powtarzanie_);
    SetSzerokosc(szerokosc_);
    SetWykluczajNakladanie(wykluczajNakladanie_);
    SetWyrownanie(wyrownanie_);
    SetWysokosc(wysokosc_);
    // Calls UstawPozycje and not the public setter, which would turn a stored empty set into upper
    // centre just by applying the settings.
    UstawPozycje(pozycje_);
    obramowanie_->ZastosujUstawienia();
    czcionka_->ZastosujUstawienia();
}

// Resets the labels through the setters where they exist, so the layer's section changes together
// with the object. The font is left alone, and of the outline only the width is reset; its style
// and colour stay.
void TEtykiety::UstawDomyslne()
{
    ZawszeWidoczne = true;
    PowiekszenieMin = 0;
    PowiekszenieMax = 0;
    SetKolor(0);
    TrybWyswietlania = tweDomyslny;
    SetSzerokosc(1500);
    SetWysokosc(1500);
    Bitmapa.clear();
    Wzor = bsClear;
    Wartosc.clear();
    obramowanie_->SetSzerokosc(0);
    // Has no effect on the stored positions when the owner is no TWlascicielStylu, because
    // UstawPozycje returns early then.
    SetPozycjeWzgledemKsztaltu(TGIS_LabelPositions{gisLabelPositionUpCenter});
    SetWyrownanie(gisLabelAlignmentCenter);
    SetWykluczajNakladanie(true);
    SetPowtarzanie(false);
    Widoczne = true;
}
