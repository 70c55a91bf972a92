// The shape style editors of the ribbon: the "Znacznik", "Wypełnienie",
// "Linia" and "Obramowanie" sub-menus over the current layer's shape style,
// the sub-layer's colour, and the colour picker that every colour combo of
// the ribbon drops down. Opening a sub-menu lays it out and loads it; a
// control changed writes its one property only when it differs, and then
// posts so that the maps, the tree and the legend redraw.
#include "shell/main_window.h"

#include "kernel/bitmap.h"
#include "kernel/symbols.h"
#include "model/base/ui_services.h"
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "shell/colour_picker.h"
#include "shell/layer_facts.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "shell/ribbon_switcher.h"
#include "shell/style_writes.h"

#include <QCheckBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

#include <cmath>
#include <numbers>

namespace {

using namespace kontrolki;

// The style keeps rotation in radians and the spin shows degrees: loading divides by this factor,
// writing multiplies by it. A spin at 90 stores about 1.5708, which loads back as 90.
constexpr double kStopnieNaRadiany = std::numbers::pi / 180.0;

// 44 (with the legend) when the layer's visualisation has the point map,
// else 12.
TPostKomunikatu PostStylu(const TWarstwaCollectionItem& warstwa)
{
    // A layer may have no visualisation form; the null test then falls through to the plain style
    // post. The layer itself must exist, so callers come here only after finding a style or after
    // a write has succeeded.
    const TFormaWizualizacji* forma = warstwa.GetFormaWizualizacji();
    return forma && forma->Ma(twPunktowa) ? posty::StylZLegendaPunktowa : posty::StylZLegenda;
}

// Turns the style's symbol text into the symbol object. Callers tell a picture from a font symbol
// with dynamic_cast, and must hold the returned shared_ptr for as long as they use the raw pointer
// from that cast.
std::shared_ptr<TGIS_SymbolAbstract> SymbolStylu(const TKsztalty& ksztalty)
{
    return TKsztalty::PobierzSymbol(ksztalty.GetSymbol());
}

// Degrees shown for a rotation in radians: whole, halves to even.
double StopnieRotacji(double radiany) { return std::nearbyint(radiany / kStopnieNaRadiany); }

// A picture file as the symbol loader reads it; false (after its message)
// when it cannot be read.
bool ObrazekCzytelny(const std::string& sciezka)
{
    // A trial load: the bitmap is local and dropped at once, only the outcome counts. The
    // exception's text becomes the message, so a caller just has to stop on false.
    try {
        TGIS_Bitmap obraz;
        obraz.LoadFromFile(sciezka);
        return true;
    } catch (const std::exception& e) {
        PokazBlad(e.what());
        return false;
    }
}

// Each part written only when it differs; true when one was.
bool UstawBitmapeISymbol(TKsztalty& k, const std::string& bitmapa, const std::string& symbol)
{
    // Both writes have to run. The first result is kept in a variable and the second call stands
    // left of ||, because with the operands swapped a changed bitmap would short-circuit and leave
    // the old symbol in place. Callers in this file pass at least one of the two empty, which
    // keeps a fill bitmap and a symbol from being set together.
    const bool zmiana = styl::Zapisz(&k, &TKsztalty::GetBitmapa, &TKsztalty::SetBitmapa, bitmapa);
    return styl::Zapisz(&k, &TKsztalty::GetSymbol, &TKsztalty::SetSymbol, symbol) || zmiana;
}

// Used when a picture or a font symbol is chosen. True means the pattern was something other than
// bsSolid, which lets the font handler count it as a change.
bool UstawPelnyWzor(TKsztalty& k) { return styl::Zapisz(&k, &TKsztalty::GetWzor, &TKsztalty::SetWzor, bsSolid); }

} // namespace

// ------------------------------------------------------------------ marker and fill

void TMainForm::dxBSI_SymbolPopup() { ZaladujSymbol(true); }

void TMainForm::dxBSI_WypeneniePopup() { ZaladujSymbol(false); }

