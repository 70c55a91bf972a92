// The HTML export of a print page, read back by lxml after decoding CP1250:
// pictures resolved in the picture folder, the footer made a link, every
// character kept, and a failed write that leaves nothing behind.
#include "printing/html_export.h"

#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "platform/program_folder.h"
#include "printing/map_picture.h"
#include "printing/print_layout.h"
#include "printing/print_object_set.h"
#include "support/fake_ui_services.h"
#include "support/test_support.h"
#include "support/unprivileged.h"
#include "support/ui/ui_test_app.h"
#include "tests/printing/print_fixture.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/viewer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::string Lxml(const std::string& plik, const std::string& kod)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("k.py"), "import lxml.html,os,sys\n"
                                             "raw=open(sys.argv[1],'rb').read()\n"
                                             "doc=lxml.html.document_fromstring(raw.decode('cp1250'))\n" +
                                                 kod);
    std::string out, err;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("k.py")) + " " +
                                   testsupport::ShellQuote(plik),
                               &out, &err),
              0)
        << err;
    return out;
}

// A report's data table of numbers, as its data marker writes it (cells
// and rows with no blank between them, several KB of cell text): laid out
// without a warning, and exported with every value as written, read back
// cell by cell by lxml.
TEST(PrintHtmlExport, AReportsDataTableOfNumbersStaysAsWrittenWithoutAWarning)
{
    uitest::EnsureApp();
    std::vector<std::vector<std::string>> wiersze;
    std::string oczekiwane;
    for (int i = 0; i < 300; ++i) {
        char liczba[32];
        std::snprintf(liczba, sizeof liczba, "%d.%02d", 1000 + i * 7919 % 9000, i * 37 % 100);
        const std::string kod = std::to_string(10000 + i * 7 % 90000);
        wiersze.push_back({liczba, kod, std::to_string(i * 131)});
        oczekiwane += std::string(liczba) + "\n" + kod + "\n";
    }
    printtest::TWarstwaZPliku plik(wiersze);
    TObiektyWydruk obiekty;
    obiekty.Raport = plik.raport;
    obiekty.Warstwa = plik.warstwa;
    TStronaWydruku strona(obiekty);
    strona.WybranePolaDanych = "111";
    const TRozwinietaStrona s =
        strona.Rozwin("<html><body><!--#GEVRA_DANE szerokosc=600 GEVRA_DANE--></body></html>", "dane.html", false);
    TDokumentWydruku dokument(strona);
    EXPECT_TRUE(dokument.UstawStrone(s.Tekst));
    strona.ZglosProblemy();
    EXPECT_EQ(strona.OstatniRaport(), "");
    EXPECT_TRUE(plik.ui.Komunikaty.empty()) << plik.ui.Komunikaty.front().Tekst;
    EXPECT_NE(dokument.toPlainText().indexOf("1000.00"), -1);
    EXPECT_EQ(dokument.toPlainText().indexOf(QChar(0x200B)), -1);
    const std::string folder = plik.dir.path().string() + "/";
    EksportujStrone(s.Tekst, strona, obiekty, folder, "raport.html", folder);
    const std::string komorki =
        Lxml(folder + "raport.html", "for tr in doc.xpath('//tr')[1:]:\n"
                                     "    td=tr.xpath('./td')\n"
                                     "    print(td[0].text_content().strip()); print(td[1].text_content().strip())\n");
    EXPECT_EQ(komorki, oczekiwane);
}

TEST(PrintHtmlExport, ThePictureFolderRelativeToTheHtmlFile)
{
    const struct {
        const char *html, *obrazy, *wynik;
    } przypadki[] = {
        {"/tmp/a/", "/tmp/a/", ""},
        {"/tmp/a/", "/tmp/a", ""},
        {"/tmp/a/", "/tmp/a/obrazy/", "obrazy/"},
        {"/tmp/a/", "/tmp/a/obrazy", "obrazy/"},
        {"/tmp/a/", "/tmp/a/x/y/", "x/y/"},
        {"/tmp/a/", "/tmp/b/", "../b/"},
        {"/tmp/a/b/", "/tmp/a/", "../"},
    };
    for (const auto& p : przypadki)
        EXPECT_EQ(KatalogWzgledny(p.html, p.obrazy), p.wynik) << p.html << " " << p.obrazy;
}

