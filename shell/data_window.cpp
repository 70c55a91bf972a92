/*
 * Shows a vector layer's records in a grid and ties the ribbon, header, group box, filter box and
 * footer to one model over one dataset. UstawWarstwe is the way in: it opens the dataset,
 * describes the columns and restores the stored layout, which ZapiszUklad writes on closing or
 * before the next showing. User changes pass through UstawFiltr, UstawGrupowanie and
 * UstawAgregacje, and OdswiezAkcje then fits the buttons to the new state. The model reads
 * dataset_, so it is detached before the dataset closes. While aktualizacja_ is true the commands
 * for the map do nothing.
 */
#include "shell/data_window.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QDate>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <numeric>
#include <tuple>

#include "model/base/file_routines.h"
#include "model/base/ui_services.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/report/visualisation.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/map_wrappers.h"
#include "platform/file_io.h"
#include "platform/text.h"
#include "shell/autofilter_dialog.h"
#include "shell/column_filter.h"
#include "shell/data_grid_model.h"
#include "shell/data_grid_summaries.h"
#include "shell/data_grid_widgets.h"
#include "shell/export_parameters_dialog.h"
#include "shell/filter_builder.h"
#include "shell/grid_export.h"
#include "shell/grid_row_order.h"
#include "shell/localisation.h"
#include "shell/ribbon.h"
#include "ui_base/settings_store.h"
#include "vector/layer_dataset.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

namespace {

// The rows that the window shows of a layer with a selection.
constexpr const char* kRegulaZaznaczenia = "GIS_SELECTED=True";
// At most this many rows are measured when the widths are fitted.
constexpr int kRekordyDopasowania = 100;

// One row per ribbon button. The name becomes the action's object name, by which Akcja finds it,
// so a name changed here must change in the Akcja calls too. The texts are UTF-8.
struct TOpisAkcji {
    const char* nazwa;
    const char* podpis;
    const char* podpowiedz;
    int rodzaj; // the aggregation kind of a check button, else -1
};

const TOpisAkcji kSelekcja[] = {
    {"A_ZaznaczWszystko", "Zaznacz wszystko", "Zaznacza wszystkie wiersze tabeli.", -1},
    {"A_OdznaczWszystko", "Odznacz wszystko", "Usuwa zaznaczenie wierszy tabeli.", -1},
    {"A_PokazNaMapie", "Zaznacz na mapie", "Zaznacza na mapie obiekty zaznaczonych wierszy.", -1},
    {"A_OdznaczNaMapie", "Odznacz na mapie", "Usuwa zaznaczenie obiektów warstwy na mapie.", -1},
};
const TOpisAkcji kEksport[] = {
    {"A_EksportujDane", "Eksportuj dane", "Zapisuje wiersze tabeli do pliku Excel, HTML, XML lub tekstowego.", -1},
};
// The five kinds become check buttons that act as an exclusive set: checking one passes its kind
// to UstawAgregacje, unchecking it passes skNone, and OdswiezAkcje sets the marks from
// rodzajAgregacji_. The last row is a plain button.
const TOpisAkcji kAgregacja[] = {
    {"A_LiczbaElementow", "Liczba elementów", "Pokazuje w stopce liczbę wierszy.", skCount},
    {"A_Suma", "Suma", "Pokazuje w stopce sumy kolumn liczbowych.", skSum},
    {"A_Srednia", "Średnia", "Pokazuje w stopce średnie kolumn liczbowych.", skAverage},
    {"A_Minimum", "Minimum", "Pokazuje w stopce najmniejsze wartości kolumn.", skMin},
    {"A_Maximum", "Maksimum", "Pokazuje w stopce największe wartości kolumn.", skMax},
    {"A_WylaczAgregacje", "Wyłącz agregację", "Ukrywa stopkę z agregacją.", -1},
};
const TOpisAkcji kKolumny[] = {
    {"A_DopasowanieKolumn", "Dopasuj szerokość", "Dopasowuje szerokości kolumn do nagłówków i zawartości.", -1},
};

// Holds the window's "updating" state and the grid's painting for a
// rebuild, and gives both back on every way out.
class TPrzebudowa {
public:
    // The value given as koniec is what the flag gets on an early return or an exception, unless
    // Koniec changes it first.
    TPrzebudowa(bool& aktualizacja, QWidget* siatka, bool koniec)
        : aktualizacja_(aktualizacja), siatka_(siatka), koniec_(koniec)
    {
        aktualizacja_ = true;
        siatka_->setUpdatesEnabled(false);
    }
    ~TPrzebudowa()
    {
        aktualizacja_ = koniec_;
        siatka_->setUpdatesEnabled(true);
    }
    // What "updating" becomes at the end.
    void Koniec(bool aktualizacja) { koniec_ = aktualizacja; }
    // A copy would run the destructor twice and switch painting back on in the middle of the
    // rebuild.
    TPrzebudowa(const TPrzebudowa&) = delete;
    TPrzebudowa& operator=(const TPrzebudowa&) = delete;

private:
    bool& aktualizacja_;
    QWidget* siatka_;
    bool koniec_;
};

} // namespace

// The order of the steps matters. The header is set before the footer takes it from the grid, and
// the model before PolaczSiatke connects to the selection model that setModel makes. The ribbon is
// built before OdswiezAkcje, which looks its actions up by name and uses them without a null
// check.
TF_Dane::TF_Dane(QAction* akcjaPokaz, TMagazynUstawien* ustawienia, QWidget* parent)
    : TOknoNarzedziowe(akcjaPokaz, ustawienia, kSciezkaPolozenia, parent), ustawienia_(ustawienia),
      dataset_(std::make_unique<TGIS_DataSet>())
{
    setObjectName("F_Dane");
    setWindowTitle("Dane");
    setMinimumSize(300, 250);
    UstawTekstySiatki();

    wstazka_ = new Ribbon(this);
    wstazka_->setObjectName("dxRibbon1");
    grupowanie_ = new TPoleGrupowania(this);
    siatka_ = new TSiatkaDanych(this);
    siatka_->setObjectName("cxGrid1DBTableView1");
    model_ = new TDataGridModel(this);
    naglowek_ = new TNaglowekSiatki(siatka_);
    siatka_->setHeader(naglowek_);
    siatka_->setModel(model_);
    stopka_ = new TStopkaSiatki(siatka_->header(), model_, this);
    stopka_->hide();

    auto* filtr = new QWidget(this);
    filtr->setObjectName("FilterBox");
    przelacznikFiltru_ = new QCheckBox(filtr);
    przelacznikFiltru_->setObjectName("FilterActive");
    tekstFiltru_ = new QLabel(filtr);
    tekstFiltru_->setObjectName("FilterText");
    czyscFiltr_ = new QToolButton(filtr);
    czyscFiltr_->setObjectName("FilterClear");
    czyscFiltr_->setText("X");
    czyscFiltr_->setToolTip("Usuń filtr");
    budowniczy_ = new QToolButton(filtr);
    budowniczy_->setObjectName("FilterCustomize");
    budowniczy_->setText(QString::fromStdString(TekstZasobu("FilterCustomize")));
    auto* ukladFiltru = new QHBoxLayout(filtr);
    ukladFiltru->setContentsMargins(4, 2, 4, 2);
    ukladFiltru->addWidget(czyscFiltr_);
    ukladFiltru->addWidget(przelacznikFiltru_);
    ukladFiltru->addWidget(tekstFiltru_, 1);
    ukladFiltru->addWidget(budowniczy_);
    filtr->hide();

    auto* uklad = new QVBoxLayout(this);
    uklad->setContentsMargins(0, 0, 0, 0);
    uklad->setSpacing(0);
    // A window narrower than the ribbon scrolls it rather than squeezing
    // its buttons over each other.
    auto* przewijanie = new QScrollArea(this);
    przewijanie->setObjectName("RibbonScroll");
    przewijanie->setFrameShape(QFrame::NoFrame);
    przewijanie->setWidgetResizable(true);
    przewijanie->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    przewijanie->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    uklad->addWidget(przewijanie);
    uklad->addWidget(grupowanie_);
    uklad->addWidget(siatka_, 1);
    uklad->addWidget(stopka_);
    uklad->addWidget(filtr);

    ZbudujWstazke();
    przewijanie->setWidget(wstazka_);
    // Computed after ZbudujWstazke, when the ribbon's size hint counts its groups. The scroll
    // bar's height is added so that the bar, when it appears, does not cover the buttons.
    przewijanie->setFixedHeight(wstazka_->sizeHint().height() + przewijanie->horizontalScrollBar()->sizeHint().height());
    PolaczSiatke();
    resize(640, 360);
    PrzywrocPolozenie();
    OdswiezAkcje();
}

