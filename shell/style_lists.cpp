// The ribbon's lists that follow the current layer: the marker and fill
// pictures in the layer's colours, the label-field, alignment, hint and
// grouping lists, and the glyphs of the layer's font symbol. Every picture
// is a fresh 16 x 16 marker bitmap.
#include "shell/main_window.h"

#include "kernel/symbols.h"
#include "maps/marker_bitmap.h"
#include "model/report/layer_styles.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source_fields.h"
#include "shell/layer_facts.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"

#include <QComboBox>
#include <QIcon>
#include <QPixmap>
#include <QSignalBlocker>

#include <algorithm>

namespace {

constexpr int kRozmiarObrazka = 16;

// The position is the value: entry i is drawn by RysujSymbol(i), and the caller passes a count of
// 8, so the order and length must stay in step with both.
constexpr const char* kZnaczniki[] = {"Kwadrat",        "Kółko",         "Krzyżyk",        "Ukonyśny krzyżyk",
                                      "Trójkąt w górę", "Trójkąt w dół", "Trójkąt w lewo", "Trójkąt w prawo"};
// The index is cast straight to TBrushStyle for the picture, so these names must follow that
// enumeration's order.
constexpr const char* kWzory[] = {"Pełny",        "Przeźroczysty", "Horyzontalny", "Wertykalny",
                                  "Ukośny przód", "Ukośny tył",    "Kratka",       "Ukośna kratka"};
// The last entry is offered for line layers alone, which works only while it stays at the end.
constexpr const char* kWyrownania[] = {"Pojedyńcza linia", "Do lewej", "Centruj", "Do prawej", "Nadążanie"};

QIcon Ikona(const TMarkerBitmap& obraz) { return QIcon(QPixmap::fromImage(obraz.Przezroczysty())); }

// The combo's items anew, each with its picture; nothing is chosen.
void WypelnijObrazkami(QComboBox* combo, const char* const* teksty, int liczba,
                       const std::function<void(TMarkerBitmap&, int)>& rysuj)
{
    if (!combo)
        return;
    // Clearing and refilling would otherwise emit index changes, and connected slots would take
    // them for a choice made by the user.
    const QSignalBlocker blokada(combo);
    combo->clear();
    combo->setIconSize(QSize(kRozmiarObrazka, kRozmiarObrazka));
    for (int i = 0; i < liczba; ++i) {
        TMarkerBitmap obraz(kRozmiarObrazka, kRozmiarObrazka);
        rysuj(obraz, i);
        combo->addItem(Ikona(obraz), QString::fromUtf8(teksty[i]));
    }
    // Qt may select the first item added to an empty combo, so the index is reset while signals
    // are still blocked.
    combo->setCurrentIndex(-1);
}

// Answers null when the ribbon has no such element, so callers test the result before use.
QComboBox* Combo(const Ribbon& ribbon, const char* nazwa)
{
    RibbonItem* item = kontrolki::Element(ribbon, nazwa);
    return item ? item->ComboBox() : nullptr;
}

} // namespace