// Loads either sub-menu; the flag picks the layout and the menu item. The order matters: the
// switcher first decides which controls are shown, the glyph gallery is prepared, and only then
// are values loaded, because the test for a shown control reads the result of the layout. The
// style is only read here.
void TMainForm::ZaladujSymbol(bool znacznik)
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    const TKsztalty* k = styl::Ksztalty(warstwa);
    if (!k)
        return;
    // Held until the method returns, so it spans both the change of layout and the loading of the
    // values.
    const Ribbon::RedrawLock blokada(*ribbon_);
    // When no facts can be read the menu keeps its previous layout, and the values are still
    // loaded into whatever that layout shows.
    const std::optional<TCechyWarstwy> cechy = CzytajCechyWarstwy(warstwa, zoWarstwa);
    if (cechy) {
        if (znacznik)
            switcher_->UstawMenuZnacznika(*cechy);
        else
            switcher_->UstawMenuWypelnienia(*cechy);
    }
    // Has to precede the selection at the end of this method, which searches the gallery for the
    // symbol's character.
    ZbudujGalerieZnakow(warstwa);

    const RibbonItem* menu = Element(*ribbon_, znacznik ? "dxBSI_Symbol" : "dxBSI_Wypenienie");
    // A control counts when it exists, is shown, and is linked into the menu being opened. The two
    // menus share controls, so being shown is not enough by itself. A control that fails the test
    // keeps its old value.
    const auto pokazany = [&](const char* nazwa) {
        const RibbonItem* item = Element(*ribbon_, nazwa);
        return item && item->IsShown() && item->IsLinkedInto(menu);
    };
    if (pokazany("dxBarColorCombo_SymbolKolor"))
        ZaladujKolor(*ribbon_, "dxBarColorCombo_SymbolKolor", k->GetKolor());
    // Control names paired with the style's values, so that one loop can apply the same test to
    // each. Rotation is converted on the way: 0.785 radians is about 44.98 degrees and is shown as
    // 45.
    const std::pair<const char*, double> liczby[] = {
        {"dxBarSpinEdit_SymbolWielkosc", k->GetWielkoscMarkera()},
        {"dxBarSpinEdit_WypelnienieWielkosc", k->GetWielkoscSymbolu()},
        {"dxBarSpinEdit_WypelnienieOdstep", k->GetOdstepSymbolu()},
        {"dxBarSpinEdit_SymbolRotacja", StopnieRotacji(k->GetRotacjaSymbolu())},
    };
    for (const auto& [nazwa, wartosc] : liczby)
        if (pokazany(nazwa))
            ZaladujLiczbe(*ribbon_, nazwa, wartosc);
    // The list position is the marker style's number, and the change handler casts the position
    // straight back. The entries must therefore stand in the order of TGIS_MarkerStyle.
    if (pokazany("dxBarImageCombo_SymbolSymbol"))
        ZaladujIndeks(*ribbon_, "dxBarImageCombo_SymbolSymbol", k->GetMarker());
    // The same agreement holds here between the list's order and the numbers of TBrushStyle.
    if (pokazany("dxBarImageCombo_SymbolWypelnienie"))
        ZaladujIndeks(*ribbon_, "dxBarImageCombo_SymbolWypelnienie", k->GetWzor());

    // This pointer keeps the symbol alive for the two raw views below. Both views are null when
    // the style has no symbol or one of another kind.
    const std::shared_ptr<TGIS_SymbolAbstract> symbol = SymbolStylu(*k);
    const auto* obrazek = dynamic_cast<const TGIS_SymbolPicture*>(symbol.get());
    const auto* czcionka = dynamic_cast<const TGIS_SymbolFont*>(symbol.get());

    // The picture: the fill bitmap, or the picture symbol.
    if (pokazany("cxBarEditItem_SymbolObrazek") &&
        Tekst(*ribbon_, "cxBarEditItem_SymbolObrazek").toStdString() != k->GetBitmapa()) {
        // The fill bitmap takes precedence over a picture symbol; with neither, the path stays
        // empty and the edit is cleared.
        std::string sciezka;
        if (!k->GetBitmapa().empty())
            sciezka = k->GetBitmapa();
        else if (obrazek)
            sciezka = k->GetSymbol();
        ZaladujTekst(*ribbon_, "cxBarEditItem_SymbolObrazek", QString::fromStdString(sciezka));
    }
    // The box tells which property holds the picture: ticked for the fill bitmap, clear for the
    // symbol. Toggling it moves the path from one to the other in
    // cxBarEditItem_SymbolRozciagnijObrazekChange.
    ZaladujZaznaczenie(*ribbon_, "cxBarEditItem_SymbolWypelnijObrazkiem", !k->GetBitmapa().empty());

    // The font symbol: its font's name, its style in the preview and its
    // character in the gallery, every time: the preview and the gallery
    // must never show another layer's symbol.
    RibbonItem* edycja = Element(*ribbon_, "cxBarEditItem_SymbolCzcionka");
    // The edit item, its preview and the gallery are each optional, hence the separate null tests
    // before they are used.
    RibbonFontPreview* podglad = edycja ? edycja->FontPreview() : nullptr;
    RibbonItem* znaki = Element(*ribbon_, "dxRibbonGalleryItem_SymbolZnaki");
    if (czcionka) {
        ZaladujTekst(*ribbon_, "cxBarEditItem_SymbolCzcionka", QString::fromStdString(czcionka->VclFont.Name));
        if (podglad)
            podglad->SetStyle(czcionka->VclFont.Style);
        // Gallery entries carry their character code as the tag, so the letter A is looked up as
        // 65 in group 0.
        if (znaki && znaki->GalleryPanel())
            znaki->GalleryPanel()->Select(0, znaki->GalleryPanel()->FindTag(0, int(czcionka->Character)));
    } else {
        ZaladujTekst(*ribbon_, "cxBarEditItem_SymbolCzcionka", QString());
        if (podglad)
            podglad->SetStyle(0);
    }
}

