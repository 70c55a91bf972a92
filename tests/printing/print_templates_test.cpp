// The shipped templates: what the generator writes, byte for byte, beside
// the program; markers exactly where html5lib sees "#" comments; CP1250;
// the footer once; and each template laid out for the sample report with
// three selected objects and printed to PDF, read back by pdftotext. Also
// the include dispatch's counters, and pages that print on through bad
// attributes and escape their data.
#include "printing/print_layout.h"

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/codec.h"
#include "platform/program_folder.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "tests/printing/print_fixture.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

// Follows a print template from its file to the finished PDF. TStronaWydruku::Rozwin replaces the
// markers in a template's text with HTML and fills the map and table lists of a TObiektyWydruk; a
// DokumentTestowy built on that page lays the HTML out, asks for its pictures and is printed, and
// the PDF's text is read back. Template names come from the source tree, but the printing test
// reads the copies found through the program folder, so SetProgramFolder must run before
// KatalogSzablonow is used. PrintSampleReport gives its tests an opened report, a layer and a
// selection.
std::string Szablony() { return testsupport::SourcePath("data/Szablony"); }

// Returns bare file names, without the folder. A directory iterator gives its entries in no fixed
// order, so the names are sorted; both the list comparison and the marker test's output depend on
// a repeatable order. The extension is compared with its dot, as ".html".
std::vector<std::string> Pliki(const std::string& folder, const std::string& rozszerzenie)
{
    std::vector<std::string> p;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == rozszerzenie)
            p.push_back(e.path().filename().string());
    std::sort(p.begin(), p.end());
    return p;
}

TEST(PrintTemplates, TheGalleryFilesAreShippedBesideTheProgram)
{
    // The expected list is built from the naming scheme: one odd file, then for each of two
    // orientations five map grids and two data tables (14), then sixteen maps with data, 31 in
    // all.
    std::vector<std::string> oczekiwane = {"inny_01.html"};
    for (const char* o : {"pion", "poziom"}) {
        for (const char* r : {"1x1", "1x2", "2x1", "2x2", "3x3"})
            oczekiwane.push_back(std::string("mapa_") + r + "_" + o + ".html");
        for (const char* k : {"poziom", "pion"})
            oczekiwane.push_back(std::string("dane_kolumny") + k + "_" + o + ".html");
    }
    // The four bits of i choose the four parts of the name. For i = 5, bits 1 and 4 are set, which
    // gives "mapa_dane_grupa_lp_kolumnypoziom_pion.html".
    for (int i = 0; i < 16; ++i)
        oczekiwane.push_back(std::string("mapa_dane_") + ((i & 1) ? "grupa_" : "") + ((i & 4) ? "lp" : "gd") +
                             ((i & 2) ? "_kolumnypion" : "_kolumnypoziom") + ((i & 8) ? "_poziom" : "_pion") + ".html");
    std::sort(oczekiwane.begin(), oczekiwane.end());
    ASSERT_EQ(oczekiwane.size(), 31u);
    EXPECT_EQ(Pliki(Szablony(), ".html"), oczekiwane);

    // The generator writes the committed files again, byte for byte, and
    // the build has put the same bytes beside the program.
    testsupport::TempDir dir;
    // The script gets the temporary folder as its target, so the committed files are not
    // overwritten. A failed run stops the test here, before the comparisons would report each file
    // as different.
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " +
                               testsupport::ShellQuote(testsupport::SourcePath("scripts/make_print_templates.py")) +
                               " " + testsupport::ShellQuote(dir.path().string())),
              0);
    SetProgramFolder(GEVRA_BINARY_DIR);
    // Goes over everything in the folder, not just the .html files, so whatever else is shipped
    // beside the templates is compared too.
    for (const auto& e : fs::directory_iterator(Szablony())) {
        const std::string nazwa = e.path().filename().string();
        EXPECT_EQ(testsupport::ReadFile(dir.file(nazwa)), testsupport::ReadFile(e.path().string())) << nazwa;
        EXPECT_EQ(testsupport::ReadFile(KatalogSzablonow() + "/" + nazwa), testsupport::ReadFile(e.path().string()))
            << nazwa;
    }
    // The program folder is kept outside the test and would stay set for the tests that run after
    // this one.
    SetProgramFolder("");
}

