#pragma once
// The print window: one report page laid out from a print template, its
// markers answered by the print-object set and its map pictures rendered
// by the main viewer around the selected objects; a ribbon changes the
// page's print objects and zooms its maps; the page prints and exports to
// HTML. One window is kept for the program run.
#include "model/base/int_lists.h"
#include "printing/map_picture.h"
#include "printing/print_layout.h"
#include "printing/print_object_set.h"
#include "printing/print_progress.h"
#include "ui_base/base_forms.h"
#include "viewer/viewer.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QPrinter;
class QTextBrowser;
class Ribbon;
class RibbonColorButton;
class TF_EksportHTML;
class TGIS_Viewer;
class TManagerMapy;
class TP_WyborKoloru;
class TRaportCollectionItem;
class TWarstwaCollectionItem;

class TF_Wydruk : public TGF_Form {
    Q_OBJECT
public:
    explicit TF_Wydruk(QWidget* parent = nullptr);
    ~TF_Wydruk() override;

    // Set by the caller before the window is shown; closing clears the
    // first four.
    TRaportCollectionItem* Raport = nullptr;
    TWarstwaCollectionItem* Warstwa = nullptr;
    const IntList::TIntList* Zaznaczone = nullptr;
    TGIS_Viewer* OknoMapy = nullptr;
    double WspolczynnikPowiekszenia = 1;

    // Creation succeeded and the last template asked for exists.
    bool Utworzone() const { return utworzone_; }
    const std::string& KatalogSzablonow() const { return katalogSzablonow_; }
    const std::string& KatalogTymczasowy() const { return katalogTymczasowy_; }
    const std::string& Szablon() const { return szablon_; }
    std::uint8_t RodzajWydruku() const { return rodzajWydruku_; }
    double ZapamietanePowiekszenie() const { return zapamietanePowiekszenie_; }
    bool Aktualizacja() const { return aktualizacja_; }
    const std::string& PolaDanych() const { return polaDanych_; }
    // How many times the template file was read (a template chosen again
    // is not read again).
    int OdczytySzablonu() const { return odczytySzablonu_; }

    // Selects the template by its file name in the templates folder; raises
    // "Brak szablonu wydruku: %s." (and clears Utworzone) when it is missing.
    void UstawSzablon(const std::string& nazwa);
    void UstawRodzajWydruku(std::uint8_t rodzaj) { rodzajWydruku_ = rodzaj; }

    // Lays the page out from the template; the ribbon's commands call it.
    // False when the user stopped it (Esc in the progress window): the page
    // shown before stays, with what prints and exports.
    bool Renderuj();
    // Shows, hides and loads the ribbon from the print objects.
    void OdswiezWstazke();

    TObiektyWydruk& ObiektyWydruku() { return obiekty_; }
    TStronaWydruku& Strona() { return strona_; }
    // The expanded text of the last layout.
    const std::string& TekstStrony() const { return tekstStrony_; }
    QTextBrowser* HTMLViewer() const { return przegladarka_; }
    QTextDocument* Dokument() const;
    Ribbon* Wstazka() const { return wstazka_; }
    TF_EksportHTML* EksportHTML() const { return eksport_; }

    QAction* A_Drukuj() const { return aDrukuj_; }
    QAction* A_OpcjeDrukowania() const { return aOpcje_; }
    QAction* A_EksportHTML() const { return aEksport_; }
    QAction* A_Zamknij() const { return aZamknij_; }
    QAction* A_PowiekszPlus() const { return aPlus_; }
    QAction* A_PowiekszMinus() const { return aMinus_; }
    QAction* A_PowiekszFull() const { return aFull_; }

    // The action handlers: each acts only when its action is enabled and
    // visible.
    void A_DrukujExecute();
    void A_OpcjeDrukowaniaExecute();
    void A_EksportHTMLExecute();
    void A_ZamknijExecute();
    void A_PowiekszPlusExecute();
    void A_PowiekszMinusExecute();
    void A_PowiekszFullExecute();

