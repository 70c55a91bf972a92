/*
 * Asks for a JPEG path, size, compression and resolution, then has the map viewer draw its visible
 * extent into that file. Showing the dialog proposes a path and a size in the view's proportions;
 * while the symmetric box is ticked, editing one dimension recalculates the other. OK first runs
 * the path checks, which write the corrected path back into the edit, and the export reads it from
 * there. The picture is drawn under a temporary name and takes the target's name only when
 * complete. The viewer pointer has to be set before showing, since without it no size is
 * calculated and the export fails.
 */
#include "printing/image_export_dialog.h"

#include "model/base/ui_services.h"
#include "kernel/gis_exception.h"
#include "kernel/gis_messages.h"
#include "model/base/file_routines.h"
#include "ui_base/settings_store.h"
#include "ui_base/shell_log.h"
#include "ui_base/ui_services_qt.h"
#include "viewer/viewer.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <cstring>

#include <filesystem>
#include <new>

namespace {

namespace fs = std::filesystem;

// Both the height a fresh calculation starts from and the value the two size fields hold until a
// viewer supplies proportions.
constexpr int kNowaWysokosc = 1024;
constexpr int kNajmniejWymiaru = 10;

QSpinBox* Pole(QWidget* rodzic, const char* nazwa, int od, int do_, int wartosc)
{
    auto* pole = new QSpinBox(rodzic);
    pole->setObjectName(nazwa);
    // The range has to be set before the value: a spin box clamps to its current range, and with
    // the default upper limit of 99 a starting 1024 would be cut to 99.
    pole->setRange(od, do_);
    pole->setValue(wartosc);
    return pole;
}

// A label, the control and its unit in one row of the grid.
void Wiersz(QGridLayout& siatka, const char* etykieta, QWidget* pole, const char* jednostka = nullptr)
{
    // rowCount() is the index just past the last row in use, so every call appends a row. The
    // labels are created without a parent; the grid hands them to the widget it lays out, which
    // then owns them.
    const int wiersz = siatka.rowCount();
    siatka.addWidget(new QLabel(QString::fromUtf8(etykieta)), wiersz, 0);
    siatka.addWidget(pole, wiersz, 1);
    if (jednostka)
        siatka.addWidget(new QLabel(QString::fromUtf8(jednostka)), wiersz, 2);
}

// Rounds as the program always has: an exact half to the even integer.
int Zaokraglij(double wartosc) { return static_cast<int>(std::nearbyint(wartosc)); }

} // namespace

