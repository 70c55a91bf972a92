#pragma once
// One print page laid out from a template: the include dispatch that hands
// each marker to the print-object set with the page's counters and
// selection, the picture requests of the laid-out page, and the page as a
// QTextDocument for printing. The print window drives it; tests and
// benchmarks use it without a window.
#include "printing/page_layout_bounds.h"
#include "printing/print_markers.h"
#include "printing/print_object_set.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QMarginsF>
#include <QPagedPaintDevice>
#include <QString>
#include <QTextDocument>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TGIS_Viewer;
class TGIS_LayerVector;
class TDokumentWydruku;

// The templates' folder ("Szablony" beside the program, read-only for its
// users), the user's own "Szablony" under the data folder that adds to it
// (empty without a data folder), and the folder of rendered pictures, in
// the run's private temporary folder.
std::string KatalogSzablonow();
std::string KatalogSzablonowUzytkownika();
std::string KatalogTymczasowyWydruku();
// Where a template or a template's picture of this name lies: the
// program's folder first, then the user's; the program's path when
// neither has it.
std::string SciezkaSzablonu(const std::string& nazwa);

// The print gallery's groups in kind order (0 other, 1 map, 2 data, 3 map
// and data): the header, whether the group shows, and the template file of
// each item in item order. The files ship in the templates folder.
struct TGrupaSzablonowWydruku {
    const char* Naglowek;
    bool Widoczna;
    std::vector<std::string_view> Szablony;
};
const std::vector<TGrupaSzablonowWydruku>& GrupySzablonowWydruku();

// The template file of the gallery's kind and index; empty for a pair the
// gallery does not have.
std::string NazwaSzablonuWydruku(int rodzaj, int indeks);

// The footer that every shipped template carries once, which the print
// window's footer replacement finds.
extern const char* const kStopkaSzablonu;

// A template's text in UTF-8: templates are CP1250 (a template that
// declares UTF-8 and is valid UTF-8 is taken as it stands). False, with the
// reason, when the file cannot be read.
bool CzytajSzablon(const std::string& sciezka, std::string& tekst, std::string& powod);
// Whether the page's head declares UTF-8 as its character set.
bool DeklarujeUtf8(std::string_view strona);

class TStronaWydruku {
public:
    explicit TStronaWydruku(TObiektyWydruk& obiekty) : obiekty_(obiekty) {}

    // What the print window hands over before the page is shown.
    const IntList::TIntList* Zaznaczone = nullptr;
    // The pickers' values: one "0"/"1" per legend layer, per data field.
    std::string WybraneWarstwyLegendy;
    std::string WybranePolaDanych;
    bool LegendaNazwyWarstw = true;
    bool LegendaNazwyPol = true;
    // The picture of a map slot (the print window's map rendering); none
    // leaves map pictures empty.
    std::function<const QByteArray*(TMapaWydruk& slot)> ObrazMapy;

    // Lays the template out: counters to 0, every marker expanded in
    // document order, the problems reported once for the layout (the
    // template's name in the report). Without `zglos` the report waits for
    // ZglosProblemy, so the map pictures that follow join the same report.
    TRozwinietaStrona Rozwin(std::string_view szablon, const std::string& nazwaSzablonu, bool zglos = true);
    void ZglosProblemy();
    // Rozwin, then the page set into the document (UstawStrone). When the
    // page's data tables would take it past a bound of its layout (tags,
    // their depths, its cost), they end after the last whole object, in
    // document order, that keeps the page within every bound, and the page
    // says how many of its objects it holds ("wydrukowano X z Y
    // obiektów"). A page past a bound without any of its tables' objects
    // is refused as before: that is the template's own doing. The steps
    // let the user stop it (print_progress.h).
    TRozwinietaStrona RozwinIUloz(std::string_view szablon, const std::string& nazwaSzablonu,
                                  TDokumentWydruku& dokument);
    // One marker's HTML under the page's counters ("&nbsp;" for an empty
    // result, nothing for an unknown keyword).
    std::string Dolacz(const TAtrybutyZnacznika& atrybuty);
    // A picture the page asks for by its src text: map slots, legends, or
    // the template's own pictures from the templates folder; none when
    // there is none (reported).
    const QByteArray* Obraz(const std::string& zrodlo);
    // Every map slot's picture in slot order, as the page asks for them
    // (a laid-out document asks lazily and in no fixed order); a failure
    // is reported and leaves that picture empty.
    void PrzygotujObrazyMap();

    int LicznikOpisow = 0;
    int LicznikMap = 0;
    int LicznikObrazowMap = 0;
    int LicznikDanych = 0;
    TProblemyWydruku& Problemy() { return problemy_; }
    // The groups of the block of maps a page cut short shows (-1 for every
    // selected object): the groups whose tables hold objects.
    void UstawLimitGrup(int limit);
    // The text of the last report shown (empty when the layout was clean).
    const std::string& OstatniRaport() const { return ostatniRaport_; }
    // The page number's HTML as the page shows it (empty without one).
    std::string NumerStrony() const;

private:
    int LiczbaZaznaczonych() const { return Zaznaczone ? Zaznaczone->GetCount() : 0; }
    int Identyfikator(int n) const { return LiczbaZaznaczonych() > 0 ? Zaznaczone->Get(n) : -1; }
    int LiczbaGrup() const;

