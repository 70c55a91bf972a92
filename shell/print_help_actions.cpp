// The print gallery's templates and printing through the print window, the
// help document and the About window.
#include "shell/main_window.h"

#include "mapview/gevra_viewer_wnd.h"
#include "mapview/map_manager.h"
#include "mapview/viewer_lock.h"
#include "model/base/ui_services.h"
#include "platform/path_compat.h"
#include "platform/program_folder.h"
#include "printing/print_layout.h"
#include "shell/about_window.h"
#include "shell/report_tree_window.h"
#include "shell/ribbon.h"
#include "shell/ribbon_controls.h"
#include "shell/wizard_windows.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace {

constexpr const char* kDokumentacja = "Dokumentacja/Dokumentacja użytkowa aplikacji GEVRA.pdf";

// Selected objects are printed without their marks; the marks come back
// however the print window ends, so that what the selection lists is
// always what the map shows.
class TZdjecieZaznaczenia {
public:
    TZdjecieZaznaczenia(TManagerMapy& mapa, TWarstwaCollectionItem* warstwa)
        : mapa_(mapa), warstwa_(mapa.Zaznaczenie.GetCount() > 0 ? warstwa : nullptr)
    {
        if (warstwa_)
            mapa_.ZaznaczObiekty(warstwa_, mapa_.Zaznaczenie, false);
    }
    ~TZdjecieZaznaczenia()
    {
        if (!warstwa_)
            return;
        try {
            mapa_.PokazZaznaczenie(warstwa_);
        } catch (const std::exception& e) {
            ZapiszWLogu(std::string("Wydruk: zaznaczenie nie wróciło na mapę: ") + e.what());
        }
    }
    TZdjecieZaznaczenia(const TZdjecieZaznaczenia&) = delete;
    TZdjecieZaznaczenia& operator=(const TZdjecieZaznaczenia&) = delete;

private:
    TManagerMapy& mapa_;
    TWarstwaCollectionItem* warstwa_;
};

} // namespace

void TMainForm::PodlaczAkcjeWydrukuIPomocy()
{
    if (RibbonItem* i = kontrolki::Element(*ribbon_, "dxRibbonGalleryItem1"); i && i->GalleryPanel()) {
        RibbonGallery* galeria = i->GalleryPanel();
        galeria->Clear();
        for (const TGrupaSzablonowWydruku& g : GrupySzablonowWydruku()) {
            const int grupa = galeria->AddGroup(QString::fromUtf8(g.Naglowek), g.Widoczna);
            for (const std::string_view szablon : g.Szablony) {
                const QString nazwa = QString::fromUtf8(szablon.data(), static_cast<int>(szablon.size()));
                galeria->AddItem(grupa, nazwa.left(nazwa.lastIndexOf('.')));
            }
        }
        connect(galeria, &RibbonGallery::ItemClicked, this, &TMainForm::dxRibbonGalleryItem1ItemClick);
    }
    if (QAction* pomoc = Akcja("A_Pomoc"))
        connect(pomoc, &QAction::triggered, this, &TMainForm::A_PomocExecute);
    if (QAction* informacje = Akcja("A_OProgramie"))
        connect(informacje, &QAction::triggered, this, &TMainForm::A_OProgramieExecute);
    // A_Opcje and A_ZarzadzanieDodatkami have nothing to do.
}

void TMainForm::dxRibbonGalleryItem1ItemClick(int rodzaj, int indeks)
{
    try {
        DrukujSzablon(rodzaj, indeks);
    } catch (const std::exception& e) {
        PokazBlad(e.what());
    }
}

void TMainForm::DrukujSzablon(int rodzaj, int indeks)
{
    if (!managerMapy_ || OdmowNieodczytanejMapie(AktualnaWarstwa()))
        return;
    // The viewer paints nothing while the print window takes its pictures.
    TBlokadaWidoku blokada(*viewer_);
    const std::string szablon = NazwaSzablonuWydruku(rodzaj, indeks);
    if (szablon.empty())
        throw std::runtime_error("Błąd mapownia szablonu drukowania.");
    if (!wydruk_)
        wydruk_ = FabrykaOkien().Wydruk(this);
    if (wydruk_ && wydruk_->Uzyteczne()) {
        try {
            wydruk_->UstawSzablon(szablon);
        } catch (...) {
            // A window left unusable would only be freed by the next click,
            // which would then print nothing: it goes now.
            if (!wydruk_->Uzyteczne())
                wydruk_.reset();
            throw;
        }
    }
    if (!wydruk_ || !wydruk_->Uzyteczne()) {
        wydruk_.reset();
        return;
    }
    TWarstwaCollectionItem* warstwa = AktualnaWarstwa();
    TZdjecieZaznaczenia zdjecie(*managerMapy_, warstwa);
    wydruk_->Raport = AktualnyRaport();
    wydruk_->Warstwa = warstwa;
    wydruk_->Zaznaczenie = &managerMapy_->Zaznaczenie;
    wydruk_->Viewer = viewer_;
    wydruk_->WspolczynnikPowiekszenia = managerMapy_->WspolczynnikPowiekszenia();
    wydruk_->UstawRodzajWydruku(rodzaj);
    wydruk_->ShowModal();
}

void TMainForm::A_PomocExecute()
{
    if (!MoznaWykonac("A_Pomoc"))
        return;
    const std::string sciezka = PathOpenStored(ProgramFolder(), kDokumentacja);
    std::error_code blad;
    if (!std::filesystem::is_regular_file(sciezka, blad)) {
        PokazInformacje("Plik " + sciezka + " nie istnieje.");
        return;
    }
    // Opened for the user to read, by the desktop's own viewer; a document
    // the viewer could not read is refused here already.
    if (!std::ifstream(sciezka, std::ios::binary) ||
        !QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(sciezka))))
        PokazInformacje("Nie można otworzyć pliku pomocy. Do poprawnego wyświetlenia pomocy potrzebny jest program "
                        "Adobe Reader.\rJeśli na komputerze jest zainstalowany program Adobe Reader, prawdopodobnie "
                        "plik pomocy został usunięty bądź uszkodzony.");
}

void TMainForm::A_OProgramieExecute()
{
    // Runs without asking its action; the window is kept for the next time.
    if (!oProgramie_)
        oProgramie_ = new TF_About(this);
    oProgramie_->exec();
}