TEST(PrintTemplates, MarkersAreTheHashCommentsOfEachTemplateInCp1250)
{
    std::string nasze;
    for (const std::string& nazwa : Pliki(Szablony(), ".html")) {
        const std::string sciezka = Szablony() + "/" + nazwa;
        // The converted text is thrown away; what counts is the exit status, which is not zero
        // when the file holds a byte that CP1250 does not define.
        EXPECT_EQ(testsupport::Run("iconv -f CP1250 -t UTF-8 " + testsupport::ShellQuote(sciezka) + " > /dev/null"), 0)
            << nazwa;
        std::string tekst;
        std::string powod;
        ASSERT_TRUE(CzytajSzablon(sciezka, tekst, powod)) << powod;
        EXPECT_NE(tekst.find("charset=windows-1250"), std::string::npos) << nazwa;
        size_t stopki = 0;
        // The search resumes one character after the last match, so a second footer would be found
        // and counted wherever it stood.
        for (size_t i = tekst.find(kStopkaSzablonu); i != std::string::npos; i = tekst.find(kStopkaSzablonu, i + 1))
            ++stopki;
        EXPECT_EQ(stopki, 1u) << nazwa;
        TProblemyWydruku problemy(nazwa);
        nasze += nazwa + "\n";
        // Cuts off "<!--" (4 characters) and "-->" (3) to leave a comment's data as a parser
        // reports it. A marker "<!--#GEVRA_INNY GEVRA_INNY-->" is 29 characters long, and the 22
        // from offset 4 are "#GEVRA_INNY GEVRA_INNY".
        for (const TZnacznikWydruku& z : ZnajdzZnaczniki(tekst, &problemy))
            nasze += tekst.substr(z.Poczatek + 4, z.Koniec - z.Poczatek - 7) + "\n";
        EXPECT_EQ(problemy.Liczba(), 0) << problemy.Tekst();
    }
    // An independent parser reads the same files and prints the same layout: the file's name, then
    // each "#" comment in document order. Comparing the two texts whole therefore catches a marker
    // that is missed, invented, moved or cut differently.
    const std::string html5lib = printtest::PythonZWejsciem(
        "import sys, os, html5lib\n"
        "for nazwa in sys.stdin.read().split():\n"
        "    print(nazwa)\n"
        "    with open(os.path.join('" +
            Szablony() +
            "', nazwa), 'rb') as f:\n"
            "        doc = html5lib.parse(f.read(), treebuilder='dom', transport_encoding='windows-1250')\n"
            "    def walk(n):\n"
            "        if n.nodeType == n.COMMENT_NODE and n.data.startswith('#'): print(n.data)\n"
            "        for c in n.childNodes: walk(c)\n"
            "    walk(doc)\n",
        [] {
            // The names go in through standard input, where the script splits them at white space,
            // so a template's name must not contain a space.
            std::string s;
            for (const std::string& n : Pliki(Szablony(), ".html"))
                s += n + "\n";
            return s;
        }());
    EXPECT_EQ(nasze, html5lib);
}

// A document that records the pictures the page could not deliver.
class DokumentTestowy : public TDokumentWydruku {
public:
    using TDokumentWydruku::TDokumentWydruku;
    std::vector<std::string> Brakujace;
    // Counts requests, not different pictures: one picture asked for at two layouts adds two.
    int Obrazy = 0;

protected:
    // Passes the base class's answer on unchanged and only takes notes. A result that cannot be
    // read as a QImage gives a null image, so it too is listed as missing.
    QVariant loadResource(int type, const QUrl& name) override
    {
        QVariant v = TDokumentWydruku::loadResource(type, name);
        if (type == QTextDocument::ImageResource) {
            ++Obrazy;
            if (v.value<QImage>().isNull())
                Brakujace.push_back(name.toString().toStdString());
        }
        return v;
    }
};

// The "-" sends pdftotext's output to standard output, where Run collects it. A failure is
// recorded without stopping the caller, which goes on with whatever text was collected.
std::string TekstPdf(const std::string& pdf)
{
    std::string tekst;
    EXPECT_EQ(testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(pdf) + " -", &tekst), 0);
    return tekst;
}

class PrintSampleReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        SetProgramFolder(GEVRA_BINARY_DIR);
        fs::create_directories(KatalogTymczasowyWydruku());
        bool wolna = false;
        raport = raporty.OtworzRaport(testsupport::SourcePath("samples/sample.gvr"), &wolna);
        // A fatal failure in SetUp keeps gtest from running the test body, so the tests use raport
        // and gis without checking them. TearDown still runs.
        ASSERT_NE(raport, nullptr);
        raport->ZaladujWarstwy();
        kraje = raport->GetWarstwy()->PobierzWarstwe(0);
        gis = kraje->PobierzWarstweGIS();
        ASSERT_NE(gis, nullptr);
        viewer.SetClientSize(800, 600);
        viewer.AddLayer(gis);
        viewer.SetVisibleExtent(gis->Extent);
        // Takes the first shapes in the layer's own order and stops at three, or sooner if the
        // layer ends. The order matters: tests compare map and table positions with positions in
        // this list.
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s && zaznaczone.GetCount() < 3; s = gis->FindNext())
            zaznaczone.Add(s->Uid);
    }
    void TearDown() override
    {
        viewer.Close();
        SetProgramFolder("");
    }

    FakeUiServices ui;
    TRaportyCollection raporty;
    // These three pointers are reached through raporty and nothing in the fixture frees them, so
    // they must not be used once it is gone.
    TRaportCollectionItem* raport = nullptr;
    TWarstwaCollectionItem* kraje = nullptr;
    TGIS_LayerVector* gis = nullptr;
    TGIS_Viewer viewer;
    TIntList zaznaczone;
};

TEST_F(PrintSampleReport, EveryTemplatePrintsWithItsTitlePageNumberAndPictures)
{
    testsupport::TempDir dir;
    std::vector<std::string> obrazyMap;
    for (const std::string& nazwa : Pliki(Szablony(), ".html")) {
        SCOPED_TRACE(nazwa);
        // Made anew for each template, so the lists and counters start empty, and destroyed at the
        // end of each round, which is what the check after the loop relies on.
        TObiektyWydruk obiekty;
        obiekty.Raport = raport;
        obiekty.Warstwa = kraje;
        obiekty.WarstwyLegendy = {0};
        TStronaWydruku strona(obiekty);
        strona.Zaznaczone = &zaznaczone;
        strona.WybraneWarstwyLegendy = "1";
        // One character per field of the data source, "1" for a chosen one: three fields give
        // "111", so the tables show every field.
        strona.WybranePolaDanych = std::string(static_cast<size_t>(kraje->GetZrodloDanych()->GetPola()->Count()), '1');
        // Notes the picture's file name before rendering it, so that the files can be looked for
        // after their objects are gone.
        strona.ObrazMapy = [&](TMapaWydruk& slot) {
            obrazyMap.push_back(slot.NazwaPliku());
            return RenderujMapeWokolObiektu(viewer, gis, slot);
        };
        std::string szablon;
        std::string powod;
        ASSERT_TRUE(CzytajSzablon(KatalogSzablonow() + "/" + nazwa, szablon, powod)) << powod;
        const TRozwinietaStrona s = strona.Rozwin(szablon, nazwa);
        EXPECT_EQ(strona.OstatniRaport(), "");
        EXPECT_EQ(s.Tekst.find("<!--#"), std::string::npos);
        DokumentTestowy dokument(strona);
        dokument.setHtml(QString::fromStdString(s.Tekst));
        const std::string pdf = dir.file(nazwa + ".pdf");
        // The underscore in "_poziom" matters: "dane_kolumnypoziom_pion.html" has "poziom" for its
        // columns but is a portrait page, and the search does not match it.
        ASSERT_TRUE(DrukujDoPdf(dokument, pdf, nazwa.find("_poziom") != std::string::npos));
        // The message is evaluated only when the check fails, which means the list has at least
        // one name for front() to return.
        EXPECT_TRUE(dokument.Brakujace.empty()) << dokument.Brakujace.front();
        EXPECT_GE(dokument.Obrazy, 1);
        const std::string tekst = TekstPdf(pdf);
        EXPECT_NE(tekst.find("Wydruk raportu: mapa ludności"), std::string::npos) << tekst;
        EXPECT_NE(tekst.find("Strona 1 z 1"), std::string::npos) << tekst;
        EXPECT_EQ(tekst.find("GEVRA_"), std::string::npos) << tekst;
        // Tests for names that begin with "mapa", which leaves out the tables and the odd file.
        // The limit is the selection's size: two maps expect two pictures, and nine would expect
        // three.
        if (nazwa.find("mapa") == 0) {
            EXPECT_EQ(strona.LicznikObrazowMap, std::min(obiekty.Mapy->Count(), 3)) << "one map per selected object";
        }
        if (nazwa.find("dane") != std::string::npos) {
            // Looks for the second selected object, since a table that stopped after its first row
            // would still contain the first one.
            const std::string kraj = gis->GetShape(zaznaczone.Get(1))->GetField("ISO").AsString();
            EXPECT_NE(tekst.find(kraj), std::string::npos) << kraj;
        }
    }
    // Freeing the objects took the rendered pictures away.
    EXPECT_GT(obrazyMap.size(), 31u);
    // The count checked just above keeps this loop from passing merely because no picture was ever
    // recorded.
    for (const std::string& p : obrazyMap)
        EXPECT_FALSE(fs::exists(KatalogTymczasowyWydruku() + "/" + p)) << p;
}