TF_EksportDoObrazka::TF_EksportDoObrazka(TMagazynUstawien& ustawienia, QWidget* parent)
    : TGF_Dialog(parent), ustawienia_(ustawienia)
{
    setObjectName("F_EksportDoObrazka");
    setWindowTitle("Export do pliku jpg");

    sciezka_ = new QLineEdit(PanelGen2());
    sciezka_->setObjectName("cxButtonEdit_Sciezka");
    przyciskSciezki_ = new QToolButton(PanelGen2());
    przyciskSciezki_->setText("...");
    auto* wierszSciezki = new QHBoxLayout;
    wierszSciezki->setContentsMargins(0, 0, 0, 0);
    wierszSciezki->addWidget(sciezka_, 1);
    wierszSciezki->addWidget(przyciskSciezki_);
    auto* polePliku = new QWidget(PanelGen2());
    polePliku->setLayout(wierszSciezki);

    szerokosc_ = Pole(PanelGen2(), "cxSpinEdit_Szerokosc", kNajmniejWymiaru, 8000, kNowaWysokosc);
    wysokosc_ = Pole(PanelGen2(), "cxSpinEdit_Wysokosc", kNajmniejWymiaru, 8000, kNowaWysokosc);
    symetryczne_ = new QCheckBox(PanelGen2());
    symetryczne_->setObjectName("cxCheckBox_SymetryczneWymiary");
    kompresja_ = Pole(PanelGen2(), "cxSpinEdit_StopienKompresji", 0, 100, 10);
    suwakKompresji_ = new QSlider(Qt::Horizontal, PanelGen2());
    suwakKompresji_->setObjectName("cxTrackBar_StopienKompresji");
    suwakKompresji_->setRange(0, 100);
    suwakKompresji_->setValue(10);
    rozdzielczosc_ = Pole(PanelGen2(), "cxSpinEdit_Rozdzielczosc", 10, 1000, 96);

    auto* parametry = new QGroupBox("Parametry obrazu: ", PanelGen2());
    auto* siatkaParametrow = new QGridLayout(parametry);
    Wiersz(*siatkaParametrow, "Zapisz do pliku:", polePliku);
    Wiersz(*siatkaParametrow, "Stopień kompresji:", kompresja_, "%");
    // Placed by hand rather than through Wiersz because the slider has no label and spans the
    // field and unit columns.
    siatkaParametrow->addWidget(suwakKompresji_, siatkaParametrow->rowCount(), 1, 1, 2);
    Wiersz(*siatkaParametrow, "Rozdzielczość:", rozdzielczosc_, "dpi");
    auto* wymiary = new QGroupBox("Wymiary: ", PanelGen2());
    auto* siatkaWymiarow = new QGridLayout(wymiary);
    Wiersz(*siatkaWymiarow, "Szerokość:", szerokosc_, "pikseli");
    Wiersz(*siatkaWymiarow, "Wysokość:", wysokosc_, "pikseli");
    Wiersz(*siatkaWymiarow, "Zastosuj symetryczne wymiary:", symetryczne_);
    auto* uklad = new QVBoxLayout(PanelGen2());
    uklad->addWidget(parametry);
    uklad->addWidget(wymiary);
    resize(460, 360);

    connect(przyciskSciezki_, &QToolButton::clicked, this, [this] { cxButtonEdit_SciezkaPropertiesButtonClick(); });
    // Each copies its value into the other without hearing the echo.
    connect(kompresja_, &QSpinBox::valueChanged, this, [this](int v) {
        const QSignalBlocker cisza(suwakKompresji_);
        suwakKompresji_->setValue(v);
    });
    connect(suwakKompresji_, &QSlider::valueChanged, this, [this](int v) {
        const QSignalBlocker cisza(kompresja_);
        kompresja_->setValue(v);
    });
    // Ticking the box keeps the height and fits the width to it; unticking leaves both numbers as
    // they are.
    connect(symetryczne_, &QCheckBox::toggled, this, [this](bool zaznaczone) {
        if (zaznaczone)
            PrzeliczWymiary(false, false, true);
    });
    connect(wysokosc_, &QSpinBox::valueChanged, this, [this](int v) { ZmianaWysokosci(v); });
    connect(szerokosc_, &QSpinBox::valueChanged, this, [this](int v) { ZmianaSzerokosci(v); });
    // OK runs the checks first; a refusal keeps the dialog open.
    disconnect(A_OK(), &QAction::triggered, this, nullptr);
    connect(A_OK(), &QAction::triggered, this, [this] { A_OKExecute(); });
}

void TF_EksportDoObrazka::FormShow()
{
    TGF_Dialog::FormShow();
    // A remembered folder that is gone is still offered: the path checks
    // offer to make it.
    std::string folder = ustawienia_.CzytajTekst(kKluczFolderu);
    if (folder.empty())
        folder = FolderStartowyDialogu({});
    sciezka_->setText(QString::fromStdString(UnikalnaNazwaPliku(kNazwaPliku, folder)));
    // Runs at every showing, so sizes entered earlier give way to ones that fit the current view.
    PrzeliczWymiary(true, true, true);
}

// Works out the width first, because the height step uses the new width. From scratch, a view 2000
// wide and 1000 high gives a width of 2000 / 1000 * 1024 = 2048, and from that the height 1024
// again. Without a viewer the fields are left alone.
void TF_EksportDoObrazka::PrzeliczWymiary(bool odNowa, bool liczWysokosc, bool liczSzerokosc)
{
    if (!OknoMapy)
        return;
    const TGIS_Extent widok = OknoMapy->GetVisibleExtent();
    const double W = widok.XMax - widok.XMin;
    const double H = widok.YMax - widok.YMin;
    int w = 0;
    int h = kNowaWysokosc;
    if (!odNowa) {
        w = szerokosc_->value();
        h = wysokosc_->value();
    }
    // Written values do not come back through the linking handlers.
    const QSignalBlocker ciszaSzerokosci(szerokosc_);
    const QSignalBlocker ciszaWysokosci(wysokosc_);
    if (liczSzerokosc || odNowa) {
        // The test avoids dividing by a zero view height. The resulting 0 is below the field's
        // range, so the field shows its minimum of 10.
        w = H * h == 0 ? 0 : Zaokraglij(W / H * h);
        szerokosc_->setValue(w);
    }
    if (liczWysokosc || odNowa) {
        h = W * w == 0 ? 0 : Zaokraglij(H / W * w);
        wysokosc_->setValue(h);
    }
}

