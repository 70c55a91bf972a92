// The print window driven as a user drives it: opened on a template with
// selected objects, its ribbon used, printed to a PDF (read back by poppler)
// and exported to HTML (read back by lxml), then closed.
#include "shell/print_window.h"

#include "model/base/text_conversions.h"
#include "model/report/report.h"
#include "model/report/report_layer.h"
#include "model/sources/data_source.h"
#include "model/sources/data_source_fields.h"
#include "model/sources/map_data_source.h"
#include "platform/program_folder.h"
#include "platform/user_folders.h"
#include "printing/html_export_dialog.h"
#include "printing/print_markers.h"
#include "printing/print_tables.h"
#include "shell/colour_picker.h"
#include "shell/colour_surfaces.h"
#include "shell/progress_window.h"
#include "shell/ribbon.h"
#include "support/fake_ui_services.h"
#include "support/model/package_layer.h"
#include "support/test_support.h"
#include "support/ui/ui_test_app.h"
#include "support/ui/user_folder.h"
#include "support/ui/user_input.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"
#include "viewer/print_page.h"
#include "viewer/viewer.h"
#include "viewer/viewer_wnd.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFrame>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::set<std::string> PlikiTemp()
{
    std::set<std::string> wynik;
    for (const auto& p : fs::directory_iterator(KatalogTymczasowyWydruku()))
        wynik.insert(p.path().filename().string());
    return wynik;
}

TEST(PrintWindowGallery, KindAndIndexNameTheShippedTemplates)
{
    int ile = 0;
    for (int rodzaj = 0; rodzaj <= 3; ++rodzaj)
        for (int indeks = -1; indeks <= 16; ++indeks) {
            const std::string nazwa = NazwaSzablonuWydruku(rodzaj, indeks);
            if (nazwa.empty())
                continue;
            ++ile;
            EXPECT_TRUE(fs::exists(testsupport::SourcePath("data/Szablony/" + nazwa))) << nazwa;
        }
    EXPECT_EQ(ile, 31);
    EXPECT_EQ(NazwaSzablonuWydruku(3, 0), "mapa_dane_gd_kolumnypoziom_pion.html");
    EXPECT_EQ(NazwaSzablonuWydruku(3, 7), "mapa_dane_grupa_lp_kolumnypion_pion.html");
    EXPECT_EQ(NazwaSzablonuWydruku(3, 9), "mapa_dane_grupa_gd_kolumnypoziom_poziom.html");
    EXPECT_EQ(NazwaSzablonuWydruku(1, 10), "");
    EXPECT_EQ(NazwaSzablonuWydruku(4, 0), "");
    EXPECT_EQ(NazwaSzablonuWydruku(0, 1), "");
}

// A program folder of its own holding the shipped templates and the given
// ones; the window made anew over it.
void SzablonyWlasne(testsupport::TempDir& dir, const std::vector<std::pair<std::string, std::string>>& szablony)
{
    const fs::path program = dir.path() / "program";
    fs::create_directories(program);
    fs::copy(testsupport::SourcePath("data/Szablony"), program / "Szablony", fs::copy_options::recursive);
    for (const auto& [nazwa, tresc] : szablony)
        testsupport::WriteFile((program / "Szablony" / nazwa).string(), tresc);
    SetProgramFolder(program.string() + "/");
}

const char* kSzablonProby =
    R"(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1250"></head>
<body bgcolor="#FFFFFF">
<table border="0" cellspacing="0" cellpadding="0"><tr><td><!--#GEVRA_MAPA szerokosc=400 wysokosc=300 GEVRA_MAPA--></td></tr></table>
<!--#GEVRA_DANE szerokosc=600 kierunekkolumn=poziom ramkarozmiar=1 ramkakolor=000000 ramkastyl=solid naglowekkolortla=FF8000 naglowekkolor=000000 linia1kolortla=FFFFFF linia2kolortla=FFFFFF GEVRA_DANE-->
</body></html>
)";

// The page at 96 dpi against the slot's picture: where the picture lies
// (searched near the margins' corner), the colours at uniform patches of
// the picture, the width of the table's black frame along the orange
// header, and the orange found.
const char* kSondy = R"PY(
import sys
from PIL import Image
page = Image.open(sys.argv[1]).convert('RGB')
mapa = Image.open(sys.argv[2]).convert('RGB')
W, H = mapa.size
pp, mp = page.load(), mapa.load()
def far(a, b, tol):
    return any(abs(x - y) > tol for x, y in zip(a, b))
grid = [(x, y) for x in range(5, W - 5, 23) for y in range(5, H - 5, 19)]
best = None
for dx in range(60, 120):
    for dy in range(40, 110):
        e = 0
        for x, y in grid:
            e += sum(abs(a - b) for a, b in zip(pp[dx + x, dy + y], mp[x, y]))
            if best and e >= best[0]:
                break
        if best is None or e < best[0]:
            best = (e, dx, dy)
e, dx, dy = best
probes = bad = 0
for x in range(4, W - 4, 7):
    for y in range(4, H - 4, 7):
        c = mp[x, y]
        if min(c) > 235 or any(far(mp[x + i, y + j], c, 6) for i in (-3, 0, 3) for j in (-3, 0, 3)):
            continue
        probes += 1
        bad += far(pp[dx + x, dy + y], c, 24)
pw, ph = page.size
orange = [(x, y) for y in range(ph) for x in range(0, pw, 2) if not far(pp[x, y], (255, 128, 0), 16)]
ys = sorted(set(y for _, y in orange))
row = ys[len(ys) // 2] if ys else 0
dark = [x for x in range(pw) if max(pp[x, row]) < 90]
width = dark[-1] - dark[0] + 1 if dark else 0
print(dx, dy, probes, bad, len(orange), width)
)PY";

class PrintWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        uitest::EnsureApp();
        // Each test's own templates folder: tests running side by side
        // would see each other's pictures in a shared Temp.
        SzablonyWlasne(program_, {});
        fs::create_directories(KatalogTymczasowyWydruku());
        bool wolna = false;
        raport = raporty.OtworzRaport(testsupport::SourcePath("samples/sample.gvr"), &wolna);
        ASSERT_NE(raport, nullptr);
        raport->ZaladujWarstwy();
        kraje = raport->GetWarstwy()->PobierzWarstwe(0);
        gis = kraje->PobierzWarstweGIS();
        ASSERT_NE(gis, nullptr);
        viewer.SetClientSize(800, 600);
        viewer.AddLayer(gis);
        viewer.FullExtent();
        for (TGIS_Shape* s = gis->FindFirst(GisMaxExtent()); s && zaznaczone.GetCount() < 2; s = gis->FindNext())
            zaznaczone.Add(s->Uid);
        przedTemp = PlikiTemp();
        okno = std::make_unique<TF_Wydruk>();
        ASSERT_TRUE(okno->Utworzone());
    }
    void TearDown() override
    {
        okno.reset();
        viewer.Close();
        SetProgramFolder("");
    }
    void Otworz(const std::string& szablon, double powiekszenie = 1)
    {
        viewer.SetZoom(viewer.GetFullExtentZoom() * powiekszenie);
        Pokaz(szablon);
    }
    // Shown on the viewer's view as it stands.
    void Pokaz(const std::string& szablon, TRaportCollectionItem* innyRaport = nullptr,
               TWarstwaCollectionItem* warstwa = nullptr)
    {
        okno->UstawSzablon(szablon);
        okno->Raport = innyRaport ? innyRaport : raport;
        okno->Warstwa = warstwa ? warstwa : kraje;
        okno->Zaznaczone = &zaznaczone;
        okno->OknoMapy = &viewer;
        okno->WspolczynnikPowiekszenia = viewer.Zoom() / viewer.GetFullExtentZoom();
        okno->show();
    }
    RibbonItem* Element(const char* n) { return okno->Wstazka()->FindItem(n); }
    // "Drukuj", the print dialog answered with printing into `pdf`.
    void DrukujDoPdf(const std::string& pdf)
    {
        okno->PokazDialogDrukowania = [pdf](QPrinter& drukarka) {
            drukarka.setOutputFormat(QPrinter::PdfFormat);
            drukarka.setOutputFileName(QString::fromStdString(pdf));
            return true;
        };
        okno->A_Drukuj()->trigger();
        okno->PokazDialogDrukowania = nullptr;
    }
    // "Drukuj" into the folder's wydruk.pdf, and its page at 96 dpi as
    // strona.png; the PDF's path.
    std::string DrukujDoStrony(testsupport::TempDir& dir)
    {
        const std::string pdf = dir.file("wydruk.pdf");
        DrukujDoPdf(pdf);
        EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + pdf});
        ui.Komunikaty.clear();
        EXPECT_EQ(testsupport::Run("pdftoppm -r 96 -png -singlefile " + testsupport::ShellQuote(pdf) + " " +
                                   testsupport::ShellQuote(dir.file("strona"))),
                  0);
        return pdf;
    }
    std::vector<QByteArray> ObrazyMap()
    {
        std::vector<QByteArray> w;
        for (int i = 0; i < okno->ObiektyWydruku().Mapy->Count(); ++i)
            w.push_back(okno->ObiektyWydruku().Mapy->Items(i)->Strumien);
        return w;
    }

    testsupport::TempDir program_;
    FakeUiServices ui;
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = nullptr;
    TWarstwaCollectionItem* kraje = nullptr;
    TGIS_LayerVector* gis = nullptr;
    TGIS_Viewer viewer;
    TIntList zaznaczone;
    std::set<std::string> przedTemp;
    std::unique_ptr<TF_Wydruk> okno;
};

TEST_F(PrintWindow, OpensOnTheSelectionAndClosingTakesEverythingBack)
{
    const double zoom = viewer.GetFullExtentZoom() * 1.5;
    Otworz("mapa_2x2_pion.html", 1.5);
    EXPECT_EQ(okno->windowTitle(), "Wydruk");
    EXPECT_EQ(okno->Wstazka()->ActiveTab()->Caption(), "Strona");
    EXPECT_DOUBLE_EQ(okno->ZapamietanePowiekszenie(), zoom);
    // Four map markers, two selected objects: two pictures, then "&nbsp;".
    ASSERT_NE(okno->ObiektyWydruku().Mapy, nullptr);
    EXPECT_EQ(okno->ObiektyWydruku().Mapy->Count(), 2);
    for (const QByteArray& b : ObrazyMap())
        EXPECT_FALSE(b.isEmpty());
    EXPECT_EQ(okno->ObiektyWydruku().Mapy->Items(0)->Uid, zaznaczone.Get(0));
    EXPECT_EQ(okno->ObiektyWydruku().Mapy->Items(1)->Uid, zaznaczone.Get(1));
    EXPECT_EQ(okno->TekstStrony().find("<!--#"), std::string::npos);
    EXPECT_GT(PlikiTemp().size(), przedTemp.size());
    // The pickers: description fields (there is a selection), legend
    // layers, data fields all ticked.
    const int pola = kraje->GetZrodloDanych()->GetPola()->Count();
    EXPECT_EQ(Element("cxBarEditItem_PolaWarstwy")->CheckStates(), QString(pola, '0'));
    EXPECT_EQ(Element("cxBarEditItem_Dane_PolaWarstwy")->CheckStates(), QString(pola, '1'));
    EXPECT_EQ(okno->PolaDanych(), std::string(static_cast<size_t>(pola), '1'));
    EXPECT_EQ(Element("cxBarEditItem_Legenda_Warstwy")->CheckStates().count('1'), 1);
    EXPECT_EQ(okno->ObiektyWydruku().WarstwyLegendy.size(),
              static_cast<size_t>(Element("cxBarEditItem_Legenda_Warstwy")->CheckStates().size()));
    EXPECT_EQ(Element("dxBarEdit_OpisSeparator")->LineEdit()->text(), " ");
    // The tabs the page's objects ask for.
    EXPECT_TRUE(okno->Wstazka()->FindTab("dxRibbon1Tab_Tytul")->IsShown());
    EXPECT_FALSE(okno->Wstazka()->FindTab("dxRibbon1Tab_NumerStrony")->IsShown());
    EXPECT_TRUE(okno->Wstazka()->FindTab("dxRibbon1Tab_Mapy")->IsShown());
    EXPECT_FALSE(okno->Wstazka()->FindGroup("dxBarGroup_Obramowanie")->IsShown());
    EXPECT_TRUE(okno->Wstazka()->FindGroup("dxBarGroup_PolaWarstwy")->IsShown());
    EXPECT_FALSE(okno->Wstazka()->FindTab("dxRibbon1Tab_Dane")->IsShown());
    EXPECT_TRUE(okno->A_PowiekszMinus()->isEnabled());

    okno->A_Zamknij()->trigger();
    EXPECT_FALSE(okno->isVisible());
    EXPECT_DOUBLE_EQ(viewer.Zoom(), zoom);
    EXPECT_EQ(PlikiTemp(), przedTemp) << "the pictures are gone from Temp";
    EXPECT_FALSE(gis->IsModified()) << "printing leaves nothing to save";
    for (int i = 0; i < zaznaczone.GetCount(); ++i)
        EXPECT_FALSE(gis->GetShape(zaznaczone.Get(i))->IsSelected);
    EXPECT_EQ(okno->Raport, nullptr);
    EXPECT_EQ(okno->Zaznaczone, nullptr);
}

