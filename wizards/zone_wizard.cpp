#include "wizards/zone_wizard.h"

#include "model/base/file_routines.h"
#include "model/base/object_collection.h"
#include "model/base/text_conversions.h"
#include "model/base/ui_services.h"
#include "model/report/drive_time_zones.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/map_data_source.h"
#include "model/report/layer_styles.h"
#include "platform/number_format.h"
#include "platform/program_folder.h"
#include "platform/text.h"
#include "ui_base/dialog_checks.h"
#include "vector/layer_vector.h"
#include "wizards/colour_swatch.h"
#include "wizards/road_speeds.h"
#include "wizards/wizard_controls.h"
#include "wizards/wizard_routines.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <vector>

namespace {

QString Q(const char* tekst) { return QString::fromUtf8(tekst); }
QString Q(const std::string& tekst) { return QString::fromStdString(tekst); }
std::string S(const QString& tekst) { return tekst.toStdString(); }

const char* const kKluczFolderuStref = "\\DialogOpenSave\\DialogZapiszStrefy";
// The spin's domain: sizes as stored, fractions of a unit not typed.
constexpr double kGranicaWielkosci = 1e12;
enum : int { kTypDrogi, kPredkosc };

QLabel* Etykieta(const char* tekst, QWidget* kontrolka, QWidget* rodzic)
{
    auto* e = new QLabel(Q(tekst), rodzic);
    e->setBuddy(kontrolka);
    return e;
}

// A speed as the grid shows it.
QString TekstPredkosci(double predkosc) { return Q(FormatFloatShortest(predkosc, ',')); }

bool CzytajPredkosc(const QString& tekst, double& predkosc)
{
    return WariantNaLiczbe(Variant(S(tekst.trimmed())), predkosc) && std::isfinite(predkosc);
}

} // namespace

// The speed grid's view of its table: a speed that is not a number is
// refused with the program's message; an empty one is accepted.
class TPredkosciDrog : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && (section == kTypDrogi || section == kPredkosc))
            return section == kTypDrogi ? Q("Typ drogi") : Q("Predkość");
        return QIdentityProxyModel::headerData(section, orientation, role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (index.isValid() && index.column() == kPredkosc && role == Qt::EditRole) {
            const QString tekst = value.toString().trimmed();
            double predkosc = 0;
            if (!tekst.isEmpty() && !CzytajPredkosc(tekst, predkosc)) {
                PokazBlad("Niepoprawna wartość \"" + S(value.toString()) + "\"!");
                return false;
            }
            return QIdentityProxyModel::setData(index, tekst.isEmpty() ? QString() : TekstPredkosci(predkosc), role);
        }
        return QIdentityProxyModel::setData(index, value, role);
    }
};

TF_WizardStrefyDojazdu::TF_WizardStrefyDojazdu(QWidget* parent) : TGF_Wizard(parent)
{
    setObjectName("F_WizardStrefyDojazdu");
    setWindowTitle(Q("Kreator opracowania definicji strefy dojazdu"));
    ZbudujStrony();
    ZbudujStronyParametrow();
    ZbudujStronyDrog();
    zakonczenie_ = DodajStrone("JvWWP_Zakonczenie", Q("Podsumowanie"));
    {
        QWidget* obszar = zakonczenie_->Obszar();
        auto* uklad = new QVBoxLayout(obszar);
        obliczPo_ = new QCheckBox(Q("Strefa jest wyznaczana po zakończeniu kreatora"), obszar);
        obliczPo_->setObjectName("cxCB_ObliczWartosc");
        odswiezPrzyLadowaniu_ = new QCheckBox(Q("Strefa jest wyznaczana podczas ładowania warstwy"), obszar);
        odswiezPrzyLadowaniu_->setObjectName("cxCB_OdswiezPrzyLadowaniu");
        uklad->addWidget(obliczPo_);
        uklad->addWidget(odswiezPrzyLadowaniu_);
        uklad->addStretch(1);
        zakonczenie_->Przyciski = kPrzyciskiOstatniej;
        zakonczenie_->Wejscie = [this] {
            obliczPo_->setChecked(Strefa->OdswiezPoZakonczeniuKreatora);
            odswiezPrzyLadowaniu_->setChecked(Strefa->OdswiezPodczasLadowaniaRaportu);
            return true;
        };
        zakonczenie_->Koniec = [this] { return KoniecKreatora(); };
    }
    UstawTrasy();
}

TF_WizardStrefyDojazdu::~TF_WizardStrefyDojazdu() = default;

bool TF_WizardStrefyDojazdu::WgOdleglosci() const { return sposob_->ItemIndex() != 1; }

// ---------------------------------------------------------------- pages 1 to 4