    // The export dialog is shown through this (tests answer it); true for OK.
    std::function<bool(TF_EksportHTML&)> PokazEksport;
    // The printer setup dialog (tests replace it).
    std::function<void()> PokazUstawieniaDrukarki;
    // The print dialog over the printer about to print (Qt's, which offers
    // printing into a PDF file; tests answer it); true to print.
    std::function<bool(QPrinter&)> PokazDialogDrukowania;
    // The settings value of the folder last printed into a PDF file.
    static constexpr const char* kUstawieniePdf = "\\DialogOpenSave\\DialogDrukujDoPDF";

    // How long a layout, printing or export runs before the progress window
    // shows and Esc stops it.
    std::chrono::milliseconds ZwlokaPostepu = TPostepWydruku::kZwloka;

    // The print window's fixed page margins, millimetres.
    static QMarginsF MarginesyWydruku() { return QMarginsF(20, 15, 20, 20); }

public slots:
    void done(int wynik) override;

protected:
    void FormShow() override;

private:
    void FormCreate();
    void FormClose();
    void ZbudujWstazke();
    void PolaczWstazke();
    void WypelnijPola();
    void WypelnijLegendy();
    void WypelnijDane();
    void PrzygotujRender();
    // A page that was not laid out would go out blank: true, with a message
    // saying why the page cannot be printed or exported (`czynnosc`).
    bool OdmowNieulozonej(const char* czynnosc) const;
    // A stopped export: nothing was written.
    void PokazPrzerwanyEksport() const;
    void PowiekszMapy(const std::function<void()>& zmianaWidoku);
    bool Aktywna(QAction* akcja);
    RibbonColorButton* KolorCombo(const char* nazwa);
    void KolorRozwiniety(RibbonColorButton* combo);

    // The ribbon's change handlers.
    void ZmianaTekstu(const char* nazwa);
    void ZmianaCzcionki(const QString& prefiks);
    void ZmianaRozmiaru(const QString& prefiks);
    void ZmianaKoloru(const QString& prefiks);
    void ZmianaStylu(const QString& prefiks, int element, bool wcisniety);
    void ZmianaWyrownania(const QString& prefiks, int wyrownanie);
    void ZamknieciePolOpisu();
    void ZamkniecieLegend();
    void ZamknieciePolDanych();
    void ZmianaNazwLegendy();
    void ZmianaRamkiDanych(int co, double wartosc);

    bool utworzone_ = false;
    bool aktualizacja_ = false;
    bool wymusMapy_ = false;
    bool wydrukowano_ = false;
    std::string katalogSzablonow_;
    std::string katalogTymczasowy_;
    std::string szablon_;
    std::string trescSzablonu_;
    int odczytySzablonu_ = 0;
    std::uint8_t rodzajWydruku_ = 0;
    double zapamietanePowiekszenie_ = 0;
    // The main map's view when the window was shown, given back whole on
    // closing.
    TGIS_ViewerView widok_;
    std::string polaDanych_;
    std::string tekstStrony_;
    // What the last layout lost of the page (empty when it is whole), and
    // whether it laid nothing out.
    std::string niepelna_;
    bool nieulozona_ = false;
    TObiektyWydruk obiekty_;
    TStronaWydruku strona_{obiekty_};
    TRenderMap render_;
    std::unique_ptr<TDokumentWydruku> dokument_;

    Ribbon* wstazka_;
    QTextBrowser* przegladarka_;
    QAction* aDrukuj_;
    QAction* aOpcje_;
    QAction* aEksport_;
    QAction* aZamknij_;
    QAction* aPlus_;
    QAction* aMinus_;
    QAction* aFull_;
    TF_EksportHTML* eksport_ = nullptr;
    QPointer<TP_WyborKoloru> panelKoloru_;
};