// Runs after the combo has taken over the picker's colour, which the wiring does just before
// calling it. The layer is dereferenced only once Zapisz has reported a write.
void TMainForm::dxBarColorCombo_SymbolKolorCloseUp()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    if (styl::Zapisz(styl::Ksztalty(warstwa), &TKsztalty::GetKolor, &TKsztalty::SetKolor,
                     Kolor(*ribbon_, "dxBarColorCombo_SymbolKolor")))
        Wyslij(PostStylu(*warstwa));
}

// The spin holds a double and the style a whole number; the cast cuts the fraction, so 12.7 is
// written as 12. Sizes send the map setting post rather than one of the style posts with the
// legend.
void TMainForm::dxBarSpinEdit_SymbolWielkoscChange()
{
    if (styl::Zapisz(styl::Ksztalty(styl::Warstwa(drzewo_)), &TKsztalty::GetWielkoscMarkera,
                     &TKsztalty::SetWielkoscMarkera, int32_t(Liczba(*ribbon_, "dxBarSpinEdit_SymbolWielkosc"))))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarImageCombo_SymbolSymbolChange()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TKsztalty* k = styl::Ksztalty(warstwa);
    const int indeks = Indeks(*ribbon_, "dxBarImageCombo_SymbolSymbol");
    // A combo with nothing chosen reports -1, so the range is checked before the number is cast to
    // a marker style.
    if (!k || indeks < 0 || indeks > gisMarkerStyleTriangleRight)
        return;
    // A plain marker: no picture, no font symbol.
    bool zmiana = styl::Zapisz(k, &TKsztalty::GetMarker, &TKsztalty::SetMarker, TGIS_MarkerStyle(indeks));
    // Stands left of || so that it runs even if the marker has changed. Choosing the marker the
    // style already has still counts as a change when a bitmap or symbol had to be cleared.
    zmiana = UstawBitmapeISymbol(*k, {}, {}) || zmiana;
    if (zmiana)
        Wyslij(PostStylu(*warstwa));
}