TEST_F(PrintWindow, TheSameTemplateIsReadOnceAndAMissingOneIsNamed)
{
    okno->UstawSzablon("mapa_1x1_pion.html");
    okno->UstawSzablon("mapa_1x1_pion.html");
    EXPECT_EQ(okno->OdczytySzablonu(), 1);
    okno->UstawSzablon("dane_kolumnypion_pion.html");
    EXPECT_EQ(okno->OdczytySzablonu(), 2);
    try {
        okno->UstawSzablon("brak.html");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Brak szablonu wydruku: " + KatalogSzablonow() + "/brak.html.");
    }
    EXPECT_FALSE(okno->Utworzone());
}

TEST_F(PrintWindow, NoTemplatesFolderIsTheWindowsFirstMessage)
{
    testsupport::TempDir dir;
    SetProgramFolder(dir.path().string() + "/");
    TF_Wydruk bez;
    EXPECT_FALSE(bez.Utworzone());
    ASSERT_EQ(ui.Teksty().size(), 1u);
    EXPECT_EQ(ui.Teksty()[0], "Brak folderu z szablonami wydruku: " + dir.path().string() + "/Szablony.");
}

// A program shipped without templates still prints from the user's own.
TEST_F(PrintWindow, TheUsersTemplatesServeWhenTheProgramHasNone)
{
    testsupport::TempDir dir;
    SetProgramFolder(dir.path().string() + "/");
    const fs::path wlasne = KatalogSzablonowUzytkownika();
    ASSERT_FALSE(wlasne.empty());
    const uitest::FolderUzytkownika folder(wlasne);
    testsupport::WriteFile((wlasne / "inny_01.html").string(), "<html><body><p>Własny</p></body></html>");
    TF_Wydruk okno;
    ASSERT_TRUE(okno.Utworzone());
    okno.UstawSzablon("inny_01.html");
    EXPECT_EQ(okno.OdczytySzablonu(), 1);
    try {
        okno.UstawSzablon("brak.html");
        ADD_FAILURE() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "Brak szablonu wydruku: " + KatalogSzablonow() + "/brak.html.");
    }
    EXPECT_TRUE(ui.Teksty().empty());
}

TEST_F(PrintWindow, PrintsThePageOnA4WithinTheFixedMargins)
{
    Otworz("mapa_1x1_pion.html", 1.5);
    testsupport::TempDir dir;
    const std::string pdf = dir.file("wydruk.pdf");
    DrukujDoPdf(pdf);
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + pdf});
    ASSERT_TRUE(fs::exists(pdf));
    std::string info;
    ASSERT_EQ(testsupport::Run("pdfinfo " + testsupport::ShellQuote(pdf), &info), 0);
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size:\\s+595(\\.[0-9]+)? x 84[12]"))) << info;
    std::string tekst;
    ASSERT_EQ(testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(pdf) + " -", &tekst), 0);
    EXPECT_NE(tekst.find("Wydruk raportu: mapa ludności"), std::string::npos) << tekst;
    EXPECT_NE(std::regex_replace(tekst, std::regex("\\s+"), " ").find("Strona 1 z 1"), std::string::npos) << tekst;
    // No ink in the margins: 2.0 cm left and right, 1.5 cm top, 2.0 cm bottom.
    ASSERT_EQ(testsupport::Run("pdftoppm -r 96 -png -singlefile " + testsupport::ShellQuote(pdf) + " " +
                               testsupport::ShellQuote(dir.file("strona"))),
              0);
    std::string wynik;
    testsupport::WriteFile(dir.file("m.py"),
                           "from PIL import Image\nimport sys\nim=Image.open(sys.argv[1]).convert('L')\n"
                           "w,h=im.size;cm=96/2.54\n"
                           "ink=lambda x0,y0,x1,y1: any(im.getpixel((x,y))<200 for x in range(int(x0),int(x1)) "
                           "for y in range(int(y0),int(y1)))\n"
                           "print(w,h,ink(0,0,2*cm-1,h),ink(w-2*cm+1,0,w,h),ink(0,0,w,1.5*cm-1),"
                           "ink(0,h-2*cm+1,w,h),ink(2*cm,1.5*cm,w-2*cm,h-2*cm))\n");
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("m.py")) + " " +
                                   testsupport::ShellQuote(dir.file("strona.png")),
                               &wynik),
              0);
    EXPECT_EQ(wynik, "794 1123 False False False False True\n");
}

// A map taller than a sheet prints scaled onto one sheet, and the user is
// told so beside the file saved.
TEST_F(PrintWindow, AMapTallerThanASheetPrintsOnOneSheetAndSaysSo)
{
    testsupport::TempDir dir;
    SzablonyWlasne(dir, {{"wysoka.html", R"(<html><body><table border="0" cellspacing="0" cellpadding="0"><tr><td>)"
                                         R"(<!--#GEVRA_MAPA szerokosc=300 wysokosc=1500 GEVRA_MAPA--></td></tr>)"
                                         R"(</table></body></html>)"}});
    okno = std::make_unique<TF_Wydruk>();
    ASSERT_TRUE(okno->Utworzone());
    Otworz("wysoka.html");
    const std::string pdf = dir.file("wydruk.pdf");
    DrukujDoPdf(pdf);
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + pdf +
                                                    "\rZmniejszono obrazy wyższe niż arkusz (1), by każdy zmieścił "
                                                    "się w całości na jednym arkuszu."});
    std::string info;
    ASSERT_EQ(testsupport::Run("pdfinfo " + testsupport::ShellQuote(pdf), &info), 0);
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages:\\s+1\n"))) << info;
}

TEST_F(PrintWindow, TheRibbonChangesThePageAndZoomRendersEveryMapAgain)
{
    Otworz("mapa_2x1_pion.html", 1.5);
    // A title typed into the ribbon survives the next layout.
    QLineEdit* tytul = Element("dxBarEdit_Tytul")->LineEdit();
    tytul->setText("Nowy tytuł & co");
    emit tytul->editingFinished();
    EXPECT_EQ(okno->ObiektyWydruku().Tytul->Tekst(), "Nowy tytuł & co");
    okno->Renderuj();
    EXPECT_NE(okno->TekstStrony().find("Nowy tytuł & co"), std::string::npos);
    EXPECT_NE(okno->Dokument()->toPlainText().toStdString().find("Nowy tytuł & co"), std::string::npos);
    // An empty title disables its font controls.
    tytul->setText("");
    emit tytul->editingFinished();
    EXPECT_FALSE(Element("dxBarCombo_TytulRozmiar")->Widget()->isEnabled());
    tytul->setText("T");
    emit tytul->editingFinished();
    EXPECT_TRUE(Element("dxBarCombo_TytulRozmiar")->Widget()->isEnabled());
    // The bold button sets the title's bit.
    Element("dxBarButton_TytulPogrubienie")->Action()->trigger();
    EXPECT_EQ(okno->ObiektyWydruku().Tytul->Styl() & stPogrubienie,
              Element("dxBarButton_TytulPogrubienie")->Action()->isChecked() ? stPogrubienie : 0);
    // A refresh writes controls; their change handlers do nothing meanwhile.
    const std::string przed = okno->TekstStrony();
    okno->ObiektyWydruku().Tytul->SetRozmiar(22);
    okno->OdswiezWstazke();
    EXPECT_EQ(Element("dxBarCombo_TytulRozmiar")->ComboBox()->currentText(), "22");
    EXPECT_EQ(okno->TekstStrony(), przed) << "no layout from the refresh";

    // The description picker's ticks become field indexes.
    RibbonItem* pola = Element("cxBarEditItem_PolaWarstwy");
    pola->CheckListWidget()->item(1)->setCheckState(Qt::Checked);
    emit pola->Closing();
    EXPECT_EQ(okno->ObiektyWydruku().OpisyMap->Pola(), std::vector<int>{1});
    const std::string pole = kraje->GetZrodloDanych()->GetPola()->PobierzPole(1)->GetNazwa();
    const std::string wartosc = gis->GetShape(zaznaczone.Get(0))->GetField(pole).AsString();
    EXPECT_NE(okno->TekstStrony().find(wartosc), std::string::npos) << wartosc;

    // Zoom: every slot rendered again, the ratio follows the viewer.
    const std::vector<QByteArray> przedZoom = ObrazyMap();
    okno->A_PowiekszPlus()->trigger();
    EXPECT_NEAR(okno->WspolczynnikPowiekszenia, 1.5 * 1.2, 1e-9);
    const std::vector<QByteArray> poZoom = ObrazyMap();
    ASSERT_EQ(poZoom.size(), przedZoom.size());
    for (size_t i = 0; i < poZoom.size(); ++i)
        EXPECT_NE(poZoom[i], przedZoom[i]) << i;
    okno->A_PowiekszFull()->trigger();
    EXPECT_EQ(okno->WspolczynnikPowiekszenia, 1);
    EXPECT_FALSE(okno->A_PowiekszMinus()->isEnabled());
    EXPECT_FALSE(okno->A_PowiekszFull()->isEnabled());
    const std::vector<QByteArray> pelny = ObrazyMap();
    okno->A_PowiekszMinus()->trigger();
    EXPECT_EQ(ObrazyMap(), pelny) << "a disabled action does nothing";
    okno->close();
}

TEST_F(PrintWindow, ExportsThePageAndOffersRaportHtmlAgain)
{
    Otworz("mapa_dane_grupa_gd_kolumnypoziom_pion.html", 1.5);
    testsupport::TempDir dir;
    const std::string html = dir.path().string() + "/";
    ui.Ustawienia[TF_EksportHTML::kUstawienie] = html;
    fs::create_directories(html + "obrazy");
    okno->PokazEksport = [&](TF_EksportHTML& d) {
        EXPECT_EQ(d.NazwaPlikuHTML(), "raport.html");
        EXPECT_EQ(d.KatalogHTML(), html);
        EXPECT_EQ(d.KatalogObrazow(), html);
        EXPECT_EQ(d.KatalogObrazowWzgledny(), "");
        ui.OczekujFolderu(html + "obrazy");
        d.cxButtonEdit_KatalogJPGPropertiesButtonClick();
        EXPECT_EQ(d.KatalogObrazowWzgledny(), "obrazy/");
        return true;
    };
    okno->A_EksportHTML()->trigger();
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + html + "raport.html" +
                                                    "\rObrazy strony zapisano w folderze:\r" + html + "obrazy/"});
    EXPECT_EQ(ui.Ustawienia[TF_EksportHTML::kUstawienie], html) << "the chooser leaves the remembered folder";
    std::string wynik;
    testsupport::WriteFile(dir.file("k.py"),
                           "import lxml.html,os,sys\nraw=open(sys.argv[1],'rb').read()\n"
                           "doc=lxml.html.document_fromstring(raw.decode('cp1250'))\n"
                           "srcs=[i.get('src') for i in doc.xpath('//img')]\n"
                           "print(raw.count(b'<!--#GEVRA_'), len(srcs), all(s.startswith('obrazy/') and "
                           "os.path.isfile(os.path.join(os.path.dirname(sys.argv[1]),s)) for s in srcs))\n");
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("k.py")) + " " +
                                   testsupport::ShellQuote(html + "raport.html"),
                               &wynik),
              0);
    EXPECT_EQ(wynik.substr(0, 2), "0 ");
    EXPECT_NE(wynik.find(" True"), std::string::npos) << wynik;
    // The next export offers the file beside the remembered folder again.
    okno->PokazEksport = [&](TF_EksportHTML& d) {
        EXPECT_EQ(d.NazwaPlikuHTML(), "raport.html");
        EXPECT_EQ(d.KatalogObrazow(), html);
        EXPECT_EQ(d.KatalogObrazowWzgledny(), "");
        return false;
    };
    okno->A_EksportHTML()->trigger();
    okno->close();
}

