// The visibility and label editors of the ribbon: transparency and the zoom
// ranges of shapes and labels ("Widoczność"), the label field, the label
// settings, font and outline, and the grouping fields of the automatic
// sub-layers. Each change writes one property of the current layer when it
// differs and posts to the maps (the grouping lists also to the tree and
// the legend).
#include "shell/main_window.h"

#include "kernel/params_converters.h"
#include "mapview/map_manager.h"
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "model/report/sub_layers.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source_fields.h"
#include "shell/label_position_picker.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "shell/style_writes.h"

namespace {

using namespace kontrolki;

// The checked fields of a grouping list as "A;B;", in the list's order
// (the order of the source's fields).
std::string ListaPol(const Ribbon& ribbon, const char* nazwa, const TWarstwaCollectionItem& warstwa)
{
    // The control is looked up by its ribbon name, so a name that matches no item gives null here
    // and an empty text from the check below.
    const RibbonItem* lista = Element(ribbon, nazwa);
    const TZrodloDanych* zrodlo = warstwa.GetZrodloDanych();
    const TPoleZrodlaDanychCollection* pola = zrodlo ? zrodlo->GetPola() : nullptr;
    // A missing control, data source or field collection gives the same empty text as a list with
    // nothing checked; the callers cannot tell these cases apart and take both as "no fields".
    if (!lista || !pola)
        return {};
    // One character per row of the list, '1' for a checked row. Row i is matched to field i of the
    // source by position alone, so the list has to be filled in the order of the source's fields.
    const QString stany = lista->CheckStates();
    std::string tekst;
    // The shorter of the two lengths bounds the loop, so a list and a field collection of
    // different sizes never index past either end. With fields A, B, C and states "101" the result
    // is "A;C;"; the last name carries its semicolon too, and the callers compare and store the
    // text in exactly this form.
    for (int i = 0; i < std::min(int(stany.size()), pola->Count()); ++i)
        if (stany[i] == '1')
            tekst += pola->PobierzPole(i)->GetNazwa() + ";";
    return tekst;
}

} // namespace

// The zoom rule of the layer at the map's present zoom, after a change of
// its limits.
void TMainForm::UstawWidocznoscWarstwy(TWarstwaCollectionItem& warstwa)
{
    // Without a map manager there is no present zoom to test against, so the layer keeps its
    // visibility as it was; the new limits are already stored in the model by then.
    if (managerMapy_)
        warstwa.UstawWidocznoscWgPowiekszenia(managerMapy_->WspolczynnikPowiekszenia());
}

// ------------------------------------------------------------------ visibility

void TMainForm::dxBSI_WidocznoscPopup()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    // Shapes and labels are both required because the popup fills controls for both; when either
    // is missing the controls keep what they showed before.
    if (!warstwa || !warstwa->GetKsztalty() || !warstwa->GetEtykiety())
        return;
    // The lock lives until the method returns, so it spans all the loads below. Should a load
    // raise a control's change handler, that handler finds the value equal to the stored one and
    // neither writes nor posts.
    const Ribbon::RedrawLock blokada(*ribbon_);
    const TKsztalty& k = *warstwa->GetKsztalty();
    const TEtykiety& e = *warstwa->GetEtykiety();
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_WarstwaPrzezroczystosc", warstwa->GetPrzezroczystosc());
    ZaladujZaznaczenie(*ribbon_, "cxBarEditItem_KsztaltyZawszeWidoczne", k.ZawszeWidoczne);
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_KsztaltyMinPowiekszenie", k.PowiekszenieMin);
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_KsztaltyMaxPowiekszenie", k.PowiekszenieMax);
    ZaladujZaznaczenie(*ribbon_, "cxBarEditItem_EtykietyZawszeWidoczne", e.ZawszeWidoczne);
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_EtykietyMinPowiekszenie", e.PowiekszenieMin);
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_EtykietyMaxPowiekszenie", e.PowiekszenieMax);
}

// Zapisz gets the object, its getter, its setter and the new value, and its result decides whether
// the maps are told. Most simple handlers below follow this pattern, so a value equal to the
// stored one causes no redraw.
void TMainForm::dxBarSpinEdit_WarstwaPrzezroczystoscChange()
{
    if (styl::Zapisz(styl::Warstwa(drzewo_), &TWarstwaCollectionItem::GetPrzezroczystosc,
                     &TWarstwaCollectionItem::SetPrzezroczystosc,
                     int32_t(Liczba(*ribbon_, "dxBarSpinEdit_WarstwaPrzezroczystosc"))))
        Wyslij(posty::UstawienieMapy);
}