// Refills the lists from the tree's current layer. Without a tree or a current layer it returns at
// once, and the lists keep their previous contents.
void TMainForm::ZbudujListyWarstwy()
{
    TWarstwaCollectionItem* warstwa = drzewo_ ? drzewo_->AktualnaWarstwa() : nullptr;
    if (!warstwa)
        return;
    const TKsztalty* ksztalty = warstwa->GetKsztalty();
    TCechyWarstwy cechy;
    // Fills cechy, whose flags decide below whether pictures are drawn, whether markers are
    // included and how many alignments are offered.
    CzytajWarstweGIS(cechy, warstwa->PobierzWarstweGIS());

    // The pictures, only over a kernel layer: markers for points, fills always.
    if (cechy.maWarstweGIS) {
        const TColor wypelnienie = ksztalty ? ksztalty->GetKolor() : 0x0000FF;
        if (cechy.punkty) {
            const TColor obrys = ksztalty && ksztalty->GetObramowanie() ? ksztalty->GetObramowanie()->GetKolor() : 0;
            // The lambdas may capture locals by reference because WypelnijObrazkami calls them
            // before it returns and does not keep them.
            WypelnijObrazkami(
                Combo(*ribbon_, "dxBarImageCombo_SymbolSymbol"), kZnaczniki, 8,
                [&](TMarkerBitmap& obraz, int i) { obraz.RysujSymbol(i, wypelnienie, obrys, bsSolid, {}); });
        }
        WypelnijObrazkami(Combo(*ribbon_, "dxBarImageCombo_SymbolWypelnienie"), kWzory, 8,
                          [&](TMarkerBitmap& obraz, int i) { obraz.RysujWypelnienie(TBrushStyle(i), wypelnienie); });
    }

    const TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
    const TPoleZrodlaDanychCollection* pola = zrodlo ? zrodlo->GetPola() : nullptr;
    // A missing source or field list counts as zero fields, so the loops below never dereference a
    // null pola.
    const int liczbaPol = pola ? pola->Count() : 0;

    // This list shows field names, while the hint and grouping lists below show aliases.
    if (QComboBox* etykieta = Combo(*ribbon_, "dxBarCombo_Etykieta")) {
        QStringList nazwy;
        for (int i = 0; i < liczbaPol; ++i)
            nazwy << QString::fromStdString(pola->PobierzPole(i)->GetNazwa());
        const QSignalBlocker blokada(etykieta);
        etykieta->clear();
        etykieta->addItems(nazwy);
    }
    if (QComboBox* wyrownanie = Combo(*ribbon_, "dxBarImageCombo_EtykietyUstawieniaWyrownanie")) {
        const QSignalBlocker blokada(wyrownanie);
        wyrownanie->clear();
        // A line layer gets all five entries, any other layer the first four.
        for (int i = 0; i < (cechy.linie ? 5 : 4); ++i)
            wyrownanie->addItem(QString::fromUtf8(kWyrownania[i]));
        wyrownanie->setCurrentIndex(-1);
    }

    // The state string has one character per entry, led by the one for "Wszystkie". Three fields
    // with hints on, off, on give "101" and wszystkie false, so "0101" is passed; with no fields
    // it is just "1".
    if (RibbonItem* podpowiedzi = kontrolki::Element(*ribbon_, "cxBarEditItem_Podpowiedzi")) {
        QStringList teksty{"Wszystkie"};
        QString stany;
        bool wszystkie = true;
        for (int i = 0; i < liczbaPol; ++i) {
            const TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(i);
            teksty << QString::fromStdString(pole->GetAlias());
            stany += pole->GetWyswietlajWPodpowiedzi() ? '1' : '0';
            wszystkie = wszystkie && pole->GetWyswietlajWPodpowiedzi();
        }
        podpowiedzi->SetCheckItems(teksty, (wszystkie ? "1" : "0") + stany);
    }

    std::vector<std::string> grupujace;
    std::vector<std::string> opisu;
    // Without a visualisation form both lists stay empty, and every field below is marked '0'.
    if (const TFormaWizualizacji* forma = warstwa->GetFormaWizualizacji()) {
        TWarstwaCollectionItem::RozbijListePol(forma->PolaGrupujace, &grupujace);
        TWarstwaCollectionItem::RozbijListePol(forma->PolaOpisuGrup, &opisu);
    }
    // binary_search needs sorted input, so both lists are sorted before the field loop.
    std::sort(grupujace.begin(), grupujace.end());
    std::sort(opisu.begin(), opisu.end());
    QStringList aliasy;
    QString stanyGrupujacych;
    QString stanyOpisu;
    for (int i = 0; i < liczbaPol; ++i) {
        const TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(i);
        aliasy << QString::fromStdString(pole->GetAlias());
        // Fields are matched by name though shown by alias. With fields A, B, C and grouping by C
        // and A, the states are "101", in the order of the source's fields.
        stanyGrupujacych += std::binary_search(grupujace.begin(), grupujace.end(), pole->GetNazwa()) ? '1' : '0';
        stanyOpisu += std::binary_search(opisu.begin(), opisu.end(), pole->GetNazwa()) ? '1' : '0';
    }
    if (RibbonItem* lista = kontrolki::Element(*ribbon_, "cBEI_WarstwaGrupowaniePolaGrupujace"))
        lista->SetCheckItems(aliasy, stanyGrupujacych);
    if (RibbonItem* lista = kontrolki::Element(*ribbon_, "cBEI_WarstwaGrupowaniePolaOpisu"))
        lista->SetCheckItems(aliasy, stanyOpisu);
}

// Rebuilds group 0 of the gallery, which must already exist. The old glyphs are removed before the
// layer is examined, so a missing layer, missing shapes or a symbol that is not a font symbol
// leaves the group empty.
void TMainForm::ZbudujGalerieZnakow(TWarstwaCollectionItem* warstwa)
{
    RibbonItem* item = kontrolki::Element(*ribbon_, "dxRibbonGalleryItem_SymbolZnaki");
    RibbonGallery* galeria = item ? item->GalleryPanel() : nullptr;
    if (!galeria || galeria->GroupCount() == 0)
        return;
    galeria->RemoveItems(0);
    const TKsztalty* ksztalty = warstwa ? warstwa->GetKsztalty() : nullptr;
    if (!ksztalty)
        return;
    // This shared pointer keeps the symbol alive while the raw czcionka pointer into it is in use.
    const std::shared_ptr<TGIS_SymbolAbstract> symbol = TKsztalty::PobierzSymbol(ksztalty->GetSymbol());
    const auto* czcionka = dynamic_cast<const TGIS_SymbolFont*>(symbol.get());
    if (!czcionka)
        return;
    const TColor wypelnienie = ksztalty->GetKolor();
    const TObramowanie* obramowanie = ksztalty->GetObramowanie();
    // An outline counts only with a positive width and a style other than psClear. Otherwise its
    // colour falls back to the fill, and the comparison passed to CzcionkaZnaku is false, as it is
    // for an outline of the same colour as the fill.
    const bool obwodka = obramowanie && obramowanie->GetSzerokosc() > 0 && obramowanie->GetStyl() != psClear;
    const TColor kolorObwodki = obwodka ? obramowanie->GetKolor() : wypelnienie;
    const QFont font = TMarkerBitmap::CzcionkaZnaku(czcionka->VclFont, kRozmiarObrazka, kolorObwodki != wypelnienie);
    // Codes 33 to 255 without the two quote characters give 223 - 2 = 221 items. The font is
    // prepared once, before the loop, and shared by all of them.
    for (char32_t znak = 33; znak <= 255; ++znak) {
        if (znak == '"' || znak == '\'')
            continue;
        TMarkerBitmap obraz(kRozmiarObrazka, kRozmiarObrazka);
        obraz.RysujZnak(znak, font, wypelnienie, kolorObwodki);
        // The caption is empty, so the character code passed last is what tells one item from
        // another besides its picture.
        galeria->AddItem(0, QString(), Ikona(obraz), int(znak));
    }
}