TEST_F(PrintWindow, TheDataControlsActOnEveryTable)
{
    Otworz("dane_kolumnypoziom_pion.html");
    EXPECT_TRUE(okno->Wstazka()->FindTab("dxRibbon1Tab_Dane")->IsShown());
    TTabele_DaneWydruk* tabele = okno->ObiektyWydruku().Tabele.get();
    ASSERT_NE(tabele, nullptr);
    ASSERT_GT(tabele->Count(), 0);
    // Only the first field ticked: every table shows that column alone.
    RibbonItem* pola = Element("cxBarEditItem_Dane_PolaWarstwy");
    for (int i = 1; i < pola->CheckListWidget()->count(); ++i)
        pola->CheckListWidget()->item(i)->setCheckState(Qt::Unchecked);
    emit pola->Closing();
    const std::string jedno = "1" + std::string(static_cast<size_t>(pola->CheckListWidget()->count() - 1), '0');
    EXPECT_EQ(okno->PolaDanych(), jedno);
    for (int i = 0; i < tabele->Count(); ++i) {
        EXPECT_EQ(tabele->Items(i)->WybranePola, std::vector<int>{0});
        EXPECT_EQ(tabele->Items(i)->PolaTabeli(), std::vector<int>{0});
    }
    // The frame's width goes to every table and its three row styles.
    Element("dxBarSpinEdit_DaneRamka_Rozmiar")->SpinBox()->setValue(3);
    for (int i = 0; i < tabele->Count(); ++i) {
        TDaneWydruk* t = tabele->Items(i);
        EXPECT_EQ(t->GruboscRamki(), 3);
        EXPECT_EQ(t->StylNaglowka().GruboscRamki(), 3);
        EXPECT_EQ(t->StylLinii1().GruboscRamki(), 3);
        EXPECT_EQ(t->StylLinii2().GruboscRamki(), 3);
    }
    EXPECT_NE(okno->TekstStrony().find("border-width:3px"), std::string::npos);

    // The frame styles' gallery: each item pictures the style it sets.
    RibbonItem* galeria = Element("dxRibbonGalleryItem_DaneRamka_Styl");
    RibbonGallery* style = galeria->GalleryPanel();
    ASSERT_EQ(style->ItemCount(0), 4);
    // Dark runs along the picture's top edge and dark rows down its middle.
    const auto ksztalt = [](const QImage& obraz) {
        const auto ciemny = [&](int x, int y) { return qGray(obraz.pixel(x, y)) < 128; };
        int odcinki = 0;
        for (int x = 0; x < obraz.width(); ++x)
            odcinki += ciemny(x, 5) && (x == 0 || !ciemny(x - 1, 5));
        int linie = 0;
        for (int y = 0; y < obraz.height() / 2; ++y)
            linie += ciemny(obraz.width() / 2, y) && (y == 0 || !ciemny(obraz.width() / 2, y - 1));
        return std::make_pair(odcinki, linie);
    };
    const auto obraz = [](const QIcon& ikona) { return ikona.pixmap(32, 32).toImage(); };
    std::vector<std::pair<int, int>> ksztalty;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(style->ItemTag(0, i), i);
        ksztalty.push_back(ksztalt(obraz(style->ItemButton(0, i)->icon())));
    }
    EXPECT_EQ(style->ItemButton(0, 0)->text(), "ciągła");
    EXPECT_EQ(style->ItemButton(0, 3)->text(), "podwójna");
    EXPECT_EQ(ksztalty[0], std::make_pair(1, 1));    // solid
    EXPECT_GT(ksztalty[1].first, 1);                 // dashed
    EXPECT_GT(ksztalty[2].first, ksztalty[1].first); // dotted: shorter runs, more of them
    EXPECT_EQ(ksztalty[3], std::make_pair(1, 2));    // double
    QTest::mouseClick(style->ItemButton(0, 3), Qt::LeftButton);
    for (int i = 0; i < tabele->Count(); ++i) {
        TDaneWydruk* t = tabele->Items(i);
        EXPECT_EQ(t->StylRamki(), 3);
        EXPECT_EQ(t->StylNaglowka().StylRamki(), 3);
        EXPECT_EQ(t->StylLinii2().StylRamki(), 3);
    }
    EXPECT_NE(okno->TekstStrony().find("border-style:double"), std::string::npos);
    EXPECT_EQ(obraz(galeria->Button()->icon()), obraz(style->ItemButton(0, 3)->icon()));
    QTest::mouseClick(style->ItemButton(0, 1), Qt::LeftButton);
    EXPECT_EQ(tabele->Items(0)->StylRamki(), 1);
    EXPECT_EQ(obraz(galeria->Button()->icon()), obraz(style->ItemButton(0, 1)->icon()));
    okno->close();
}

TEST_F(PrintWindow, UntickingTheLegendLayerHidesItsLegendAndGroups)
{
    Otworz("mapa_1x1_pion.html");
    ASSERT_NE(okno->ObiektyWydruku().Legendy, nullptr);
    EXPECT_TRUE(okno->Wstazka()->FindTab("dxRibbon1Tab_Legenda")->IsShown());
    EXPECT_TRUE(okno->Wstazka()->FindGroup("dxBarGroup_LegendaNaglowek")->IsShown());
    EXPECT_FALSE(okno->Wstazka()->FindGroup("dxBarGroup_LegendaRamka")->IsShown());
    RibbonItem* warstwy = Element("cxBarEditItem_Legenda_Warstwy");
    for (int i = 0; i < warstwy->CheckListWidget()->count(); ++i)
        warstwy->CheckListWidget()->item(i)->setCheckState(Qt::Unchecked);
    emit warstwy->Closing();
    for (int k = 0; k < okno->ObiektyWydruku().Legendy->Count(); ++k)
        EXPECT_FALSE(okno->ObiektyWydruku().Legendy->Items(k)->Wyswietlana);
    EXPECT_EQ(okno->TekstStrony().find("GEVRALEG"), std::string::npos);
    EXPECT_FALSE(okno->Wstazka()->FindGroup("dxBarGroup_LegendaNaglowek")->IsShown());
    EXPECT_FALSE(okno->Wstazka()->FindGroup("dxBarGroup_LegendaOpis")->IsShown());
    okno->close();
}

TEST_F(PrintWindow, APdfTargetThatCannotBeWrittenFailsCleanly)
{
    Otworz("mapa_1x1_pion.html");
    testsupport::TempDir dir;
    const std::string pdf = dir.file("brak/wydruk.pdf");
    DrukujDoPdf(pdf);
    ASSERT_EQ(ui.Teksty().size(), 1u);
    EXPECT_EQ(ui.Teksty()[0].rfind("Nie można wydrukować strony", 0), 0u) << ui.Teksty()[0];
    EXPECT_FALSE(fs::exists(pdf));
    okno->close();
}

// A page that was not laid out (its tables nest too deep) goes out
// nowhere: "Drukuj" writes no PDF and the HTML export no file, each saying
// why, and nothing says "Zapisano plik".
TEST_F(PrintWindow, APageThatWasNotLaidOutIsNeitherPrintedNorExported)
{
    testsupport::TempDir szablony;
    std::string tabele;
    for (int i = 0; i < 12; ++i)
        tabele += "<table><tr><td>";
    tabele += "<!--#GEVRA_TYTUL tekst='srodek' GEVRA_TYTUL-->";
    for (int i = 0; i < 12; ++i)
        tabele += "</td></tr></table>";
    SzablonyWlasne(szablony, {{"tabele.html", "<html><body>" + tabele + "</body></html>"}});
    okno = std::make_unique<TF_Wydruk>();
    ASSERT_TRUE(okno->Utworzone());
    Otworz("tabele.html");
    ASSERT_EQ(ui.Teksty().size(), 1u);
    EXPECT_NE(ui.Teksty()[0].find("strony nie ułożono"), std::string::npos) << ui.Teksty()[0];
    ui.Komunikaty.clear();
    const auto odmowa = [&](const char* poczatek) {
        ASSERT_EQ(ui.Komunikaty.size(), 1u);
        const TKomunikat& k = ui.Komunikaty[0];
        EXPECT_EQ(k.Rodzaj, TRodzajKomunikatu::Blad);
        EXPECT_EQ(k.Tekst.rfind(poczatek, 0), 0u) << k.Tekst;
        EXPECT_NE(k.Tekst.find("tabele zagnieżdżone głębiej niż 10 poziomów; strony nie ułożono"), std::string::npos)
            << k.Tekst;
        ui.Komunikaty.clear();
    };

    testsupport::TempDir dir;
    DrukujDoPdf(dir.file("wydruk.pdf"));
    odmowa("Nie można wydrukować strony");

    const std::string html = dir.path().string() + "/";
    ui.Ustawienia[TF_EksportHTML::kUstawienie] = html;
    okno->PokazEksport = [](TF_EksportHTML&) { return true; };
    okno->A_EksportHTML()->trigger();
    odmowa("Nie można wyeksportować strony");
    EXPECT_TRUE(fs::is_empty(dir.path())) << "a file was written";
    okno->close();
}

// A template whose one table row holds `komorki` cells, "c00001" on, and
// a paragraph "koniec" after it; the cells as narrow as a letter (Qt
// breaks a word that does not fit anywhere), or 70 pixels wide, which
// holds a word.
std::string SzablonWiersza(int komorki, bool zawijane)
{
    std::string t = "<html><body><table border=\"1\" cellspacing=\"0\"><tr>";
    char komorka[16];
    for (int i = 1; i <= komorki; ++i) {
        std::snprintf(komorka, sizeof komorka, "c%05d", i);
        t += std::string(zawijane ? "<td>" : "<td width=\"70\">") + komorka + "</td>";
    }
    return t + "</tr></table><p>koniec</p></body></html>";
}

// A row far wider than the sheet: shrunk to its width, its type would
// print a hundredth of a point high (and readers of the PDF lost most of
// it). "Drukuj" refuses it in words naming the row, and writes nothing.
// A row that shrinks to a readable size (60 cells of a word each, 4200
// pixels onto A4's 640 or so) prints whole.
TEST_F(PrintWindow, ARowTooWideToPrintReadableIsRefusedAndOneThatShrinksPrintsWhole)
{
    struct TPrzypadek {
        int Komorki;
        bool Zawijane, Drukuje;
    };
    for (const TPrzypadek p : {TPrzypadek{20000, true, false}, TPrzypadek{60, false, true}}) {
        SCOPED_TRACE(p.Komorki);
        testsupport::TempDir szablony;
        SzablonyWlasne(szablony, {{"wiersz.html", SzablonWiersza(p.Komorki, p.Zawijane)}});
        okno = std::make_unique<TF_Wydruk>();
        ASSERT_TRUE(okno->Utworzone());
        Otworz("wiersz.html");
        ASSERT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
        testsupport::TempDir dir;
        const std::string pdf = dir.file("wydruk.pdf");
        DrukujDoPdf(pdf);
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << testing::PrintToString(ui.Teksty());
        const TKomunikat k = ui.Komunikaty[0];
        ui.Komunikaty.clear();
        if (!p.Drukuje) {
            EXPECT_EQ(k.Rodzaj, TRodzajKomunikatu::Blad);
            const std::string poczatek = "Nie można wydrukować strony do pliku: " + pdf +
                                         ". Strona nie mieści się na arkuszu w czytelnej wielkości: wiersz tabeli "
                                         "o 20000 komórkach (\"c00001 c00002 c00003 …\") ma ";
            EXPECT_EQ(k.Tekst.rfind(poczatek, 0), 0u) << k.Tekst;
            EXPECT_TRUE(k.Tekst.ends_with(" pt (najmniej 1 pt).")) << k.Tekst;
            EXPECT_TRUE(fs::is_empty(dir.path())) << "a file was written";
        } else {
            EXPECT_EQ(k.Tekst, "Zapisano plik:\r" + pdf);
            std::string tekst;
            ASSERT_EQ(testsupport::Run("pdftotext -enc UTF-8 " + testsupport::ShellQuote(pdf) + " -", &tekst), 0);
            std::istringstream slowa(tekst);
            std::set<std::string> wydrukowane{std::istream_iterator<std::string>(slowa), {}};
            const std::set<std::string> komorki = [&] {
                std::set<std::string> s{"koniec"};
                std::regex komorka("c[0-9]{5}");
                const std::string szablon = SzablonWiersza(p.Komorki, p.Zawijane);
                for (auto it = std::sregex_iterator(szablon.begin(), szablon.end(), komorka);
                     it != std::sregex_iterator(); ++it)
                    s.insert(it->str());
                return s;
            }();
            EXPECT_EQ(wydrukowane, komorki);
        }
        okno->close();
    }
}

