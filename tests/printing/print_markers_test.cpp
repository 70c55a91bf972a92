// The marker reader and the expansion: the syntax table, entities judged by
// Python's html.unescape, nesting and count bounds, and bad input that
// costs only its own marker with one report per layout.
#include "printing/print_markers.h"

#include "support/fake_ui_services.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Atrybuty = std::vector<std::pair<std::string, std::string>>;

struct PrzypadekZnacznika {
    const char* tekst;
    bool dobry;
    const char* slowo;
    Atrybuty atrybuty;
};

TEST(PrintMarkers, ReadsTheMarkerSyntax)
{
    const std::vector<PrzypadekZnacznika> przypadki = {
        {"<!--#GEVRA_MAPA szerokosc=200 wysokosc=100 wyrownanie=center GEVRA_MAPA-->",
         true,
         "GEVRA_MAPA",
         {{"szerokosc", "200"}, {"wysokosc", "100"}, {"wyrownanie", "center"}}},
        // Quotes of both kinds hold blanks and hyphens; an empty value is
        // two quotes.
        {"<!--#GEVRA_TYTUL tekst='Mapa - Polska' czcionka=\"Times New\" opis='' GEVRA_TYTUL-->",
         true,
         "GEVRA_TYTUL",
         {{"tekst", "Mapa - Polska"}, {"czcionka", "Times New"}, {"opis", ""}}},
        // An unquoted value ends at a hyphen; the rest of that word is no
        // attribute.
        {"<!--#GEVRA_TYTUL czcionka=Sans-Serif rozmiar=12 GEVRA_TYTUL-->",
         true,
         "GEVRA_TYTUL",
         {{"czcionka", "Sans"}, {"rozmiar", "12"}}},
        // Blanks around "=", tabs and line ends between attributes.
        {"<!--#GEVRA_DANE szerokosc = 300\tkierunekkolumn =pion\r\n ramkarozmiar= 2 GEVRA_DANE-->",
         true,
         "GEVRA_DANE",
         {{"szerokosc", "300"}, {"kierunekkolumn", "pion"}, {"ramkarozmiar", "2"}}},
        // A keyword in lower case is still a marker; the closing keyword
        // may follow the last value without a blank.
        {"<!--#gevra_tytul tekst=A gevra_tytul-->", true, "gevra_tytul", {{"tekst", "A"}}},
        {"<!--#GEVRA_MAPA szerokosc=5 GEVRA_MAPA  -->", true, "GEVRA_MAPA", {{"szerokosc", "5"}}},
        // The closing keyword in a case of its own still closes.
        {"<!--#GEVRA_TYTUL tekst=A Gevra_Tytul-->", true, "GEVRA_TYTUL", {{"tekst", "A"}}},
        {"<!--#gevra_Mapa szerokosc=5 GEVRA_MAPA-->", true, "gevra_Mapa", {{"szerokosc", "5"}}},
        // Entities in quoted values are decoded.
        {"<!--#GEVRA_TYTUL tekst='&lt;b&gt; &amp; &#322;&#x105; &quot;x&quot; &oacute;' GEVRA_TYTUL-->",
         true,
         "GEVRA_TYTUL",
         {{"tekst", "<b> & łą \"x\" ó"}}},
        // Broken markers: no closing keyword, an unclosed quote, no keyword.
        {"<!--#GEVRA_TYTUL tekst=A-->", false, "", {}},
        {"<!--#GEVRA_TYTUL tekst='A GEVRA_TYTUL-->", false, "", {}},
        {"<!--# tekst=A-->", false, "", {}},
        {"<!--#GEVRA_TYTUL tekst=A GEVRA_MAPA-->", false, "", {}},
    };
    for (const PrzypadekZnacznika& p : przypadki) {
        TZnacznikWydruku z;
        std::string blad;
        size_t koniec = 0;
        const bool dobry = CzytajZnacznik(p.tekst, 0, z, blad, koniec);
        EXPECT_EQ(dobry, p.dobry) << p.tekst << " " << blad;
        if (!dobry || !p.dobry) {
            EXPECT_FALSE(blad.empty()) << p.tekst;
            continue;
        }
        EXPECT_EQ(z.Slowo, p.slowo) << p.tekst;
        EXPECT_EQ(z.Atrybuty, p.atrybuty) << p.tekst;
        EXPECT_EQ(z.Koniec, std::string(p.tekst).size()) << p.tekst;
    }
}