// Only the width is rewritten here, never the height being edited, so typing is not disturbed: in
// a view of proportions 3:2 a height of 1000 sets the width to 1500. ZmianaSzerokosci does the
// reverse.
void TF_EksportDoObrazka::ZmianaWysokosci(int wartosc)
{
    if (symetryczne_->isChecked() && wartosc >= wysokosc_->minimum())
        PrzeliczWymiary(false, false, true);
}

void TF_EksportDoObrazka::ZmianaSzerokosci(int wartosc)
{
    if (symetryczne_->isChecked() && wartosc >= szerokosc_->minimum())
        PrzeliczWymiary(false, true, false);
}

void TF_EksportDoObrazka::cxButtonEdit_SciezkaPropertiesButtonClick()
{
    const std::string start = sciezka_->text().toStdString();
    const std::optional<std::string> plik = WybierzPlik ? WybierzPlik(start) : PokazDialogQt(start);
    if (!plik || plik->empty())
        return;
    sciezka_->setText(QString::fromStdString(*plik));
    // The folder is remembered as soon as a file is picked, even if the dialog is then cancelled;
    // a path typed into the edit does not change it.
    ustawienia_.ZapiszTekst(kKluczFolderu, fs::path(*plik).parent_path().string());
}

std::optional<std::string> TF_EksportDoObrazka::PokazDialogQt(const std::string& sciezka)
{
    QFileDialog okno(this, windowTitle(), QString::fromStdString(sciezka), FiltrDialogu(kFiltr));
    okno.setAcceptMode(QFileDialog::AcceptSave);
    okno.setFileMode(QFileDialog::AnyFile);
    // Added by Qt only when the entered name has no extension; other extensions are replaced
    // later, in Sprawdz.
    okno.setDefaultSuffix("jpg");
    okno.selectFile(QString::fromStdString(sciezka));
    if (okno.exec() != QDialog::Accepted || okno.selectedFiles().isEmpty())
        return std::nullopt;
    const QString plik = okno.selectedFiles().first();
    // The folder must exist.
    if (!fs::is_directory(fs::path(plik.toStdString()).parent_path()))
        return std::nullopt;
    return plik.toStdString();
}

// Each correction is written back to the edit before the next check, so after a refusal the user
// sees the path that was judged. The order matters: the extension is settled before the existence
// check, so the question about replacing concerns the file that will really be written.
bool TF_EksportDoObrazka::Sprawdz()
{
    constexpr const char* kBrakNazwy = "Proszę określić nazwę pliku do którego zostanie wykonany zapis";
    const std::string tekst = sciezka_->text().toStdString();
    if (tekst.empty() || fs::path(tekst).filename().empty()) {
        PokazBlad(kBrakNazwy);
        return false;
    }
    // A bare name lies in the folder the dialog offers, never in the
    // program's folder (read-only for its users) nor the process's.
    fs::path sciezka = fs::path(tekst);
    if (sciezka.is_relative())
        sciezka = fs::path(FolderStartowyDialogu(ustawienia_.CzytajTekst(kKluczFolderu))) / sciezka;
    sciezka = sciezka.lexically_normal();
    sciezka_->setText(QString::fromStdString(sciezka.string()));
    // Normalizing can remove the name: ".." typed with the folder "/home/u" gives "/home/u/..",
    // which becomes "/home/" and has no file name left.
    if (sciezka.filename().empty()) {
        PokazBlad(kBrakNazwy);
        return false;
    }
    // Replaces whatever follows the last dot, so "mapa.png" and "mapa" both become "mapa.jpg", and
    // "plan.v2" becomes "plan.jpg".
    sciezka.replace_extension(".jpg");
    sciezka_->setText(QString::fromStdString(sciezka.string()));
    if (!SprawdzFolderPliku(sciezka.string(), true))
        return false;
    std::error_code blad;
    if (fs::exists(sciezka, blad))
        return ZadajPytanie("Plik : " + sciezka.string() + " już istnieje.\rCzy chcesz go zamienić?");
    return true;
}