// The member dataset_ is destroyed before the QWidget base deletes its child model_, so without
// this the model would outlive the data that it points to.
TF_Dane::~TF_Dane()
{
    // The model reads the dataset, so it lets go of it first.
    model_->SetDataSet(nullptr, {});
}

// Looks among the window's direct children, where ZbudujWstazke puts the actions. The menus'
// actions have object names too, but they are children of their menus and are not found here. An
// unknown name gives null.
QAction* TF_Dane::Akcja(const char* nazwa) const
{
    return findChild<QAction*>(QString::fromLatin1(nazwa), Qt::FindDirectChildrenOnly);
}

void TF_Dane::ZbudujWstazke()
{
    RibbonTab* funkcje = wstazka_->AddTab("dxRibbon1Tab1", "Funkcje");
    // Works for arrays of different lengths, as akcje is a template parameter. Only rows with a
    // kind of 0 or more are connected here; the others are connected by name below.
    auto grupa = [&](const char* nazwa, const char* podpis, const auto& akcje) {
        RibbonGroup* g = funkcje->AddGroup(nazwa, podpis);
        for (const TOpisAkcji& opis : akcje) {
            auto* a = new QAction(QString::fromUtf8(opis.podpis), this);
            a->setObjectName(opis.nazwa);
            a->setToolTip(QString::fromUtf8(opis.podpowiedz));
            if (opis.rodzaj >= 0) {
                a->setCheckable(true);
                const int rodzaj = opis.rodzaj;
                // The triggered signal comes from the user's click and not from setChecked, so
                // OdswiezAkcje can set the marks without calling UstawAgregacje again.
                connect(a, &QAction::triggered, this,
                        [this, rodzaj](bool zaznaczona) { UstawAgregacje(zaznaczona ? rodzaj : skNone); });
            }
            g->AddItem(RibbonItemKind::LargeButton, QString("dxBar_") + opis.nazwa, a->text(), a);
        }
    };
    grupa("dxRibbon1Tab1Selekcja", "Selekcja", kSelekcja);
    grupa("dxRibbon1Tab1Eksport", "Eksport", kEksport);
    grupa("dxRibbon1Tab1Agregacja", "Agregacja", kAgregacja);
    grupa("dxRibbon1Tab1Kolumny", "Kolumny", kKolumny);
    wstazka_->SetActiveTab(funkcje);

    connect(Akcja("A_ZaznaczWszystko"), &QAction::triggered, this, [this] { ZaznaczWszystko(); });
    connect(Akcja("A_OdznaczWszystko"), &QAction::triggered, this, [this] {
        siatka_->clearSelection();
        OdswiezAkcje();
    });
    // PokazNaMapie posts ZaznaczenieZOknaDanych on its own, so a successful call sends two posts,
    // that one first.
    connect(Akcja("A_PokazNaMapie"), &QAction::triggered, this, [this] {
        if (aktualizacja_ || !MapaDostepna())
            return;
        PokazNaMapie();
        Wyslij(posty::WierszeNaMapie);
    });
    connect(Akcja("A_OdznaczNaMapie"), &QAction::triggered, this, [this] {
        if (aktualizacja_ || !MapaDostepna())
            return;
        managerMapy_->WyczyscZaznaczenie(warstwa_);
        Wyslij(posty::OdznaczenieZOknaDanych);
        OdswiezAkcje();
    });
    connect(Akcja("A_EksportujDane"), &QAction::triggered, this, &TF_Dane::A_EksportujDaneExecute);
    connect(Akcja("A_WylaczAgregacje"), &QAction::triggered, this, [this] { UstawAgregacje(skNone); });
    connect(Akcja("A_DopasowanieKolumn"), &QAction::triggered, this, &TF_Dane::A_DopasowanieKolumnExecute);
}

// Must run after setModel, since selectionModel() exists from then on. Another setModel later
// would bring a new selection model, and the connection to selectionChanged would have to be made
// again.
void TF_Dane::PolaczSiatke()
{
    siatka_->setUniformRowHeights(true);
    siatka_->setRootIsDecorated(true);
    siatka_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    siatka_->setSelectionBehavior(QAbstractItemView::SelectRows);
    siatka_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    siatka_->setAllColumnsShowFocus(true);
    QHeaderView* naglowek = siatka_->header();
    // The tree view took the new header with its own sorting off, which
    // makes the sections unclickable and hides the arrow; the grid sorts
    // itself, on a click.
    naglowek->setSectionsClickable(true);
    naglowek->setSortIndicatorShown(true);
    naglowek->setSortIndicator(-1, Qt::AscendingOrder);
    // A click sorts by the column, a second one the other way; the sort is
    // the model's own and stable.
    connect(naglowek, &QHeaderView::sectionClicked, this, [this](int kolumna) {
        // With the grid sorted ascending by column 2, a click on 2 gives descending and a further
        // one ascending again; a click on column 3 starts ascending.
        const Qt::SortOrder kierunek = model_->SortColumn() == kolumna && model_->SortOrder() == Qt::AscendingOrder
                                           ? Qt::DescendingOrder
                                           : Qt::AscendingOrder;
        model_->sort(kolumna, kierunek);
        siatka_->header()->setSortIndicator(kolumna, kierunek);
    });
    connect(naglowek, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& p) {
        const int kolumna = siatka_->header()->logicalIndexAt(p);
        if (kolumna >= 0)
            MenuNaglowka(kolumna)->popup(siatka_->header()->mapToGlobal(p));
    });
    connect(naglowek_, &TNaglowekSiatki::ListaFiltru, this, [this](int kolumna) {
        // The list opens under the section's left edge, at the bottom of the header. Section
        // positions are in the viewport's coordinates, so the viewport does the mapping.
        const QPoint p(naglowek_->sectionViewportPosition(kolumna), naglowek_->viewport()->height());
        MenuFiltru(kolumna)->popup(naglowek_->viewport()->mapToGlobal(p));
    });
    connect(naglowek, &QHeaderView::sectionMoved, this, [this] { UstawKolumneDrzewa(); });
    connect(naglowek, &QHeaderView::sectionResized, this, [this] { UstawKolumneDrzewa(); });
    connect(siatka_, &QTreeView::doubleClicked, this, &TF_Dane::Dwuklik);
    // Runs on each change of the selection, which is why OdswiezAkcje counts by ranges where it
    // can.
    connect(siatka_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OdswiezAkcje(); });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { OdswiezAkcje(); });
    connect(siatka_->horizontalScrollBar(), &QScrollBar::valueChanged, stopka_, qOverload<>(&QWidget::update));
    // A column already grouped keeps its place: dropping 1 on the grouping 2, 1 leaves 2, 1.
    connect(grupowanie_, &TPoleGrupowania::Dodaj, this, [this](int kolumna) {
        std::vector<int> g = model_->Grouping();
        if (std::find(g.begin(), g.end(), kolumna) == g.end())
            g.push_back(kolumna);
        UstawGrupowanie(g);
    });
    connect(grupowanie_, &TPoleGrupowania::Usun, this, [this](int kolumna) {
        std::vector<int> g = model_->Grouping();
        g.erase(std::remove(g.begin(), g.end(), kolumna), g.end());
        UstawGrupowanie(g);
    });
    // The comparison lets through just a real change by the user. ZastosujFiltr blocks the box's
    // signals when it sets the mark itself.
    connect(przelacznikFiltru_, &QCheckBox::toggled, this, [this](bool wlaczony) {
        if (wlaczony != filtrAktywny_)
            UstawFiltr(filtr_, wlaczony);
    });
    connect(czyscFiltr_, &QToolButton::clicked, this, [this] { UstawFiltr(TFilterNode(), false); });
    connect(budowniczy_, &QToolButton::clicked, this, &TF_Dane::PokazBudowniczyFiltru);
}