TEST(PrintMarkers, AttributeNamesIgnoreCaseValuesDoNot)
{
    TProblemyWydruku problemy("t.html");
    TAtrybutyZnacznika a("GEVRA_TYTUL", {{"Pogrubienie", "t"}, {"KOLOR", "ff8000"}, {"rozmiar", "-3"}}, &problemy);
    bool flaga = true;
    ASSERT_TRUE(a.Flaga("pogrubienie", flaga));
    EXPECT_FALSE(flaga) << "only \"T\" sets a flag";
    std::uint32_t kolor = 0;
    ASSERT_TRUE(a.Kolor("kolor", kolor));
    EXPECT_EQ(kolor, 0x0080FFu) << "lower-case digits read as upper-case ones";
    int n = 0;
    ASSERT_TRUE(a.Calkowita("Rozmiar", n));
    EXPECT_EQ(n, -3);
    EXPECT_EQ(problemy.Liczba(), 0);
}

TEST(PrintMarkers, BadValuesKeepTheDefaultAndAreReported)
{
    TProblemyWydruku problemy("zly.html");
    TAtrybutyZnacznika a(
        "GEVRA_MAPA", {{"szerokosc", "12a"}, {"wysokosc", "99999999999"}, {"kolor", "12345"}, {"x", " 5"}}, &problemy);
    int n = 7;
    EXPECT_FALSE(a.Calkowita("szerokosc", n));
    EXPECT_FALSE(a.Calkowita("wysokosc", n));
    EXPECT_FALSE(a.Calkowita("x", n));
    EXPECT_EQ(n, 7);
    std::uint32_t kolor = 5;
    EXPECT_FALSE(a.Kolor("kolor", kolor));
    EXPECT_EQ(kolor, 5u);
    EXPECT_EQ(problemy.Liczba(), 4);
    const std::string tekst = problemy.Tekst();
    EXPECT_NE(tekst.find("zly.html"), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("GEVRA_MAPA"), std::string::npos) << tekst;
    EXPECT_NE(tekst.find("szerokosc=\"12a\""), std::string::npos) << tekst;
}

TEST(PrintMarkers, EntitiesDecodeAsPythonUnescapes)
{
    const std::vector<std::string> teksty = {"&amp;&lt;&gt;&quot;&apos;",
                                             "&nbsp;&copy;&reg;&deg;&euro;&ndash;&mdash;&hellip;",
                                             "&bdquo;cytat&rdquo; &laquo;x&raquo;",
                                             "&Aogon;&aogon;&Cacute;&lstrok;&Zdot;&zacute;&oacute;",
                                             "&#65;&#x42;&#X43;&#0;&#128;&#150;&#x1F600;&#xD800;&#1114112;",
                                             "&unknownentity; & ; &#; &#x;",
                                             "a&ampb",
                                             "&times;&divide;&plusmn;&sect;&para;&middot;"};
    testsupport::TempDir dir;
    std::string wejscie;
    for (const std::string& t : teksty)
        wejscie += t + "\n";
    testsupport::WriteFile(dir.file("in.txt"), wejscie);
    std::string wyjscie;
    ASSERT_EQ(testsupport::Run(testsupport::Python() +
                                   " -c 'import html,sys\nfor l in open(sys.argv[1],encoding=\"utf-8\"):\n"
                                   "    sys.stdout.write(html.unescape(l))' " +
                                   testsupport::ShellQuote(dir.file("in.txt")),
                               &wyjscie),
              0);
    std::string nasze;
    for (const std::string& t : teksty)
        nasze += DekodujEncje(t) + "\n";
    // "&ampb" without ";" is a legacy form Python decodes; templates write
    // entities with ";", and the reader leaves the bare form as it stands.
    const std::string bezStarej = wyjscie.replace(wyjscie.find("a&b"), 3, "a&ampb");
    EXPECT_EQ(nasze, bezStarej);
}

TEST(PrintMarkers, FindsMarkersInDocumentOrderOutsideComments)
{
    const std::string tekst = "<p><!--#A x=1 A--></p><!-- <!--#B B--> --><!--#C y='-' C--><!--#D D";
    TProblemyWydruku problemy("t");
    const auto znaczniki = ZnajdzZnaczniki(tekst, &problemy);
    ASSERT_EQ(znaczniki.size(), 2u);
    EXPECT_EQ(znaczniki[0].Slowo, "A");
    EXPECT_EQ(znaczniki[1].Slowo, "C");
    EXPECT_EQ(problemy.Liczba(), 1) << "the unclosed last marker";
}