TEST_F(PrintSampleReport, TheIncludeDispatchCountsMarkersAgainstTheSelection)
{
    TObiektyWydruk obiekty;
    obiekty.Warstwa = kraje;
    TStronaWydruku strona(obiekty);
    // Two objects against three map markers, so the last marker has no object left to show.
    TIntList dwa;
    dwa.Add(zaznaczone.Get(0));
    dwa.Add(zaznaczone.Get(1));
    strona.Zaznaczone = &dwa;
    // The third marker is in small letters. Its result below is "&nbsp;", that of a map without an
    // object, and not the empty text of an unknown keyword, so keywords match in either case.
    const std::string trzy = "<!--#GEVRA_MAPA szerokosc=10 wysokosc=10 GEVRA_MAPA-->"
                             "<!--#GEVRA_MAPA szerokosc=10 wysokosc=10 GEVRA_MAPA-->"
                             "<!--#gevra_mapa szerokosc=10 wysokosc=10 gevra_mapa-->"
                             "<!--#GEVRA_INNY GEVRA_INNY-->";
    TRozwinietaStrona s = strona.Rozwin(trzy, "t");
    ASSERT_EQ(obiekty.Mapy->Count(), 2);
    EXPECT_EQ(obiekty.Mapy->Items(0)->Uid, dwa.Get(0));
    EXPECT_EQ(obiekty.Mapy->Items(1)->Uid, dwa.Get(1));
    EXPECT_EQ(s.Znaczniki[2].Wynik, "&nbsp;");
    EXPECT_EQ(s.Znaczniki[3].Wynik, "") << "an unknown keyword gives nothing";
    // Without a selection: the current view, then "&nbsp;" twice.
    TObiektyWydruk bez;
    TStronaWydruku stronaBez(bez);
    s = stronaBez.Rozwin(trzy, "t");
    ASSERT_EQ(bez.Mapy->Count(), 1);
    // A Uid of -1 means the entry belongs to no single object: here a map of the current view,
    // further down a table of the whole selection.
    EXPECT_EQ(bez.Mapy->Items(0)->Uid, -1);
    EXPECT_EQ(s.Znaczniki[1].Wynik, "&nbsp;");
    EXPECT_EQ(s.Znaczniki[2].Wynik, "&nbsp;");
    // A second layout returns the objects' HTML, read once.
    const std::string pierwszy = s.Tekst;
    EXPECT_EQ(stronaBez.Rozwin(trzy, "t").Tekst, pierwszy);
    EXPECT_EQ(bez.Mapy->Count(), 1);

    // Data tables: without a block every marker shows the selection; with a
    // block of maps with data, table n shows object n.
    TObiektyWydruk dane;
    dane.Warstwa = kraje;
    TStronaWydruku stronaDanych(dane);
    stronaDanych.Zaznaczone = &dwa;
    stronaDanych.WybranePolaDanych = "1";
    stronaDanych.Rozwin("<!--#GEVRA_DANE GEVRA_DANE--><!--#GEVRA_DANE GEVRA_DANE-->", "t");
    ASSERT_EQ(dane.Tabele->Count(), 2);
    EXPECT_EQ(dane.Tabele->Items(1)->Uid, -1);
    TObiektyWydruk blok;
    blok.Warstwa = kraje;
    TStronaWydruku stronaBloku(blok);
    stronaBloku.Zaznaczone = &dwa;
    stronaBloku.WybranePolaDanych = "1";
    // One block marker stands for a row of three maps with their tables. With two objects selected
    // it adds two maps and two tables, paired by position.
    s = stronaBloku.Rozwin("<!--#GEVRA_BLOKMAP iloscmap=3 danemapy=T GEVRA_BLOKMAP-->", "t");
    ASSERT_EQ(blok.Tabele->Count(), 2);
    EXPECT_EQ(blok.Tabele->Items(0)->Uid, dwa.Get(0));
    EXPECT_EQ(blok.Tabele->Items(1)->Uid, dwa.Get(1));
    EXPECT_EQ(blok.Mapy->Count(), 2) << "the third map of the row renders \"&nbsp;\"";
}

