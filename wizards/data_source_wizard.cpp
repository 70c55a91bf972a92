/*
 * Builds the pages of the data-source window and links them into a flow that follows the user's
 * choices. Each page gets callbacks: Wejscie fills its controls from Warstwa, Sprawdz decides
 * whether it may be left, Wyjscie writes the controls back, and Nastepna and Poprzednia name the
 * neighbouring page. The layer is the state the pages share, so Warstwa must be set before the
 * source-kind page is entered. Leaving that page settles the layer's type, the page of the chosen
 * source completes the source, and the names page then reads the fields of a map or a query and
 * lets their display names be edited.
 */
#include "wizards/data_source_wizard.h"

#include "model/sources/database_source.h"
#include "model/sources/file_data_source.h"
#include "model/sources/map_data_source.h"
#include "model/sources/mssql_servers.h"
#include "model/report/report_layer.h"
#include "model/base/ui_services.h"
#include "model/base/text_conversions.h"
#include "model/base/value_checks.h"
#include "platform/errors.h"
#include "ui_base/dialog_checks.h"
#include "vector/layer_vector.h"
#include "wizards/data_source_database_pages.h"
#include "wizards/data_source_file_pages.h"
#include "wizards/kept_fields.h"
#include "wizards/wizard_controls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

using MSSQLServers::TMSSQLServers;

namespace {

const char* const kFiltrMapy = "Plik mapy (*.shp)|*.shp";
const char* const kFolderMapy = "\\DialogOpenSave\\DialogOtworzMape";

// The items of the source-kind group, in the order of the kinds.
enum : int { kMapa, kBazaDanych, kPlik };

// Answers false for a missing layer and for a layer without a source too, because dynamic_cast of
// a null pointer gives null.
bool ZrodloMapy(const TWarstwaCollectionItem* warstwa)
{
    return warstwa && dynamic_cast<const TMapaZrodloDanych*>(warstwa->GetZrodloDanych());
}

} // namespace

// The page groups get a reference to a window still under construction and have no pages yet;
// ZbudujStrony has them add theirs.
TF_WizardZrodlaDanych::TF_WizardZrodlaDanych(QWidget* parent)
    : TGF_Wizard(parent), bazy_(std::make_unique<TStronyBazyDanych>(*this)),
      pliki_(std::make_unique<TStronyPlikow>(*this))
{
    setObjectName("F_WizardZrodlaDanych");
    setWindowTitle(QString::fromUtf8("Wybór zródła danych"));
    ZbudujStrony();
    // Comes last, since the routes are set on pages of this window and of both groups, and all of
    // them must exist by then.
    UstawTrasy();
}

// The page groups go while the pages that call them are still there.
TF_WizardZrodlaDanych::~TF_WizardZrodlaDanych()
{
    pliki_.reset();
    bazy_.reset();
}

// Made on the first call and kept for the life of the window, so later calls return the same
// object.
TMSSQLServers& TF_WizardZrodlaDanych::UtworzSerweryMSSQL()
{
    if (!serweryMSSQL_)
        serweryMSSQL_ = std::make_unique<TMSSQLServers>();
    return *serweryMSSQL_;
}

TZrodloDanych* TF_WizardZrodlaDanych::ZrodloKlasy(const TClassInfo& klasa, int typZrodla)
{
    TZrodloDanych* obecne = Warstwa->GetZrodloDanych();
    // Class records are compared by address, so a source of a derived class counts as another one
    // and is replaced.
    if (obecne && &obecne->ClassInfo() == &klasa)
        return obecne;
    // The base pointer owns the new object until the cast has succeeded; a class that is no data
    // source is thus freed when the exception leaves.
    std::unique_ptr<TPersistent> utworzone = klasa.Create();
    auto* zrodlo = dynamic_cast<TZrodloDanych*>(utworzone.get());
    if (!zrodlo)
        throw Exception("Klasa " + klasa.Name + " nie jest źródłem danych.");
    // Gives up this ownership before the unique_ptr handed to the layer takes the same object; two
    // owners would delete it twice.
    utworzone.release();
    // The kind comes from the caller and is not derived from the class. WyborZrodlaWejscie reads
    // it later to preselect the option, so the two must agree.
    zrodlo->SetTypZrodlaDanych(static_cast<t_TypZrodlaDanych>(typZrodla));
    Warstwa->UstawZrodloDanych(std::unique_ptr<TZrodloDanych>(zrodlo));
    // Reached only when the source was replaced: the early return above leaves the visualisation
    // of a kept source as the user set it.
    Warstwa->GetFormaWizualizacji()->UstawDomyslne();
    return zrodlo;
}