void TF_EksportDoObrazka::A_OKExecute()
{
    if (!Sprawdz())
        return;
    // Read only after Sprawdz, which has left the absolute, normalized .jpg path in the edit.
    const std::string sciezka = sciezka_->text().toStdString();
    bool zapisany = false;
    {
        // Lives to the end of this block, so it is gone before the saved file is presented below.
        const TZmianaKursora kursor;
        // The picture is written under a name of its own beside the target
        // and renamed over it once complete: the user's own side files of
        // that name (a world file, an Obraz.tab) are not touched, and a
        // failed export leaves an earlier picture as it was.
        const fs::path cel(sciezka);
        // For "Obraz.jpg" and process 4242 this is "Obraz.gevra-4242.jpg". Sharing the target's
        // folder keeps the later rename from having to move the file to another volume.
        const fs::path roboczy = cel.parent_path() / (cel.stem().string() + ".gevra-" +
                                                      std::to_string(QCoreApplication::applicationPid()) + ".jpg");
        bool udane = false;
        // What the user is told: lower parameters help only where memory
        // ran out; a file that could not be written is named, with why.
        std::string komunikat = kBladBezPrzyczyny;
        try {
            // A missing viewer and an export returning false both end here without an exception,
            // so the message stays the one without a cause. The field holds compression while the
            // viewer is passed its complement: 10 % is passed as 90.
            udane = OknoMapy &&
                    OknoMapy->ExportToImage(roboczy.string(), OknoMapy->GetVisibleExtent(), szerokosc_->value(),
                                            wysokosc_->value(), 100 - kompresja_->value(), 0, rozdzielczosc_->value());
        } catch (const std::bad_alloc&) {
            ZapiszBladPowloki("Export do pliku jpg: brak pamięci");
            komunikat = kBladEksportu;
        } catch (const EGIS_Exception& e) {
            ZapiszBladPowloki(std::string("Export do pliku jpg: ") + e.what());
            // The exception's number is read as a system error code only if its text is exactly
            // the file-write message built from the same name and number; otherwise its own text
            // is shown.
            const bool zapis = e.Value() > 0 && e.what() == GisFormatMessage(GIS_RS_ERR_FILEWRITE, e.Name(), e.Value());
            komunikat = KomunikatBleduZapisu(sciezka, zapis ? std::strerror(e.Value()) : e.what());
        } catch (const std::exception& e) {
            ZapiszBladPowloki(std::string("Export do pliku jpg: ") + e.what());
            komunikat = KomunikatBleduZapisu(sciezka, e.what());
        }
        // Only the picture is wanted, not the georeference this export
        // wrote beside it.
        std::error_code blad;
        // Built from the temporary name, so only files such as "Obraz.gevra-4242.tab" are removed.
        // The error code overload keeps a missing file from throwing.
        for (const char* obok : {".JFW", ".JGW", ".tab"})
            fs::remove(fs::path(roboczy).replace_extension(obok), blad);
        if (udane) {
            // An existing target is replaced here. The call sets the error code anew, so a failed
            // removal above cannot be mistaken for a failed rename.
            fs::rename(roboczy, cel, blad);
            udane = !blad;
            if (blad)
                komunikat = KomunikatBleduZapisu(sciezka, blad.message());
        }
        if (!udane) {
            fs::remove(roboczy, blad);
            // An export that wrote nothing is a failure too, not a success
            // without a picture.
            PokazBlad(komunikat);
        }
        if (OknoMapy)
            OknoMapy->InvalidateAll();
        zapisany = udane;
    }
    if (zapisany)
        PokazZapisanePliki({sciezka});
    // Reached after a failed export as well, once its message has been shown; only a refusal by
    // Sprawdz leaves the dialog open.
    done(mrOk);
}