// Shared body of the six zoom-range handlers below. `etykiety` picks labels or shapes and `pole`
// picks the property; the named control must fit `pole`, since it is read as a check box for
// Zawsze and as a number for the two limits.
void TMainForm::ZmienWidocznosc(const char* kontrolka, bool etykiety, TPoleWidocznosci pole)
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    if (!warstwa || !warstwa->GetKsztalty() || !warstwa->GetEtykiety())
        return;
    // These are references into the model, so an assignment through them changes the layer itself
    // with no setter in between. The later steps must therefore be done here by hand: the
    // visibility rule and the post.
    bool& zawsze = etykiety ? warstwa->GetEtykiety()->ZawszeWidoczne : warstwa->GetKsztalty()->ZawszeWidoczne;
    double& minimum = etykiety ? warstwa->GetEtykiety()->PowiekszenieMin : warstwa->GetKsztalty()->PowiekszenieMin;
    double& maksimum = etykiety ? warstwa->GetEtykiety()->PowiekszenieMax : warstwa->GetKsztalty()->PowiekszenieMax;
    switch (pole) {
    case TPoleWidocznosci::Zawsze: {
        const bool wartosc = Zaznaczony(*ribbon_, kontrolka);
        // Returning here, rather than leaving the switch, skips both the visibility rule and the
        // post when nothing changed.
        if (zawsze == wartosc)
            return;
        zawsze = wartosc;
        break;
    }
    case TPoleWidocznosci::Minimum:
    case TPoleWidocznosci::Maksimum: {
        // Both limits share one path. With `etykiety` true and Minimum, `cel` is the labels'
        // PowiekszenieMin, and only that number is compared and replaced; the other limit is not
        // adjusted to it.
        double& cel = pole == TPoleWidocznosci::Minimum ? minimum : maksimum;
        const double wartosc = Liczba(*ribbon_, kontrolka);
        if (cel == wartosc)
            return;
        cel = wartosc;
        break;
    }
    }
    // The layer's visibility is worked out from the new limits before the maps are told, so that a
    // redraw does not use the state that belonged to the old ones.
    UstawWidocznoscWarstwy(*warstwa);
    Wyslij(posty::UstawienieMapy);
}

void TMainForm::cxBarEditItem_KsztaltyZawszeWidocznePropertiesChange()
{
    ZmienWidocznosc("cxBarEditItem_KsztaltyZawszeWidoczne", false, TPoleWidocznosci::Zawsze);
}

void TMainForm::dxBarSpinEdit_KsztaltyMinPowiekszenieChange()
{
    ZmienWidocznosc("dxBarSpinEdit_KsztaltyMinPowiekszenie", false, TPoleWidocznosci::Minimum);
}

void TMainForm::dxBarSpinEdit_KsztaltyMaxPowiekszenieChange()
{
    ZmienWidocznosc("dxBarSpinEdit_KsztaltyMaxPowiekszenie", false, TPoleWidocznosci::Maksimum);
}

void TMainForm::cxBarEditItem_EtykietyZawszeWidocznePropertiesChange()
{
    ZmienWidocznosc("cxBarEditItem_EtykietyZawszeWidoczne", true, TPoleWidocznosci::Zawsze);
}

void TMainForm::dxBarSpinEdit_EtykietyMinPowiekszenieChange()
{
    ZmienWidocznosc("dxBarSpinEdit_EtykietyMinPowiekszenie", true, TPoleWidocznosci::Minimum);
}

void TMainForm::dxBarSpinEdit_EtykietyMaxPowiekszenieChange()
{
    ZmienWidocznosc("dxBarSpinEdit_EtykietyMaxPowiekszenie", true, TPoleWidocznosci::Maksimum);
}

// ------------------------------------------------------------------ label field and settings