TEST_F(PrintWindow, PrintedMapColoursTableWidthAndHeaderColourMatchThePage)
{
    testsupport::TempDir dir;
    SzablonyWlasne(dir, {{"proba.html", kSzablonProby}});
    okno = std::make_unique<TF_Wydruk>();
    ASSERT_TRUE(okno->Utworzone());
    Otworz("proba.html", 1.5);
    ASSERT_NE(okno->ObiektyWydruku().Mapy, nullptr);
    ASSERT_EQ(okno->ObiektyWydruku().Mapy->Count(), 1);
    const QByteArray jpeg = okno->ObiektyWydruku().Mapy->Items(0)->Strumien;
    ASSERT_FALSE(jpeg.isEmpty());
    testsupport::WriteFile(dir.file("mapa.jpg"), jpeg.toStdString());
    DrukujDoStrony(dir);
    testsupport::WriteFile(dir.file("sondy.py"), kSondy);
    std::string wynik;
    ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("sondy.py")) + " " +
                                   testsupport::ShellQuote(dir.file("strona.png")) + " " +
                                   testsupport::ShellQuote(dir.file("mapa.jpg")),
                               &wynik),
              0)
        << wynik;
    std::istringstream liczby(wynik);
    int dx = 0, dy = 0, sondy = 0, zle = 0, pomaranczowe = 0, szerokosc = 0;
    ASSERT_TRUE(liczby >> dx >> dy >> sondy >> zle >> pomaranczowe >> szerokosc) << wynik;
    // The picture lies inside the margins' corner (2.0 cm, 1.5 cm).
    EXPECT_GE(dx, 75);
    EXPECT_LE(dx, 95);
    EXPECT_GE(dy, 56);
    EXPECT_LE(dy, 80);
    // The map's fill colours are where the picture has them.
    EXPECT_GE(sondy, 20) << wynik;
    EXPECT_LE(zle, sondy / 20) << wynik;
    // The header's background is on the page, and the 600-px table is
    // 6.25 in wide at 96 dpi (within 2 %).
    EXPECT_GT(pomaranczowe, 100) << wynik;
    EXPECT_NEAR(szerokosc, 600, 12) << wynik << okno->TekstStrony();
    okno->close();
}

// Templates that would run away: a title that names itself (expanded once,
// not again at every level), twenty levels of nested tables, a title of a
// megabyte and a megabyte of text without a blank. Each ends in one message naming the template and the bound, with a page
// of bounded size, laid out within seconds. It bounds its own time, so it
// runs alone.
using PrintWindowTimed = PrintWindow;

TEST_F(PrintWindowTimed, RunawayTemplatesEndInOneMessage)
{
    std::string tytul = "<!--#GEVRA_TYTUL tekst='";
    for (int i = 0; i < 6; ++i)
        tytul += "&lt;!--#GEVRA_TYTUL GEVRA_TYTUL--&gt;";
    tytul += "' GEVRA_TYTUL-->";
    std::string tabele;
    for (int i = 0; i < 20; ++i)
        tabele += "<table><tr><td>";
    tabele += "<!--#GEVRA_TYTUL tekst='srodek' GEVRA_TYTUL-->";
    for (int i = 0; i < 20; ++i)
        tabele += "</td></tr></table>";
    const std::string duzy = "<!--#GEVRA_TYTUL tekst='" + std::string(1 << 20, 'T') + "' GEVRA_TYTUL-->";
    // Tables nested deeper than the bound, behind what is no tag to the
    // layout's parser: a closing tag commented out or inside an attribute,
    // and a name ended by a form feed.
    const auto zagniezdzone = [](const std::string& otwarcie) {
        std::string html;
        for (int i = 0; i < 20; ++i)
            html += otwarcie;
        for (int i = 0; i < 20; ++i)
            html += "</td></tr></table>";
        return html;
    };
    // 2,000 cells of numbers in a table inside 8 tables, and 20,000 nested
    // divs.
    std::string komorki, bloki;
    for (int i = 0; i < 8; ++i)
        komorki += "<table><tr><td>";
    komorki += "<table>";
    for (int i = 0; i < 500; ++i)
        komorki += "<tr><td>1517.00</td><td>2851.54</td><td>x</td><td>7</td></tr>";
    komorki += "</table>";
    for (int i = 0; i < 8; ++i)
        komorki += "</td></tr></table>";
    for (int i = 0; i < 20000; ++i)
        bloki += "<div>";
    const struct {
        const char* plik;
        std::string tresc;
        const char* komunikat;
        size_t najwiecej; // the page's size at most
    } przypadki[] = {
        {"tytul.html", tytul, "nie jest rozwijany", 64 * 1024},
        {"tabele.html", tabele, "tabele zagnieżdżone głębiej niż 10 poziomów", 64 * 1024},
        {"duzy.html", duzy, "dłuższy niż 64 KB", 64 * 1024},
        {"komentarz.html", zagniezdzone("<table><tr><td><!-- </table> -->"), "zagnieżdżone głębiej", 0},
        {"atrybut.html", zagniezdzone("<table><tr><td title='</table>'>"), "zagnieżdżone głębiej", 0},
        {"wysuw.html", zagniezdzone("<table\f><tr><td>"), "zagnieżdżone głębiej", 0},
        // Spellings Qt reads as tables too: a blank after "<", an entity in
        // the name, "/" before the attributes, a comment with a blank.
        {"spacja.html", zagniezdzone("< table><tr><td>"), "zagnieżdżone głębiej", 0},
        {"encja.html", zagniezdzone("<t&#97;ble><tr><td>"), "zagnieżdżone głębiej", 0},
        {"ukosnik.html", zagniezdzone("<p / t=\"x><table>\"><tr><td>"), "zagnieżdżone głębiej", 0},
        {"komentarz_spacja.html", zagniezdzone("<table><tr><td>< !-- </table> -->"), "zagnieżdżone głębiej", 0},
        // Within the depth, what the depth multiplies; elements nested deep.
        {"komorki.html", komorki, "tabele zbyt rozbudowane", 0},
        {"bloki.html", bloki, "znaczniki HTML zagnieżdżone zbyt głęboko", 0},
        {"bez_odstepow.html", std::string(1 << 20, 'T'), "tekst bez odstępów dłuższy niż 1024 znaków", (1 << 20) + 64},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.plik);
        testsupport::TempDir dir;
        SzablonyWlasne(dir, {{p.plik, "<html><body>" + p.tresc + "</body></html>"}});
        okno = std::make_unique<TF_Wydruk>();
        ASSERT_TRUE(okno->Utworzone());
        ui.Komunikaty.clear();
        const auto start = std::chrono::steady_clock::now();
        Otworz(p.plik);
        // Laid out whole, as the viewer shows it.
        okno->HTMLViewer()->document()->documentLayout()->documentSize();
        QCoreApplication::processEvents();
        const double sekundy = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(sekundy, 5);
        ASSERT_EQ(ui.Teksty().size(), 1u);
        EXPECT_NE(ui.Teksty()[0].find(p.plik), std::string::npos) << ui.Teksty()[0];
        EXPECT_NE(ui.Teksty()[0].find(p.komunikat), std::string::npos) << ui.Teksty()[0];
        EXPECT_LE(okno->TekstStrony().size(), p.najwiecej);
        okno->close();
    }
}

TEST_F(PrintWindow, AMapPictureTheExportRefusesIsOneMessageAndTheRestLaysOut)
{
    testsupport::TempDir dir;
    SzablonyWlasne(dir, {{"duza.html", R"(<html><body>
<!--#GEVRA_TYTUL tekst='Tytul strony' GEVRA_TYTUL-->
<!--#GEVRA_MAPA szerokosc=100000 wysokosc=100000 GEVRA_MAPA-->
<!--#GEVRA_MAPA szerokosc=300 wysokosc=200 GEVRA_MAPA-->
</body></html>
)"}});
    okno = std::make_unique<TF_Wydruk>();
    ASSERT_TRUE(okno->Utworzone());
    viewer.SetZoom(viewer.GetFullExtentZoom() * 1.5);
    const TGIS_Point srodek = viewer.Center();
    const double zoom = viewer.Zoom();
    Otworz("duza.html", 1.5);
    // One message for the layout, naming the template and the picture.
    ASSERT_EQ(ui.Teksty().size(), 1u);
    EXPECT_NE(ui.Teksty()[0].find("duza.html"), std::string::npos) << ui.Teksty()[0];
    EXPECT_NE(ui.Teksty()[0].find("eksport obrazu mapy"), std::string::npos) << ui.Teksty()[0];
    // The rest of the page: the title and the second map.
    EXPECT_NE(okno->TekstStrony().find("Tytul strony"), std::string::npos);
    ASSERT_EQ(okno->ObiektyWydruku().Mapy->Count(), 2);
    EXPECT_TRUE(okno->ObiektyWydruku().Mapy->Items(0)->Strumien.isEmpty());
    EXPECT_FALSE(okno->ObiektyWydruku().Mapy->Items(1)->Strumien.isEmpty());
    // The viewer as it was.
    EXPECT_DOUBLE_EQ(viewer.Center().X, srodek.X);
    EXPECT_DOUBLE_EQ(viewer.Center().Y, srodek.Y);
    EXPECT_DOUBLE_EQ(viewer.Zoom(), zoom);
    okno->close();
}

TEST_F(PrintWindow, PicturesLiveInTheRunsPrivateTempFolderNeverInTheProgramsElseIsTheMessage)
{
    testsupport::TempDir dir;
    SzablonyWlasne(dir, {});
    okno = std::make_unique<TF_Wydruk>();
    ASSERT_TRUE(okno->Utworzone());
    EXPECT_TRUE(ui.Teksty().empty());
    EXPECT_EQ(okno->KatalogTymczasowy().rfind(UserTempFolder(), 0), 0u) << okno->KatalogTymczasowy();
    EXPECT_EQ(fs::status(UserTempFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
    Otworz("mapa_1x1_pion.html");
    EXPECT_FALSE(fs::is_empty(okno->KatalogTymczasowy())) << "the map's picture";
    const std::string temp = okno->KatalogTymczasowy();
    okno->A_Zamknij()->trigger();
    EXPECT_TRUE(fs::is_empty(temp));
    EXPECT_FALSE(fs::exists(dir.path() / "program" / "Szablony" / "Temp"));

    // A file where the folder should be: no one can make it, root neither.
    okno.reset();
    fs::remove_all(temp);
    testsupport::WriteFile(temp, "");
    okno = std::make_unique<TF_Wydruk>();
    fs::remove(temp);
    EXPECT_FALSE(okno->Utworzone());
    ASSERT_EQ(ui.Teksty().size(), 1u);
    EXPECT_EQ(ui.Teksty()[0], "Nie można utworzyć folderu: " + temp + ".");
}

TEST_F(PrintWindow, ColourCombosPickThroughTheSharedPicker)
{
    Otworz("dane_kolumnypoziom_pion.html");
    TTabele_DaneWydruk* tabele = okno->ObiektyWydruku().Tabele.get();
    ASSERT_NE(tabele, nullptr);
    ASSERT_GT(tabele->Count(), 0);
    const auto wybierz = [&](const char* nazwa, int komorka) {
        RibbonColorButton* combo = Element(nazwa)->ColorButton();
        QTest::mouseClick(combo->Button(), Qt::LeftButton);
        TP_WyborKoloru* panel = okno->findChild<TP_WyborKoloru*>();
        EXPECT_TRUE(panel && panel->isVisible()) << nazwa;
        if (!panel)
            return 0u;
        EXPECT_EQ(panel->WybranyKolor(), combo->Color()) << nazwa;
        panel->Ramka()->cxPageControl1()->setCurrentIndex(0);
        THexaColorPicker* hexa = panel->Ramka()->HexaColorPicker();
        QTest::mouseClick(hexa, Qt::LeftButton, {}, hexa->CellCenter(komorka));
        const std::uint32_t kolor = hexa->CellColor(komorka);
        panel->hide();
        EXPECT_EQ(combo->Color(), kolor) << nazwa;
        return kolor;
    };
    // The header's background of every table.
    const std::uint32_t tlo = wybierz("dxBarColorCombo_DaneNaglowek_TloKolor", 40);
    for (int i = 0; i < tabele->Count(); ++i)
        EXPECT_EQ(tabele->Items(i)->StylNaglowka().KolorTla(), tlo);
    // The title's colour, on the page as the title's font colour.
    ASSERT_NE(okno->ObiektyWydruku().Tytul, nullptr);
    const std::uint32_t tytul = wybierz("dxBarColorCombo_TytulKolor", 90);
    EXPECT_EQ(okno->ObiektyWydruku().Tytul->Kolor(), tytul);
    EXPECT_NE(okno->TekstStrony().find(KolorNaHTML(static_cast<TColor>(tytul))), std::string::npos);
    okno->close();
}

// Custom pages: a map floating on the left and a 600-px data table that
// cannot stand beside it, once with a table of free width between them.
std::string SzablonOplywu(bool opis)
{
    return std::string(R"(<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1250"></head>
<body bgcolor="#FFFFFF">
<p><!--#GEVRA_MAPA szerokosc=300 wysokosc=200 wyrownanie=left GEVRA_MAPA-->Mapa obiektu</p>
)") +
           (opis
                ? R"(<table border="1" cellspacing="0"><tr><td>Opis obok mapy, ktory zawija sie w waskim miejscu</td><td>Druga kolumna opisu obok mapy</td></tr></table>
)"
                : "") +
           R"(<!--#GEVRA_DANE szerokosc=600 kierunekkolumn=poziom ramkarozmiar=1 ramkakolor=000000 ramkastyl=solid naglowekkolortla=FF8000 naglowekkolor=000000 linia1kolortla=FFFFFF linia2kolortla=FFFFFF GEVRA_DANE-->
</body></html>
)";
}

// Every word of every cell, as lxml reads the page's cells, printed; then
// at 96 dpi: ink right of the 2-cm margin, the first row of the orange
// header, the width of the table's black frame along it.
const char* kSondyOplywu = R"PY(
import sys, subprocess, lxml.html
from PIL import Image
t = lxml.html.fromstring(open(sys.argv[1], 'rb').read().decode('utf-8'))
komorki = set(' '.join(td.text_content() for td in t.iter('td')).split())
pdf = set(subprocess.run(['pdftotext', '-enc', 'UTF-8', sys.argv[2], '-'], capture_output=True, text=True).stdout.split())
im = Image.open(sys.argv[3]).convert('RGB'); p = im.load(); w, h = im.size
cm = 96 / 2.54
prawy = any(min(p[x, y]) < 200 for x in range(int(w - 2 * cm + 1), w) for y in range(h))
far = lambda a, b: any(abs(i - j) > 16 for i, j in zip(a, b))
ys = sorted(set(y for y in range(h) for x in range(0, w, 2) if not far(p[x, y], (255, 128, 0))))
row = ys[len(ys) // 2] if ys else 0
dark = [x for x in range(w) if max(p[x, row]) < 90]
print(len(komorki), '|'.join(sorted(komorki - pdf)) or '-', prawy, ys[0] if ys else -1, dark[-1] - dark[0] + 1 if dark else 0)
)PY";

TEST_F(PrintWindow, ATableTooWideBesideAFloatingMapGoesBelowIt)
{
    for (const bool opis : {false, true}) {
        SCOPED_TRACE(opis ? "with a table of free width beside the map" : "the data table alone");
        testsupport::TempDir dir;
        SzablonyWlasne(dir, {{"oplyw.html", SzablonOplywu(opis)}});
        okno = std::make_unique<TF_Wydruk>();
        ASSERT_TRUE(okno->Utworzone());
        Otworz("oplyw.html", 1.5);
        ASSERT_EQ(okno->ObiektyWydruku().Mapy->Count(), 1);
        // The page as the window shows it. The view lays the page out on its
        // own events; the tables beside the float are placed again on the
        // events after.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QTextDocument* pokazany = okno->Dokument();
        ASSERT_NE(pokazany, nullptr);
        const QList<QTextFrame*> ramki = pokazany->rootFrame()->childFrames();
        ASSERT_EQ(ramki.size(), opis ? 3 : 2);
        const QRectF mapa = pokazany->documentLayout()->frameBoundingRect(ramki.front());
        const QRectF dane = pokazany->documentLayout()->frameBoundingRect(ramki.back());
        EXPECT_GE(dane.top(), mapa.bottom()) << "the data table below the map";
        if (opis) {
            const QRectF obok = pokazany->documentLayout()->frameBoundingRect(ramki[1]);
            EXPECT_LT(obok.top(), mapa.bottom()) << "the free-width table beside the map";
            EXPECT_LE(obok.right(), pokazany->textWidth() + 0.5);
        }

        const std::string pdf = DrukujDoStrony(dir);
        testsupport::WriteFile(dir.file("strona.html"), okno->TekstStrony());
        testsupport::WriteFile(dir.file("sondy.py"), kSondyOplywu);
        std::string wynik;
        ASSERT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("sondy.py")) + " " +
                                       testsupport::ShellQuote(dir.file("strona.html")) + " " +
                                       testsupport::ShellQuote(pdf) + " " +
                                       testsupport::ShellQuote(dir.file("strona.png")),
                                   &wynik),
                  0);
        std::istringstream liczby(wynik);
        std::string brakujace, prawy;
        int slowa = 0, naglowek = 0, szerokosc = 0;
        ASSERT_TRUE(liczby >> slowa >> brakujace >> prawy >> naglowek >> szerokosc) << wynik;
        EXPECT_GT(slowa, 5) << wynik;
        EXPECT_EQ(brakujace, "-") << "words of cells not printed";
        EXPECT_EQ(prawy, "False") << "ink right of the margin";
        // Below the map: 1.5 cm and 200 px down.
        EXPECT_GE(naglowek, static_cast<int>(1.5 * 96 / 2.54 + 200) - 1) << wynik;
        EXPECT_NEAR(szerokosc, 600, 12) << wynik;
        okno->close();
    }
}