// Choosing a pattern also drops the bitmap and the symbol, as choosing a plain marker does. The
// position is cast to TBrushStyle, with bsDiagCross as the last one accepted.
void TMainForm::dxBarImageCombo_SymbolWypelnienieChange()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TKsztalty* k = styl::Ksztalty(warstwa);
    const int indeks = Indeks(*ribbon_, "dxBarImageCombo_SymbolWypelnienie");
    if (!k || indeks < 0 || indeks > bsDiagCross)
        return;
    bool zmiana = styl::Zapisz(k, &TKsztalty::GetWzor, &TKsztalty::SetWzor, TBrushStyle(indeks));
    zmiana = UstawBitmapeISymbol(*k, {}, {}) || zmiana;
    if (zmiana)
        Wyslij(PostStylu(*warstwa));
}

void TMainForm::dxBarSpinEdit_WypelnienieWielkoscChange()
{
    if (styl::Zapisz(styl::Ksztalty(styl::Warstwa(drzewo_)), &TKsztalty::GetWielkoscSymbolu,
                     &TKsztalty::SetWielkoscSymbolu, int32_t(Liczba(*ribbon_, "dxBarSpinEdit_WypelnienieWielkosc"))))
        Wyslij(posty::UstawienieMapy);
}

// The spacing is cut to a whole number like the size, and an equal value posts nothing.
void TMainForm::dxBarSpinEdit_WypelnienieOdstepChange()
{
    if (styl::Zapisz(styl::Ksztalty(styl::Warstwa(drzewo_)), &TKsztalty::GetOdstepSymbolu, &TKsztalty::SetOdstepSymbolu,
                     int32_t(Liczba(*ribbon_, "dxBarSpinEdit_WypelnienieOdstep"))))
        Wyslij(posty::UstawienieMapy);
}

// Picks a bitmap file and stores its path in the style. Cancelling, an empty path or an unreadable
// file leaves both the edit and the style as they were, because the edit is updated only after
// those tests.
void TMainForm::cxBarEditItem_SymbolObrazekPropertiesButtonClick()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TKsztalty* k = styl::Ksztalty(warstwa);
    if (!k)
        return;
    TDialogOtwarciaPliku dialog; // OpenPictureDialog_BMP
    dialog.Filtr = "Bitmaps (*.bmp)|*.bmp";
    dialog.NazwaPliku = Tekst(*ribbon_, "cxBarEditItem_SymbolObrazek").toStdString();
    std::string sciezka;
    if (!WybierzPlikDoOtwarcia(dialog, sciezka) || sciezka.empty())
        return;
    // A file that does not read as a picture changes nothing.
    if (!ObrazekCzytelny(sciezka))
        return;
    // The edit must hold the new path too: when the fill box is toggled later, the path to move is
    // read from the edit and not from the style.
    ZaladujTekst(*ribbon_, "cxBarEditItem_SymbolObrazek", QString::fromStdString(sciezka));
    // The picture becomes a symbol only when the box is shown and clear. If the layout hides the
    // box, its state is ignored and the picture goes to the fill bitmap.
    const bool symbol = Pokazany(*ribbon_, "cxBarEditItem_SymbolWypelnijObrazkiem") &&
                        !Zaznaczony(*ribbon_, "cxBarEditItem_SymbolWypelnijObrazkiem");
    if (symbol)
        UstawBitmapeISymbol(*k, {}, sciezka);
    else
        UstawBitmapeISymbol(*k, sciezka, {});
    UstawPelnyWzor(*k);
    // Posted whatever the writes above returned, so choosing the same path again redraws as well.
    Wyslij(PostStylu(*warstwa));
}

void TMainForm::cxBarEditItem_SymbolRozciagnijObrazekChange()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TKsztalty* k = styl::Ksztalty(warstwa);
    const std::string sciezka = Tekst(*ribbon_, "cxBarEditItem_SymbolObrazek").toStdString();
    // Without a picture in the edit there is nothing to move.
    if (!k || sciezka.empty())
        return;
    // Ticked, the path goes to the bitmap and the symbol is emptied; clear, the reverse. If the
    // style already matches the box, neither write changes anything and no post is sent.
    const bool wypelnij = Zaznaczony(*ribbon_, "cxBarEditItem_SymbolWypelnijObrazkiem");
    const bool zmiana = wypelnij ? UstawBitmapeISymbol(*k, sciezka, {}) : UstawBitmapeISymbol(*k, {}, sciezka);
    if (zmiana)
        Wyslij(PostStylu(*warstwa));
}