void TMainForm::dxBarCombo_EtykietaChange()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    // With no current layer a null object goes to Zapisz, so it has to accept null and report that
    // nothing was written.
    if (styl::Zapisz(warstwa ? warstwa->GetFormaWizualizacji() : nullptr, &TFormaWizualizacji::GetPoleOpisu,
                     &TFormaWizualizacji::SetPoleOpisu, Tekst(*ribbon_, "dxBarCombo_Etykieta").toStdString()))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBSI_EtykietaUstawieniaPopup()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    const TEtykiety* e = styl::Etykiety(warstwa);
    if (!e)
        return;
    const Ribbon::RedrawLock blokada(*ribbon_);
    ZaladujKolor(*ribbon_, "dxBarColorCombo_EtykietyUstawieniaKolor", e->GetKolor());
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_EtykietyUstawieniaSzerokosc", e->GetSzerokosc());
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_EtykietyUstawieniaWysokosc", e->GetWysokosc());
    // The alignment is shown by its enum value used as an index, so the images of the combo must
    // stand in the order of TGIS_LabelAlignment; the change handler casts the index straight back.
    ZaladujIndeks(*ribbon_, "dxBarImageCombo_EtykietyUstawieniaWyrownanie", e->GetWyrownanie());
    ZaladujZaznaczenie(*ribbon_, "cxBarEditItem_EtykietyUstawieniaNakladanie", e->GetWykluczajNakladanie());
    // The box has the opposite sense to the property: labels that may repeat (true) show it
    // unchecked. The change handler negates once more, and the two negations must stay in step or
    // opening the popup would show the reverse of what is stored.
    ZaladujZaznaczenie(*ribbon_, "cxBarEditItem_EtykietyUstawieniaDuplikacja", !e->GetPowtarzanie());
}