    TObiektyWydruk& obiekty_;
    TProblemyWydruku problemy_;
    std::string ostatniRaport_;
    int limitGrup_ = -1;
};

// The laid-out page: a QTextDocument whose pictures come from the page.
// Whenever a view lays it out at a new width, its tables are placed beside
// its floats again (page_floats.h).
class TDokumentWydruku : public QTextDocument {
public:
    // The longest paragraph laid out whole, in characters: a longer one is
    // cut into paragraphs of at most this many (page_layout_bounds.h), or
    // every layout of it, at every width the view tries, takes seconds.
    static constexpr int MaksymalnyAkapit = 4096;
    // A run of text without a place to break a line gets an invisible
    // break after this many characters.
    static constexpr int MaksymalneSlowo = 1024;
    // What Qt's HTML reader may be given: tags, pictures among them, and
    // the sum of the depths the tags stand at (it walks up the tree for
    // each). Its time grows with each: about 10 us a tag, 0.1 us a level
    // and, for pictures side by side, with their square; at these bounds
    // it reads a page within about 2 s (the sanitized test build 3 s).
    // The tags are as many as a data table the layout admits needs: 40,000
    // cells two to a row (one row per field) read as 120,000 tags.
    static constexpr std::size_t MaksymalnieZnacznikow = 200000;
    static constexpr std::size_t MaksymalnieObrazow = 1000;
    static constexpr std::size_t MaksymalnyKosztZnacznikow = 12000000;
    // What its layout may be given: tables nested at most this deep, and
    // paragraphs weighing 2 to the power of the tables around each (a
    // table lays its content out twice) at most this much: 40,000 cells of
    // a table on the page, 20,000 of a data table inside the template's
    // table, so that a data table of a few thousand selected objects still
    // prints. At the bound the optimised program reads and lays the page
    // out within about 3 s (28 to 39 us a unit, measured on one core of a
    // loaded machine); the sanitized test build takes about 70 us a unit.
    static constexpr int MaksymalneZagniezdzenieTabel = 10;
    static constexpr std::size_t MaksymalnyKoszt = 81920;

    explicit TDokumentWydruku(TStronaWydruku& strona, QObject* parent = nullptr);

    // The expanded page as the document's content, judged on what Qt built
    // from it: a page past a bound of its reader or its layout is refused
    // (the document left empty, false) and a text that runs on too long is
    // broken; either is reported to the page's problems.
    bool UstawStrone(const std::string& html);
    // Why the last page set was refused, as its problems report says it;
    // empty when it was laid out.
    const std::string& Odmowa() const { return odmowa_; }
    // What the last page set measured (its layout only where its tags were
    // within their bounds), and why such a page is refused (empty when it
    // is not).
    const TZnacznikiHtml& Znaczniki() const { return znaczniki_; }
    const TUkladStrony& Uklad() const { return uklad_; }
    static std::string OdmowaZnacznikow(const TZnacznikiHtml& znaczniki);
    static std::string OdmowaUkladu(const TUkladStrony& uklad);
    // How many pictures were decoded since the page was set: each picture
    // once, however often the page shows it and however often it is laid
    // out or drawn.
    int Dekodowania() const { return dekodowania_; }
    // The texts the page closes with beside its content, as it shows them:
    // the templates' footer and its page number.
    std::vector<QString> Zamkniecie() const;

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    void PoZmianieRozmiaru();

    TStronaWydruku& strona_;
    qreal szerokoscUlozenia_ = -2;
    std::string odmowa_;
    TZnacznikiHtml znaczniki_;
    TUkladStrony uklad_;
    // The page's pictures decoded, by the name the page asks for them by;
    // emptied with the page. A picture that does not decode is kept empty.
    QHash<QString, QImage> obrazy_;
    int dekodowania_ = 0;
};

// Renders a map slot around its object's centroid (the viewer's current
// view for -1) at the slot's size into its file among the rendered
// pictures, and reads it back; none when the export refuses.
const QByteArray* RenderujMapeWokolObiektu(TGIS_Viewer& viewer, TGIS_LayerVector* warstwa, TMapaWydruk& slot);

// Prints every page of the document on the device with the page margins
// given (millimetres), the page laid out at 96 pixels to the inch on
// sheets of the paper's size and drawn scaled to the device: a sheet ends
// above a line or picture it would cut, and no sheet holds the page's
// closing alone (the template's footer and, on a TDokumentWydruku, its page
// number); a picture taller than a sheet is scaled down onto one (how many
// were, in `zmniejszoneObrazy`). A page wider than the paper is shrunk to
// its width, but never so far that its text could not be read: such a
// page raises EStronaNieczytelna (page_width.h), naming what is too wide,
// before anything is drawn. The document is left laid out for the sheets
// (paragraphs that ran over a sheet's end split there); false when the
// device cannot be opened.
bool DrukujDokument(QTextDocument& dokument, QPagedPaintDevice& urzadzenie, const QMarginsF& marginesy,
                    int* zmniejszoneObrazy = nullptr);

// Prints the document to a PDF file on A4 (portrait or landscape); false
// when the file cannot be written.
bool DrukujDoPdf(QTextDocument& dokument, const std::string& plik, bool poziomo = false);