void TF_WizardStrefyDojazdu::ZbudujStrony()
{
    powitanie_ = DodajStrone("JvWWP_Powitanie", Q("Witaj w kreatorze definiowania strefy dojazdu"));

    nazwaStrona_ = DodajStrone("JvWWP_NazwaStrefy", Q("Nazwa strefy dojazdu"));
    {
        QWidget* obszar = nazwaStrona_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        nazwa_ = new QLineEdit(obszar);
        nazwa_->setObjectName("cxTextEdit_NazwaStrefy");
        uklad->addRow(Etykieta("Nazwa strefy:", nazwa_, obszar), nazwa_);
        warstwa_ = new TListaObiektow(obszar);
        warstwa_->setObjectName("cxComboBox_Warstwa");
        uklad->addRow(Etykieta("Warstwa:", warstwa_, obszar), warstwa_);
        opis_ = new QPlainTextEdit(obszar);
        opis_->setObjectName("cxMemo_OpisStrefy");
        uklad->addRow(Etykieta("Opis strefy:", opis_, obszar), opis_);
        nazwaStrona_->Wejscie = [this] {
            nazwa_->setText(Q(Strefa->Nazwa));
            WypelnijWarstwy(warstwa_);
            UstawPozycjeListy(warstwa_, Strefa->NazwaWarstwy);
            opis_->setPlainText(Q(Strefa->Opis));
            return true;
        };
        nazwaStrona_->Wyjscie = [this] {
            Strefa->Nazwa = S(nazwa_->text());
            Strefa->NazwaWarstwy = PobierzPozycjeListy(warstwa_);
            Strefa->Opis = S(opis_->toPlainText());
        };
        nazwaStrona_->Sprawdz = [this] { return NazwaSprawdz(); };
    }

    sposobStrona_ = DodajStrone("JvWWP_SposobWyznaczaniaStrefy", Q("Wybór sposobu wyznaczania stref"));
    {
        QWidget* obszar = sposobStrona_->Obszar();
        auto* uklad = new QVBoxLayout(obszar);
        sposob_ = new TGrupaOpcji(
            Q("Sposób wyznaczania strefy dojazdu:"),
            {Q("Strefa wyznaczana według odległości w [m]"), Q("Strefa wyznaczana według czasu dojazdu [min]")},
            obszar);
        sposob_->setObjectName("cxRG_SposobWyznaczaniaStrefy");
        typStrefy_ = new TGrupaOpcji(Q("Typ strefy dojazdu"),
                                     {Q("Strefa dojazdu dokładna"), Q("Strefa dojazdu uproszczona")}, obszar);
        typStrefy_->setObjectName("cxRG_TypStrefy");
        uklad->addWidget(sposob_);
        uklad->addWidget(typStrefy_);
        uklad->addStretch(1);
        sposobStrona_->Wejscie = [this] {
            sposob_->UstawItemIndex(Strefa->StrefaWyznaczanaWgOdleglosci ? 0 : 1);
            typStrefy_->UstawItemIndex(Strefa->StrefaDokladna ? 0 : 1);
            return true;
        };
        sposobStrona_->Wyjscie = [this] {
            Strefa->StrefaWyznaczanaWgOdleglosci = sposob_->ItemIndex() == 0;
            Strefa->StrefaDokladna = typStrefy_->ItemIndex() == 0;
        };
    }

    wielkoscStrona_ = DodajStrone("JvWWP_ZawieranieWStrefie", Q("Parametry strefy dojazdu"));
    {
        QWidget* obszar = wielkoscStrona_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        wielkosc_ = new QDoubleSpinBox(obszar);
        wielkosc_->setObjectName("cxSpinEdit_WielkoscStrefy");
        wielkosc_->setDecimals(0);
        wielkosc_->setRange(-kGranicaWielkosci, kGranicaWielkosci);
        etykietaWielkosci_ = Etykieta("Wielkość strefy [m]:", wielkosc_, obszar);
        uklad->addRow(etykietaWielkosci_, wielkosc_);
        rysuj_ = new QCheckBox(Q("Rysuj strefę:"), obszar);
        rysuj_->setObjectName("cxCheckBox_RysujStrefe");
        uklad->addRow(rysuj_);
        kolorObramowania_ = new TProbkaKoloru(obszar);
        kolorObramowania_->setObjectName("mbColorPreview_KolorObramowaniaStrefy");
        kolorObramowania_->SetWybieralna(true);
        etykietaObramowania_ = Etykieta("Kolor obramowania strefy:", kolorObramowania_, obszar);
        uklad->addRow(etykietaObramowania_, kolorObramowania_);
        // The fill follows the border; its swatch is never shown.
        kolorWypelnienia_ = new TProbkaKoloru(obszar);
        kolorWypelnienia_->setObjectName("mbColorPreview_KolorWypelnieniaStrefy");
        kolorWypelnienia_->SetWybieralna(true);
        kolorWypelnienia_->hide();
        zapisz_ = new QCheckBox(Q("Zapisz strefy dojazdu w warstwie:"), obszar);
        zapisz_->setObjectName("cxCheckBox_ZapiszStrefe");
        uklad->addRow(zapisz_);
        connect(rysuj_, &QCheckBox::toggled, this, [this](bool rysuj) {
            etykietaObramowania_->setVisible(rysuj);
            kolorObramowania_->setVisible(rysuj);
        });
        wielkoscStrona_->Wejscie = [this] { return WielkoscWejscie(); };
        wielkoscStrona_->Wyjscie = [this] { WielkoscWyjscie(); };
    }
}