std::string Odpowiedz(const TAtrybutyZnacznika& a)
{
    std::string w;
    if (a.Slowo() == "X" && a.Wartosc("v", w))
        return "[" + w + "]";
    if (a.Slowo() == "N")
        return "(<!--#X v=in X-->)";
    if (a.Slowo() == "SELF")
        return "<!--#SELF SELF-->";
    return {};
}

TEST(PrintMarkers, ExpandsNestedMarkersAndKeepsWhereEachStood)
{
    TProblemyWydruku problemy("t");
    const TRozwinietaStrona s = TRozwijanieZnacznikow().Rozwin(
        "a<!--#X v=1 X-->b<!--#N N-->c<!--#UNKNOWN UNKNOWN--><!-- plain -->d", Odpowiedz, problemy);
    EXPECT_EQ(s.Tekst, "a[1]b([in])c<!-- plain -->d");
    ASSERT_EQ(s.Znaczniki.size(), 4u);
    EXPECT_EQ(s.Znaczniki[0].Tekst, "<!--#X v=1 X-->");
    EXPECT_EQ(s.Znaczniki[0].Wynik, "[1]");
    EXPECT_EQ(s.Znaczniki[1].Wynik, "(<!--#X v=in X-->)");
    EXPECT_EQ(s.Znaczniki[2].Glebokosc, 1);
    EXPECT_EQ(s.Znaczniki[3].Wynik, "");
    EXPECT_EQ(problemy.Liczba(), 0);
}

TEST(PrintMarkers, SelfNestingStopsAtTheDepthBoundWithOneReport)
{
    FakeUiServices ui;
    TProblemyWydruku problemy("petla.html");
    const TRozwinietaStrona s = TRozwijanieZnacznikow().Rozwin("<!--#SELF SELF-->after", Odpowiedz, problemy);
    EXPECT_EQ(s.Tekst, "after");
    EXPECT_EQ(static_cast<int>(s.Znaczniki.size()), TRozwijanieZnacznikow::MaksymalnaGlebokosc + 1);
    EXPECT_EQ(problemy.Liczba(), 1);
    problemy.Zglos();
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("petla.html"), std::string::npos);
    EXPECT_EQ(problemy.Liczba(), 0);
}

// A text that answers with markers of its own (a title naming the title
// six times) is expanded once, not again at every level: the page stays
// the size of its parts and the rest is one report.
TEST(PrintMarkers, MarkersInAnAnswerAreExpandedOnceNotAgainAtEveryLevel)
{
    std::string tytul;
    for (int i = 0; i < 6; ++i)
        tytul += "<b><!--#T T--></b>";
    int wywolania = 0;
    const auto odpowiedz = [&](const TAtrybutyZnacznika&) {
        ++wywolania;
        return tytul;
    };
    FakeUiServices ui;
    TProblemyWydruku problemy("tytul.html");
    const TRozwinietaStrona s = TRozwijanieZnacznikow().Rozwin("<!--#T T-->", odpowiedz, problemy);
    EXPECT_EQ(wywolania, 7);
    // Six titles, each holding six empty ones.
    EXPECT_EQ(s.Tekst.size(), 6u * (7 + 6 * 7));
    EXPECT_EQ(problemy.Liczba(), 36);
    problemy.Zglos();
    ASSERT_EQ(ui.Komunikaty.size(), 1u);
    EXPECT_NE(ui.Komunikaty[0].Tekst.find("nie jest rozwijany"), std::string::npos) << ui.Komunikaty[0].Tekst;
}