TEST(PrintHtmlExport, EachImgElementGetsItsOwnSource)
{
    const std::string strona = "<p><img src=\"logo.png\" width=\"4\"><img src=\"logo.png\">"
                               "<img src=\"a/logo.png\"><img  src=\"GEVRAMAP_1_x.jpg\">"
                               "<img src='single.png'><img SRC=\"upper.png\"><imgx src=\"no.png\"></p>";
    std::vector<TObrazEksportu> obrazy;
    const std::string wynik = PrzepiszObrazy(strona, "obrazy/x/", obrazy);
    EXPECT_EQ(wynik, "<p><img src=\"obrazy/x/logo.png\" width=\"4\"><img src=\"obrazy/x/logo.png\">"
                     "<img src=\"obrazy/x/logo1.png\"><img  src=\"obrazy/x/GEVRAMAP_1_x.jpg\">"
                     "<img src='single.png'><img SRC=\"upper.png\"><imgx src=\"no.png\"></p>");
    ASSERT_EQ(obrazy.size(), 3u);
    EXPECT_EQ(obrazy[0].Zrodlo, "logo.png");
    EXPECT_EQ(obrazy[0].Nazwa, "logo.png");
    EXPECT_EQ(obrazy[1].Zrodlo, "a/logo.png");
    EXPECT_EQ(obrazy[1].Nazwa, "logo1.png");
    EXPECT_EQ(obrazy[2].Nazwa, "GEVRAMAP_1_x.jpg");
    // Into the HTML file's own folder the srcs are the bare names.
    obrazy.clear();
    EXPECT_EQ(PrzepiszObrazy("<img src=\"a\\b\\c.png\">", "", obrazy), "<img src=\"c.png\">");
}

TEST(PrintHtmlExport, CharactersOutsideCp1250BecomeReferences)
{
    const std::string tekst = "Łódź – żółć € 漢字 😀 <b>&amp;</b>";
    const std::string bajty = KodujCP1250ZReferencjami(tekst);
    EXPECT_NE(bajty.find("&#28450;&#23383;"), std::string::npos);
    EXPECT_NE(bajty.find("&#128512;"), std::string::npos);
    testsupport::TempDir dir;
    testsupport::WriteFile(dir.file("t.html"), "<html><body><p>" + bajty + "</p></body></html>");
    EXPECT_EQ(Lxml(dir.file("t.html"), "sys.stdout.buffer.write(doc.xpath('//p')[0].text_content().encode())"),
              "Łódź – żółć € 漢字 😀 &");
}

// Every file below the folder, by its path there, with its MD5 sum.
std::map<std::string, std::string> Skroty(const std::string& folder)
{
    std::map<std::string, std::string> w;
    for (const auto& p : fs::recursive_directory_iterator(folder))
        if (p.is_regular_file())
            w[p.path().lexically_relative(folder).string()] = testsupport::Md5Sum(p.path().string());
    return w;
}

class PrintHtmlExportPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        SetProgramFolder(GEVRA_BINARY_DIR);
        fs::create_directories(KatalogTymczasowyWydruku());
        bool wolna = false;
        raport = raporty.OtworzRaport(testsupport::SourcePath("samples/sample.gvr"), &wolna);
        ASSERT_NE(raport, nullptr);
        raport->ZaladujWarstwy();
        kraje = raport->GetWarstwy()->PobierzWarstwe(0);
        gis = kraje->PobierzWarstweGIS();
        viewer.SetClientSize(800, 600);
        viewer.AddLayer(gis);
        viewer.FullExtent();
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s && zaznaczone.GetCount() < 3; s = gis->FindNext())
            zaznaczone.Add(s->Uid);
        obiekty.Raport = raport;
        obiekty.Warstwa = kraje;
        obiekty.WarstwyLegendy = {0};
        strona.Zaznaczone = &zaznaczone;
        strona.WybraneWarstwyLegendy = "1";
        strona.WybranePolaDanych = std::string(static_cast<size_t>(kraje->GetZrodloDanych()->GetPola()->Count()), '1');
        render.Viewer = &viewer;
        render.Warstwa = gis;
        render.Katalog = KatalogTymczasowyWydruku();
        strona.ObrazMapy = [this](TMapaWydruk& slot) { return ObrazMapy(render, slot); };
    }
    void TearDown() override
    {
        obiekty.Wyczysc();
        viewer.Close();
        SetProgramFolder("");
    }
    std::string Rozwin(const std::string& nazwa)
    {
        std::string szablon, powod;
        EXPECT_TRUE(CzytajSzablon(KatalogSzablonow() + "/" + nazwa, szablon, powod)) << powod;
        std::string tekst = strona.Rozwin(szablon, nazwa).Tekst;
        strona.PrzygotujObrazyMap();
        return tekst;
    }

    FakeUiServices ui;
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = nullptr;
    TWarstwaCollectionItem* kraje = nullptr;
    TGIS_LayerVector* gis = nullptr;
    TGIS_Viewer viewer;
    TIntList zaznaczone;
    TObiektyWydruk obiekty;
    TStronaWydruku strona{obiekty};
    TRenderMap render;
};