bool TF_WizardStrefyDojazdu::WielkoscWejscie()
{
    const bool odleglosc = Strefa->StrefaWyznaczanaWgOdleglosci;
    etykietaWielkosci_->setText(Q(odleglosc ? "Wielkość strefy [m]:" : "Wielkość strefy [min]:"));
    double wartosc = odleglosc ? Strefa->Rozmiar : std::nearbyint(Strefa->Rozmiar / 60);
    wielkoscZModelu_ = true;
    if (!TrybEdycji && !(Strefa->Rozmiar > 0)) {
        wartosc = odleglosc ? 2000 : 5;
        wielkoscZModelu_ = false;
    }
    wielkosc_->setValue(wartosc);
    pokazanaWielkosc_ = wielkosc_->value();
    rysuj_->setChecked(Strefa->RysujStrefe);
    etykietaObramowania_->setVisible(Strefa->RysujStrefe);
    kolorObramowania_->setVisible(Strefa->RysujStrefe);
    zapisz_->setChecked(Strefa->ZapiszStrefe);
    kolorObramowania_->UstawKolor(static_cast<std::uint32_t>(Strefa->KolorObramowania));
    kolorWypelnienia_->UstawKolor(static_cast<std::uint32_t>(Strefa->KolorWypelnienia));
    return true;
}

void TF_WizardStrefyDojazdu::WielkoscWyjscie()
{
    // A stored size the spin could not show exactly (a fraction of a
    // minute, a size beyond its range) stays unless the user changed it.
    if (!(wielkoscZModelu_ && wielkosc_->value() == pokazanaWielkosc_))
        Strefa->Rozmiar = Strefa->StrefaWyznaczanaWgOdleglosci ? wielkosc_->value() : wielkosc_->value() * 60;
    Strefa->RysujStrefe = rysuj_->isChecked();
    Strefa->ZapiszStrefe = zapisz_->isChecked();
    Strefa->KolorObramowania = static_cast<int32_t>(kolorObramowania_->Kolor());
    Strefa->KolorWypelnienia = Strefa->KolorObramowania;
}