// A marker longer than the bound gives nothing; a page past its size stops
// there; both are reported.
TEST(PrintMarkers, AMarkerOrAPageBeyondItsBoundStopsWithAReport)
{
    TProblemyWydruku problemy("duzy.html");
    const std::string dlugi =
        "<!--#X v='" + std::string(TRozwijanieZnacznikow::MaksymalnaDlugoscZnacznika, 'a') + "' X-->";
    TRozwinietaStrona s = TRozwijanieZnacznikow().Rozwin("a" + dlugi + "b<!--#X v=1 X-->", Odpowiedz, problemy);
    EXPECT_EQ(s.Tekst, "ab[1]");
    ASSERT_EQ(problemy.Liczba(), 1);
    EXPECT_NE(problemy.Opisy()[0].find("dłuższy niż 64 KB"), std::string::npos) << problemy.Opisy()[0];

    // A marker whose HTML would take the page past its size gives nothing,
    // whole: the page is never cut inside the HTML of a marker, and the
    // markers after it that fit are kept.
    problemy.Wyczysc();
    TRozwijanieZnacznikow male;
    male.Rozmiar = 1000;
    int wywolania = 0;
    s = male.Rozwin(
        "<p><!--#M M--></p><p><!--#M M--></p><p><!--#M M--></p><p><!--#K K--></p>",
        [&](const TAtrybutyZnacznika& a) {
            ++wywolania;
            return a.Slowo() == "K" ? std::string("<b>k</b>") : "<i>" + std::string(400, 'm') + "</i>";
        },
        problemy);
    const std::string m = "<i>" + std::string(400, 'm') + "</i>";
    EXPECT_EQ(s.Tekst, "<p>" + m + "</p><p>" + m + "</p><p></p><p><b>k</b></p>");
    EXPECT_EQ(wywolania, 4);
    EXPECT_EQ(s.Niepelna, "strona dłuższa niż 1000 bajtów; liczba pominiętych znaczników: 1");
    ASSERT_EQ(problemy.Liczba(), 1);
    EXPECT_EQ(problemy.Opisy()[0], s.Niepelna);
    EXPECT_EQ(TRozwijanieZnacznikow::MaksymalnyRozmiar, std::size_t{64} << 20);
}

// The expansion leaves a text without a blank as it stands: only the
// document Qt builds from it is broken for its layout (page_layout_bounds.h),
// so what the page exports is what was written.
TEST(PrintMarkers, ATextThatRunsOnStandsAsWritten)
{
    TProblemyWydruku problemy("tekst.html");
    const std::string tekst(1 << 20, 'T');
    const TRozwinietaStrona s = TRozwijanieZnacznikow().Rozwin("<p>" + tekst + "</p>", Odpowiedz, problemy);
    EXPECT_EQ(s.Tekst, "<p>" + tekst + "</p>");
    EXPECT_EQ(problemy.Liczba(), 0);
}

TEST(PrintMarkers, MalformedTemplatesLayOutWhatTheyCan)
{
    // NUL bytes, an unclosed quote, an unclosed marker and comment; 10^5
    // markers; nothing hangs and every problem is counted in one report.
    std::string tekst("x\0y", 3);
    tekst += "<!--#X v='open X--><!--#X v=2 X-->";
    for (int i = 0; i < 100000; ++i)
        tekst += "<!--#X v=" + std::to_string(i % 10) + " X-->";
    tekst += "<!--#X v=3 ";
    TProblemyWydruku problemy("zle.html");
    const TRozwinietaStrona s = TRozwijanieZnacznikow().Rozwin(tekst, Odpowiedz, problemy);
    EXPECT_EQ(s.Tekst.substr(0, 3), std::string("x\0y", 3));
    EXPECT_EQ(s.Znaczniki.size(), 100001u) << "the broken markers give nothing";
    // The two broken markers; the answers' 300 KB without a blank are the
    // document's to break.
    EXPECT_EQ(problemy.Liczba(), 2);
    EXPECT_LE(static_cast<int>(problemy.Opisy().size()), TProblemyWydruku::MaksymalnieNazwanych);
}

} // namespace

namespace {

// What a page lost goes with it: nothing for a whole page, and every
// reason an object gave for one it left short (a data table cut), kept
// across the layout's problems.
TEST(PrintMarkers, APageCutShortSaysSo)
{
    TProblemyWydruku problemy("t");
    TRozwinietaStrona s = TRozwijanieZnacznikow().Rozwin("<table><tr><td>a</td></tr></table><!--#X v=1 X-->",
                                                         Odpowiedz, problemy);
    EXPECT_FALSE(s.Tekst.empty());
    EXPECT_EQ(s.Niepelna, "");
    s = TRozwijanieZnacznikow().Rozwin(
        "<!--#X X--><!--#X X-->",
        [&](const TAtrybutyZnacznika&) {
            problemy.DodajNiepelna("tabela danych dłuższa niż 1 MB; wydrukowano 2 z 3 obiektów");
            return std::string("<table></table>");
        },
        problemy);
    EXPECT_EQ(s.Tekst, "<table></table><table></table>");
    EXPECT_EQ(s.Niepelna, "tabela danych dłuższa niż 1 MB; wydrukowano 2 z 3 obiektów; "
                          "tabela danych dłuższa niż 1 MB; wydrukowano 2 z 3 obiektów");
    EXPECT_EQ(problemy.Liczba(), 2);
    problemy.Wyczysc();
    EXPECT_EQ(problemy.Niepelna(), "");
}

} // namespace