TEST_F(PrintHtmlExportPage, ABlockOfMapsExportsWithEveryPictureResolved)
{
    const std::string tekst = Rozwin("mapa_dane_grupa_gd_kolumnypoziom_pion.html");
    testsupport::TempDir dir;
    const std::string html = dir.path().string() + "/";
    for (const std::string& obrazy : {html, html + "obrazy/", html + "obrazy/dwa/"}) {
        SCOPED_TRACE(obrazy);
        fs::create_directories(html + "obrazy");
        EksportujStrone(tekst, strona, obiekty, html, "raport.html", obrazy);
        const std::string wynik = Lxml(
            html + "raport.html",
            "import re\n"
            "print('markers', raw.count(b'<!--#GEVRA_'))\n"
            "srcs=[i.get('src') for i in doc.xpath('//img')]\n"
            "print('imgs', len(srcs), 'maps', sum('GEVRAMAP' in s for s in srcs))\n"
            "print('missing', [s for s in srcs if not os.path.isfile(os.path.join(os.path.dirname(sys.argv[1]),s))])\n"
            "print('prefix', all(s.startswith('" +
                KatalogWzgledny(html, obrazy) +
                "') for s in srcs))\n"
                "a=doc.xpath('//a[@target=\"_blank\"]')\n"
                "print('footer', len(a), 'Wydrukowano programem GEVRA' in a[0].text_content())\n"
                "print('title', 'Wydruk raportu: mapa ludności' in doc.text_content())\n");
        EXPECT_NE(wynik.find("markers 0\n"), std::string::npos) << wynik;
        EXPECT_NE(wynik.find("maps 3\n"), std::string::npos) << wynik;
        EXPECT_NE(wynik.find("missing []\n"), std::string::npos) << wynik;
        EXPECT_NE(wynik.find("prefix True\n"), std::string::npos) << wynik;
        EXPECT_NE(wynik.find("footer 1 True\n"), std::string::npos) << wynik;
        EXPECT_NE(wynik.find("title True\n"), std::string::npos) << wynik;
        // The selected objects' values stand in the exported tables.
        const std::string iso = gis->GetShape(zaznaczone.Get(2))->GetField("ISO").AsString();
        EXPECT_NE(Lxml(html + "raport.html", "print(doc.text_content())").find(iso), std::string::npos) << iso;
    }
}

// Written by a user who may not write there (root may write anywhere, so
// the tests as root write as nobody): the export fails, the older file
// stays and no picture folder is made; the same user writes into a folder
// open to all.
TEST_F(PrintHtmlExportPage, AReadOnlyFolderLeavesTheOlderFileAndNoPictures)
{
    const std::string tekst = Rozwin("mapa_1x1_pion.html");
    testsupport::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const auto eksport = [&](const std::string& html) {
        return testsupport::RunUnprivileged([&] {
            try {
                EksportujStrone(tekst, strona, obiekty, html, "raport.html", html + "obrazy/");
            } catch (const std::exception&) {
                return 1;
            }
            return 0;
        });
    };
    const std::string html = dir.path().string() + "/ro/";
    fs::create_directories(html);
    testsupport::WriteFile(html + "raport.html", "older");
    chmod(html.c_str(), 0555);
    EXPECT_EQ(eksport(html), 1);
    EXPECT_EQ(testsupport::ReadFile(html + "raport.html"), "older");
    EXPECT_FALSE(fs::exists(html + "obrazy"));

    const std::string otwarty = dir.path().string() + "/rw/";
    fs::create_directories(otwarty);
    chmod(otwarty.c_str(), 0777);
    EXPECT_EQ(eksport(otwarty), 0);
    EXPECT_TRUE(fs::exists(otwarty + "raport.html"));
    EXPECT_TRUE(fs::exists(otwarty + "obrazy"));
}