// ---------------------------------------------------------------- pages

void TF_WizardZrodlaDanych::ZbudujStrony()
{
    // This page and the names page get no Nastepna in UstawTrasy. Each is added directly before
    // the page that follows it, an order to keep when pages are inserted.
    powitanie_ = DodajStrone("JvWWP_Powitanie", "Opracowanie warstwy");

    wyborZrodla_ = DodajStrone("JvWWP_WyborZrodlaDanych", QString::fromUtf8("Wybór typu źródła danych"));
    {
        QWidget* obszar = wyborZrodla_->Obszar();
        nazwa_ = new QLineEdit(obszar);
        nazwa_->setObjectName("cxTextEdit_Nazwa");
        // The captions stand in the order of kMapa, kBazaDanych and kPlik, because the routes and
        // WyborZrodlaWyjscie switch on the index.
        typZrodla_ = new TGrupaOpcji(QString::fromUtf8("Typy zródeł danych"), {"Mapa", "Baza danych", "Plik"}, obszar);
        typZrodla_->setObjectName("cxRB_TypZrodlaDanych");
        auto* layout = new QFormLayout(obszar);
        auto* etykieta = new QLabel("Nazwa:", obszar);
        etykieta->setBuddy(nazwa_);
        layout->addRow(etykieta, nazwa_);
        layout->addRow(typZrodla_);
        wyborZrodla_->Wejscie = [this] { return WyborZrodlaWejscie(); };
        wyborZrodla_->Wyjscie = [this] { WyborZrodlaWyjscie(); };
        wyborZrodla_->Sprawdz = [this] { return WyborZrodlaSprawdz(); };
    }

    bazy_->Zbuduj();

    sciezkaMapy_ = DodajStrone("JvWWP_SciezkaMapy", QString::fromUtf8("Wybór ścieżki do pliku z mapą"));
    {
        QWidget* obszar = sciezkaMapy_->Obszar();
        sciezkaMapa_ = new TEdycjaPrzycisku(obszar);
        sciezkaMapa_->setObjectName("cxButtonEdit_SciezkaMapa");
        auto* layout = new QFormLayout(obszar);
        auto* etykieta = new QLabel(QString::fromUtf8("Scieżka:"), obszar);
        etykieta->setBuddy(sciezkaMapa_);
        layout->addRow(etykieta, sciezkaMapa_);
        connect(sciezkaMapa_, &TEdycjaPrzycisku::KliknietoPrzycisk, this, &TF_WizardZrodlaDanych::SciezkaMapyPrzycisk);
        sciezkaMapy_->Wejscie = [this] { return SciezkaMapyWejscie(); };
        sciezkaMapy_->Wyjscie = [this] { SciezkaMapyWyjscie(); };
        sciezkaMapy_->Sprawdz = [this] { return SprawdzCzyPlikIstnieje(sciezkaMapa_->Tekst()); };
    }

    pliki_->Zbuduj();

    aliasy_ = DodajStrone("JvWizard_Aliasy", QString::fromUtf8("Zmiana nazwy pól"));
    {
        // Row i stands for field i of the source, and AliasyWyjscie writes back by that number.
        // Sorting or removing rows would give names to the wrong fields.
        listaPol_ = new QTableWidget(0, 2, aliasy_->Obszar());
        listaPol_->setObjectName("StringGrid_ListaPol");
        listaPol_->setHorizontalHeaderLabels({"Nazwa pola", QString::fromUtf8("Nazwa wyświetlana")});
        listaPol_->horizontalHeader()->setStretchLastSection(true);
        listaPol_->verticalHeader()->setVisible(false);
        listaPol_->setSelectionMode(QAbstractItemView::SingleSelection);
        // These triggers include the change of the current cell, so an editor opens as soon as a
        // cell is reached and may still be open when the page is left.
        listaPol_->setEditTriggers(QAbstractItemView::AllEditTriggers);
        auto* layout = new QVBoxLayout(aliasy_->Obszar());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(listaPol_);
        aliasy_->Wejscie = [this] { return AliasyWejscie(); };
        aliasy_->Wyjscie = [this] { AliasyWyjscie(); };
    }

    podsumowanie_ = DodajStrone("JvWWP_Podsumowanie", "Podsumowanie");
    {
        uruchomWizualizacje_ = new QCheckBox("Uruchom kreator wizualizacji", podsumowanie_->Obszar());
        uruchomWizualizacje_->setObjectName("cxCB_UruchomKreatorWizualizacji");
        auto* layout = new QVBoxLayout(podsumowanie_->Obszar());
        layout->addWidget(uruchomWizualizacje_);
        layout->addStretch(1);
        podsumowanie_->Przyciski = kPrzyciskiOstatniej;
        podsumowanie_->Wejscie = [this] { return PodsumowanieWejscie(); };
        podsumowanie_->Koniec = [this] { return PodsumowanieKoniec(); };
    }
}

