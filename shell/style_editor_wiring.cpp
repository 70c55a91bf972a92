// The ribbon's style controls connected to the main window's handlers: the
// sub-menus' opening, the spins, combos, boxes, font edits, the glyph
// gallery, the picture button, the colour combos' drop-down protocol and
// the label-position combo's.
#include "shell/main_window.h"

#include "shell/colour_picker.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QLineEdit>
#include <QToolButton>

namespace {

using Handler = void (TMainForm::*)();

} // namespace

// Finds the ribbon's controls by name and connects them to the handlers. The elements must already
// exist, since each is looked up here once, and a name that finds nothing is passed over without a
// message. Call it once per window: a second call would add the connections again and run each
// handler twice per signal.
void TMainForm::PodlaczEdytoryWstazki()
{
    // Gives null for an unknown name, which is why each use below tests the result first.
    const auto item = [this](const char* nazwa) { return kontrolki::Element(*ribbon_, nazwa); };

    // The names are lookup keys and must match the ribbon's spelling exactly, including
    // dxBSI_Wypenienie, which ZaladujSymbol uses as well.
    const std::pair<const char*, Handler> podmenu[] = {
        {"dxBSI_Symbol", &TMainForm::dxBSI_SymbolPopup},
        {"dxBSI_Wypenienie", &TMainForm::dxBSI_WypeneniePopup},
        {"dxBSI_Linia", &TMainForm::dxBSI_LiniaPopup},
        {"dxBSI_Obramowanie", &TMainForm::dxBSI_ObramowaniePopup},
        {"dxBSI_Widocznosc", &TMainForm::dxBSI_WidocznoscPopup},
        {"dxBSI_EtykietaUstawienia", &TMainForm::dxBSI_EtykietaUstawieniaPopup},
        {"dxBSI_EtykietaCzcionka", &TMainForm::dxBSI_EtykietaCzcionkaPopup},
        {"dxBSI_EtykietaObramowanie", &TMainForm::dxBSI_EtykietaObramowaniePopup},
    };
    // Opening is a signal of the item itself, so no inner widget is needed. It lets a menu load
    // the current layer's values each time it is opened.
    for (const auto& [nazwa, metoda] : podmenu)
        if (RibbonItem* i = item(nazwa))
            connect(i, &RibbonItem::Opening, this, metoda);

    const std::pair<const char*, Handler> liczby[] = {
        {"dxBarSpinEdit_SymbolWielkosc", &TMainForm::dxBarSpinEdit_SymbolWielkoscChange},
        {"dxBarSpinEdit_WypelnienieWielkosc", &TMainForm::dxBarSpinEdit_WypelnienieWielkoscChange},
        {"dxBarSpinEdit_WypelnienieOdstep", &TMainForm::dxBarSpinEdit_WypelnienieOdstepChange},
        {"dxBarSpinEdit_SymbolRotacja", &TMainForm::dxBarSpinEdit_SymbolRotacjaChange},
        {"dxBarSpinEdit_LiniaGrubosc", &TMainForm::dxBarSpinEdit_LiniaGruboscChange},
        {"dxBarSpinEdit_ObramowanieGrubosc", &TMainForm::dxBarSpinEdit_ObramowanieGruboscChange},
        {"dxBarSpinEdit_WarstwaPrzezroczystosc", &TMainForm::dxBarSpinEdit_WarstwaPrzezroczystoscChange},
        {"dxBarSpinEdit_KsztaltyMinPowiekszenie", &TMainForm::dxBarSpinEdit_KsztaltyMinPowiekszenieChange},
        {"dxBarSpinEdit_KsztaltyMaxPowiekszenie", &TMainForm::dxBarSpinEdit_KsztaltyMaxPowiekszenieChange},
        {"dxBarSpinEdit_EtykietyMinPowiekszenie", &TMainForm::dxBarSpinEdit_EtykietyMinPowiekszenieChange},
        {"dxBarSpinEdit_EtykietyMaxPowiekszenie", &TMainForm::dxBarSpinEdit_EtykietyMaxPowiekszenieChange},
        {"dxBarSpinEdit_EtykietyUstawieniaSzerokosc", &TMainForm::dxBarSpinEdit_EtykietyUstawieniaSzerokoscChange},
        {"dxBarSpinEdit_EtykietyUstawieniaWysokosc", &TMainForm::dxBarSpinEdit_EtykietyUstawieniaWysokoscChange},
        {"dxBarSpinEdit_EtykietyCzcionkaRozmiar", &TMainForm::dxBarSpinEdit_EtykietyCzcionkaRozmiarChange},
        {"dxBarSpinEdit_EtykietaObramowanieGrubosc", &TMainForm::dxBarSpinEdit_EtykietaObramowanieGruboscChange},
    };
    // An item may exist without a spin box, so both are tested. The handlers take no argument: Qt
    // drops the signal's value, and each handler in the shape style editors reads its control
    // again by name.
    for (const auto& [nazwa, metoda] : liczby)
        if (RibbonItem* i = item(nazwa); i && i->SpinBox())
            connect(i->SpinBox(), &QDoubleSpinBox::valueChanged, this, metoda);

    const std::pair<const char*, Handler> listy[] = {
        {"dxBarImageCombo_SymbolSymbol", &TMainForm::dxBarImageCombo_SymbolSymbolChange},
        {"dxBarImageCombo_SymbolWypelnienie", &TMainForm::dxBarImageCombo_SymbolWypelnienieChange},
        {"dxBarImageCombo_LiniaStyl", &TMainForm::dxBarImageCombo_LiniaStylChange},
        {"dxBarImageCombo_ObramowanieStyl", &TMainForm::dxBarImageCombo_ObramowanieStylChange},
        {"dxBarImageCombo_EtykietyUstawieniaWyrownanie",
         &TMainForm::dxBarImageCombo_EtykietyUstawieniaWyrownanieChange},
        {"dxBarImageCombo_EtykietaObramowanieStyl", &TMainForm::dxBarImageCombo_EtykietaObramowanieStylChange},
    };
    // The index is dropped in the same way. The signal also comes when the selection is cleared,
    // with -1, so the shape style handlers check the range themselves.
    for (const auto& [nazwa, metoda] : listy)
        if (RibbonItem* i = item(nazwa); i && i->ComboBox())
            connect(i->ComboBox(), &QComboBox::currentIndexChanged, this, metoda);

    const std::pair<const char*, Handler> pola[] = {
        {"cxBarEditItem_SymbolWypelnijObrazkiem", &TMainForm::cxBarEditItem_SymbolRozciagnijObrazekChange},
        {"cxBarEditItem_KsztaltyZawszeWidoczne", &TMainForm::cxBarEditItem_KsztaltyZawszeWidocznePropertiesChange},
        {"cxBarEditItem_EtykietyZawszeWidoczne", &TMainForm::cxBarEditItem_EtykietyZawszeWidocznePropertiesChange},
        {"cxBarEditItem_EtykietyUstawieniaNakladanie",
         &TMainForm::cxBarEditItem_EtykietyUstawieniaNakladaniePropertiesChange},
        {"cxBarEditItem_EtykietyUstawieniaDuplikacja",
         &TMainForm::cxBarEditItem_EtykietyUstawieniaDuplikacjaPropertiesChange},
    };
    // The first entry of the table joins the fill-with-picture box to a handler of a different
    // name, cxBarEditItem_SymbolRozciagnijObrazekChange.
    for (const auto& [nazwa, metoda] : pola)
        if (RibbonItem* i = item(nazwa); i && i->CheckBox())
            connect(i->CheckBox(), &QCheckBox::toggled, this, metoda);

    // Names and the label field are taken when chosen from the list or
    // when the typing is finished, not at every key.
    const std::pair<const char*, Handler> teksty[] = {
        {"cxBarEditItem_SymbolCzcionka", &TMainForm::cxBarEditItem_SymbolCzcionkaChange},
        {"cxBarEditItem_EtykietyCzcionkaCzcionka", &TMainForm::cxBarEditItem_EtykietyCzcionkaCzcionkaChange},
        {"dxBarCombo_Etykieta", &TMainForm::dxBarCombo_EtykietaChange},
    };
    for (const auto& [nazwa, metoda] : teksty)
        if (RibbonItem* i = item(nazwa); i && i->ComboBox()) {
            // This signal comes from the user's choice in the list, not from text set by code.
            // Typed text arrives through the line edit below, which exists only when the combo is
            // editable. Leaving the field also finishes an edit, so a handler can run with nothing
            // changed and should compare before it writes.
            connect(i->ComboBox(), &QComboBox::textActivated, this, metoda);
            if (QLineEdit* edycja = i->ComboBox()->lineEdit())
                connect(edycja, &QLineEdit::editingFinished, this, metoda);
        }

    // The preview passes the number of the button pressed, and the handler receives it as its
    // argument, unlike the argument-free handlers in the tables above.
    if (RibbonItem* i = item("cxBarEditItem_SymbolCzcionka"); i && i->FontPreview())
        connect(i->FontPreview(), &RibbonFontPreview::ButtonClick, this,
                &TMainForm::cxBarEditItem_SymbolCzcionkaPropertiesFontPreviewButtonClick);
    if (RibbonItem* i = item("cxBarEditItem_EtykietyCzcionkaCzcionka"); i && i->FontPreview())
        connect(i->FontPreview(), &RibbonFontPreview::ButtonClick, this,
                &TMainForm::cxBarEditItem_EtykietyCzcionkaCzcionkaPropertiesFontPreviewButtonClick);
    // The gallery's signal supplies the group and the index, from which the handler gets the
    // character through the entry's tag.
    if (RibbonItem* i = item("dxRibbonGalleryItem_SymbolZnaki"); i && i->GalleryPanel())
        connect(i->GalleryPanel(), &RibbonGallery::ItemClicked, this,
                &TMainForm::dxRibbonGalleryItem_SymbolZnakOnClick);
    // Only the button beside the picture edit is connected; a path typed into the edit does not
    // reach the style through this wiring.
    if (RibbonItem* i = item("cxBarEditItem_SymbolObrazek"); i && i->EditButton())
        connect(i->EditButton(), &QToolButton::clicked, this,
                &TMainForm::cxBarEditItem_SymbolObrazekPropertiesButtonClick);
    // For the two grouping items the handler runs when the item closes, so what was set while it
    // was open is taken in one go.
    if (RibbonItem* i = item("cBEI_WarstwaGrupowaniePolaGrupujace"))
        connect(i, &RibbonItem::Closing, this, &TMainForm::cBEI_WarstwaGrupowaniePolaGrupujacePropertiesCloseUp);
    if (RibbonItem* i = item("cBEI_WarstwaGrupowaniePolaOpisu"))
        connect(i, &RibbonItem::Closing, this, &TMainForm::cBEI_WarstwaGrupowaniePolaOpisuPropertiesCloseUp);

    // Every colour combo drops down the one colour picker; its close-up
    // shows the colour picked, then writes it where the combo's handler
    // does (the view colours' handlers are the view commands').
    const std::pair<const char*, Handler> kolory[] = {
        {"dxBarColorCombo_SymbolKolor", &TMainForm::dxBarColorCombo_SymbolKolorCloseUp},
        {"dxBarColorCombo_LiniaKolor", &TMainForm::dxBarColorCombo_LiniaKolorCloseUp},
        {"dxBarColorCombo_ObramowanieKolor", &TMainForm::dxBarColorCombo_ObramowanieKolorCloseUp},
        {"dxBarColorCombo_PodwarstwaKolor", &TMainForm::dxBarColorCombo_PodwarstwaKolorCloseUp},
        {"dxBarColorCombo_EtykietyUstawieniaKolor", &TMainForm::dxBarColorCombo_EtykietyUstawieniaKolorCloseUp},
        {"dxBarColorCombo_EtykietyCzcionkaKolor", &TMainForm::dxBarColorCombo_EtykietyCzcionkaKolorCloseUp},
        {"dxBarColorCombo_EtykietaObramowanieKolor", &TMainForm::dxBarColorCombo_EtykietaObramowanieKolorCloseUp},
        {"dxBarColorCombo_KolorTla", nullptr},
        {"dxBarColorCombo_KolorZaznaczenia", nullptr},
    };
    // The three connections below form one protocol: dropping down prepares the shared picker for
    // this combo, the getter supplies the picker as the window, and closing brings the colour
    // back. An item without a colour button is skipped.
    for (const auto& [nazwa, metoda] : kolory) {
        RibbonItem* i = item(nazwa);
        RibbonColorButton* combo = i ? i->ColorButton() : nullptr;
        if (!combo)
            continue;
        // Passed as a function and not as a pointer, because the picker is created only when a
        // combo first drops down and would still be null here.
        combo->SetDropDownWindow([this] { return dxBarColorComboGetDropDownWindow(); });
        // The combo is captured by value so that the shared handler knows which one is opening.
        connect(combo, &DropDownWindowButton::DropDown, this, [this, combo] { dxBarColorComboDropDown(combo); });
        // The handler pointer is copied into the closure, because the table it comes from is local
        // and gone by the time a combo closes. The combo's colour has to be set before the handler
        // runs, since the handler reads it back from the combo; in the other order the style would
        // get the previous colour. For the two view colours the pointer is null and only the combo
        // is updated here.
        connect(combo, &DropDownWindowButton::CloseUp, this, [this, combo, m = metoda] {
            if (panelKoloru_)
                combo->SetColor(panelKoloru_->WybranyKolor());
            if (m)
                (this->*m)();
        });
    }

    // The label position follows the same drop-down protocol but has a window and handlers of its
    // own, so it stays outside the colour loop. Its button carries three dots as its caption.
    if (RibbonItem* i = item("CustomdxBarCombo_EtykietyUstawieniaPozycja"); i && i->DropDownButton()) {
        DropDownWindowButton* pozycja = i->DropDownButton();
        pozycja->Button()->setText("...");
        // The getter is called when the window is wanted, so the window need not exist when the
        // ribbon is wired.
        pozycja->SetDropDownWindow([this] { return CustomdxBarCombo_EtykietyUstawieniaPozycjaGetDropDownWindow(); });
        connect(pozycja, &DropDownWindowButton::DropDown, this,
                &TMainForm::CustomdxBarCombo_EtykietyUstawieniaPozycjaDropDown);
        connect(pozycja, &DropDownWindowButton::CloseUp, this,
                &TMainForm::CustomdxBarCombo_EtykietyUstawieniaPozycjaCloseUp);
    }
}