// The census tracts of a city as a data layer: 506 objects (or fewer)
// with 36 fields, six texts and thirty numbers, whole and with two or four
// decimals, written by pyshp; dbfread reads them back as the oracle.
struct TWarstwaTraktow {
    explicit TWarstwaTraktow(int obiekty)
    {
        testsupport::WriteFile(dir.file("trakty.py"), R"PY(
import random, shapefile, sys
n = int(sys.argv[2])
w = shapefile.Writer(sys.argv[1], shapeType=shapefile.POLYGON, encoding='cp1250')
for t in ('TOWN', 'TOWNNO', 'TRACT', 'KOD', 'DZIELNICA', 'STREFA'):
    w.field(t, 'C', 16)
for i in range(30):
    w.field('N%02d' % i, 'N', 8) if i % 3 == 0 else w.field('N%02d' % i, 'N', 12, 4 if i % 3 == 1 else 2)
los = random.Random(99)
for k in range(n):
    x, y = k % 23, k // 23
    w.poly([[(x, y), (x, y + 1), (x + 1, y + 1), (x + 1, y), (x, y)]])
    r = ['Miasto%d' % (k % 37), str(k % 100), '%04d' % (2000 + k), 'K%d' % k, 'D%d' % (k % 9), 'Z%d' % (k % 4)]
    for i in range(30):
        r.append(los.randint(-5000, 99999) if i % 3 == 0 else round(los.uniform(0, 1000), 4 if i % 3 == 1 else 2))
    w.record(*r)
w.close()
open(sys.argv[1] + '.cpg', 'w').write('1250')
)PY");
        EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("trakty.py")) + " " +
                                   testsupport::ShellQuote(dir.file("trakty")) + " " + std::to_string(obiekty)),
                  0);
        raport = raporty.DodajRaport();
        raport->Nazwa = "Trakty";
        warstwa = raport->GetWarstwy()->DodajWarstwe();
        warstwa->SetTypWarstwy(twWarstwaPlikowa);
        warstwa->SetNazwa("Trakty");
        warstwa->SetSciezkaDoPliku(dir.file("trakty.shp"));
        auto zrodlo = std::make_unique<TMapaZrodloDanych>();
        zrodlo->SetTypZrodlaDanych(tzMapa);
        warstwa->UstawZrodloDanych(std::move(zrodlo));
        raport->ZaladujWarstwy();
    }
    testsupport::TempDir dir;
    TRaportyCollection raporty;
    TRaportCollectionItem* raport = nullptr;
    TWarstwaCollectionItem* warstwa = nullptr;
};

// The data table of a printed PDF (pdftotext -layout: a line per row, the
// field's name, then its value, or every value of an object) and of an
// exported page (lxml: the rows of the same cells), each against the first n
// records of the DBF (dbfread), numbers compared as numbers; and the
// export's tags closed, every one, to its end.
const char* kSprawdzTabele = R"PY(
import sys
from html.parser import HTMLParser
from dbfread import DBF
from lxml import html
dbf, pdf, surowy, strona, n = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
tabela = DBF(dbf, encoding='cp1250')
pola = tabela.field_names
def wartosc(v):
    t = str(v).strip()
    try:
        return float(t.replace(',', '.'))
    except ValueError:
        return t
oczekiwane = [wartosc(r[p]) for r in list(tabela)[:n] for p in pola]
def wiersz(k, do):
    if len(k) == 2 and k[0] in pola:
        do.append(wartosc(k[1]))
    elif len(k) == len(pola) and k[0] not in pola:
        do.extend(wartosc(x) for x in k)
z_pdf = []
for linia in open(pdf, encoding='utf-8').read().splitlines():
    wiersz(linia.split(), z_pdf)
# Each object's code in drawing order, its letters in their order however
# its cell wraps them and a page break parts them.
znaki = ''.join(open(surowy, encoding='utf-8').read().split())
kody, gdzie = 0, 0
for r in list(tabela)[:n]:
    for c in r['KOD']:
        gdzie = znaki.find(c, gdzie)
        if gdzie < 0:
            break
        gdzie += 1
    if gdzie < 0:
        break
    kody += 1
tekst = open(strona, 'rb').read().decode('cp1250')
z_html = []
for w in html.fromstring(tekst).iter('tr'):
    wiersz([c.text_content().strip() for c in w if c.tag == 'td'], z_html)
PUSTE = {'br', 'img', 'hr', 'meta', 'link', 'input', 'col', 'area', 'base', 'param', 'wbr'}
class Znaczniki(HTMLParser):
    def __init__(self):
        super().__init__()
        self.stos, self.zle = [], 0
    def handle_starttag(self, t, a):
        if t not in PUSTE:
            self.stos.append(t)
    def handle_endtag(self, t):
        if t in PUSTE:
            return
        if self.stos and self.stos[-1] == t:
            self.stos.pop()
        else:
            self.zle += 1
z = Znaczniki()
z.feed(tekst)
z.close()
print(len(oczekiwane), z_pdf == oczekiwane, len(z_pdf), z_html == oczekiwane, len(z_html),
      z.zle == 0 and not z.stos and tekst.rstrip().endswith('</html>'), kody)
)PY";

// The table's values as the PDF and the export show them, against the
// first `obiekty` records: "<values> True <n> True <n> True <objects>" when
// whole and the PDF's rows read back a row each.
std::string SprawdzTabele(const TWarstwaTraktow& t, const std::string& pdf, const std::string& strona, int obiekty)
{
    testsupport::WriteFile(t.dir.file("sprawdz.py"), kSprawdzTabele);
    for (const char* tryb : {"layout", "raw"})
        EXPECT_EQ(testsupport::Run(std::string("pdftotext -") + tryb + " -enc UTF-8 " + testsupport::ShellQuote(pdf) +
                                   " " + testsupport::ShellQuote(t.dir.file(std::string(tryb) + ".txt"))),
                  0);
    std::string wynik;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(t.dir.file("sprawdz.py")) + " " +
                                   testsupport::ShellQuote(t.dir.file("trakty.dbf")) + " " +
                                   testsupport::ShellQuote(t.dir.file("layout.txt")) + " " +
                                   testsupport::ShellQuote(t.dir.file("raw.txt")) + " " +
                                   testsupport::ShellQuote(strona) + " " + std::to_string(obiekty),
                               &wynik),
              0);
    return wynik;
}

// The sheets of a printed PDF drawn at 30 dpi by pdftoppm: how many, how
// many of them are blank (no pixel darker than light grey), and the first
// blank ones.
std::string PusteArkusze(const testsupport::TempDir& dir, const std::string& pdf)
{
    testsupport::WriteFile(dir.file("arkusze.py"), R"PY(
import glob, re, sys
import numpy
from PIL import Image
pliki = sorted(glob.glob(sys.argv[1] + '-*.png'), key=lambda p: int(re.search(r'-([0-9]+)\.png$', p).group(1)))
puste = [i + 1 for i, p in enumerate(pliki) if (numpy.asarray(Image.open(p).convert('L')).astype(int) < 200).sum() == 0]
print(len(pliki), len(puste), puste[:8])
)PY");
    const std::string png = dir.file("arkusz");
    EXPECT_EQ(testsupport::Run("rm -f " + testsupport::ShellQuote(png) + "-*.png; pdftoppm -r 30 -png " +
                               testsupport::ShellQuote(pdf) + " " + testsupport::ShellQuote(png)),
              0);
    std::string wynik;
    EXPECT_EQ(testsupport::Run(testsupport::Python() + " " + testsupport::ShellQuote(dir.file("arkusze.py")) + " " +
                                   testsupport::ShellQuote(png),
                               &wynik),
              0);
    return wynik;
}

// A page cut short, printed into `pdf` and exported into `html`: each goes
// out as far as the page holds and says so, the print's one warning and the
// export's last, with `niepelna`.
void DrukujIEksportujNiepelna(TF_Wydruk& okno, FakeUiServices& ui, const std::function<void()>& drukuj,
                              const std::string& pdf, const std::string& html, const std::string& niepelna)
{
    drukuj();
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Ostrzezenie);
    EXPECT_EQ(ui.Komunikaty[0].Tekst, "Zapisano plik:\r" + pdf + "\rStrona jest niepełna: " + niepelna + ".");
    ui.Komunikaty.clear();
    ui.Ustawienia[TF_EksportHTML::kUstawienie] = html;
    okno.PokazEksport = [](TF_EksportHTML&) { return true; };
    okno.A_EksportHTML()->trigger();
    ASSERT_FALSE(ui.Komunikaty.empty());
    const TKomunikat& k = ui.Komunikaty.back();
    EXPECT_EQ(k.Rodzaj, TRodzajKomunikatu::Ostrzezenie);
    EXPECT_EQ(k.Tekst, "Zapisano plik:\r" + html + "raport.html\rObrazy strony zapisano w folderze:\r" + html +
                           "\rStrona jest niepełna: " + niepelna + ".");
}