// The routes are evaluated when the user moves, not here, so they see the choices and the source
// of that moment. The references to the page groups they capture hold until the destructor resets
// the groups.
void TF_WizardZrodlaDanych::UstawTrasy()
{
    TStronyBazyDanych& b = *bazy_;
    TStronyPlikow& p = *pliki_;
    // Null without a layer or without a source. The casts on it then fail, and each route back
    // falls to its last return.
    const auto zrodlo = [this] { return Warstwa ? Warstwa->GetZrodloDanych() : nullptr; };

    // Forward, by the choices made.
    wyborZrodla_->Nastepna = [this, &b, &p]() -> TStronaKreatora* {
        switch (typZrodla_->ItemIndex()) {
        case kMapa: return sciezkaMapy_;
        case kBazaDanych: return b.JvWWP_TypPolaczeniaBazy();
        case kPlik: return p.JvWizard_WyborRodzajuPliku();
        default: return nullptr;
        }
    };
    b.JvWWP_TypPolaczeniaBazy()->Nastepna = [&b]() -> TStronaKreatora* {
        // The option index is compared directly with the connection kinds, so the order of the
        // group's options must match the values of tpODBC, tpMSSQL and tpAccess.
        switch (b.cxRB_TypPolaczeniaDoBazy()->ItemIndex()) {
        case tpODBC: return b.JvWWP_WyborODBC();
        case tpMSSQL: return b.JvWWP_WyborMSSQL();
        case tpAccess: return b.JvWWP_WyborAccess();
        default: return nullptr;
        }
    };
    for (TStronaKreatora* polaczenie : {b.JvWWP_WyborODBC(), b.JvWWP_WyborMSSQL(), b.JvWWP_WyborAccess()})
        polaczenie->Nastepna = [&b] { return b.JvWWP_Zapytanie(); };
    p.JvWizard_WyborRodzajuPliku()->Nastepna = [&p] {
        // Index 0 is the CSV file; any other index, even that of no choice, leads to the
        // fixed-width page.
        return p.cxRG_RodzajPliku()->ItemIndex() == 0 ? p.JvWizard_WyborParamPlikuCSV()
                                                      : p.JvWizard_WyborParamPlikuTXT();
    };
    p.JvWizard_WyborParamPlikuCSV()->Nastepna = [&p] { return p.JvWizard_OpracowanieDanychPlikuCSV(); };
    p.JvWizard_WyborParamPlikuTXT()->Nastepna = [&p] { return p.JvWizard_OpracowanieDanychPlikuTXT(); };
    // Text files pass by the names page, as their display names are entered on the column pages.
    // The summary's way back therefore has to ask which source the layer holds.
    for (TStronaKreatora* dane : {p.JvWizard_OpracowanieDanychPlikuCSV(), p.JvWizard_OpracowanieDanychPlikuTXT()})
        dane->Nastepna = [this] { return podsumowanie_; };
    for (TStronaKreatora* strona : {sciezkaMapy_, b.JvWWP_Zapytanie()})
        strona->Nastepna = [this] { return aliasy_; };

    // Back, by the source the pages have made.
    podsumowanie_->Poprzednia = [this, &p, zrodlo]() -> TStronaKreatora* {
        if (dynamic_cast<const TPlikCSVZrodloDanych*>(zrodlo()))
            return p.JvWizard_OpracowanieDanychPlikuCSV();
        if (dynamic_cast<const TPlikStalaSzerokoscZrodloDanych*>(zrodlo()))
            return p.JvWizard_OpracowanieDanychPlikuTXT();
        return aliasy_;
    };
    p.JvWizard_OpracowanieDanychPlikuTXT()->Poprzednia = [&p] { return p.JvWizard_WyborParamPlikuTXT(); };
    p.JvWizard_OpracowanieDanychPlikuCSV()->Poprzednia = [&p] { return p.JvWizard_WyborParamPlikuCSV(); };
    for (TStronaKreatora* parametry : {p.JvWizard_WyborParamPlikuCSV(), p.JvWizard_WyborParamPlikuTXT()})
        parametry->Poprzednia = [&p] { return p.JvWizard_WyborRodzajuPliku(); };
    for (TStronaKreatora* strona : {sciezkaMapy_, b.JvWWP_TypPolaczeniaBazy(), p.JvWizard_WyborRodzajuPliku()})
        strona->Poprzednia = [this] { return wyborZrodla_; };
    for (TStronaKreatora* polaczenie : {b.JvWWP_WyborODBC(), b.JvWWP_WyborMSSQL(), b.JvWWP_WyborAccess()})
        polaczenie->Poprzednia = [&b] { return b.JvWWP_TypPolaczeniaBazy(); };
    b.JvWWP_Zapytanie()->Poprzednia = [&b, zrodlo]() -> TStronaKreatora* {
        const auto* baza = dynamic_cast<const TBazaDanych*>(zrodlo());
        // Without a database source the connection kind is taken as ODBC, and that case breaks out
        // to the common return below.
        switch (baza ? baza->GetTypPolaczeniaDoBazy() : tpODBC) {
        case tpMSSQL: return b.JvWWP_WyborMSSQL();
        case tpAccess: return b.JvWWP_WyborAccess();
        case tpODBC: break;
        }
        return b.JvWWP_WyborODBC();
    };
    // The names page serves maps and queries, so whatever is not a database source goes back to
    // the map path.
    aliasy_->Poprzednia = [this, &b, zrodlo]() -> TStronaKreatora* {
        return dynamic_cast<const TBazaDanych*>(zrodlo()) ? b.JvWWP_Zapytanie() : sciezkaMapy_;
    };
    wyborZrodla_->Poprzednia = [this] { return powitanie_; };
}