// Gives the branches and the group texts to the first visible column from the left. With the
// display order 3, 0, 1 and column 3 hidden, that is 0. With all columns hidden the loop finds
// none and column 0 stands in.
void TF_Dane::UstawKolumneDrzewa()
{
    const QHeaderView* naglowek = siatka_->header();
    int kolumna = -1;
    for (int v = 0; v < naglowek->count() && kolumna < 0; ++v)
        if (!naglowek->isSectionHidden(naglowek->logicalIndex(v)))
            kolumna = naglowek->logicalIndex(v);
    if (kolumna < 0)
        kolumna = 0;
    // This runs on every move and resize of a section, so an unchanged position is not set again.
    if (siatka_->treePosition() != kolumna)
        siatka_->setTreePosition(kolumna);
    model_->SetGroupTextColumn(kolumna);
}

// Without a function in wyslij_ the post is dropped without notice, so callers need not check.
void TF_Dane::Wyslij(TPostKomunikatu post)
{
    if (wyslij_)
        wyslij_(TOdbiorcyKomunikatu::FromBits(post.flagi), post.kod);
}

// A source of the type tzMapa counts as drawn whatever its visualisation; another source counts
// when its visualisation type is not 0. A null layer is not drawn.
bool TF_Dane::RysowanaNaMapie(const TWarstwaCollectionItem* warstwa)
{
    if (!warstwa)
        return false;
    const TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
    if (zrodlo && zrodlo->GetTypZrodlaDanych() == tzMapa)
        return true;
    const TFormaWizualizacji* forma = warstwa->GetFormaWizualizacji();
    return forma && forma->TypWizualizacji != 0;
}

// Not a plain query: when the layer's kernel object is no longer the one the dataset was opened
// on, the call empties the grid. Callers therefore ask before they read rows and stop on false.
bool TF_Dane::WarstwaWazna()
{
    if (!warstwa_ || !dataset_->Active())
        return false;
    if (warstwa_->PobierzWarstweGIS() == dataset_->Layer())
        return true;
    // The layer was loaded anew under the grid: its old kernel layer may be
    // gone, so the grid lets go of it before anything reads it.
    WyczyscSiatke();
    return false;
}

// True is also the promise that managerMapy_ and warstwa_ are not null, which the callers rely on
// when they use them straight after.
bool TF_Dane::MapaDostepna() const
{
    return managerMapy_ && warstwa_ && warstwa_->PobierzWarstweGIS() && RysowanaNaMapie(warstwa_);
}

// Detaches the model before closing the dataset. It leaves warstwa_ and filtr_ as they are;
// ZapomnijWarstwe clears the layer itself.
void TF_Dane::WyczyscSiatke()
{
    model_->SetDataSet(nullptr, {});
    dataset_->Close();
    grupowanie_->Pokaz({}, {});
    stopka_->hide();
    OdswiezAkcje();
}

// Stores the old layout, reopens the dataset, gives the model its columns, restores the layout and
// sets the footer, in that order. The check before storing looks at the layer shown so far, so
// going to another layer also stores the layout of the one being left.
void TF_Dane::UstawWarstwe(TWarstwaCollectionItem* warstwa, const std::string&)
{
    // The final value is true, so the early return below and an exception both leave the window
    // updating, which keeps the map commands off until a later call succeeds.
    TPrzebudowa przebudowa(aktualizacja_, siatka_, true);
    // Showing the same layer again (a selection changed on the map) keeps
    // what the user did to the grid since: its layout is stored first, so
    // the restore below brings it back.
    if (warstwa_ && dataset_->Active() && model_->columnCount() > 0 &&
        warstwa_->PobierzWarstweGIS() == dataset_->Layer())
        ZapiszUklad(warstwa_);
    // A map that could not be read has no objects to show: reading its
    // half-opened kernel layer would only meet the fault again.
    const bool nieodczytana = warstwa && warstwa->MapaNieodczytana();
    siatka_->UstawPustyTekst(nieodczytana ? QString::fromStdString("<" + warstwa->KomunikatMapyNieodczytanej() + ">")
                                          : QString::fromUtf8(TSiatkaDanych::kPustyTekst));
    TGIS_LayerVector* gis = warstwa && !nieodczytana ? warstwa->PobierzWarstweGIS() : nullptr;
    if (!gis) {
        // The current layer stays; the commands stay off until a layer with
        // objects is shown.
        WyczyscSiatke();
        return;
    }
    warstwa_ = warstwa;
    nazwaWarstwy_ = warstwa->GetNazwa();
    nazwaRaportu_ = warstwa->NazwaRaportu();
    // With at least one selected object the rule limits the grid to the selected ones. It is kept
    // in regula_ because WartosciKolumny reads a column's values under the same rule.
    regula_ = gis->FindFirst(GisMaxExtent(), kRegulaZaznaczenia) ? kRegulaZaznaczenia : "";
    model_->SetDataSet(nullptr, {});
    dataset_->Close();
    // The filter of the layer before may name fields that this one lacks, so it is cleared before
    // the dataset opens.
    dataset_->SetFilter({});
    dataset_->SetFiltered(false);
    dataset_->OpenLayer(gis, GisMaxExtent(), regula_);

    std::vector<TGridColumnInfo> kolumny;
    std::vector<bool> zrodlowe;
    const TZrodloDanych* zrodlo = warstwa->GetZrodloDanych();
    const TPoleZrodlaDanychCollection* pola = zrodlo ? zrodlo->GetPola() : nullptr;
    for (const TGIS_DataSetField& f : dataset_->Fields()) {
        TGridColumnInfo k{f.Name, f.Name, f.Type, -1};
        // The dataset also has fields of the kernel's own; the tests on fi let a field that the
        // layer does not find keep its default settings.
        const int fi = gis->FindField(f.Name);
        // A field that keeps decimals shows them all; one that names none
        // (a float field, a computed result) shows its values as they are,
        // not rounded to whole numbers.
        if (fi >= 0 && gis->FieldInfo(fi) && gis->FieldInfo(fi)->Decimal > 0)
            k.Decimals = gis->FieldInfo(fi)->Decimal;
        if (fi >= 0 && gis->FieldInfo(fi))
            k.Width = gis->FieldInfo(fi)->Width;
        const TPoleZrodlaDanychCollectionItem* pole = pola ? pola->ZnajdzPole(f.Name) : nullptr;
        if (pole && !pole->GetAlias().empty())
            k.Caption = pole->GetAlias();
        // Filled in step with kolumny, so the same index means the same column in both. The loop
        // after SetDataSet hides a column by it.
        zrodlowe.push_back(pole != nullptr);
        kolumny.push_back(std::move(k));
    }
    model_->SetDataSet(dataset_.get(), kolumny);
    QHeaderView* naglowek = siatka_->header();
    naglowek->setSortIndicator(-1, Qt::AscendingOrder);
    for (int c = 0; c < static_cast<int>(kolumny.size()); ++c) {
        // The kernel's own fields (GIS_UID ...) stay hidden and out of the
        // column chooser.
        naglowek->setSectionHidden(c, !zrodlowe[static_cast<std::size_t>(c)]);
        // Undoes the order left by the previous layer. Working from the left, column c goes to
        // place c and the places before it are already settled.
        naglowek->moveSection(naglowek->visualIndex(c), c);
    }
    filtr_ = TFilterNode();
    filtrAktywny_ = false;

    // The key joins the report's and the layer's names. Without a settings store the text is
    // empty, which counts as no stored layout: the filter box is cleared and the widths are fitted
    // to the contents.
    const std::string zapisany =
        ustawienia_ ? ustawienia_->CzytajTekst(GridLayoutKey(nazwaRaportu_, nazwaWarstwy_)) : "";
    bool dopasuj = zapisany.empty();
    int rodzaj = skNone;
    if (!dopasuj) {
        std::vector<std::string> nazwy, problemy;
        for (const auto& k : kolumny)
            nazwy.push_back(k.Name);
        // What the reader could not use comes back in problemy and goes to the log, and the layout
        // is applied with what it did return.
        const TGridLayout uklad = GridLayoutFromJson(zapisany, nazwy, problemy);
        for (const std::string& p : problemy)
            ZapiszWLogu("Okno danych, warstwa " + nazwaWarstwy_ + ": " + p);
        ZastosujUklad(uklad);
        // The first column, in display order, that keeps a summary names
        // the kind.
        std::vector<TGridColumnLayout> wgPolozenia = uklad.Columns;
        // Summary kinds are stored per column but the window has one for the whole grid. If the
        // places 2, 0, 1 hold a sum, none and an average, the order by place is none, average,
        // sum, and the average is chosen.
        std::stable_sort(wgPolozenia.begin(), wgPolozenia.end(),
                         [](const auto& a, const auto& b) { return a.Position < b.Position; });
        for (const auto& k : wgPolozenia)
            if (k.Summary != skNone) {
                rodzaj = k.Summary;
                break;
            }
    } else
        // The box and the headers show that the new layer has no filter.
        ZastosujFiltr();
    UstawKolumneDrzewa();
    UstawAgregacje(rodzaj);
    // Replaces the guard's final value, which would otherwise set the flag back to true when the
    // function ends. The flag itself is cleared on the next line for the steps that remain.
    przebudowa.Koniec(false);
    aktualizacja_ = false;
    if (dopasuj)
        A_DopasowanieKolumnExecute();
    OdswiezAkcje();
}