TEST_F(PrintSampleReport, ABadAttributeCostsOnlyItselfWithOneMessage)
{
    // Unreadable values are spread over several markers, among sound ones such as the texts, so
    // the test can see that the rest of each marker survives.
    const std::string szablon =
        "<html><body><!--#GEVRA_TYTUL tekst='Pierwszy' rozmiar=12x kolor=zzzzzz GEVRA_TYTUL-->"
        "<!--#GEVRA_MAPA szerokosc=-- GEVRA_MAPA--><!--#GEVRA_OPISMAP opis='Drugi' rozmiar=1e3 GEVRA_OPISMAP-->"
        "<!--#GEVRA_NUMERSTRONY format='Strona %Nr1' GEVRA_NUMERSTRONY--><p>Koniec</p></body></html>";
    TObiektyWydruk obiekty;
    obiekty.Warstwa = kraje;
    TStronaWydruku strona(obiekty);
    const TRozwinietaStrona s = strona.Rozwin(szablon, "zly.html");
    // The whole page gives a single message, however many values were bad. It names the template
    // and quotes each value checked here in double quotes, though the template wrote them without.
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    const std::string& tekst = ui.Komunikaty[0].Tekst;
    EXPECT_NE(tekst.find("zly.html"), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("rozmiar=\"12x\""), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("kolor=\"zzzzzz\""), std::string::npos) << tekst;
    DokumentTestowy dokument(strona);
    dokument.setHtml(QString::fromStdString(s.Tekst));
    testsupport::TempDir dir;
    ASSERT_TRUE(DrukujDoPdf(dokument, dir.file("p.pdf")));
    const std::string pdf = TekstPdf(dir.file("p.pdf"));
    // One text from each part that must still print: the title, the maps' caption, the page number
    // made from its format, and the plain paragraph after all the markers.
    for (const char* t : {"Pierwszy", "Drugi", "Strona 1", "Koniec"})
        EXPECT_NE(pdf.find(t), std::string::npos) << t << "\n" << pdf;
}

TEST(PrintPage, DataValuesStayTextOnThePrintedPage)
{
    uitest::EnsureApp();
    // The first column holds the awkward values: one looks like HTML, the other like a marker. The
    // field choice "1" below puts that column in the table.
    printtest::TWarstwaZPliku plik({{"<b>&x", "A1", "10"}, {"<!--#GEVRA_MAPA GEVRA_MAPA-->", "B2", "20"}});
    TObiektyWydruk obiekty;
    obiekty.Warstwa = plik.warstwa;
    TStronaWydruku strona(obiekty);
    strona.WybranePolaDanych = "1";
    const TRozwinietaStrona s = strona.Rozwin("<!--#GEVRA_DANE szerokosc=400 GEVRA_DANE-->", "t");
    EXPECT_FALSE(obiekty.Mapy) << "marker text in a value adds no map";
    DokumentTestowy dokument(strona);
    dokument.setHtml(QString::fromStdString(s.Tekst));
    ASSERT_TRUE(DrukujDoPdf(dokument, plik.dir.file("p.pdf")));
    const std::string pdf = TekstPdf(plik.dir.file("p.pdf"));
    // Finding the characters as they were typed shows they were escaped: read as HTML, "<b>" would
    // have become formatting and vanished from the text.
    EXPECT_NE(pdf.find("<b>&x"), std::string::npos) << pdf;
    EXPECT_NE(pdf.find("GEVRA_MAPA"), std::string::npos) << pdf;
}