// ---------------------------------------------------------------- source kind

bool TF_WizardZrodlaDanych::WyborZrodlaWejscie()
{
    nazwa_->setText(QString::fromStdString(Warstwa->GetNazwa()));
    if (const TZrodloDanych* zrodlo = Warstwa->GetZrodloDanych()) {
        switch (zrodlo->GetTypZrodlaDanych()) {
        case tzMapa: typZrodla_->UstawItemIndex(kMapa); break;
        case tzBazaDanych: typZrodla_->UstawItemIndex(kBazaDanych); break;
        case tzPlik: typZrodla_->UstawItemIndex(kPlik); break;
        // This kind has no option in the group, so the selection stays as it was.
        case tzOLAP: break;
        }
    }
    return true;
}

// In add mode a name borne by another layer of the report is refused. The layer may already be in
// the collection and find itself, which the index tells apart: for a new layer at index 2, a name
// found at index 1 is a clash, one found at index 2 is not.
bool TF_WizardZrodlaDanych::WyborZrodlaSprawdz()
{
    if (!SprawdzPoleTekstowe("Nazwa:", nazwa_))
        return false;
    if (TrybEdycji)
        return true;
    const std::string nazwa = nazwa_->text().toStdString();
    // A layer outside a layer collection has no neighbours to clash with and passes.
    const auto* warstwy = dynamic_cast<const TWarstwaCollection*>(Warstwa->GetCollection());
    const TWarstwaCollectionItem* inna = warstwy ? warstwy->ZnajdzWarstwe(nazwa) : nullptr;
    if (!inna || inna->GetIndex() == Warstwa->GetIndex())
        return true;
    PokazOstrzezenie("W raporcie \"" + Warstwa->NazwaRaportu() + "\" występuje już warstwa o nazwie \"" + nazwa +
                     "\". Proszę zmienić nazwę warstwy.");
    return false;
}