// Puts a stored layout on the current columns: order, widths and visibility first, then grouping,
// sort, summaries and the filter. Columns are matched by name, since their indexes may differ from
// those at the time of storing, and names that are not found are skipped.
void TF_Dane::ZastosujUklad(const TGridLayout& uklad)
{
    QHeaderView* naglowek = siatka_->header();
    auto kolumna = [&](const std::string& nazwa) {
        for (int c = 0; c < static_cast<int>(model_->Columns().size()); ++c)
            if (Utf8SameText(model_->Columns()[static_cast<std::size_t>(c)].Name, nazwa))
                return c;
        return -1;
    };
    std::vector<TGridColumnLayout> wgPolozenia = uklad.Columns;
    std::stable_sort(wgPolozenia.begin(), wgPolozenia.end(),
                     [](const auto& a, const auto& b) { return a.Position < b.Position; });
    int miejsce = 0;
    for (const auto& k : wgPolozenia) {
        const int c = kolumna(k.Name);
        if (c < 0)
            continue;
        // The counter rises only for columns that were found, so a lost one leaves no gap: for a
        // stored order x, a, b without x, a goes to 0 and b to 1. The minimum keeps the place in
        // range if the layout names a column twice.
        naglowek->moveSection(naglowek->visualIndex(c), std::min(miejsce++, naglowek->count() - 1));
        // Uklad stores width 0 for a hidden column, because sectionSize gives 0 for one. Such a
        // width is not applied.
        if (k.Width > 0)
            naglowek->resizeSection(c, k.Width);
        // A kernel field stays hidden whatever the layout says.
        if (!naglowek->isSectionHidden(c) || !k.Visible)
            naglowek->setSectionHidden(c, !k.Visible);
    }
    std::vector<int> grupy;
    for (const std::string& g : uklad.Grouping)
        if (const int c = kolumna(g); c >= 0)
            grupy.push_back(c);
    // Grouping comes before the sort, and the columns keep the order in which the layout lists
    // them, outermost first.
    model_->SetGrouping(grupy);
    if (const int c = kolumna(uklad.SortColumn); c >= 0) {
        const Qt::SortOrder kierunek = uklad.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder;
        model_->sort(c, kierunek);
        naglowek->setSortIndicator(c, kierunek);
    }
    // The stored number comes from text and is brought into 0 to 5 before the cast, so 9 becomes 5
    // and -2 becomes 0. The column's format stays as the model has it.
    for (const auto& k : uklad.Columns)
        if (const int c = kolumna(k.Name); c >= 0)
            model_->SetSummary(c, static_cast<TSummaryKind>(std::clamp(k.Summary, 0, 5)), model_->SummaryFormat(c));
    filtr_ = uklad.Filter;
    filtrAktywny_ = uklad.FilterActive;
    try {
        ZastosujFiltr();
    } catch (const std::exception& e) {
        // A stored filter the kernel no longer takes: the grid opens
        // without it.
        ZapiszWLogu(std::string("Okno danych: pominięto zapisany filtr. ") + e.what());
        // The query was refused after ZastosujFiltr had already set the box and the header marks,
        // so it runs again with an empty filter to bring them back in line.
        filtr_ = TFilterNode();
        filtrAktywny_ = false;
        ZastosujFiltr();
    }
}

// Describes the grid as ZastosujUklad reads it back. The sort and the groups are written by column
// name and not by index, and Position is the place on the screen, while the list itself is in
// model order.
TGridLayout TF_Dane::Uklad() const
{
    TGridLayout uklad;
    const QHeaderView* naglowek = siatka_->header();
    for (int c = 0; c < static_cast<int>(model_->Columns().size()); ++c) {
        TGridColumnLayout k;
        k.Name = model_->Columns()[static_cast<std::size_t>(c)].Name;
        k.Visible = !naglowek->isSectionHidden(c);
        k.Position = naglowek->visualIndex(c);
        k.Width = naglowek->sectionSize(c);
        k.Summary = model_->Summary(c);
        uklad.Columns.push_back(std::move(k));
    }
    if (model_->SortColumn() >= 0) {
        uklad.SortColumn = model_->Columns()[static_cast<std::size_t>(model_->SortColumn())].Name;
        uklad.SortDescending = model_->SortOrder() == Qt::DescendingOrder;
    }
    for (int g : model_->Grouping())
        uklad.Grouping.push_back(model_->Columns()[static_cast<std::size_t>(g)].Name);
    uklad.Filter = filtr_;
    uklad.FilterActive = filtrAktywny_;
    return uklad;
}

// Stores nothing for a layer other than the one shown. The test for zero columns matters after
// WyczyscSiatke: the empty grid would otherwise overwrite the layer's stored layout.
void TF_Dane::ZapiszUklad(TWarstwaCollectionItem* warstwa)
{
    if (!warstwa || !ustawienia_ || warstwa != warstwa_ || model_->columnCount() == 0)
        return;
    ustawienia_->ZapiszTekst(GridLayoutKey(warstwa->NazwaRaportu(), warstwa->GetNazwa()), GridLayoutToJson(Uklad()));
}

// Brings the filter box, the header marks and the dataset into line with filtr_ and filtrAktywny_,
// which the caller sets first. The widgets change before the dataset does, so when the dataset
// throws they show the refused filter, and the caller must restore the fields and call again.
void TF_Dane::ZastosujFiltr()
{
    std::string tekst;
    try {
        tekst = FilterQueryText(filtr_);
    } catch (const std::exception& e) {
        ZapiszWLogu(std::string("Okno danych: pominięto filtr. ") + e.what());
        filtr_ = TFilterNode();
        filtrAktywny_ = false;
    }
    // A filter without conditions cannot be active. UstawFiltrKolumny counts on this: it asks for
    // an active filter even when it has just removed the last condition.
    if (tekst.empty())
        filtrAktywny_ = false;
    {
        // Without the blocker setChecked would emit toggled and lead back into UstawFiltr from
        // inside this call.
        const QSignalBlocker blokada(przelacznikFiltru_);
        przelacznikFiltru_->setChecked(filtrAktywny_);
    }
    tekstFiltru_->setText(QString::fromStdString(tekst));
    if (QWidget* pole = przelacznikFiltru_->parentWidget())
        pole->setVisible(!tekst.empty());
    std::vector<int> filtrowane;
    // The active flag stands in the loop's condition, so a filter that is switched off marks no
    // column.
    for (int c = 0; filtrAktywny_ && c < static_cast<int>(model_->Columns().size()); ++c)
        if (FilterNamesColumn(filtr_, model_->Columns()[static_cast<std::size_t>(c)].Name))
            filtrowane.push_back(c);
    naglowek_->UstawFiltrowane(std::move(filtrowane));
    if (!dataset_->Active())
        return;
    // The selection rule and the filter both hold: the dataset joins its
    // open query and the filter as "(query) and (filter)".
    dataset_->SetFilter(tekst);
    dataset_->SetFiltered(filtrAktywny_);
    model_->Reload();
}