// A picture folder that cannot be made (a file holds its parent's name)
// fails the export before anything takes its place: an older page and its
// pictures stay byte for byte, no working file is left, and the message
// names the folder and says the page stayed; without an older page none is
// written.
TEST_F(PrintHtmlExportPage, APictureFolderThatCannotBeMadeLeavesTheOlderPage)
{
    const std::string tekst = Rozwin("mapa_1x1_pion.html");
    testsupport::TempDir dir;
    const std::string html = dir.path().string() + "/";
    testsupport::WriteFile(html + "plik", "x");
    const auto eksport = [&] {
        try {
            EksportujStrone(tekst, strona, obiekty, html, "raport.html", html + "plik/obrazy/");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(eksport(), "Nie można utworzyć folderu: " + html + "plik/obrazy/.\rStrony nie wyeksportowano: nie "
                         "zapisano pliku " + html + "raport.html.");
    EXPECT_FALSE(fs::exists(html + "raport.html"));

    // An older page with its pictures, then the failing export.
    EksportujStrone(tekst, strona, obiekty, html, "raport.html", html);
    ASSERT_TRUE(fs::exists(html + "raport.html"));
    const std::map<std::string, std::string> przed = Skroty(html);
    ASSERT_GT(przed.size(), 2u) << "the page, its map and the file";
    EXPECT_EQ(eksport(), "Nie można utworzyć folderu: " + html + "plik/obrazy/.\rStrony nie wyeksportowano: plik " +
                             html + "raport.html pozostał taki, jaki był.");
    EXPECT_EQ(Skroty(html), przed);
}

// Pictures saved beside the page replace older ones only when whole: the
// older one's mode kept, no working file left behind, and a picture that
// cannot take its place (a folder of that name) named in the error.
TEST_F(PrintHtmlExportPage, APictureReplacesAnOlderOneOnlyWhole)
{
    const std::string tekst = Rozwin("mapa_1x1_pion.html");
    ASSERT_GE(obiekty.Mapy->Count(), 1);
    const TMapaWydruk* mapa = obiekty.Mapy->Items(0);
    testsupport::TempDir dir;
    const std::string html = dir.path().string() + "/";
    const std::string obrazy = html + "obrazy/";
    fs::create_directories(obrazy);
    auto robocze = [&] {
        std::vector<std::string> w;
        for (const auto& p : fs::directory_iterator(obrazy))
            if (p.path().filename().string().find("~tmp") != std::string::npos)
                w.push_back(p.path().filename().string());
        return w;
    };
    const std::string starszy = obrazy + mapa->NazwaPliku();
    testsupport::WriteFile(starszy, "older");
    chmod(starszy.c_str(), 0640);
    EksportujStrone(tekst, strona, obiekty, html, "raport.html", obrazy);
    EXPECT_EQ(testsupport::ReadFile(starszy), mapa->Strumien.toStdString());
    struct stat st {};
    ASSERT_EQ(stat(starszy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(robocze(), std::vector<std::string>{});

    fs::remove(starszy);
    fs::create_directories(starszy + "/w");
    const std::string stronaPrzed = testsupport::ReadFile(html + "raport.html");
    try {
        EksportujStrone(tekst, strona, obiekty, html, "raport.html", obrazy);
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Nie można zapisać pliku: " + starszy + ".\r" + std::strerror(EISDIR) +
                                             "\rStrony nie wyeksportowano: plik " + html +
                                             "raport.html pozostał taki, jaki był.");
    }
    EXPECT_TRUE(fs::is_directory(starszy + "/w"));
    EXPECT_EQ(robocze(), std::vector<std::string>{});
    EXPECT_EQ(testsupport::ReadFile(html + "raport.html"), stronaPrzed);
}

// A folder standing where a picture of a page of several pictures should
// go, each picture in turn (the first written and every later one): the
// export fails naming that picture and saying the page stayed, and the
// older page and every older picture stay byte for byte, with no working
// file left; the pictures written before the failing one have not taken
// their places.
TEST_F(PrintHtmlExportPage, AFailingLaterPictureLeavesEveryOlderFileAsItWas)
{
    const std::string tekst = Rozwin("mapa_dane_grupa_gd_kolumnypoziom_pion.html");
    testsupport::TempDir dir;
    const std::string html = dir.path().string() + "/";
    const std::string obrazy = html + "obrazy/";
    EksportujStrone(tekst, strona, obiekty, html, "raport.html", obrazy);
    std::vector<std::string> nazwy;
    for (const auto& p : fs::directory_iterator(obrazy))
        nazwy.push_back(p.path().filename().string());
    std::sort(nazwy.begin(), nazwy.end());
    ASSERT_GE(nazwy.size(), 4u) << "three maps, a legend and the logo";
    // Older files unlike anything the export writes, so that one put in
    // place shows.
    const auto starsze = [&] {
        testsupport::WriteFile(html + "raport.html", "older page");
        for (const std::string& n : nazwy)
            if (!fs::is_directory(obrazy + n))
                testsupport::WriteFile(obrazy + n, "older " + n);
    };
    for (const std::string& zajeta : nazwy) {
        SCOPED_TRACE(zajeta);
        fs::remove(obrazy + zajeta);
        fs::create_directories(obrazy + zajeta + "/w");
        starsze();
        const std::map<std::string, std::string> przed = Skroty(html);
        std::string blad = "no error";
        try {
            EksportujStrone(tekst, strona, obiekty, html, "raport.html", obrazy);
        } catch (const std::exception& e) {
            blad = e.what();
        }
        EXPECT_EQ(blad, "Nie można zapisać pliku: " + obrazy + zajeta + ".\r" + std::strerror(EISDIR) +
                            "\rStrony nie wyeksportowano: plik " + html + "raport.html pozostał taki, jaki był.");
        EXPECT_EQ(Skroty(html), przed) << "an older file changed, or a working file was left";
        EXPECT_TRUE(fs::is_directory(obrazy + zajeta + "/w"));
        fs::remove_all(obrazy + zajeta);
    }
}

} // namespace