bool TF_WizardStrefyDojazdu::NazwaSprawdz()
{
    if (!SprawdzPoleTekstowe("Nazwa strefy:", nazwa_) || !SprawdzPoleListy("Warstwa:", warstwa_))
        return false;
    const std::string wpisana = S(nazwa_->text());
    if ((TrybEdycji && wpisana == NazwaPoczatkowa) || !Raport)
        return true;
    const std::string nazwa(TrimView(wpisana));
    const TStrefaDojazduCollection* strefy = Raport->GetStrefyDojazdu();
    for (int i = 0; i < strefy->Count(); ++i) {
        if (!TrybEdycji && i == Strefa->GetIndex())
            continue;
        if (strefy->PobierzStrefe(i)->Nazwa == nazwa) {
            PokazOstrzezenie("W raporcie \"" + Raport->Nazwa + "\" występuje już strefa o nazwie \"" + wpisana +
                             "\". Proszę zmienić nazwę strefy.");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- page 5

void TF_WizardStrefyDojazdu::ZbudujStronyParametrow()
{
    zapisStrona_ = DodajStrone("JvWWP_ZapiszStrefe", Q("Zapis stref dojazdu"));
    QWidget* obszar = zapisStrona_->Obszar();
    auto* uklad = new QFormLayout(obszar);
    naIstniejacej_ = new QRadioButton(Q("Zapisz na istniejącej warstwie"), obszar);
    naIstniejacej_->setObjectName("ZapiszNaIstniejacej");
    naNowej_ = new QRadioButton(Q("Zapisz na nowej warstwie"), obszar);
    naNowej_->setObjectName("ZapiszNaNowej");
    auto* grupa = new QButtonGroup(obszar);
    grupa->addButton(naIstniejacej_);
    grupa->addButton(naNowej_);
    naIstniejacej_->setChecked(true);
    uklad->addRow(naIstniejacej_);
    warstwaDoZapisu_ = new TListaObiektow(obszar);
    warstwaDoZapisu_->setObjectName("cxComboBox_WarstwaDoZapisu");
    etykietaWarstwyDoZapisu_ = Etykieta("Warstwa do zapisu:", warstwaDoZapisu_, obszar);
    uklad->addRow(etykietaWarstwyDoZapisu_, warstwaDoZapisu_);
    uklad->addRow(naNowej_);
    nazwaNowej_ = new QLineEdit(obszar);
    nazwaNowej_->setObjectName("cxTextEdit_NazwaNowejWarstwyZapisuStref");
    etykietaNazwyNowej_ = Etykieta("Nazwa warstwy:", nazwaNowej_, obszar);
    uklad->addRow(etykietaNazwyNowej_, nazwaNowej_);
    sciezkaNowej_ = new TEdycjaPrzycisku(obszar);
    sciezkaNowej_->setObjectName("cxButtonEdit_SciezkaZapisuNowejWarstwyStref");
    etykietaSciezkiNowej_ = Etykieta("Ścieżka zapisu:", sciezkaNowej_->Edycja(), obszar);
    uklad->addRow(etykietaSciezkiNowej_, sciezkaNowej_);
    connect(naIstniejacej_, &QRadioButton::clicked, this, [this] { PokazRodzajZapisu(); });
    connect(naNowej_, &QRadioButton::clicked, this, [this] { PokazRodzajZapisu(); });
    connect(sciezkaNowej_, &TEdycjaPrzycisku::KliknietoPrzycisk, this, [this] { WybierzPlik(); });
    zapisStrona_->Wejscie = [this] { return ZapisWejscie(); };
    zapisStrona_->Wyjscie = [this] { ZapisWyjscie(); };
    zapisStrona_->Sprawdz = [this] { return ZapisSprawdz(); };
}

bool TF_WizardStrefyDojazdu::ZapisWejscie()
{
    (ZapisNaIstniejacej ? naIstniejacej_ : naNowej_)->setChecked(true);
    WypelnijWarstwyPoligonowe(warstwaDoZapisu_);
    UstawPozycjeListy(warstwaDoZapisu_, Strefa->NazwaWarstwyZZapisanymiStrefami);
    nazwaNowej_->setText(Q(NowaWarstwaNazwa));
    sciezkaNowej_->UstawTekst(NowaWarstwaSciezka);
    PokazRodzajZapisu();
    return true;
}

void TF_WizardStrefyDojazdu::PokazRodzajZapisu()
{
    const bool istniejaca = naIstniejacej_->isChecked();
    warstwaDoZapisu_->setEnabled(istniejaca);
    etykietaWarstwyDoZapisu_->setEnabled(istniejaca);
    nazwaNowej_->setEnabled(!istniejaca);
    etykietaNazwyNowej_->setEnabled(!istniejaca);
    sciezkaNowej_->setEnabled(!istniejaca);
    etykietaSciezkiNowej_->setEnabled(!istniejaca);
}

void TF_WizardStrefyDojazdu::ZapisWyjscie()
{
    ZapisNaIstniejacej = naIstniejacej_->isChecked();
    Strefa->NazwaWarstwyZZapisanymiStrefami = PobierzPozycjeListy(warstwaDoZapisu_);
    NowaWarstwaNazwa = S(nazwaNowej_->text());
    NowaWarstwaSciezka = sciezkaNowej_->Tekst();
}

bool TF_WizardStrefyDojazdu::ZapisSprawdz()
{
    if (naIstniejacej_->isChecked())
        return SprawdzPoleListy("Warstwa do zapisu:", warstwaDoZapisu_);
    if (!SprawdzPoleTekstowe("Nazwa warstwy:", nazwaNowej_) ||
        !SprawdzPolePrzycisku("Ścieżka zapisu:", sciezkaNowej_->Edycja()))
        return false;
    const std::filesystem::path sciezka(sciezkaNowej_->Tekst());
    const std::string plik = sciezka.filename().string();
    if (plik.empty() || plik == "." || plik == "..") {
        PokazBlad("Proszę określić nazwę pliku do którego zostanie wykonany zapis");
        return false;
    }
    sciezkaNowej_->UstawTekst(SciezkaBezwzgledna(sciezkaNowej_->Tekst()));
    const std::string nazwa = S(nazwaNowej_->text());
    if (Raport && Raport->GetWarstwy()->ZnajdzWarstwe(nazwa)) {
        PokazBlad("W raporcie \"" + Raport->Nazwa + "\" występuje już warstwa o nazwie \"" + nazwa +
                  "\". Proszę zmienić nazwę warstwy.");
        return false;
    }
    return true;
}

void TF_WizardStrefyDojazdu::WybierzPlik()
{
    std::string folder = OdczytajUstawienie(kKluczFolderuStref);
    std::error_code blad;
    if (folder.empty() || !std::filesystem::is_directory(folder, blad))
        folder = ProgramFolder();
    TDialogZapisuPliku dialog;
    dialog.Filtr = "SHP Plik mapy (*.shp)|*.shp";
    dialog.DomyslneRozszerzenie = "shp";
    dialog.Folder = folder;
    dialog.NazwaPliku = sciezkaNowej_->Tekst();
    if (dialog.NazwaPliku.empty()) {
        const std::string nazwa = S(nazwaNowej_->text());
        dialog.NazwaPliku = UnikalnaNazwaPliku(nazwa.empty() ? "StrefyDojazdu.shp" : nazwa + ".shp", folder);
    }
    std::string plik;
    if (!WybierzPlikDoZapisu(dialog, plik))
        return;
    sciezkaNowej_->UstawTekst(plik);
    const std::filesystem::path sciezka(plik);
    if (nazwaNowej_->text().isEmpty())
        nazwaNowej_->setText(Q(sciezka.stem().string()));
    ZapiszUstawienie(kKluczFolderuStref, sciezka.parent_path().string());
}

// ---------------------------------------------------------------- pages 6 to 8

void TF_WizardStrefyDojazdu::ZbudujStronyDrog()
{
    drogiStrona_ = DodajStrone("JvWWP_WarstwaDrogi", Q("Warstwa dróg"));
    {
        QWidget* obszar = drogiStrona_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        warstwaDrog_ = new TListaObiektow(obszar);
        warstwaDrog_->setObjectName("cxComboBox_WarstwaDrog");
        uklad->addRow(Etykieta("Warstwa dróg:", warstwaDrog_, obszar), warstwaDrog_);
        poleKierunkowosci_ = new TListaObiektow(obszar);
        poleKierunkowosci_->setObjectName("cxComboBox_PoleKierunkowosci");
        uklad->addRow(Etykieta("Pole kierunkowości:", poleKierunkowosci_, obszar), poleKierunkowosci_);
        wartosciKierunku_ = new QGroupBox(Q("Wartości pola kierunkowego"), obszar);
        auto* wartosci = new QFormLayout(wartosciKierunku_);
        zgodna_ = new QLineEdit(wartosciKierunku_);
        zgodna_->setObjectName("Jednokierunkowa");
        odwrotna_ = new QLineEdit(wartosciKierunku_);
        odwrotna_->setObjectName("JednokierunkowaPrzeciw");
        zamknieta_ = new QLineEdit(wartosciKierunku_);
        zamknieta_->setObjectName("Zamknieta");
        wartosci->addRow(Etykieta("Jednokierunkowa:", zgodna_, wartosciKierunku_), zgodna_);
        wartosci->addRow(Etykieta("Jednokierunkowa przeciw:", odwrotna_, wartosciKierunku_), odwrotna_);
        wartosci->addRow(Etykieta("Zamknięta:", zamknieta_, wartosciKierunku_), zamknieta_);
        uklad->addRow(wartosciKierunku_);
        // The direction field comes from the road layer chosen.
        const auto odswiezPola = [this] {
            WypelnijPolaWarstwyZListy(poleKierunkowosci_, warstwaDrog_);
            PokazWartosciKierunku();
        };
        connect(warstwaDrog_, &QComboBox::currentIndexChanged, this, odswiezPola);
        connect(warstwaDoZapisu_, &QComboBox::currentIndexChanged, this, odswiezPola);
        connect(poleKierunkowosci_, &QComboBox::currentIndexChanged, this, [this] { PokazWartosciKierunku(); });
        drogiStrona_->Wejscie = [this] { return DrogiWejscie(); };
        drogiStrona_->Wyjscie = [this] { DrogiWyjscie(); };
        drogiStrona_->ZdarzenieDalej = [this] {
            // Another road layer has other road types.
            if (PobierzPozycjeListy(warstwaDrog_) != Strefa->NazwaWarstwyDrog)
                Strefa->GetParametryDrog()->Clear();
        };
        drogiStrona_->Sprawdz = [this] { return SprawdzPoleListy("Warstwa dróg:", warstwaDrog_); };
    }

    zrodloPredkosciStrona_ = DodajStrone("JvWWP_ParametryDrogWyborTypPredkosc", Q("Średnia prędkość"));
    {
        QWidget* obszar = zrodloPredkosciStrona_->Obszar();
        auto* uklad = new QFormLayout(obszar);
        wgTypu_ = new QRadioButton(Q("Używaj pola typu drogi"), obszar);
        wgTypu_->setObjectName("UzywajPolaTypuDrogi");
        wgPredkosci_ = new QRadioButton(Q("Używaj pola prędkości"), obszar);
        wgPredkosci_->setObjectName("UzywajPolaPredkosci");
        auto* grupa = new QButtonGroup(obszar);
        grupa->addButton(wgTypu_);
        grupa->addButton(wgPredkosci_);
        wgTypu_->setChecked(true);
        poleTypu_ = new TListaObiektow(obszar);
        poleTypu_->setObjectName("cxComboBox_PoleTypuDrogi");
        etykietaPolaTypu_ = Etykieta("Pole typu drogi:", poleTypu_, obszar);
        polePredkosci_ = new TListaObiektow(obszar);
        polePredkosci_->setObjectName("cxComboBox_PolePredkosci");
        etykietaPolaPredkosci_ = Etykieta("Pole prędkości:", polePredkosci_, obszar);
        uklad->addRow(wgTypu_);
        uklad->addRow(etykietaPolaTypu_, poleTypu_);
        uklad->addRow(wgPredkosci_);
        uklad->addRow(etykietaPolaPredkosci_, polePredkosci_);
        connect(wgTypu_, &QRadioButton::toggled, this, [this] { PokazZrodloPredkosci(); });
        zrodloPredkosciStrona_->Wejscie = [this] { return ZrodloPredkosciWejscie(); };
        zrodloPredkosciStrona_->Wyjscie = [this] {
            TParametryDrogCollection* p = Strefa->GetParametryDrog();
            p->UzywajPoleTypuDrogi = wgTypu_->isChecked();
            p->PoleTypuDrogi = PobierzPoleListy(poleTypu_);
            p->PoleSredniejPredkosciDrogi = PobierzPoleListy(polePredkosci_);
        };
        zrodloPredkosciStrona_->ZdarzenieDalej = [this] {
            // Another type field has other road types.
            if (PobierzPoleListy(poleTypu_) != Strefa->GetParametryDrog()->PoleTypuDrogi)
                Strefa->GetParametryDrog()->Clear();
        };
        zrodloPredkosciStrona_->Sprawdz = [this] {
            return wgTypu_->isChecked() ? SprawdzPoleListy("Pole typu drogi:", poleTypu_)
                                        : SprawdzPoleListy("Pole prędkości:", polePredkosci_);
        };
    }

    predkosciStrona_ = DodajStrone("JvWWP_ParametryDrog", Q("Typy dróg"));
    {
        QWidget* obszar = predkosciStrona_->Obszar();
        auto* uklad = new QVBoxLayout(obszar);
        predkosci_ = new TTabelaPamieci(
            {{"TypDrogi", TRodzajKolumny::Tekst, true, 200}, {"Predkosc", TRodzajKolumny::Tekst, false, 40}}, this);
        widokPredkosci_ = new TPredkosciDrog(this);
        widokPredkosci_->setSourceModel(predkosci_);
        siatkaPredkosci_ = new QTableView(obszar);
        siatkaPredkosci_->setObjectName("SiatkaPredkosci");
        siatkaPredkosci_->setModel(widokPredkosci_);
        siatkaPredkosci_->horizontalHeader()->setSectionResizeMode(kTypDrogi, QHeaderView::Stretch);
        odswiez_ = new QPushButton(Q("Odśwież"), obszar);
        odswiez_->setObjectName("Odswiez");
        uklad->addWidget(siatkaPredkosci_, 1);
        uklad->addWidget(odswiez_, 0, Qt::AlignLeft);
        connect(odswiez_, &QPushButton::clicked, this, [this] {
            TZmianaKursora kursor;
            Strefa->GetParametryDrog()->Clear();
            WypelnijPredkosci();
        });
        predkosciStrona_->Wejscie = [this] { return PredkosciWejscie(); };
        predkosciStrona_->Wyjscie = [this] { PredkosciWyjscie(); };
        predkosciStrona_->Sprawdz = [this] { return PredkosciSprawdz(); };
    }
}

bool TF_WizardStrefyDojazdu::DrogiWejscie()
{
    WypelnijWarstwyLiniowe(warstwaDrog_);
    UstawPozycjeListy(warstwaDrog_, Strefa->NazwaWarstwyDrog);
    WypelnijPolaWarstwyZListy(poleKierunkowosci_, warstwaDrog_);
    const TKierunkowosc* k = Strefa->GetKierunkowosc();
    UstawPoleListy(poleKierunkowosci_, k->PoleKierunkowosci);
    zgodna_->setText(Q(k->DrogaJednokierunkowaZgodnaWartosc));
    odwrotna_->setText(Q(k->DrogaJednokierunkowaOdwrotnaWartosc));
    zamknieta_->setText(Q(k->DrogaZamknietaWartosc));
    PokazWartosciKierunku();
    return true;
}

void TF_WizardStrefyDojazdu::PokazWartosciKierunku()
{
    wartosciKierunku_->setEnabled(!PobierzPoleListy(poleKierunkowosci_).empty());
}

void TF_WizardStrefyDojazdu::DrogiWyjscie()
{
    Strefa->NazwaWarstwyDrog = PobierzPozycjeListy(warstwaDrog_);
    TKierunkowosc* k = Strefa->GetKierunkowosc();
    k->PoleKierunkowosci = PobierzPoleListy(poleKierunkowosci_);
    k->DrogaJednokierunkowaZgodnaWartosc = S(zgodna_->text());
    k->DrogaJednokierunkowaOdwrotnaWartosc = S(odwrotna_->text());
    k->DrogaZamknietaWartosc = S(zamknieta_->text());
}

bool TF_WizardStrefyDojazdu::ZrodloPredkosciWejscie()
{
    const TParametryDrogCollection* p = Strefa->GetParametryDrog();
    (p->UzywajPoleTypuDrogi ? wgTypu_ : wgPredkosci_)->setChecked(true);
    WypelnijPolaWarstwyZListy(poleTypu_, warstwaDrog_);
    WypelnijPolaWarstwyZListy(polePredkosci_, warstwaDrog_);
    UstawPoleListy(poleTypu_, p->PoleTypuDrogi);
    UstawPoleListy(polePredkosci_, p->PoleSredniejPredkosciDrogi);
    PokazZrodloPredkosci();
    return true;
}

void TF_WizardStrefyDojazdu::PokazZrodloPredkosci()
{
    const bool wgTypu = wgTypu_->isChecked();
    poleTypu_->setEnabled(wgTypu);
    etykietaPolaTypu_->setEnabled(wgTypu);
    polePredkosci_->setEnabled(!wgTypu);
    etykietaPolaPredkosci_->setEnabled(!wgTypu);
}

bool TF_WizardStrefyDojazdu::PredkosciWejscie()
{
    TZmianaKursora kursor;
    WypelnijPredkosci();
    return true;
}

void TF_WizardStrefyDojazdu::WypelnijPredkosci()
{
    if (Raport)
        ZbudujTypyDrog(*Strefa, *Raport);
    // A type field of many distinct values gives a long table: it is set in
    // one piece, not row by row under the view.
    const TParametryDrogCollection* p = Strefa->GetParametryDrog();
    std::vector<std::vector<QVariant>> wiersze;
    wiersze.reserve(static_cast<size_t>(p->Count()));
    for (int i = 0; i < p->Count(); ++i) {
        const TParametryDrogCollectionItem* t = p->PobierzTypDrogi(i);
        wiersze.push_back({Q(t->TypDrogi), TekstPredkosci(t->Predkosc)});
    }
    predkosci_->UstawWiersze(wiersze);
}

bool TF_WizardStrefyDojazdu::PredkosciSprawdz()
{
    for (int i = 0; i < predkosci_->rowCount(); ++i)
        if (predkosci_->Wartosc(i, kPredkosc).toString().isEmpty()) {
            PokazBlad("Wartość pola prędkość musi być określona dla każdego typu drogi!");
            return false;
        }
    return true;
}

void TF_WizardStrefyDojazdu::PredkosciWyjscie()
{
    TParametryDrogCollection* p = Strefa->GetParametryDrog();
    // What the grid does not show of a road type stays with it.
    std::map<std::string, bool> wMiescie;
    for (int i = 0; i < p->Count(); ++i)
        wMiescie[p->PobierzTypDrogi(i)->TypDrogi] = p->PobierzTypDrogi(i)->DrogaWMiescie;
    p->Clear();
    for (int i = 0; i < predkosci_->rowCount(); ++i) {
        TParametryDrogCollectionItem* t = p->DodajTypDrogi();
        t->TypDrogi = S(predkosci_->Wartosc(i, kTypDrogi).toString());
        if (const auto it = wMiescie.find(t->TypDrogi); it != wMiescie.end())
            t->DrogaWMiescie = it->second;
        double predkosc = 0;
        // A speed not given yet (the page left backwards) is not remembered.
        if (CzytajPredkosc(predkosci_->Wartosc(i, kPredkosc).toString(), predkosc)) {
            t->Predkosc = predkosc;
            ZapamietajPredkosc(t->TypDrogi, predkosc);
        }
    }
}

// ---------------------------------------------------------------- routes, showing and finishing

void TF_WizardStrefyDojazdu::UstawTrasy()
{
    wielkoscStrona_->Nastepna = [this] { return zapisz_->isChecked() ? zapisStrona_ : drogiStrona_; };
    drogiStrona_->Nastepna = [this] { return WgOdleglosci() ? zakonczenie_ : zrodloPredkosciStrona_; };
    zrodloPredkosciStrona_->Nastepna = [this] { return wgTypu_->isChecked() ? predkosciStrona_ : zakonczenie_; };
    zakonczenie_->Poprzednia = [this] {
        if (WgOdleglosci())
            return drogiStrona_;
        return wgTypu_->isChecked() ? predkosciStrona_ : zrodloPredkosciStrona_;
    };
    drogiStrona_->Poprzednia = [this] { return zapisz_->isChecked() ? zapisStrona_ : wielkoscStrona_; };
}

void TF_WizardStrefyDojazdu::FormShow()
{
    TGF_Wizard::FormShow();
    NowaWarstwaNazwa.clear();
    NowaWarstwaSciezka.clear();
    ZapisNaIstniejacej = true;
    NazwaPoczatkowa = Strefa ? Strefa->Nazwa : std::string();
}

bool TF_WizardStrefyDojazdu::KoniecKreatora()
{
    Strefa->OdswiezPoZakonczeniuKreatora = obliczPo_->isChecked();
    Strefa->OdswiezPodczasLadowaniaRaportu = odswiezPrzyLadowaniu_->isChecked();
    if (!Strefa->ZapiszStrefe || ZapisNaIstniejacej)
        return true;
    if (!SprawdzFolderPliku(NowaWarstwaSciezka, true))
        return false;
    // The new layer is written empty at its path: a shapefile already there
    // would be lost without a word.
    std::error_code blad;
    if (std::filesystem::exists(NowaWarstwaSciezka, blad) &&
        !ZadajPytanie("Plik : " + NowaWarstwaSciezka + " już istnieje.\rCzy chcesz go zamienić?"))
        return false;
    if (const TWarstwaCollectionItem* nowa = UtworzWarstweStref())
        Strefa->NazwaWarstwyZZapisanymiStrefami = nowa->GetNazwa();
    return true;
}

TWarstwaCollectionItem* TF_WizardStrefyDojazdu::UtworzWarstweStref()
{
    const TWarstwaCollectionItem* obiekty =
        Raport ? Raport->GetWarstwy()->ZnajdzWarstwe(Strefa->NazwaWarstwy) : nullptr;
    if (!obiekty)
        return nullptr;
    TWarstwaCollectionItem* w = Raport->GetWarstwy()->DodajWarstwe();
    w->SetNazwa(NowaWarstwaNazwa);
    w->SetTypWarstwy(twWarstwaPlikowa);
    const std::string sciezka = SciezkaBezwzgledna(NowaWarstwaSciezka);
    w->SetSciezkaDoPliku(sciezka);
    TGIS_LayerVector* gis = w->PobierzWarstweGIS();
    gis->Path = sciezka;
    TKsztalty* ksztalty = w->GetKsztalty();
    ksztalty->SetKolor(static_cast<TColor>(Strefa->KolorWypelnienia));
    ksztalty->SetWzor(bsSolid);
    ksztalty->GetObramowanie()->SetKolor(static_cast<TColor>(Strefa->KolorObramowania));
    ksztalty->GetObramowanie()->SetSzerokosc(6);
    gis->SetShapeTypeSet(static_cast<std::uint8_t>(1u << gisShapeTypePolygon));
    gis->UseConfig = false;
    auto mapa = std::make_unique<TMapaZrodloDanych>();
    mapa->SetTypZrodlaDanych(tzMapa);
    if (const TZrodloDanych* zrodlo = obiekty->GetZrodloDanych())
        KopiujWlasciwosci(zrodlo->GetPola(), mapa->GetPola());
    // A field read from a map file knows no width of its own: it takes the
    // width of its column there, or the new table would cut its values.
    if (const TGIS_LayerVector* wzor = obiekty->PobierzWarstweGIS()) {
        TPoleZrodlaDanychCollection* pola = mapa->GetPola();
        for (int i = 0; i < pola->Count(); ++i) {
            TPoleZrodlaDanychCollectionItem* pole = pola->PobierzPole(i);
            const int kolumna = wzor->FindField(pole->GetNazwa());
            if (pole->GetWielkosc() > 0 || kolumna < 0)
                continue;
            pole->SetWielkosc(wzor->FieldInfo(kolumna)->NewWidth);
            pole->SetPrecyzja(wzor->FieldInfo(kolumna)->NewDecimal);
        }
    }
    TMapaZrodloDanych* zrodlo = mapa.get();
    w->UstawZrodloDanych(std::move(mapa));
    zrodlo->SynchronizujPolaWarstwy();
    zrodlo->ZapiszTrwaleZmiany(false);
    if (ZaladujWarstwe)
        ZaladujWarstwe(*w);
    return w;
}