// Changes the filter with a way back: the old state is copied first and put back if the kernel
// refuses the new one. A single condition is wrapped in a group, so the condition a = 1 becomes a
// root group with that one child.
void TF_Dane::UstawFiltr(const TFilterNode& filtr, bool aktywny)
{
    const TFilterNode poprzedni = filtr_;
    const bool poprzednioAktywny = filtrAktywny_;
    // The window keeps a group at the root, as the builder and the filter
    // file hold it.
    if (filtr.IsGroup) {
        filtr_ = filtr;
    } else {
        filtr_ = TFilterNode();
        filtr_.Children.push_back(filtr);
    }
    filtrAktywny_ = aktywny;
    try {
        // Lives inside the try block, so it is gone before the error message opens in the catch.
        TZmianaKursora kursor;
        ZastosujFiltr();
    } catch (const std::exception& e) {
        // The kernel refused the query: the filter before stays.
        PokazBlad(std::string("Nie można zastosować filtru: ") + e.what());
        // The filter before is applied again, as the failed attempt may have changed the widgets
        // and the dataset. If that one is refused too, the window falls back to no filter.
        filtr_ = poprzedni;
        filtrAktywny_ = poprzednioAktywny;
        try {
            ZastosujFiltr();
        } catch (const std::exception&) {
            filtr_ = TFilterNode();
            filtrAktywny_ = false;
            ZastosujFiltr();
        }
    }
    OdswiezAkcje();
}

void TF_Dane::PokazBudowniczyFiltru()
{
    if (!dataset_->Active())
        return;
    std::vector<TGridColumnInfo> kolumny;
    // A grouped column is offered even while hidden, since its values are still seen in the group
    // rows.
    for (int c = 0; c < static_cast<int>(model_->Columns().size()); ++c)
        if (!siatka_->header()->isSectionHidden(c) ||
            std::count(model_->Grouping().begin(), model_->Grouping().end(), c))
            kolumny.push_back(model_->Columns()[static_cast<std::size_t>(c)]);
    TF_BudowniczyFiltru budowniczy(kolumny, this);
    budowniczy.UstawDrzewo(filtr_);
    if (budowniczy.exec() != QDialog::Accepted)
        return;
    TFilterNode drzewo;
    std::string blad;
    // A tree that the builder cannot return leaves the present filter as it was.
    if (budowniczy.Drzewo(drzewo, blad))
        UstawFiltr(drzewo, true);
}

void TF_Dane::UstawGrupowanie(const std::vector<int>& kolumny)
{
    model_->SetGrouping(kolumny);
    std::vector<QString> podpisy;
    // The grouping is read back from the model rather than from the argument, so the box shows
    // what the model holds.
    for (int c : model_->Grouping())
        podpisy.push_back(QString::fromStdString(model_->Columns()[static_cast<std::size_t>(c)].Caption));
    grupowanie_->Pokaz(model_->Grouping(), podpisy);
    // The count goes to the first column that is not grouped.
    if (rodzajAgregacji_ == skCount)
        UstawAgregacje(skCount);
    OdswiezAkcje();
}

// The columns in the order of the screen, hidden ones left out unless they are grouped. With the
// display order 2, 0, 1, column 0 hidden and not grouped, the result is 2, 1.
std::vector<int> TF_Dane::KolumnyAgregacji() const
{
    std::vector<int> kolumny;
    const QHeaderView* naglowek = siatka_->header();
    const auto& grupy = model_->Grouping();
    for (int v = 0; v < naglowek->count(); ++v) {
        const int c = naglowek->logicalIndex(v);
        if (!naglowek->isSectionHidden(c) || std::find(grupy.begin(), grupy.end(), c) != grupy.end())
            kolumny.push_back(c);
    }
    return kolumny;
}

// Sets one summary kind for the whole grid and remembers it, so it can be called again with
// rodzajAgregacji_ when the grouping or the visible columns change. A number outside skNone to
// skAverage means no summary.
void TF_Dane::UstawAgregacje(int rodzaj)
{
    TZmianaKursora kursor;
    rodzajAgregacji_ = rodzaj >= skNone && rodzaj <= skAverage ? rodzaj : skNone;
    UstawAgregacjeSiatki(*model_, rodzajAgregacji_, KolumnyAgregacji());
    // A footer's value is not cut: its column widens to hold it.
    QHeaderView* naglowek = siatka_->header();
    // Columns are only widened here: switching the footer off or to a shorter text leaves them as
    // wide as they are.
    for (int c = 0; c < model_->columnCount(); ++c)
        if (!naglowek->isSectionHidden(c) && stopka_->SzerokoscTekstu(c) > naglowek->sectionSize(c))
            naglowek->resizeSection(c, stopka_->SzerokoscTekstu(c));
    stopka_->setVisible(model_->FooterShown());
    stopka_->update();
    OdswiezAkcje();
}

// Sets the enabled and checked state of the ribbon from the model, the selection and the map.
// Nothing is kept between calls, so code that changes one of these has to call it afterwards.
void TF_Dane::OdswiezAkcje()
{
    const int wiersze = model_->DataRowCount();
    const bool saWiersze = wiersze > 0;
    // Counted by ranges: a million rows selected are one range, and
    // without groups every row of it is a data row.
    const QItemSelection wybor = siatka_->selectionModel()->selection();
    int wybraneDane = 0;
    for (const QItemSelectionRange& zakres : wybor) {
        // A range of a million rows then costs one addition. With groups a range may hold group
        // rows, so its rows are asked one by one.
        if (model_->Grouping().empty() && !zakres.parent().isValid()) {
            wybraneDane += zakres.height();
            continue;
        }
        for (int r = zakres.top(); r <= zakres.bottom(); ++r)
            if (model_->DataRow(model_->index(r, 0, zakres.parent())) >= 0)
                ++wybraneDane;
    }
    // Off when all data rows are selected: 5 of 5 disables it, 4 of 5 does not. Group rows do not
    // count here, while clearing is offered for a selected group row as well.
    Akcja("A_ZaznaczWszystko")->setEnabled(saWiersze && wybraneDane < wiersze);
    Akcja("A_OdznaczWszystko")->setEnabled(saWiersze && !wybor.isEmpty());
    const bool naMapie = MapaDostepna();
    Akcja("A_PokazNaMapie")->setEnabled(wybraneDane > 0 && naMapie);
    // The manager is asked after naMapie, which is true only when managerMapy_ is not null.
    Akcja("A_OdznaczNaMapie")->setEnabled(naMapie && managerMapy_->LiczbaZaznaczonych() > 0);
    Akcja("A_EksportujDane")->setEnabled(saWiersze);
    Akcja("A_WylaczAgregacje")->setEnabled(model_->FooterShown());
    for (const TOpisAkcji& opis : kAgregacja)
        if (opis.rodzaj >= 0)
            Akcja(opis.nazwa)->setChecked(rodzajAgregacji_ == opis.rodzaj);
}