void TF_WizardZrodlaDanych::WyborZrodlaWyjscie()
{
    Warstwa->SetNazwa(nazwa_->text().toStdString());
    const int rodzaj = typZrodla_->ItemIndex();
    // Text files share the database layer type; the map alone is a file layer.
    const t_TypWarstwy typ = rodzaj == kMapa ? twWarstwaPlikowa : twWarstwaBazodanowa;
    // Setting the kind again would make new kernel layers and reset the
    // labels of a layer whose kind has not changed.
    if (Warstwa->GetTypWarstwy() != typ || !Warstwa->PobierzWarstweGIS())
        Warstwa->SetTypWarstwy(typ);
    switch (rodzaj) {
    // Only the map's source class is known here. For the other two it depends on a choice made on
    // a later page, so the source the layer already has stays for now.
    case kMapa: ZrodloKlasy<TMapaZrodloDanych>(tzMapa); break;
    case kBazaDanych:
        // The layer may still carry the path of a map chosen on an earlier visit.
        Warstwa->SetSciezkaDoPliku({});
        Warstwa->MaPolaPodpowiedzi = false;
        break;
    case kPlik:
        Warstwa->SetSciezkaDoPliku({});
        Warstwa->MaPolaPodpowiedzi = true;
        break;
    default: break;
    }
}

// ---------------------------------------------------------------- map

bool TF_WizardZrodlaDanych::SciezkaMapyWejscie()
{
    sciezkaMapa_->UstawTekst(Warstwa->PobierzSciezkeBezwzgledna());
    return true;
}

void TF_WizardZrodlaDanych::SciezkaMapyPrzycisk()
{
    std::string plik;
    // The box changes only when the dialog reports a chosen file, so a path typed before survives
    // otherwise.
    if (WybierzPlikKreatora(kFolderMapy, kFiltrMapy, {}, plik))
        sciezkaMapa_->UstawTekst(plik);
}

void TF_WizardZrodlaDanych::SciezkaMapyWyjscie()
{
    Warstwa->UstawSciezkeWzgledna(sciezkaMapa_->Tekst());
    // Read back from the layer and not taken from the box, so that the comparison with gis->Path
    // and the assignment below use the same form of the path.
    const std::string sciezka = Warstwa->PobierzSciezkeBezwzgledna();
    // A kernel layer opened on another file (on an earlier visit) would
    // keep that file's fields, and one whose open failed would be read as
    // if it had opened: it is made anew.
    if (const TGIS_LayerVector* gis = Warstwa->PobierzWarstweGIS();
        gis && gis->IsOpened && (gis->Path != sciezka || mapaNieodczytana_)) {
        // Changing to the other type and back replaces the kernel layers. Opened on a.shp with
        // b.shp now chosen, the layer is replaced; with the same path and a good last read it is
        // kept. The loop below fetches its pointers again because gis may be gone.
        Warstwa->SetTypWarstwy(twWarstwaBazodanowa);
        Warstwa->SetTypWarstwy(twWarstwaPlikowa);
    }
    for (TGIS_LayerVector* gis : {Warstwa->PobierzWarstweGIS(), Warstwa->PobierzWarstweNawigatora()}) {
        if (!gis)
            continue;
        gis->Path = sciezka;
        // Each of the two layers gets a GUID of its own, so their names differ although they read
        // the same file.
        gis->SetName(NowyGUID());
        gis->UseConfig = false;
    }
}