// A data table of every object of a layer of 506 objects with 36 fields (a
// row each), through the shipped data template and the window's own
// printing and export: no warning, every value in the export, which ends
// with its closing tags, and every object in the PDF in order (the
// template's 36 columns wrap their values a letter a line, which no reading
// of the PDF puts back into rows). It bounds no time of its own (the print
// window benchmark times the optimised build), so it runs in a shard like
// any other test rather than alone after them.
TEST_F(PrintWindow, ADataTableOfFiveHundredObjectsPrintsWhole)
{
    TWarstwaTraktow trakty(506);
    zaznaczone.Clear();
    Pokaz("dane_kolumnypoziom_pion.html", trakty.raport, trakty.warstwa);
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    EXPECT_NE(okno->TekstStrony().find("K505"), std::string::npos);
    const std::string pdf = trakty.dir.file("wydruk.pdf");
    DrukujDoPdf(pdf);
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + pdf});
    ui.Komunikaty.clear();
    const std::string html = trakty.dir.path().string() + "/";
    ui.Ustawienia[TF_EksportHTML::kUstawienie] = html;
    okno->PokazEksport = [](TF_EksportHTML&) { return true; };
    okno->A_EksportHTML()->trigger();
    ASSERT_EQ(ui.Komunikaty.size(), 1u) << ui.Teksty().front();
    EXPECT_EQ(ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Informacja) << ui.Komunikaty[0].Tekst;
    EXPECT_EQ(SprawdzTabele(trakty, pdf, html + "raport.html", 506), "18216 False 0 True 18216 True 506\n");
    okno->close();
}

// A data table past its bound ends after its last whole object: the page
// says so when laid out, printed and exported, with how many objects it
// holds, and those print and export whole, the export's tags all closed.
TEST_F(PrintWindow, ATableCutShortEndsBetweenObjectsAndSaysHowManyPrinted)
{
    TWarstwaTraktow trakty(40);
    zaznaczone.Clear();
    Pokaz("dane_kolumnypion_pion.html", trakty.raport, trakty.warstwa);
    ASSERT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    ASSERT_TRUE(okno->ObiektyWydruku().Tabele);
    TDaneWydruk* tabela = okno->ObiektyWydruku().Tabele->Items(0);
    EXPECT_EQ(tabela->MaksymalnyRozmiar, TDaneWydruk::kMaksymalnyRozmiar);
    // A bound of a few objects stands for one far above a real report.
    tabela->MaksymalnyRozmiar = 100000;
    tabela->GenerujHTML();
    okno->Renderuj();
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    std::smatch m;
    const std::regex wzor("tabela danych dłuższa niż 100000 bajtów; wydrukowano ([0-9]+) z 40 obiektów");
    ASSERT_TRUE(std::regex_search(ui.Komunikaty[0].Tekst, m, wzor)) << ui.Komunikaty[0].Tekst;
    const int wydrukowane = std::stoi(m[1]);
    EXPECT_GT(wydrukowane, 0);
    EXPECT_LT(wydrukowane, 40);
    const std::string niepelna = m[0];
    ui.Komunikaty.clear();

    const std::string pdf = trakty.dir.file("wydruk.pdf");
    const std::string html = trakty.dir.path().string() + "/";
    DrukujIEksportujNiepelna(*okno, ui, [&] { DrukujDoPdf(pdf); }, pdf, html, niepelna);
    const std::string n = std::to_string(wydrukowane * 36);
    EXPECT_EQ(SprawdzTabele(trakty, pdf, html + "raport.html", wydrukowane),
              n + " True " + n + " True " + n + " True " + std::to_string(wydrukowane) + "\n");
    okno->close();
}

// A data table of a real layer's 506 objects with 36 fields, in a template
// whose page cannot hold them all, through the window's own layout,
// printing and export: its table ends after the last whole object that
// fits, each says how many objects it holds and names the template, and
// the objects printed and exported are the layer's first ones, whole,
// value by value.
class PrintWindowDataTable : public PrintWindow {
protected:
    void TabelaPonadStrone(const std::string& szablon)
    {
        TWarstwaTraktow trakty(506);
        zaznaczone.Clear();
        Pokaz(szablon, trakty.raport, trakty.warstwa);
        // A page this long shows the progress window while it is laid out.
        EXPECT_EQ(ui.Postep, (std::vector<std::string>{"Rozpocznij(2,0)", "Zakoncz"}));
        ASSERT_EQ(ui.Komunikaty.size(), 1u) << testing::PrintToString(ui.Teksty());
        std::smatch m;
        const std::regex wzor("dane nie mieszczą się na stronie szablonu \"" + szablon +
                              "\"; wydrukowano ([0-9]+) z 506 obiektów");
        ASSERT_TRUE(std::regex_search(ui.Komunikaty[0].Tekst, m, wzor)) << ui.Komunikaty[0].Tekst;
        const int wydrukowane = std::stoi(m[1]);
        EXPECT_GT(wydrukowane, 50);
        EXPECT_LT(wydrukowane, 506);
        const std::string niepelna = m[0];
        ui.Komunikaty.clear();
        // The last object that fits: one more takes the page past a bound.
        ASSERT_TRUE(okno->ObiektyWydruku().Tabele);
        TDaneWydruk* tabela = okno->ObiektyWydruku().Tabele->Items(0);
        EXPECT_EQ(tabela->WydrukowaneObiekty(), wydrukowane);
        tabela->UstawLimitObiektow(wydrukowane + 1);
        std::string tresc, powod;
        ASSERT_TRUE(CzytajSzablon(SciezkaSzablonu(szablon), tresc, powod)) << powod;
        TDokumentWydruku wiecej(okno->Strona());
        EXPECT_FALSE(wiecej.UstawStrone(okno->Strona().Rozwin(tresc, szablon, false).Tekst));
        okno->Strona().Problemy().Wyczysc();

        const std::string pdf = trakty.dir.file("wydruk.pdf");
        const std::string html = trakty.dir.path().string() + "/";
        DrukujIEksportujNiepelna(*okno, ui, [&] { DrukujDoPdf(pdf); }, pdf, html, niepelna);
        // The layout's report came first, naming the cut.
        ASSERT_EQ(ui.Komunikaty.size(), 2u) << testing::PrintToString(ui.Teksty());
        EXPECT_NE(ui.Komunikaty[0].Tekst.find(niepelna), std::string::npos) << ui.Komunikaty[0].Tekst;
        const std::string n = std::to_string(wydrukowane * 36);
        EXPECT_EQ(SprawdzTabele(trakty, pdf, html + "raport.html", wydrukowane),
                  n + " True " + n + " True " + n + " True " + std::to_string(wydrukowane) + "\n");
        okno->close();
    }
};

// One row per field: 74 cells an object, in the template's own table.
TEST_F(PrintWindowDataTable, AVerticalTemplatePrintsTheObjectsThatFit)
{
    TabelaPonadStrone("dane_kolumnypion_pion.html");
}

// The table in a block of maps, three tables deep.
TEST_F(PrintWindowDataTable, AGroupedTemplatePrintsTheObjectsThatFit)
{
    TabelaPonadStrone("mapa_dane_grupa_gd_kolumnypion_pion.html");
}

class PrintWindowDataBeside : public PrintWindow {
protected:
    // `szablon` over the layer printed into the folder's `plik`: the
    // print's report with the template's and the file's names left out,
    // and (checked here) no blank sheet and every border of the data
    // tables (grey, as the templates draw them) on the sheets of the rows
    // it frames; the PDF's path.
    std::string DrukujBezPustych(TWarstwaPakietu& w, const std::string& szablon, const std::string& plik,
                                 std::string& komunikat, int ramkaDanych = -1)
    {
        SCOPED_TRACE(szablon);
        ui.Komunikaty.clear();
        okno = std::make_unique<TF_Wydruk>();
        EXPECT_TRUE(okno->Utworzone());
        Pokaz(szablon, w.raport, w.warstwa);
        if (ramkaDanych >= 0)
            Element("dxBarSpinEdit_DaneRamka_Rozmiar")->SpinBox()->setValue(ramkaDanych);
        const std::string pdf = w.dir.file(plik);
        DrukujDoPdf(pdf);
        komunikat = ui.Komunikaty.empty() ? std::string() : ui.Komunikaty.back().Tekst;
        for (const std::string& nazwa : {szablon, pdf})
            for (std::size_t i; (i = komunikat.find(nazwa)) != std::string::npos;)
                komunikat.erase(i, nazwa.size());
        std::istringstream arkusze(PusteArkusze(w.dir, pdf));
        int liczba = 0, puste = -1;
        arkusze >> liczba >> puste;
        EXPECT_GT(liczba, 0);
        EXPECT_EQ(puste, 0) << arkusze.str();
        std::istringstream ramki(testsupport::RunSupportScript("table_borders.py", {pdf, "808080"}));
        int gorne = -1, dolne = -1;
        ramki >> liczba >> gorne >> dolne;
        EXPECT_EQ(gorne, 0) << "top borders left behind: " << ramki.str();
        EXPECT_EQ(dolne, 0) << "bottom borders carried away: " << ramki.str();
        okno->close();
        return pdf;
    }
    // The values of `pole` in the PDF (tests/support/values_in_pdf.py).
    std::string Wartosci(TWarstwaPakietu& w, const char* pole, const std::string& pdf, bool slowa, int pierwsze = -1)
    {
        return testsupport::RunSupportScript("values_in_pdf.py",
                                             {w.dir.file("warstwa.shp"), pole, pdf, slowa ? "slowa" : "ciagle",
                                              pierwsze < 0 ? "" : std::to_string(pierwsze)});
    }
    // The four grouped templates that put each map's data to its right
    // ("lp") against their twins that put it below ("gd"), over the
    // selected objects, the layer's first `obiekty`: the page ends with its
    // last group, so no sheet is blank, and both print the same objects
    // (each one's `pole` as many times, read with the text's white space
    // left out, the values in the layer's order) and say the same. With
    // `ramkaDanych`, the data tables' frame is set that wide on the ribbon.
    void JakBlizniacy(TWarstwaPakietu& w, const char* pole, int obiekty, int ramkaDanych = -1)
    {
        ASSERT_EQ(zaznaczone.GetCount(), obiekty);
        for (const std::string uklad :
             {"kolumnypion_pion", "kolumnypion_poziom", "kolumnypoziom_pion", "kolumnypoziom_poziom"}) {
            SCOPED_TRACE(uklad);
            std::string komunikat[2], wartosci[2];
            for (int lp = 0; lp < 2; ++lp) {
                const std::string szablon = std::string("mapa_dane_grupa_") + (lp ? "lp_" : "gd_") + uklad + ".html";
                wartosci[lp] = Wartosci(w, pole, DrukujBezPustych(w, szablon, "wydruk.pdf", komunikat[lp], ramkaDanych),
                                        false, obiekty);
            }
            EXPECT_EQ(komunikat[1], komunikat[0]);
            EXPECT_EQ(wartosci[1], wartosci[0]);
            EXPECT_TRUE(wartosci[0].ends_with(" " + std::to_string(obiekty) + "\n")) << wartosci[0];
        }
    }
};

// North Carolina's 100 counties (as the sf package ships them), every one
// selected, the data tables' frame 3 pixels wide: each county's data then
// stands well taller than its map, which is centred beside it.
TEST_F(PrintWindowDataBeside, TemplatesWithDataBesideTheMapsPrintNoBlankSheet)
{
    TWarstwaPakietu nc("/usr/lib/R/site-library/sf/shape/nc", zaznaczone);
    JakBlizniacy(nc, "NAME", 100, 3);
}

// North Carolina's 100 counties, every one selected in the layer's order
// (as the data window's "Zaznacz wszystko" and "Zaznacz na mapie" select
// them), in the two grouped templates whose print ended on a sheet of the
// page number and the footer alone (21 and 41 sheets, the template's own
// frame): each sheet holds some of the page beside them, and the page
// number, the footer and every county are printed once.
TEST_F(PrintWindowDataBeside, NoPrintEndsOnASheetOfThePageNumberAndTheFooterAlone)
{
    TWarstwaPakietu nc("/usr/lib/R/site-library/sf/shape/nc", zaznaczone);
    for (const std::string szablon :
         {"mapa_dane_grupa_gd_kolumnypion_poziom.html", "mapa_dane_grupa_lp_kolumnypion_pion.html"}) {
        SCOPED_TRACE(szablon);
        std::string komunikat;
        const std::string pdf = DrukujBezPustych(nc, szablon, "wydruk.pdf", komunikat);
        EXPECT_EQ(komunikat, "Zapisano plik:\r");
        std::istringstream arkusze(
            testsupport::RunSupportScript("closing_sheets.py", {pdf, "Strona 1 z 1", "Wydrukowano programem GEVRA"}));
        int liczba = 0, same = -1;
        std::string pierwsze;
        int numery = 0, stopki = 0;
        arkusze >> liczba >> same >> pierwsze >> numery >> stopki;
        EXPECT_GT(liczba, 10);
        EXPECT_EQ(same, 0) << arkusze.str();
        EXPECT_EQ(numery, 1) << arkusze.str();
        EXPECT_EQ(stopki, 1) << arkusze.str();
        const std::string hrabstwa = Wartosci(nc, "NAME", pdf, false);
        EXPECT_TRUE(hrabstwa.ends_with(" 100\n")) << hrabstwa;
    }
}