// Builds the selection as ranges and sets it in one step, so selectionChanged does not fire for
// each row. Rows in closed groups are included, as the walk follows the model and not what is
// expanded.
void TF_Dane::ZaznaczWszystko()
{
    // One range per run of data rows: a million rows without groups are one
    // range; with groups, one per innermost group.
    QItemSelection wybor;
    const int kolumny = model_->columnCount();
    std::function<void(const QModelIndex&)> zbierz = [&](const QModelIndex& rodzic) {
        const int n = model_->rowCount(rodzic);
        int poczatek = -1;
        // Goes one step past the last row to close a run that reaches the end. With three data
        // rows the run starts at 0, and at r = 3 the range 0 to 2 is added.
        for (int r = 0; r <= n; ++r) {
            const QModelIndex i = r < n ? model_->index(r, 0, rodzic) : QModelIndex();
            const bool dane = r < n && model_->DataRow(i) >= 0;
            if (dane && poczatek < 0)
                poczatek = r;
            if (!dane && poczatek >= 0) {
                wybor.select(model_->index(poczatek, 0, rodzic), model_->index(r - 1, kolumny - 1, rodzic));
                poczatek = -1;
            }
            if (r < n && model_->IsGroup(i))
                zbierz(i);
        }
    };
    if (kolumny > 0)
        zbierz(QModelIndex());
    siatka_->selectionModel()->select(wybor, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    OdswiezAkcje();
}

// Appends the kernel ids of the selected data rows and does not clear the list first. The ids come
// in the order of the selection's ranges, which need not be that of the screen. While updating, or
// when the layer was loaded anew, the list stays as it was.
void TF_Dane::PobierzZaznaczone(std::vector<std::int32_t>& lista) const
{
    if (aktualizacja_ || !warstwa_ || !warstwa_->PobierzWarstweGIS() || !dataset_->Active() ||
        warstwa_->PobierzWarstweGIS() != dataset_->Layer())
        return;
    for (const QItemSelectionRange& zakres : siatka_->selectionModel()->selection())
        for (int r = zakres.top(); r <= zakres.bottom(); ++r) {
            const QModelIndex i = model_->index(r, 0, zakres.parent());
            if (model_->DataRow(i) >= 0)
                lista.push_back(model_->Uid(i));
        }
}

void TF_Dane::PokazNaMapie()
{
    if (aktualizacja_ || !MapaDostepna() || !WarstwaWazna())
        return;
    // The old selection is cleared before the ids are added, so the map ends with exactly the
    // grid's rows. The picture and the position follow once the list is complete.
    managerMapy_->WyczyscZaznaczenie(warstwa_);
    std::vector<std::int32_t> uidy;
    PobierzZaznaczone(uidy);
    for (std::int32_t uid : uidy)
        managerMapy_->Zaznaczenie.Add(uid);
    managerMapy_->PokazZaznaczenie(warstwa_);
    managerMapy_->PrzesunDoZaznaczenia(warstwa_);
    Wyslij(posty::ZaznaczenieZOknaDanych);
    OdswiezAkcje();
}

// Centres the map on the row's object and flashes it. The map must be available and the layer
// unchanged, because the id is looked up in the layer's present kernel object.
void TF_Dane::Dwuklik(const QModelIndex& index)
{
    if (aktualizacja_ || !MapaDostepna() || !WarstwaWazna())
        return;
    const QModelIndex aktualny = index.isValid() ? index : siatka_->currentIndex();
    // A group row has no data row behind it and ends here; the double click then just opens or
    // closes the group in the view.
    if (model_->DataRow(aktualny) < 0)
        return;
    TGIS_LayerVector* gis = warstwa_->PobierzWarstweGIS();
    TGIS_Shape* ksztalt = gis->GetShape(model_->Uid(aktualny));
    if (!ksztalt)
        return;
    // The map is centred here rather than through the manager, which would
    // post once more on its own.
    std::unique_ptr<TGIS_Shape> kopia = ksztalt->CreateCopy();
    managerMapy_->DuzaMapa().Viewer()->SetCenter(kopia->GetCentroid());
    kopia->Flash(4, 100);
    Wyslij(posty::WierszDwuklik);
}

// Has to be called while the layer still exists, before it is deleted: the model and the dataset
// are let go of here. A layer that is not the one shown needs nothing.
void TF_Dane::ZapomnijWarstwe(TWarstwaCollectionItem* warstwa)
{
    if (!warstwa || warstwa != warstwa_)
        return;
    // Cleared first, because WyczyscSiatke ends in OdswiezAkcje, which asks the layer about the
    // map if the pointer is still set.
    warstwa_ = nullptr;
    // The grid reads the layer's kernel objects, which go with it.
    WyczyscSiatke();
    // Stays true until UstawWarstwe shows a layer with objects.
    aktualizacja_ = true;
}

// Passes each layer of the report to ZapomnijWarstwe, which acts on the one shown, if it is among
// them. A report without a layer collection is skipped.
void TF_Dane::ZapomnijWarstwyRaportu(TRaportCollectionItem* raport)
{
    if (!raport)
        return;
    TWarstwaCollection* warstwy = raport->GetWarstwy();
    for (int i = 0; warstwy && i < warstwy->Count(); ++i)
        ZapomnijWarstwe(warstwy->PobierzWarstwe(i));
}

// Gives each visible column the largest of four widths: its header, its texts in the first rows,
// the widest number of its field and its footer text. This can also narrow a column that the user
// made wider.
void TF_Dane::A_DopasowanieKolumnExecute()
{
    QHeaderView* naglowek = siatka_->header();
    const QFontMetrics miary(siatka_->font());
    const QFontMetrics miaryNaglowka(naglowek->font());
    // Counts top-level rows, so with grouping on the measured rows are those of the outermost
    // groups.
    const int wiersze = std::min(model_->rowCount(), kRekordyDopasowania);
    for (int c = 0; c < model_->columnCount(); ++c) {
        if (naglowek->isSectionHidden(c))
            continue;
        int szerokosc = miaryNaglowka.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + 24;
        for (int r = 0; r < wiersze; ++r)
            szerokosc = std::max(szerokosc, miary.horizontalAdvance(model_->index(r, c).data().toString()) + 12);
        // A number further down may be longer than those measured: a number
        // column is as wide as the widest number its field holds.
        const TGridColumnInfo& info = model_->Columns()[static_cast<std::size_t>(c)];
        // A field of width 10 is measured as ten eights. Text fields are left out, since their
        // declared width may be far more than their contents.
        if (info.Width > 0 && info.Type != TGIS_DataSetFieldType::String)
            szerokosc = std::max(szerokosc, miary.horizontalAdvance(QString(info.Width, u'8')) + 12);
        szerokosc = std::max(szerokosc, stopka_->SzerokoscTekstu(c));
        naglowek->resizeSection(c, szerokosc);
    }
}

// Builds the header's context menu anew for each click and returns it unshown. The menu deletes
// itself on closing, and its actions keep the column by value because they run after this function
// has returned.
QMenu* TF_Dane::MenuNaglowka(int kolumna)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    auto dodaj = [&](const char* id, auto&& dzialanie) {
        QAction* a = menu->addAction(QString::fromStdString(TekstZasobu(id)));
        a->setObjectName(id);
        connect(a, &QAction::triggered, this, dzialanie);
        return a;
    };
    dodaj("GridSortAscending", [this, kolumna] {
        model_->sort(kolumna, Qt::AscendingOrder);
        siatka_->header()->setSortIndicator(kolumna, Qt::AscendingOrder);
    });
    dodaj("GridSortDescending", [this, kolumna] {
        model_->sort(kolumna, Qt::DescendingOrder);
        siatka_->header()->setSortIndicator(kolumna, Qt::DescendingOrder);
    });
    dodaj("GridClearSorting", [this] {
        // Column -1 removes the sort in the model, and the same number takes the arrow off the
        // header.
        model_->sort(-1);
        siatka_->header()->setSortIndicator(-1, Qt::AscendingOrder);
    });
    menu->addSeparator();
    const auto& grupy = model_->Grouping();
    if (std::find(grupy.begin(), grupy.end(), kolumna) == grupy.end())
        dodaj("GridGroupByThisField", [this, kolumna] {
            std::vector<int> g = model_->Grouping();
            g.push_back(kolumna);
            UstawGrupowanie(g);
        });
    else
        dodaj("GridRemoveFromGrouping", [this, kolumna] {
            std::vector<int> g = model_->Grouping();
            g.erase(std::remove(g.begin(), g.end(), kolumna), g.end());
            UstawGrupowanie(g);
        });
    menu->addSeparator();
    QAction* pola = menu->addAction(QString::fromStdString(TekstZasobu("GridFieldChooser")));
    pola->setObjectName("GridFieldChooser");
    pola->setMenu(MenuWyboruPol());
    dodaj("GridBestFitAll", [this] { A_DopasowanieKolumnExecute(); });
    return menu;
}