// Builds the font symbol from three controls: the name from the edit, the character from the
// gallery's selection and the style from the preview. An empty name is ignored, so clearing the
// edit does not remove the symbol.
void TMainForm::cxBarEditItem_SymbolCzcionkaChange()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TKsztalty* k = styl::Ksztalty(warstwa);
    const std::string nazwa = Tekst(*ribbon_, "cxBarEditItem_SymbolCzcionka").toStdString();
    if (!k || nazwa.empty())
        return;
    RibbonItem* edycja = Element(*ribbon_, "cxBarEditItem_SymbolCzcionka");
    RibbonItem* znaki = Element(*ribbon_, "dxRibbonGalleryItem_SymbolZnaki");
    const RibbonGallery* galeria = znaki ? znaki->GalleryPanel() : nullptr;
    // A missing gallery or a negative tag, as for no selection, falls back to the exclamation
    // mark, code 33, so that the symbol has a character to draw.
    int znak = galeria ? galeria->ItemTag(galeria->SelectedGroup(), galeria->SelectedIndex()) : -1;
    if (znak < 0)
        znak = '!';
    const int styl = edycja && edycja->FontPreview() ? edycja->FontPreview()->Style() : 0;
    bool zmiana = UstawBitmapeISymbol(
        *k, {}, TKsztalty::UtworzNazweSymboluCzcionki(nazwa, GisSymbolFontCharacterText(char32_t(znak)), styl));
    // The pattern write comes first in the expression so that it is not skipped when the symbol
    // has changed. The handler can run twice for one entry, on choosing and on finishing the edit;
    // the second run finds equal values and posts nothing.
    zmiana = UstawPelnyWzor(*k) || zmiana;
    if (zmiana)
        Wyslij(PostStylu(*warstwa));
}

// Handles the preview's four style buttons, numbered 0 to 3. Only a layer that already has a font
// symbol is rewritten.
void TMainForm::cxBarEditItem_SymbolCzcionkaPropertiesFontPreviewButtonClick(int przycisk)
{
    RibbonItem* edycja = Element(*ribbon_, "cxBarEditItem_SymbolCzcionka");
    RibbonFontPreview* podglad = edycja ? edycja->FontPreview() : nullptr;
    if (!podglad || przycisk < 0 || przycisk > 3)
        return;
    // Toggled before the style is examined, so the preview changes even without a font symbol, and
    // a font chosen next takes this style.
    podglad->Toggle(przycisk);
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TKsztalty* k = styl::Ksztalty(warstwa);
    if (!k)
        return;
    const std::shared_ptr<TGIS_SymbolAbstract> symbol = SymbolStylu(*k);
    const auto* czcionka = dynamic_cast<const TGIS_SymbolFont*>(symbol.get());
    if (!czcionka)
        return;
    // The name and character come from the current symbol and only the style from the preview, so
    // text typed in the edit but not yet taken has no effect here.
    const std::string nazwa = TKsztalty::UtworzNazweSymboluCzcionki(
        czcionka->VclFont.Name, GisSymbolFontCharacterText(czcionka->Character), podglad->Style());
    if (nazwa == k->GetSymbol())
        return;
    k->SetSymbol(nazwa);
    Wyslij(posty::StylZLegenda);
}