// Boston's 506 census tracts (as the spData package ships them) in the
// grouped template with each map's data to its right and a field a row:
// the page holds the groups that fit, the tracts first in the layer, and
// ends with the last of them, with no blank sheet after it.
TEST_F(PrintWindowDataBeside, DataBesideTheMapsCutShortPrintsNoBlankSheet)
{
    TWarstwaPakietu boston("/usr/lib/R/site-library/spData/shapes/boston_tracts", zaznaczone);
    ASSERT_EQ(zaznaczone.GetCount(), 506);
    const std::string szablon = "mapa_dane_grupa_lp_kolumnypion_pion.html";
    std::string komunikat;
    const std::string pdf = DrukujBezPustych(boston, szablon, "wydruk.pdf", komunikat);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(komunikat, m, std::regex("wydrukowano ([0-9]+) z 506 obiektów"))) << komunikat;
    const int w = std::stoi(m[1]);
    EXPECT_GT(w, 0);
    EXPECT_LT(w, 506);
    // The printed tracts' numbers in the layer's order, and no more.
    const std::string tracts = Wartosci(boston, "poltract", pdf, true);
    EXPECT_TRUE(tracts.ends_with(" " + std::to_string(w) + "\n")) << tracts;
}

// Boston's first tracts selected, few enough that no template of the eight
// cuts them (the twins cut all 506 at different group counts, so only a
// set that none cuts prints the same objects in each), and few enough to
// keep eight prints quick.
TEST_F(PrintWindowDataBeside, TractsWithDataBesideTheMapsPrintAsTheirTwins)
{
    TWarstwaPakietu boston("/usr/lib/R/site-library/spData/shapes/boston_tracts", zaznaczone);
    constexpr int kTrakty = 12;
    while (zaznaczone.GetCount() > kTrakty)
        zaznaczone.Delete(zaznaczone.GetCount() - 1);
    JakBlizniacy(boston, "poltract", kTrakty);
}

// Every object of the 506 selected, in the grouped templates whose tables
// run across (a map, its description and a table of one object to each
// group): the block ends after the last whole group that fits, the page
// says how many it holds, a second layout (as every ribbon change makes)
// holds as many, one group more is past a bound, and the objects printed
// and exported are the layer's first ones, value by value, on sheets none
// of which is blank (the PDF's narrow columns wrap a value a letter a
// line: there each object's code is found in order). One laid-out page
// serves every check of a template.
TEST_F(PrintWindowDataTable, GroupedHorizontalTemplatesPrintTheGroupsThatFit)
{
    TWarstwaTraktow trakty(506);
    zaznaczone.Clear();
    TGIS_LayerVector* warstwa = trakty.warstwa->PobierzWarstweGIS();
    ASSERT_NE(warstwa, nullptr);
    for (TGIS_Shape* s = warstwa->FindFirst(GisMaxExtent()); s; s = warstwa->FindNext())
        zaznaczone.Add(s->Uid);
    ASSERT_EQ(zaznaczone.GetCount(), 506);
    for (const std::string szablon :
         {"mapa_dane_grupa_gd_kolumnypoziom_pion.html", "mapa_dane_grupa_lp_kolumnypoziom_pion.html",
          "mapa_dane_grupa_gd_kolumnypoziom_poziom.html", "mapa_dane_grupa_lp_kolumnypoziom_poziom.html"}) {
        SCOPED_TRACE(szablon);
        ui.Komunikaty.clear();
        okno = std::make_unique<TF_Wydruk>();
        ASSERT_TRUE(okno->Utworzone());
        Pokaz(szablon, trakty.raport, trakty.warstwa);
        const std::regex wzor("dane nie mieszczą się na stronie szablonu \"" + szablon +
                              "\"; wydrukowano ([0-9]+) z 506 obiektów");
        const auto wydrukowane = [&] {
            std::smatch m;
            if (ui.Komunikaty.size() != 1u || !std::regex_search(ui.Komunikaty[0].Tekst, m, wzor)) {
                ADD_FAILURE() << testing::PrintToString(ui.Teksty());
                return std::make_pair(-1, std::string());
            }
            return std::make_pair(std::stoi(m[1]), std::string(m[0]));
        };
        const auto [w, niepelna] = wydrukowane();
        ASSERT_GT(w, 0);
        EXPECT_LT(w, 506);
        ui.Komunikaty.clear();
        okno->Renderuj();
        EXPECT_EQ(wydrukowane(), std::make_pair(w, niepelna)) << "a second layout printed other objects";
        ui.Komunikaty.clear();
        TTabele_DaneWydruk& tabele = *okno->ObiektyWydruku().Tabele;
        ASSERT_EQ(tabele.Count(), 506);
        int naStronie = 0;
        for (int i = 0; i < tabele.Count(); ++i)
            naStronie += tabele.Items(i)->WydrukowaneObiekty();
        EXPECT_EQ(naStronie, w);
        EXPECT_EQ(okno->ObiektyWydruku().Mapy->NaStronie(), w);
        {
            // One group more takes the page past a bound.
            okno->Strona().UstawLimitGrup(w + 1);
            tabele.Items(w)->UstawLimitObiektow(-1);
            std::string tresc, powod;
            ASSERT_TRUE(CzytajSzablon(SciezkaSzablonu(szablon), tresc, powod)) << powod;
            TDokumentWydruku wiecej(okno->Strona());
            EXPECT_FALSE(wiecej.UstawStrone(okno->Strona().Rozwin(tresc, szablon, false).Tekst));
            okno->Strona().Problemy().Wyczysc();
            okno->Strona().UstawLimitGrup(w);
            tabele.Items(w)->UstawLimitObiektow(0);
        }
        const std::string pdf = trakty.dir.file("wydruk.pdf");
        const std::string html = trakty.dir.path().string() + "/" + szablon + "_eksport/";
        fs::create_directories(html);
        DrukujIEksportujNiepelna(*okno, ui, [&] { DrukujDoPdf(pdf); }, pdf, html, niepelna);
        // The export's layout said the cut first.
        ASSERT_EQ(ui.Komunikaty.size(), 2u) << testing::PrintToString(ui.Teksty());
        EXPECT_NE(ui.Komunikaty[0].Tekst.find(niepelna), std::string::npos) << ui.Komunikaty[0].Tekst;
        {
            // No sheet blank: the page ends with its last group.
            std::istringstream arkusze(PusteArkusze(trakty.dir, pdf));
            int liczba = 0, puste = -1;
            arkusze >> liczba >> puste;
            EXPECT_EQ(puste, 0) << arkusze.str();
        }
        std::istringstream wynik(SprawdzTabele(trakty, pdf, html + "raport.html", w));
        std::string oczekiwane, zPdf, wPdf, zHtml, wHtml, znaczniki, kody;
        wynik >> oczekiwane >> zPdf >> wPdf >> zHtml >> wHtml >> znaczniki >> kody;
        const std::string n = std::to_string(w * 36);
        EXPECT_EQ(oczekiwane + " " + zHtml + " " + wHtml + " " + znaczniki + " " + kody,
                  n + " True " + n + " True " + std::to_string(w));
        // The maps the page holds, and those only, are exported.
        for (int i = 0; i < okno->ObiektyWydruku().Mapy->Count(); ++i)
            EXPECT_EQ(fs::exists(html + okno->ObiektyWydruku().Mapy->Items(i)->NazwaPliku()), i < w)
                << i;
        okno->close();
    }
}

// Esc in the progress window stops the window's long work at whatever step
// its progress has reached: a layout leaves the page shown before (or none
// on opening) with what prints, printing and export write no file, and the
// window goes on working. The progress window shows at once here, and the
// user presses Esc at the n-th step it asks at. The table has 64 objects,
// the fewest that reach the step its rows take every 64 records: each
// object more only makes every layout of the walk longer.
TEST_F(PrintWindow, EscStopsALongLayoutAndLeavesTheWindowUsable)
{
    TWarstwaTraktow trakty(64);
    zaznaczone.Clear();
    okno->ZwlokaPostepu = std::chrono::milliseconds(0);
    int pytania = 0;
    int esc = 1;
    ui.Przerwanie = [&] { return ++pytania == esc; };
    // Stopped in the table's rows while opening: nothing laid out, nothing
    // said, and the next layout makes the table whole.
    Pokaz("dane_kolumnypion_pion.html", trakty.raport, trakty.warstwa);
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    EXPECT_EQ(okno->Dokument(), nullptr);
    EXPECT_TRUE(okno->TekstStrony().empty());
    EXPECT_EQ(ui.Postep, (std::vector<std::string>{"Rozpocznij(2,0)", "Zakoncz"}));
    pytania = 0;
    esc = 0;
    ASSERT_TRUE(okno->Renderuj());
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    const std::string tekst = okno->TekstStrony();
    EXPECT_NE(tekst.find(">K63<"), std::string::npos);
    QTextDocument* dokument = okno->Dokument();
    ASSERT_NE(dokument, nullptr);
    // Stopped at each step of a layout in turn, until one runs to its end.
    int kroki = 0;
    for (esc = 1;; ++esc) {
        SCOPED_TRACE(esc);
        pytania = 0;
        ui.Postep.clear();
        const bool ulozona = okno->Renderuj();
        EXPECT_EQ(ui.Postep, (std::vector<std::string>{"Rozpocznij(2,0)", "Zakoncz"}));
        if (ulozona) {
            kroki = esc - 1;
            break;
        }
        EXPECT_EQ(okno->Dokument(), dokument);
        EXPECT_EQ(okno->HTMLViewer()->document(), dokument);
        EXPECT_EQ(okno->TekstStrony(), tekst);
        EXPECT_FALSE(okno->Aktualizacja());
        ASSERT_LT(esc, 50);
    }
    EXPECT_GE(kroki, 3);
    EXPECT_EQ(okno->TekstStrony(), tekst);
    EXPECT_TRUE(ui.Komunikaty.empty()) << ui.Teksty().front();
    // Printing and export stopped at their first step: no file, and the
    // user is told so.
    esc = 1;
    pytania = 0;
    const std::string pdf = trakty.dir.file("wydruk.pdf");
    DrukujDoPdf(pdf);
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(ui.Teksty(),
              std::vector<std::string>{"Przerwano drukowanie na życzenie użytkownika. Nie zapisano pliku:\r" + pdf});
    ui.Komunikaty.clear();
    const std::string html = trakty.dir.path().string() + "/";
    ui.Ustawienia[TF_EksportHTML::kUstawienie] = html;
    okno->PokazEksport = [](TF_EksportHTML&) { return true; };
    pytania = 0;
    okno->A_EksportHTML()->trigger();
    EXPECT_FALSE(fs::exists(html + "raport.html"));
    EXPECT_EQ(ui.Teksty(),
              std::vector<std::string>{"Przerwano eksport strony na życzenie użytkownika. Nie zapisano pliku:\r" +
                                       html + "raport.html"});
    ui.Komunikaty.clear();
    EXPECT_EQ(okno->TekstStrony(), tekst);
    // Without Esc the same window prints and exports the whole page.
    ui.Przerwanie = nullptr;
    DrukujDoPdf(pdf);
    EXPECT_EQ(ui.Teksty(), std::vector<std::string>{"Zapisano plik:\r" + pdf});
    EXPECT_TRUE(fs::exists(pdf));
    ui.Komunikaty.clear();
    okno->A_EksportHTML()->trigger();
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_EQ(ui.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Informacja) << ui.Komunikaty[0].Tekst;
    EXPECT_TRUE(fs::exists(html + "raport.html"));
    okno->close();
}

// The program's own interface with its progress window, its boxes
// recorded (and its settings kept in memory), where the user presses Esc in
// the progress window when the work asks for the n-th time.
struct UslugiZEscWOknie : TUslugiProgramu {
    UslugiZEscWOknie() : poprzednie_(GetUiServices()) { SetUiServices(this); }
    ~UslugiZEscWOknie() override { SetUiServices(poprzednie_); }
    void PokazKomunikat(const TKomunikat& k) override { Komunikaty.push_back(k); }
    std::string OdczytajUstawienie(const std::string& sciezka) override { return Ustawienia[sciezka]; }
    void ZapiszUstawienie(const std::string& sciezka, const std::string& wartosc) override
    {
        Ustawienia[sciezka] = wartosc;
    }
    bool PrzerwanieZadane() override
    {
        if (++Pytania == Esc) {
            EXPECT_TRUE(OknoPostepu() && OknoPostepu()->isVisible());
            if (OknoPostepu())
                uitest::EscWTrakcie(OknoPostepu()->windowHandle());
        }
        return TUslugiProgramu::PrzerwanieZadane();
    }
    std::vector<TKomunikat> Komunikaty;
    std::map<std::string, std::string> Ustawienia;
    int Esc = 0;
    int Pytania = 0;

private:
    UiServices* poprzednie_;
};