namespace {

// The field's distinct values over the layer's rows that pass the rule,
// blanks left out, in the grid's order.
std::vector<Variant> RozneWartosci(TGIS_LayerVector* warstwa, const std::string& regula, const std::string& nazwa)
{
    // A dataset of its own, so reading the values moves neither the grid's cursor nor its filter.
    TGIS_DataSet wiersze;
    wiersze.OpenLayer(warstwa, GisMaxExtent(), regula);
    const int pole = wiersze.FindField(nazwa);
    const int n = wiersze.RecordCount();
    if (pole < 0 || n == 0)
        return {};
    // Ordered as the grid sorts the column, then each value once.
    TGridRowKeys klucze(static_cast<std::size_t>(n), {false});
    try {
        wiersze.ReadColumns({pole}, [&](int r, std::size_t, Variant&& v) { klucze.Set(r, 0, std::move(v)); });
    } catch (const std::exception&) {
        // Read row by row through the cursor instead.
        int r = 0;
        // Starts again from row 0 and overwrites whatever the failed column read had stored. The
        // bound n holds the row number within the keys made above.
        for (wiersze.First(); !wiersze.Eof() && r < n; wiersze.Next())
            klucze.Set(r++, 0, wiersze.GetFieldValue(nazwa));
    }
    klucze.Finish();
    std::vector<std::int32_t> kolejnosc(static_cast<std::size_t>(n));
    // Sorting moves row numbers and not the values: the list starts as 0, 1, 2 and so on.
    std::iota(kolejnosc.begin(), kolejnosc.end(), 0);
    klucze.Sort(kolejnosc);
    std::vector<Variant> wartosci;
    for (std::size_t i = 0; i < kolejnosc.size(); ++i) {
        // After the sort equal values lie side by side, so a look at the row before is enough: 3,
        // 7, 7, 9 gives 3, 7, 9.
        if (i > 0 && klucze.Same(kolejnosc[i - 1], kolejnosc[i], 0))
            continue;
        const Variant& v = klucze.Value(kolejnosc[i], 0);
        // Null, empty and zero-length text are all left out; the menu has FilterBlanks and
        // FilterNonBlanks for them.
        if (v.IsNull() || v.IsEmpty() || (v.IsString() && v.StringRef().empty()))
            continue;
        wartosci.push_back(v);
    }
    return wartosci;
}

} // namespace

// An index out of range, a closed dataset and a failed read all give an empty list, and MenuFiltru
// then ends after its fixed items.
std::vector<Variant> TF_Dane::WartosciKolumny(int kolumna) const
{
    if (!dataset_->Active() || kolumna < 0 || kolumna >= static_cast<int>(model_->Columns().size()))
        return {};
    const std::string& nazwa = model_->Columns()[static_cast<std::size_t>(kolumna)].Name;
    try {
        TZmianaKursora kursor;
        // The rows without the filter, so that another value of the column
        // can be chosen than the one that filters it now.
        return RozneWartosci(dataset_->Layer(), regula_, nazwa);
    } catch (const std::exception& e) {
        // The list keeps its fixed items; the dialog still takes a value.
        ZapiszWLogu("Okno danych: nie odczytano wartości kolumny " + nazwa + ". " + e.what());
        return {};
    }
}

// A null condition takes the column's own conditions out of the filter; otherwise the given one
// replaces them. The filter is switched on in both cases, so choosing a value also revives a
// filter that was switched off.
void TF_Dane::UstawFiltrKolumny(int kolumna, const TFilterNode* warunek)
{
    if (!dataset_->Active() || kolumna < 0 || kolumna >= static_cast<int>(model_->Columns().size()))
        return;
    const std::string& nazwa = model_->Columns()[static_cast<std::size_t>(kolumna)].Name;
    UstawFiltr(WithColumnFilter(filtr_, nazwa, warunek), true);
}

namespace {

// Today as a count of days from 30 December 1899, without a time of day: 1 January 1900 is 2 and 1
// January 2000 is 36526.
double Dzis() { return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate::currentDate())); }

// The most value rows the list shows at once; more scroll.
constexpr int kWierszeListyWartosci = 15;

} // namespace

void TF_Dane::PokazAutofiltr(int kolumna)
{
    if (!dataset_->Active() || kolumna < 0 || kolumna >= static_cast<int>(model_->Columns().size()))
        return;
    const TGridColumnInfo& info = model_->Columns()[static_cast<std::size_t>(kolumna)];
    TF_Autofiltr dialog(info, WartosciKolumny(kolumna), Dzis(), this);
    // The dialog starts from the column's conditions even while the filter is switched off, unlike
    // the marks in MenuFiltru, which need an active one.
    dialog.UstawWarunki(ColumnFilterParts(filtr_, info.Name));
    if (dialog.exec() != mrOk)
        return;
    TFilterNode warunek;
    std::string blad;
    if (dialog.Warunek(warunek, blad))
        UstawFiltrKolumny(kolumna, &warunek);
}

// Builds the list under a filter button: fixed items first, then the column's values. The item
// that matches the present filter is marked. The caller shows the menu, which deletes itself on
// closing.
QMenu* TF_Dane::MenuFiltru(int kolumna)
{
    auto* menu = new QMenu(this);
    menu->setObjectName("FilterList");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (kolumna < 0 || kolumna >= static_cast<int>(model_->Columns().size()))
        return menu;
    const TGridColumnInfo info = model_->Columns()[static_cast<std::size_t>(kolumna)];
    // What the column's own conditions are now, to mark it.
    const std::vector<TFilterNode> czesci =
        filtrAktywny_ ? ColumnFilterParts(filtr_, info.Name) : std::vector<TFilterNode>();
    TColumnFilterOperator op = TColumnFilterOperator::Equals;
    Variant wybrana;
    // One condition that can be read back as an operator and a value. Two conditions on the
    // column, or one of another shape, make this false, and FilterCustom is marked instead.
    const bool prosty = czesci.size() == 1 && ColumnFilterFromNode(czesci.front(), info, Dzis(), op, wybrana);
    auto dodaj = [&](const char* id, bool zaznaczona, auto&& dzialanie) {
        QAction* a = menu->addAction(QString::fromStdString(TekstZasobu(id)));
        a->setObjectName(id);
        a->setCheckable(true);
        a->setChecked(zaznaczona);
        connect(a, &QAction::triggered, this, dzialanie);
    };
    const bool pusta = prosty && op == TColumnFilterOperator::Blank;
    const bool niepusta = prosty && op == TColumnFilterOperator::NotBlank;
    const bool wartosc = prosty && op == TColumnFilterOperator::Equals;
    dodaj("FilterAll", czesci.empty(), [this, kolumna] { UstawFiltrKolumny(kolumna, nullptr); });
    dodaj("FilterCustom", !czesci.empty() && !pusta && !niepusta && !wartosc,
          [this, kolumna] { PokazAutofiltr(kolumna); });
    for (const auto& [id, rodzaj, zaznaczona] :
         {std::tuple{"FilterBlanks", TColumnFilterOperator::Blank, pusta},
          std::tuple{"FilterNonBlanks", TColumnFilterOperator::NotBlank, niepusta}}) {
        // Held by value in the lambda, since the condition must outlive the loop and this call.
        const TFilterNode warunek = ColumnFilterNode(info, rodzaj, Variant(), 0);
        dodaj(id, zaznaczona, [this, kolumna, warunek] { UstawFiltrKolumny(kolumna, &warunek); });
    }

    std::vector<Variant> wartosci = WartosciKolumny(kolumna);
    if (wartosci.empty())
        return menu;
    menu->addSeparator();
    // The values in a list of their own: a column may hold many, which a
    // list scrolls through where a menu of actions would not fit.
    QStringList teksty;
    teksty.reserve(static_cast<qsizetype>(wartosci.size()));
    int biezacy = -1;
    for (std::size_t i = 0; i < wartosci.size(); ++i) {
        teksty.push_back(QString::fromStdString(GridValueText(wartosci[i], info)));
        // Compares the values and not their texts, as two different numbers can look alike once
        // rounded for display. Without a match nothing is highlighted.
        if (wartosc && wartosci[i].Identical(wybrana))
            biezacy = static_cast<int>(i);
    }
    auto* lista = new QListView(menu);
    lista->setObjectName("FilterValues");
    lista->setUniformItemSizes(true);
    lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lista->setFrameShape(QFrame::NoFrame);
    auto* model = new QStringListModel(teksty, lista);
    lista->setModel(model);
    const int wiersz = lista->sizeHintForRow(0);
    int szerokosc = 0;
    // Measures at most the first 1000 texts, so a long list still opens quickly. A longer text
    // further down does not widen the list.
    for (qsizetype i = 0; i < std::min<qsizetype>(teksty.size(), 1000); ++i)
        szerokosc = std::max(szerokosc, lista->fontMetrics().horizontalAdvance(teksty[i]));
    // With 40 values the list is 15 rows high and scrolls; with 3 it is 3 rows high.
    const int widoczne = std::min(static_cast<int>(teksty.size()), kWierszeListyWartosci);
    lista->setFixedSize(std::clamp(szerokosc + 24 + lista->verticalScrollBar()->sizeHint().width(), 120, 480),
                        widoczne * wiersz + 4);
    if (biezacy >= 0) {
        lista->setCurrentIndex(model->index(biezacy));
        lista->scrollTo(model->index(biezacy), QAbstractItemView::PositionAtCenter);
    }
    auto* akcja = new QWidgetAction(menu);
    akcja->setDefaultWidget(lista);
    menu->addAction(akcja);
    // The signals come after this function has returned, so the lambda owns the values and the
    // column's name. The row number in the list is also the index in wartosci, because teksty was
    // filled in the same order.
    auto wybierz = [this, menu, kolumna, column = info.Name, wartosci = std::move(wartosci)](const QModelIndex& i) {
        // A click may also activate the item: the first of the two chooses.
        if (!menu->isVisible() || !i.isValid() || i.row() >= static_cast<int>(wartosci.size()))
            return;
        const TFilterNode warunek =
            FilterCondition(column, TFilterOperator::Eq, {wartosci[static_cast<std::size_t>(i.row())]});
        // Closed before the filter is applied, so that a second signal for the same click finds
        // the menu hidden and stops at the test above.
        menu->close();
        UstawFiltrKolumny(kolumna, &warunek);
    };
    connect(lista, &QListView::clicked, this, wybierz);
    connect(lista, &QListView::activated, this, wybierz);
    return menu;
}