// Replaces the character of an existing font symbol and keeps its font and style. A click that
// yields no tag, or a style whose symbol is not a font symbol, writes nothing.
void TMainForm::dxRibbonGalleryItem_SymbolZnakOnClick(int grupa, int indeks)
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TKsztalty* k = styl::Ksztalty(warstwa);
    RibbonItem* znaki = Element(*ribbon_, "dxRibbonGalleryItem_SymbolZnaki");
    const int znak = znaki && znaki->GalleryPanel() ? znaki->GalleryPanel()->ItemTag(grupa, indeks) : -1;
    if (!k || znak < 0)
        return;
    const std::shared_ptr<TGIS_SymbolAbstract> symbol = SymbolStylu(*k);
    const auto* czcionka = dynamic_cast<const TGIS_SymbolFont*>(symbol.get());
    // Compares the character itself, so clicking the glyph already in use sends no redraw.
    if (!czcionka || czcionka->Character == char32_t(znak))
        return;
    k->SetSymbol(TKsztalty::UtworzNazweSymboluCzcionki(
        czcionka->VclFont.Name, GisSymbolFontCharacterText(char32_t(znak)), czcionka->VclFont.Style));
    Wyslij(PostStylu(*warstwa));
}

// Stores the rotation in radians without rounding; the rounding to whole degrees happens only when
// the menu is loaded.
void TMainForm::dxBarSpinEdit_SymbolRotacjaChange()
{
    if (styl::Zapisz(styl::Ksztalty(styl::Warstwa(drzewo_)), &TKsztalty::GetRotacjaSymbolu,
                     &TKsztalty::SetRotacjaSymbolu,
                     Liczba(*ribbon_, "dxBarSpinEdit_SymbolRotacja") * kStopnieNaRadiany))
        Wyslij(posty::UstawienieMapy);
}

// ------------------------------------------------------------------ line and outline

void TMainForm::dxBSI_LiniaPopup()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    const TKsztalty* k = styl::Ksztalty(warstwa);
    if (!k)
        return;
    const Ribbon::RedrawLock blokada(*ribbon_);
    // A line's colour is the same Kolor property that the marker and fill menu edits, while line
    // style and width have properties of their own. Unlike ZaladujSymbol, this menu loads its
    // controls without asking whether they are shown.
    ZaladujKolor(*ribbon_, "dxBarColorCombo_LiniaKolor", k->GetKolor());
    ZaladujIndeks(*ribbon_, "dxBarImageCombo_LiniaStyl", k->GetStylLinii());
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_LiniaGrubosc", k->GetSzerokoscLinii());
}

void TMainForm::dxBSI_ObramowaniePopup()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    // The outline is an object of its own beside the shape style, with its own colour, style and
    // width; without it the menu opens with its old values.
    const TObramowanie* o = styl::ObramowanieKsztaltow(warstwa);
    if (!o)
        return;
    const Ribbon::RedrawLock blokada(*ribbon_);
    ZaladujKolor(*ribbon_, "dxBarColorCombo_ObramowanieKolor", o->GetKolor());
    ZaladujIndeks(*ribbon_, "dxBarImageCombo_ObramowanieStyl", o->GetStyl());
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_ObramowanieGrubosc", o->GetSzerokosc());
}

void TMainForm::dxBarColorCombo_LiniaKolorCloseUp()
{
    if (styl::Zapisz(styl::Ksztalty(styl::Warstwa(drzewo_)), &TKsztalty::GetKolor, &TKsztalty::SetKolor,
                     Kolor(*ribbon_, "dxBarColorCombo_LiniaKolor")))
        Wyslij(posty::StylZLegenda);
}