// The colour is taken once, when the drop-down closes. Closing it with the colour unchanged writes
// nothing.
void TMainForm::dxBarColorCombo_EtykietyUstawieniaKolorCloseUp()
{
    if (styl::Zapisz(styl::Etykiety(styl::Warstwa(drzewo_)), &TEtykiety::GetKolor, &TEtykiety::SetKolor,
                     Kolor(*ribbon_, "dxBarColorCombo_EtykietyUstawieniaKolor")))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarSpinEdit_EtykietyUstawieniaSzerokoscChange()
{
    // The property is a whole number, so the cast drops any fraction: 12.5 in the control would be
    // stored as 12.
    if (styl::Zapisz(styl::Etykiety(styl::Warstwa(drzewo_)), &TEtykiety::GetSzerokosc, &TEtykiety::SetSzerokosc,
                     int32_t(Liczba(*ribbon_, "dxBarSpinEdit_EtykietyUstawieniaSzerokosc"))))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarSpinEdit_EtykietyUstawieniaWysokoscChange()
{
    if (styl::Zapisz(styl::Etykiety(styl::Warstwa(drzewo_)), &TEtykiety::GetWysokosc, &TEtykiety::SetWysokosc,
                     int32_t(Liczba(*ribbon_, "dxBarSpinEdit_EtykietyUstawieniaWysokosc"))))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarImageCombo_EtykietyUstawieniaWyrownanieChange()
{
    const int indeks = Indeks(*ribbon_, "dxBarImageCombo_EtykietyUstawieniaWyrownanie");
    // The range is tested before the cast, and && keeps Zapisz from running when it fails. An
    // index such as -1 therefore never becomes an alignment.
    if (indeks >= 0 && indeks <= gisLabelAlignmentFollow &&
        styl::Zapisz(styl::Etykiety(styl::Warstwa(drzewo_)), &TEtykiety::GetWyrownanie, &TEtykiety::SetWyrownanie,
                     TGIS_LabelAlignment(indeks)))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::CustomdxBarCombo_EtykietyUstawieniaPozycjaDropDown()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TEtykiety* e = styl::Etykiety(warstwa);
    // The picker is made at the first drop-down and then reused, so what it shows has to be set
    // again each time: the labels first, then their positions, or an empty set when the layer has
    // no labels.
    if (!panelPozycji_)
        panelPozycji_ = new TP_PozycjaEtykiety(this);
    panelPozycji_->UstawEtykiety(e);
    panelPozycji_->UstawPozycje(e ? e->GetPozycjeWzgledemKsztaltu() : TGIS_LabelPositions());
}

// Null until the drop-down handler has run once, so that handler has to come before the first call
// here.
QWidget* TMainForm::CustomdxBarCombo_EtykietyUstawieniaPozycjaGetDropDownWindow() { return panelPozycji_; }

void TMainForm::CustomdxBarCombo_EtykietyUstawieniaPozycjaCloseUp()
{
    if (!panelPozycji_)
        return;
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    // The labels are fetched afresh from the layer current at closing, not remembered from the
    // opening; with no labels there, the choice is dropped and nothing is posted.
    TEtykiety* e = styl::Etykiety(warstwa);
    // The picker keeps no labels once it is closed.
    panelPozycji_->UstawEtykiety(nullptr);
    if (!e)
        return;
    // The positions are read after the picker has let go of the labels, so its selection has to
    // survive UstawEtykiety(nullptr).
    const TGIS_LabelPositions pozycje = panelPozycji_->PobierzPozycje();
    if (pozycje != e->GetPozycjeWzgledemKsztaltu())
        e->SetPozycjeWzgledemKsztaltu(pozycje);
    // The maps redraw also when nothing changed.
    Wyslij(posty::UstawienieMapy);
}

void TMainForm::cxBarEditItem_EtykietyUstawieniaNakladaniePropertiesChange()
{
    if (styl::Zapisz(styl::Etykiety(styl::Warstwa(drzewo_)), &TEtykiety::GetWykluczajNakladanie,
                     &TEtykiety::SetWykluczajNakladanie,
                     Zaznaczony(*ribbon_, "cxBarEditItem_EtykietyUstawieniaNakladanie")))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::cxBarEditItem_EtykietyUstawieniaDuplikacjaPropertiesChange()
{
    // "Unikaj powtórzeń" checked means no repeats.
    if (styl::Zapisz(styl::Etykiety(styl::Warstwa(drzewo_)), &TEtykiety::GetPowtarzanie, &TEtykiety::SetPowtarzanie,
                     !Zaznaczony(*ribbon_, "cxBarEditItem_EtykietyUstawieniaDuplikacja")))
        Wyslij(posty::UstawienieMapy);
}

// ------------------------------------------------------------------ label font

void TMainForm::dxBSI_EtykietaCzcionkaPopup()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    const TCzcionkaOpis* c = styl::Czcionka(warstwa);
    if (!c)
        return;
    const Ribbon::RedrawLock blokada(*ribbon_);
    ZaladujTekst(*ribbon_, "cxBarEditItem_EtykietyCzcionkaCzcionka", QString::fromStdString(c->GetNazwa()));
    // The preview shows this layer's style, so that choosing a font name
    // writes back the style the labels have.
    if (RibbonItem* edycja = Element(*ribbon_, "cxBarEditItem_EtykietyCzcionkaCzcionka");
        edycja && edycja->FontPreview())
        edycja->FontPreview()->SetStyle(ParamToFontStyle(c->GetStyl(), 0));
    ZaladujKolor(*ribbon_, "dxBarColorCombo_EtykietyCzcionkaKolor", c->GetKolor());
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_EtykietyCzcionkaRozmiar", c->GetRozmiar());
}

void TMainForm::cxBarEditItem_EtykietyCzcionkaCzcionkaChange()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TCzcionkaOpis* c = styl::Czcionka(warstwa);
    const std::string nazwa = Tekst(*ribbon_, "cxBarEditItem_EtykietyCzcionkaCzcionka").toStdString();
    // An empty name is ignored, so clearing the box does not wipe the font. An unchanged name also
    // ends here, before the style is touched.
    if (!c || nazwa.empty() || c->GetNazwa() == nazwa)
        return;
    c->SetNazwa(nazwa);
    RibbonItem* edycja = Element(*ribbon_, "cxBarEditItem_EtykietyCzcionkaCzcionka");
    // The whole style is taken from the preview, or from style 0 when there is none. The popup
    // loads the preview from the layer beforehand; without that step a new font name would carry
    // over the style of a layer shown earlier.
    const std::string styl = FontStyleToParam(edycja && edycja->FontPreview() ? edycja->FontPreview()->Style() : 0);
    if (c->GetStyl() != styl)
        c->SetStyl(styl);
    Wyslij(posty::UstawienieMapy);
}

void TMainForm::cxBarEditItem_EtykietyCzcionkaCzcionkaPropertiesFontPreviewButtonClick(int przycisk)
{
    RibbonItem* edycja = Element(*ribbon_, "cxBarEditItem_EtykietyCzcionkaCzcionka");
    RibbonFontPreview* podglad = edycja ? edycja->FontPreview() : nullptr;
    // Only buttons 0 to 3 switch a style; any other number is ignored before the preview is
    // touched.
    if (!podglad || przycisk < 0 || przycisk > 3)
        return;
    // The preview is switched before the layer is looked up, so it changes even when there is no
    // font to write to. What is then stored is the complete style of the preview, not just the
    // part that was switched.
    podglad->Toggle(przycisk);
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TCzcionkaOpis* c = styl::Czcionka(warstwa);
    const std::string styl = FontStyleToParam(podglad->Style());
    if (!c || c->GetStyl() == styl)
        return;
    c->SetStyl(styl);
    Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarColorCombo_EtykietyCzcionkaKolorCloseUp()
{
    if (styl::Zapisz(styl::Czcionka(styl::Warstwa(drzewo_)), &TCzcionkaOpis::GetKolor, &TCzcionkaOpis::SetKolor,
                     Kolor(*ribbon_, "dxBarColorCombo_EtykietyCzcionkaKolor")))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarSpinEdit_EtykietyCzcionkaRozmiarChange()
{
    if (styl::Zapisz(styl::Czcionka(styl::Warstwa(drzewo_)), &TCzcionkaOpis::GetRozmiar, &TCzcionkaOpis::SetRozmiar,
                     int32_t(Liczba(*ribbon_, "dxBarSpinEdit_EtykietyCzcionkaRozmiar"))))
        Wyslij(posty::UstawienieMapy);
}

// ------------------------------------------------------------------ label outline

void TMainForm::dxBSI_EtykietaObramowaniePopup()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    const TObramowanie* o = styl::ObramowanieEtykiet(warstwa);
    if (!o)
        return;
    const Ribbon::RedrawLock blokada(*ribbon_);
    ZaladujKolor(*ribbon_, "dxBarColorCombo_EtykietaObramowanieKolor", o->GetKolor());
    // As with the alignment, the enum value serves as the index, so the combo's images must follow
    // the order of TPenStyle.
    ZaladujIndeks(*ribbon_, "dxBarImageCombo_EtykietaObramowanieStyl", o->GetStyl());
    ZaladujLiczbe(*ribbon_, "dxBarSpinEdit_EtykietaObramowanieGrubosc", o->GetSzerokosc());
}

void TMainForm::dxBarColorCombo_EtykietaObramowanieKolorCloseUp()
{
    if (styl::Zapisz(styl::ObramowanieEtykiet(styl::Warstwa(drzewo_)), &TObramowanie::GetKolor, &TObramowanie::SetKolor,
                     Kolor(*ribbon_, "dxBarColorCombo_EtykietaObramowanieKolor")))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarImageCombo_EtykietaObramowanieStylChange()
{
    const int indeks = Indeks(*ribbon_, "dxBarImageCombo_EtykietaObramowanieStyl");
    // psClear is the highest style accepted; an index outside 0 to psClear is not cast and leaves
    // the outline as it was.
    if (indeks >= 0 && indeks <= psClear &&
        styl::Zapisz(styl::ObramowanieEtykiet(styl::Warstwa(drzewo_)), &TObramowanie::GetStyl, &TObramowanie::SetStyl,
                     TPenStyle(indeks)))
        Wyslij(posty::UstawienieMapy);
}

void TMainForm::dxBarSpinEdit_EtykietaObramowanieGruboscChange()
{
    if (styl::Zapisz(styl::ObramowanieEtykiet(styl::Warstwa(drzewo_)), &TObramowanie::GetSzerokosc,
                     &TObramowanie::SetSzerokosc,
                     int32_t(Liczba(*ribbon_, "dxBarSpinEdit_EtykietaObramowanieGrubosc"))))
        Wyslij(posty::UstawienieMapy);
}

// ------------------------------------------------------------------ grouping

void TMainForm::cBEI_WarstwaGrupowaniePolaGrupujacePropertiesCloseUp()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TFormaWizualizacji* forma = warstwa ? warstwa->GetFormaWizualizacji() : nullptr;
    if (!forma)
        return;
    const std::string tekst = ListaPol(*ribbon_, "cBEI_WarstwaGrupowaniePolaGrupujace", *warstwa);
    // Closing the list with the same fields checked ends here, which spares the layer a rebuild of
    // its automatic sub-layers.
    if (tekst == forma->PolaGrupujace)
        return;
    // The new fields are stored before the sub-layers are refreshed, so that the refresh finds
    // them in place; swapped, it would still see the old grouping.
    forma->PolaGrupujace = tekst;
    warstwa->GetPodWarstwy()->OdswiezPodwarstwyAutomatyczne(true);
    // Groups and a thematic map do not go together.
    if (!tekst.empty())
        forma->TypWizualizacji &= ~Bit(twTematyczna);
    Wyslij(posty::StylZLegendaPunktowa);
}

void TMainForm::cBEI_WarstwaGrupowaniePolaOpisuPropertiesCloseUp()
{
    TWarstwaCollectionItem* warstwa = styl::Warstwa(drzewo_);
    TFormaWizualizacji* forma = warstwa ? warstwa->GetFormaWizualizacji() : nullptr;
    if (!forma)
        return;
    const std::string tekst = ListaPol(*ribbon_, "cBEI_WarstwaGrupowaniePolaOpisu", *warstwa);
    if (tekst == forma->PolaOpisuGrup)
        return;
    forma->PolaOpisuGrup = tekst;
    // These fields change how the groups are described, not how they are formed, so only the
    // descriptions are refreshed, again after the new text is stored. The sub-layers are not
    // rebuilt and the visualisation type is left as it is.
    warstwa->GetPodWarstwy()->OdswiezOpisyPodwarstw();
    Wyslij(posty::StylZLegendaPunktowa);
}