TEST(PrintPage, TemplatePicturesStayInsideTheTemplatesFolder)
{
    uitest::EnsureApp();
    testsupport::TempDir dir;
    SetProgramFolder(dir.path().string());
    fs::create_directories(dir.file("Szablony"));
    QImage obraz(2, 2, QImage::Format_RGB32);
    obraz.fill(Qt::blue);
    ASSERT_TRUE(obraz.save(QString::fromStdString(dir.file("Szablony/logo.png"))));
    // This picture really exists one level above the templates, so the refusals below cannot be
    // explained by a missing file.
    ASSERT_TRUE(obraz.save(QString::fromStdString(dir.file("poza.png"))));
    TObiektyWydruk obiekty;
    TStronaWydruku strona(obiekty);
    EXPECT_NE(strona.Obraz("logo.png"), nullptr);
    // This path leads back to the existing logo.png inside the folder and is refused all the same.
    EXPECT_EQ(strona.Obraz("podfolder\\..\\logo.png"), nullptr);
    EXPECT_EQ(strona.Obraz("../poza.png"), nullptr);
    EXPECT_EQ(strona.Obraz(dir.file("poza.png")), nullptr);
    EXPECT_EQ(strona.Obraz("brak.png"), nullptr);
    // One problem for each of the four requests that returned nothing; the one that succeeded adds
    // none.
    EXPECT_EQ(strona.Problemy().Liczba(), 4);
    SetProgramFolder("");
}

// Qt asks for a picture at every layout and every page drawn; the page
// decodes it once: a picture shown five times, laid out at two widths and
// printed twice, costs under twice one showing, and each showing prints.
TEST(PrintPage, APictureIsDecodedOncePerPageHoweverOftenItIsShown)
{
    uitest::EnsureApp();
    testsupport::TempDir dir;
    SetProgramFolder(dir.path().string());
    fs::create_directories(dir.file("Szablony"));
    QImage obraz(600, 400, QImage::Format_RGB32);
    obraz.fill(Qt::darkGreen);
    ASSERT_TRUE(obraz.save(QString::fromStdString(dir.file("Szablony/zdjecie.png"))));
    std::map<int, int> dekodowania;
    for (const int razy : {1, 5}) {
        SCOPED_TRACE(razy);
        // A new page for each round, so the second count does not profit from a picture decoded in
        // the first.
        TObiektyWydruk obiekty;
        TStronaWydruku strona(obiekty);
        std::string html = "<html><body>";
        for (int i = 0; i < razy; ++i)
            html += "<p><img src=\"zdjecie.png\" width=\"300\" height=\"200\"></p>";
        html += "</body></html>";
        DokumentTestowy dokument(strona);
        ASSERT_TRUE(dokument.UstawStrone(html));
        for (const qreal szerokosc : {500.0, 700.0}) {
            dokument.setTextWidth(szerokosc);
            // The size itself is not needed; asking for it makes Qt finish the layout at this
            // width, and so ask for the pictures again.
            dokument.documentLayout()->documentSize();
        }
        // Both printings write the same file, so the image list below describes the second one.
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(DrukujDoPdf(dokument, dir.file("p.pdf")));
        EXPECT_TRUE(dokument.Brakujace.empty());
        EXPECT_GT(dokument.Obrazy, razy) << "Qt asks again at every layout and page drawn";
        EXPECT_EQ(strona.Problemy().Liczba(), 0);
        std::string lista;
        ASSERT_EQ(testsupport::Run("pdfimages -list " + testsupport::ShellQuote(dir.file("p.pdf")), &lista), 0);
        // pdfimages prints two heading lines and then a line for each picture drawn: three lines
        // for one showing, seven for five.
        EXPECT_EQ(std::count(lista.begin(), lista.end(), '\n'), 2 + razy) << lista;
        dekodowania[razy] = dokument.Dekodowania();
    }
    EXPECT_EQ(dekodowania[1], 1);
    // With one decoding for a single showing, this allows fewer than two for five showings.
    EXPECT_LT(dekodowania[5], 2 * dekodowania[1]);
    SetProgramFolder("");
}

} // namespace