void TMainForm::dxBarImageCombo_LiniaStylChange()
{
    const int indeks = Indeks(*ribbon_, "dxBarImageCombo_LiniaStyl");
    // The range test comes first in the condition, so a position of -1 or one past psClear is
    // never cast or written.
    if (indeks >= 0 && indeks <= psClear &&
        styl::Zapisz(styl::Ksztalty(styl::Warstwa(drzewo_)), &TKsztalty::GetStylLinii, &TKsztalty::SetStylLinii,
                     TPenStyle(indeks)))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarSpinEdit_LiniaGruboscChange()
{
    if (styl::Zapisz(styl::Ksztalty(styl::Warstwa(drzewo_)), &TKsztalty::GetSzerokoscLinii,
                     &TKsztalty::SetSzerokoscLinii, int32_t(Liczba(*ribbon_, "dxBarSpinEdit_LiniaGrubosc"))))
        Wyslij(posty::UstawienieMapy);
}

// Writes to the outline object, so the fill or marker colour in the shape style is untouched.
void TMainForm::dxBarColorCombo_ObramowanieKolorCloseUp()
{
    if (styl::Zapisz(styl::ObramowanieKsztaltow(styl::Warstwa(drzewo_)), &TObramowanie::GetKolor,
                     &TObramowanie::SetKolor, Kolor(*ribbon_, "dxBarColorCombo_ObramowanieKolor")))
        Wyslij(posty::StylZLegenda);
}

void TMainForm::dxBarImageCombo_ObramowanieStylChange()
{
    const int indeks = Indeks(*ribbon_, "dxBarImageCombo_ObramowanieStyl");
    // Same bounds as for the line style, since both lists map positions onto TPenStyle.
    if (indeks >= 0 && indeks <= psClear &&
        styl::Zapisz(styl::ObramowanieKsztaltow(styl::Warstwa(drzewo_)), &TObramowanie::GetStyl, &TObramowanie::SetStyl,
                     TPenStyle(indeks)))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarSpinEdit_ObramowanieGruboscChange()
{
    if (styl::Zapisz(styl::ObramowanieKsztaltow(styl::Warstwa(drzewo_)), &TObramowanie::GetSzerokosc,
                     &TObramowanie::SetSzerokosc, int32_t(Liczba(*ribbon_, "dxBarSpinEdit_ObramowanieGrubosc"))))
        Wyslij(posty::UstawienieMapy);
}

// ------------------------------------------------------------------ sub-layer

void TMainForm::dxBarColorCombo_PodwarstwaKolorCloseUp()
{
    // Each step yields null if the one before it did, so one test below covers a missing tree,
    // sub-layer, layer or style.
    TPodWarstwaCollectionItem* podwarstwa = drzewo_ ? drzewo_->AktualnaPodWarstwa() : nullptr;
    TWarstwaCollectionItem* warstwa = podwarstwa ? podwarstwa->PobierzWarstwe() : nullptr;
    TKsztalty* k = podwarstwa ? podwarstwa->GetKsztalty() : nullptr;
    const TColor kolor = Kolor(*ribbon_, "dxBarColorCombo_PodwarstwaKolor");
    // Compared by hand instead of through Zapisz, because a change here may have to reach a second
    // object. An equal colour returns before the range is looked at.
    if (!warstwa || !k || k->GetKolor() == kolor)
        return;
    k->SetKolor(kolor);
    // Under a thematic map of ranges the sub-layer stands for its range.
    TFormaWizualizacji* forma = warstwa->GetFormaWizualizacji();
    // The range is found by the sub-layer's membership criteria. Without this step the range would
    // keep the old colour while the sub-layer showed the new one; when no range matches, only the
    // sub-layer changes.
    if (forma && forma->Ma(twTematyczna) && forma->UzywajPrzedzialowMapyTematycznej)
        if (TPrzedzialyMapyTematycznejCollectionItem* przedzial =
                forma->GetPrzedzialyMapyTematycznej()->ZnajdzPrzedzial(podwarstwa->GetKryteriaPrzynaleznosci()))
            przedzial->Kolor = kolor;
    Wyslij(posty::StylZLegenda);
}

// ------------------------------------------------------------------ colour picker

void TMainForm::dxBarColorComboDropDown(RibbonColorButton* combo)
{
    // One picker serves all the combos. It is created at the first drop-down, with the main window
    // as its parent and so its owner.
    if (!panelKoloru_)
        panelKoloru_ = new TP_WyborKoloru(this);
    // The shared panel is pointed at the combo being opened and started from that combo's colour;
    // otherwise it would still hold the colour last used for another combo. A null combo starts it
    // from 0.
    panelKoloru_->SetColorCombo(combo);
    panelKoloru_->SetWybranyKolor(combo ? combo->Color() : 0);
}

// Null until dxBarColorComboDropDown has created the panel.
QWidget* TMainForm::dxBarColorComboGetDropDownWindow() { return panelKoloru_; }