// ---------------------------------------------------------------- field names

bool TF_WizardZrodlaDanych::AliasyWejscie()
{
    TZrodloDanych* zrodlo = Warstwa->GetZrodloDanych();
    // On the way back neither the fields nor the grid are touched, which keeps what was already
    // there.
    if (Kierunek() == kiWstecz || !zrodlo)
        return true;
    // A copy that shares its layer's connection reads elsewhere once the
    // user has chosen another database.
    if (auto* baza = dynamic_cast<TBazaDanych*>(zrodlo);
        baza && baza->Polaczenie && baza->Polaczenie->ConnectionString() != baza->CiagPolaczeniaODBC())
        baza->ZamknijPolaczenie();
    TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    // The copy must be taken before Clear. Reading fills the collection anew, and Przywroc then
    // brings back from the copy what the file or query does not hold.
    const TZachowanePola zachowane(*pola);
    pola->Clear();
    TOdtworzeniePol odtworzenie(zachowane, *pola);
    // Kept beyond this method: after a failed read SciezkaMapyWyjscie makes the opened kernel
    // layer anew even if the path has not changed.
    mapaNieodczytana_ = !zrodlo->OdczytajPola();
    if (mapaNieodczytana_)
        return false;
    odtworzenie.Zatwierdz();
    zachowane.Przywroc(*pola, true);
    listaPol_->clearContents();
    listaPol_->setRowCount(pola->Count());
    for (int i = 0; i < pola->Count(); ++i) {
        TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(i);
        // A field with no stored display name starts with its own name, so the user edits a
        // proposal and not an empty cell.
        if (pole->GetZapisanyAlias().empty())
            pole->SetAlias(pole->GetNazwa());
        auto* nazwa = new QTableWidgetItem(QString::fromStdString(pole->GetNazwa()));
        // Enabled but not editable: the source's own field names cannot be changed here.
        nazwa->setFlags(Qt::ItemIsEnabled);
        listaPol_->setItem(i, 0, nazwa);
        listaPol_->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(pole->GetAlias())));
    }
    if (pola->Count() > 0)
        listaPol_->setCurrentCell(0, 1);
    return true;
}

void TF_WizardZrodlaDanych::AliasyWyjscie()
{
    TZrodloDanych* zrodlo = Warstwa->GetZrodloDanych();
    if (Kierunek() == kiWstecz || !zrodlo)
        return;
    // An edit still open in the grid counts.
    if (QWidget* edytor = listaPol_->focusWidget(); edytor && edytor != listaPol_)
        listaPol_->setFocus();
    TPoleZrodlaDanychCollection* pola = zrodlo->GetPola();
    for (int i = 0; i < pola->Count() && i < listaPol_->rowCount(); ++i) {
        const QTableWidgetItem* alias = listaPol_->item(i, 1);
        // An emptied cell is stored as an empty name, which AliasyWejscie treats as missing on the
        // next forward visit.
        pola->PobierzPole(i)->SetAlias(alias ? alias->text().toStdString() : std::string());
    }
}

// ---------------------------------------------------------------- summary

bool TF_WizardZrodlaDanych::PodsumowanieWejscie()
{
    uruchomWizualizacje_->setChecked(!ZrodloMapy(Warstwa));
    return true;
}

bool TF_WizardZrodlaDanych::PodsumowanieKoniec()
{
    UruchomKreatorWizualizacji = uruchomWizualizacje_->isChecked();
    // In add mode the count includes the new layer, so 1 means that this map is alone in the
    // report.
    if (ZrodloMapy(Warstwa) && LiczbaWarstw == 1)
        Warstwa->WidoczneNaMalejMapie = true;
    return true;
}