// Esc pressed in the progress window itself, which the print window (run
// modally, as the program runs it) would otherwise block, stops printing
// and export at every step: the user is told that nothing was written, and
// the file of the chosen name, made by another program, stays as it was
// until a whole new one takes its place.
TEST_F(PrintWindow, EscInTheProgressWindowStopsEveryStepAndKeepsTheOldFile)
{
    // Two sheets: a step between them too.
    TWarstwaTraktow trakty(20);
    zaznaczone.Clear();
    okno->ZwlokaPostepu = std::chrono::milliseconds(0);
    okno->setWindowModality(Qt::ApplicationModal);
    Pokaz("dane_kolumnypoziom_pion.html", trakty.raport, trakty.warstwa);
    ASSERT_NE(okno->Dokument(), nullptr);
    UslugiZEscWOknie uslugi;
    const std::string pdf = trakty.dir.file("wydruk.pdf");
    const std::string html = trakty.dir.file("raport.html");
    testsupport::WriteFile(pdf, "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                                "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
    testsupport::WriteFile(html, "<html><body>stara strona</body></html>\n");
    uslugi.Ustawienia[TF_EksportHTML::kUstawienie] = trakty.dir.path().string() + "/";
    okno->PokazEksport = [](TF_EksportHTML&) { return true; };
    const struct {
        const char* czynnosc;
        std::string plik;
        std::function<void()> uruchom;
        std::string przerwane;
    } przypadki[] = {
        {"print", pdf, [&] { DrukujDoPdf(pdf); },
         "Przerwano drukowanie na życzenie użytkownika. Nie zapisano pliku:\r" + pdf},
        {"export", html, [&] { okno->A_EksportHTML()->trigger(); },
         "Przerwano eksport strony na życzenie użytkownika. Nie zapisano pliku:\r" + html},
    };
    for (const auto& p : przypadki) {
        const std::string stary = testsupport::ReadFile(p.plik);
        std::set<std::string> pliki;
        for (const auto& f : fs::directory_iterator(trakty.dir.path()))
            pliki.insert(f.path().filename().string());
        for (uslugi.Esc = 1;; ++uslugi.Esc) {
            SCOPED_TRACE(std::string(p.czynnosc) + " stopped at step " + std::to_string(uslugi.Esc));
            uslugi.Pytania = 0;
            uslugi.Komunikaty.clear();
            p.uruchom();
            ASSERT_EQ(uslugi.Komunikaty.size(), 1u);
            const bool zapisano = uslugi.Komunikaty[0].Tekst.rfind("Zapisano plik:\r" + p.plik, 0) == 0;
            if (zapisano || uslugi.Pytania < uslugi.Esc) {
                // No step was left to stop: the whole new file.
                EXPECT_LT(uslugi.Pytania, uslugi.Esc) << "Esc was not heard";
                EXPECT_TRUE(zapisano) << uslugi.Komunikaty[0].Tekst;
                EXPECT_TRUE(testsupport::ReadFile(p.plik) != stary) << "the new file is in place";
                EXPECT_GE(uslugi.Esc, 3);
                break;
            }
            EXPECT_EQ(uslugi.Komunikaty[0].Tekst, p.przerwane);
            EXPECT_EQ(uslugi.Komunikaty[0].Rodzaj, TRodzajKomunikatu::Informacja);
            EXPECT_TRUE(fs::exists(p.plik) && testsupport::ReadFile(p.plik) == stary) << "the old file is as it was";
            std::set<std::string> teraz;
            for (const auto& f : fs::directory_iterator(trakty.dir.path()))
                teraz.insert(f.path().filename().string());
            EXPECT_EQ(teraz, pliki) << "nothing is left beside it";
            EXPECT_FALSE(uslugi.OknoPostepu()->isVisible());
            ASSERT_LT(uslugi.Esc, 30);
        }
    }
    okno->close();
}

// Closing gives the main map back the view it had when the window was
// shown, whatever the pictures and "1:1" did to it: from the start-up view
// (the whole map and some more, wider than the full extent, which a zoom
// of the viewer's own would not keep), from a view zoomed in on an object
// and moved, and after "1:1"; the next zoom lands where it would have
// without the window.
TEST_F(PrintWindow, ClosingGivesTheMapBackItsZoomAndCentre)
{
    ASSERT_TRUE(viewer.RestrictedDrag());
    const TGIS_Extent e = viewer.Extent();
    const double dx = (e.XMax - e.XMin) * 0.4, dy = (e.YMax - e.YMin) * 0.4;
    TGIS_Shape* obiekt = gis->GetShape(zaznaczone.Get(1));
    ASSERT_NE(obiekt, nullptr);
    const TGIS_Point srodek = obiekt->GetCentroid();
    zaznaczone.Clear();
    zaznaczone.Add(obiekt->Uid);
    const struct {
        const char* widok;
        std::function<void()> ustaw;
        bool pelny;
    } przypadki[] = {
        {"start", [&] { viewer.SetVisibleExtent(GisExtent(e.XMin - dx, e.YMin - dy, e.XMax + dx, e.YMax + dy)); },
         false},
        {"powiekszony",
         [&] {
             viewer.SetZoom(viewer.GetFullExtentZoom() * 9.38);
             viewer.MoveCenterTo(srodek);
             viewer.ScrollByPixels(37, -21);
         },
         false},
        {"1:1",
         [&] {
             viewer.SetZoom(viewer.GetFullExtentZoom() * 9.38);
             viewer.MoveCenterTo(srodek);
         },
         true},
    };
    for (const auto& p : przypadki) {
        SCOPED_TRACE(p.widok);
        // Where the next zoom lands without the window.
        p.ustaw();
        viewer.SetZoom(viewer.Zoom() * 2);
        const TGIS_Extent powiekszony = viewer.GetVisibleExtent();
        p.ustaw();
        const TGIS_ViewerView przed = viewer.View();
        const TGIS_Extent widoczny = viewer.GetVisibleExtent();
        if (std::string(p.widok) == "start") {
            EXPECT_LT(viewer.Zoom() / viewer.GetFullExtentZoom(), 0.8);
        }
        Pokaz("mapa_1x1_pion.html");
        EXPECT_DOUBLE_EQ(okno->ZapamietanePowiekszenie(), przed.Zoom);
        if (p.pelny)
            okno->A_PowiekszFull()->trigger();
        okno->A_Zamknij()->trigger();
        EXPECT_DOUBLE_EQ(viewer.Zoom(), przed.Zoom);
        EXPECT_DOUBLE_EQ(viewer.Center().X, przed.Center.X);
        EXPECT_DOUBLE_EQ(viewer.Center().Y, przed.Center.Y);
        EXPECT_DOUBLE_EQ(viewer.Origin().X, przed.Origin.X);
        EXPECT_DOUBLE_EQ(viewer.Origin().Y, przed.Origin.Y);
        const TGIS_Extent po = viewer.GetVisibleExtent();
        EXPECT_DOUBLE_EQ(po.XMin, widoczny.XMin);
        EXPECT_DOUBLE_EQ(po.YMax, widoczny.YMax);
        EXPECT_DOUBLE_EQ(po.XMax, widoczny.XMax);
        EXPECT_DOUBLE_EQ(po.YMin, widoczny.YMin);
        viewer.SetZoom(viewer.Zoom() * 2);
        const TGIS_Extent potem = viewer.GetVisibleExtent();
        EXPECT_DOUBLE_EQ(potem.XMin, powiekszony.XMin);
        EXPECT_DOUBLE_EQ(potem.YMax, powiekszony.YMax);
        EXPECT_DOUBLE_EQ(potem.XMax, powiekszony.XMax);
        EXPECT_DOUBLE_EQ(potem.YMin, powiekszony.YMin);
    }
}

// The main map is a window with scroll bars, which keeps its centre with
// what it shows and remembers its view for a resize. After one print
// window that used "1:1", a scroll, and a second window with or without
// "1:1", the map shows what it showed, its centre at the middle of it,
// its scroll bars where they stood; a resize keeps that view, and the
// next zoom lands where it would have without the windows.
TEST_F(PrintWindow, AfterOneToOneTheMapWindowGetsItsViewScrollBarsAndCentreBack)
{
    bool wolna = false;
    TRaportCollectionItem* drugi = raporty.OtworzRaport(testsupport::SourcePath("samples/sample.gvr"), &wolna);
    ASSERT_NE(drugi, nullptr);
    drugi->ZaladujWarstwy();
    TWarstwaCollectionItem* warstwa = drugi->GetWarstwy()->PobierzWarstwe(0);
    TGIS_ViewerWnd mapa;
    mapa.SetScrollBars(ssBoth);
    mapa.resize(800, 600);
    mapa.show();
    QCoreApplication::processEvents();
    mapa.AddLayer(warstwa->PobierzWarstweGIS());
    mapa.FullExtent();
    mapa.SetZoom(mapa.GetFullExtentZoom() * 4);
    mapa.ScrollBy(-57, 31);
    QCoreApplication::processEvents();
    const auto srodekEkranu = [&] {
        const TGIS_Extent v = mapa.GetVisibleExtent();
        return GisPoint((v.XMin + v.XMax) / 2, (v.YMin + v.YMax) / 2);
    };
    const auto pokaz = [&](bool pelny) {
        okno->UstawSzablon("mapa_1x1_pion.html");
        okno->Raport = drugi;
        okno->Warstwa = warstwa;
        okno->Zaznaczone = &zaznaczone;
        okno->OknoMapy = &mapa;
        okno->WspolczynnikPowiekszenia = mapa.Zoom() / mapa.GetFullExtentZoom();
        okno->show();
        if (pelny)
            okno->A_PowiekszFull()->trigger();
        okno->A_Zamknij()->trigger();
        QCoreApplication::processEvents();
    };
    for (const bool pelny : {true, false, true}) {
        SCOPED_TRACE(pelny);
        // Where the next zoom lands without the window.
        const TGIS_ViewerView wzor = mapa.View();
        mapa.SetZoom(wzor.Zoom * 2);
        const TGIS_Extent powiekszony = mapa.GetVisibleExtent();
        mapa.SetZoom(wzor.Zoom);
        mapa.SetCenter(wzor.Center);
        QCoreApplication::processEvents();
        const TGIS_ViewerView przed = mapa.View();
        const TGIS_Extent widoczny = mapa.GetVisibleExtent();
        const int poziomy = mapa.horizontalScrollBar()->value(), pionowy = mapa.verticalScrollBar()->value();
        ASSERT_NEAR(przed.Center.X, srodekEkranu().X, 1 / przed.Zoom);
        ASSERT_NEAR(przed.Center.Y, srodekEkranu().Y, 1 / przed.Zoom);

        pokaz(pelny);
        EXPECT_DOUBLE_EQ(mapa.Zoom(), przed.Zoom);
        const TGIS_Extent po = mapa.GetVisibleExtent();
        EXPECT_DOUBLE_EQ(po.XMin, widoczny.XMin);
        EXPECT_DOUBLE_EQ(po.YMax, widoczny.YMax);
        EXPECT_NEAR(mapa.Center().X, srodekEkranu().X, 1 / przed.Zoom);
        EXPECT_NEAR(mapa.Center().Y, srodekEkranu().Y, 1 / przed.Zoom);
        EXPECT_EQ(mapa.horizontalScrollBar()->value(), poziomy);
        EXPECT_EQ(mapa.verticalScrollBar()->value(), pionowy);
        // A resize there and back keeps the view to the pixel.
        mapa.resize(800, 640);
        QCoreApplication::processEvents();
        mapa.resize(800, 600);
        QCoreApplication::processEvents();
        const TGIS_Extent poZmianie = mapa.GetVisibleExtent();
        EXPECT_NEAR(poZmianie.XMin, widoczny.XMin, 1 / przed.Zoom);
        EXPECT_NEAR(poZmianie.YMax, widoczny.YMax, 1 / przed.Zoom);
        mapa.SetZoom(mapa.Zoom() * 2);
        const TGIS_Extent potem = mapa.GetVisibleExtent();
        EXPECT_NEAR(potem.XMin, powiekszony.XMin, 1 / przed.Zoom);
        EXPECT_NEAR(potem.YMax, powiekszony.YMax, 1 / przed.Zoom);
        mapa.SetZoom(przed.Zoom);
        // The user scrolls before the next window.
        mapa.ScrollBy(45, -25);
        QCoreApplication::processEvents();
    }
    mapa.Close();
}

} // namespace