// Lists the source's fields with a mark on the visible ones. Without a layer or a field collection
// the menu is returned empty, and MenuNaglowka still attaches it.
QMenu* TF_Dane::MenuWyboruPol()
{
    auto* menu = new QMenu(QString::fromStdString(TekstZasobu("GridFieldChooser")), this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    TGIS_LayerVector* gis = warstwa_ ? warstwa_->PobierzWarstweGIS() : nullptr;
    const TZrodloDanych* zrodlo = warstwa_ ? warstwa_->GetZrodloDanych() : nullptr;
    const TPoleZrodlaDanychCollection* pola = zrodlo ? zrodlo->GetPola() : nullptr;
    if (!gis || !pola)
        return menu;
    for (int c = 0; c < static_cast<int>(model_->Columns().size()); ++c) {
        const TGridColumnInfo& k = model_->Columns()[static_cast<std::size_t>(c)];
        // Only the source's fields: the kernel's own are not offered.
        if (!pola->ZnajdzPole(k.Name))
            continue;
        QAction* a = menu->addAction(QString::fromStdString(k.Caption));
        a->setObjectName(QString::fromStdString(k.Name));
        a->setCheckable(true);
        a->setChecked(!siatka_->header()->isSectionHidden(c));
        // The footer is set again after the change, because KolumnyAgregacji depends on which
        // columns are visible. The mark was set before this connection, so building the menu hides
        // nothing.
        connect(a, &QAction::toggled, this, [this, c](bool widoczna) {
            siatka_->header()->setSectionHidden(c, !widoczna);
            UstawAgregacje(rodzajAgregacji_);
        });
    }
    return menu;
}

// Asks for the options, then for the file, and writes the rows through the model's walk. A cancel
// in either dialog ends it without writing. After the first dialog is accepted its object is
// deleted, so the next export starts with fresh choices.
void TF_Dane::A_EksportujDaneExecute()
{
    if (!warstwa_ || !WarstwaWazna())
        return;
    if (!dialogEksportu_)
        dialogEksportu_ = new TF_ParametryExportu(this);
    // Cancel keeps the dialog with the user's choices for the next export.
    if (dialogEksportu_->exec() != QDialog::Accepted)
        return;
    TGridExportOptions opcje = dialogEksportu_->Opcje();
    const bool tylkoZaznaczone = dialogEksportu_->CB_TylkoZaznaczone()->isChecked();
    const bool bezZwinietych = dialogEksportu_->CB_ZwinieteWiersze()->isChecked();
    delete dialogEksportu_;
    dialogEksportu_ = nullptr;

    struct TFormatPliku {
        const char* rozszerzenie;
        const char* filtr;
    };
    static const TFormatPliku kFormaty[] = {
        {"xls", "XLS (*.xls)|*.xls"},
        {"html", "HTML (*.html)|*.html"},
        {"xml", "XML (*.xml)|*.xml"},
        {"txt", "TXT (*.txt)|*.txt"},
    };
    // The format's number is the index in kFormaty, so the order of the table must follow that of
    // the enumeration.
    const TFormatPliku& format = kFormaty[static_cast<int>(opcje.Format)];
    TDialogZapisuPliku dialog;
    dialog.Tytul = "Eksportuj dane";
    dialog.NazwaPliku = warstwa_->GetNazwa();
    dialog.DomyslneRozszerzenie = format.rozszerzenie;
    dialog.Filtr = format.filtr;
    dialog.Folder = FolderStartowyDialogu(OdczytajUstawienie(kFolderEksportu));
    std::string plik;
    if (!WybierzPlikDoZapisu(dialog, plik))
        return;

    // The columns as shown, and the rows in display order.
    std::vector<int> kolumny;
    std::vector<TGridColumnInfo> opisy;
    const QHeaderView* naglowek = siatka_->header();
    // Goes by place on the screen, and kolumny and opisy grow together: for a display order 2, 0,
    // 1 with column 0 hidden the file gets 2, then 1.
    for (int v = 0; v < naglowek->count(); ++v) {
        const int c = naglowek->logicalIndex(v);
        if (!naglowek->isSectionHidden(c)) {
            kolumny.push_back(c);
            opisy.push_back(model_->Columns()[static_cast<std::size_t>(c)]);
        }
    }
    // Both functions stay empty unless their option is on, and ExportWalk receives them in that
    // state.
    std::function<bool(const QModelIndex&)> rozwinieta;
    if (bezZwinietych)
        rozwinieta = [this](const QModelIndex& i) { return siatka_->isExpanded(i); };
    std::function<bool(const QModelIndex&)> wybrana;
    if (tylkoZaznaczone)
        wybrana = [this](const QModelIndex& i) {
            return siatka_->selectionModel()->isRowSelected(i.row(), i.parent());
        };
    if (opcje.Title.empty())
        opcje.Title = warstwa_->GetNazwa();
    TGridExportResult wynik;
    {
        // The block ends the cursor change and the row walk before a message or a dialog opens;
        // the result is declared outside to outlive it.
        TZmianaKursora kursor;
        std::unique_ptr<TGridRowSource> wiersze = model_->ExportWalk(kolumny, rozwinieta, wybrana);
        wynik = ExportGrid(plik, opisy, *wiersze, opcje);
    }
    if (!wynik.Ok) {
        PokazBlad("Nie można wyeksportować danych do pliku " + plik + ": " + wynik.Error);
        return;
    }
    ZapiszUstawienie(kFolderEksportu, std::filesystem::path(plik).parent_path().string());
    // Replaced characters and shortened texts are warnings: the file has been written and is still
    // shown at the end.
    if (wynik.Replaced > 0)
        PokazOstrzezenie(
            "Znaków spoza strony kodowej 1250 zastąpionych przez \"?\": " + std::to_string(wynik.Replaced) + ".");
    if (wynik.CutTexts > 0)
        PokazOstrzezenie("Tekstów skróconych do 32767 znaków: " + std::to_string(wynik.CutTexts) + ".");
    PokazZapisanePliki({plik});
}

// Stores the layout while the grid still holds its columns. ZapiszUklad does nothing when the grid
// is empty.
void TF_Dane::closeEvent(QCloseEvent* event)
{
    if (warstwa_)
        ZapiszUklad(warstwa_);
    TOknoNarzedziowe::closeEvent(event);
}
