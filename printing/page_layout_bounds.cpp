#include "printing/page_layout_bounds.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr std::string_view kPodzial = "&#8203;";

bool Litera(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool LiteraLubCyfra(char c) { return Litera(c) || (c >= '0' && c <= '9'); }

bool Odstep(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

char Mala(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The position after the first `wzor` from `od` (ASCII letters in any
// case), or the end of the text.
std::size_t ZaWzorem(std::string_view tekst, std::size_t od, std::string_view wzor)
{
    const auto it = std::search(tekst.begin() + static_cast<std::ptrdiff_t>(od), tekst.end(), wzor.begin(), wzor.end(),
                                [](char a, char b) { return Mala(a) == Mala(b); });
    return it == tekst.end() ? tekst.size() : static_cast<std::size_t>(it - tekst.begin()) + wzor.size();
}

struct TZnacznikHtml {
    std::size_t Koniec = 0; // after its '>' (or the end of the text)
    std::string Nazwa;      // lower case; empty for a comment or declaration
    bool Zamykajacy = false;
};

// The markup at `i` (a '<'), or false when the '<' is text.
bool CzytajZnacznikHtml(std::string_view tekst, std::size_t i, TZnacznikHtml& z)
{
    const std::size_t n = tekst.size();
    const char nastepny = i + 1 < n ? tekst[i + 1] : '\0';
    z = {};
    if (tekst.compare(i, 4, "<!--") == 0) {
        z.Koniec = ZaWzorem(tekst, i + 4, "-->");
        return true;
    }
    if (nastepny == '!' || nastepny == '?') {
        z.Koniec = ZaWzorem(tekst, i + 2, ">");
        return true;
    }
    std::size_t p = i + 1;
    if (nastepny == '/') {
        z.Zamykajacy = true;
        ++p;
    }
    if (p >= n || !Litera(tekst[p]))
        return false;
    while (p < n && LiteraLubCyfra(tekst[p]))
        z.Nazwa += Mala(tekst[p++]);
    // The attributes: a quote that starts a value runs to its match, and
    // what it holds is no markup.
    bool poczatekSlowa = true;
    while (p < n && tekst[p] != '>') {
        const char c = tekst[p];
        if ((c == '"' || c == '\'') && poczatekSlowa && !z.Zamykajacy) {
            const std::size_t q = tekst.find(c, p + 1);
            p = q == std::string_view::npos ? n : q + 1;
            poczatekSlowa = false;
            continue;
        }
        poczatekSlowa = Odstep(c) || c == '=';
        ++p;
    }
    z.Koniec = std::min(p + 1, n);
    return true;
}

} // namespace

TUkladStrony OgraniczUkladStrony(std::string& tekst, std::size_t maksymalneSlowo, std::size_t maksymalnieKomorek)
{
    TUkladStrony uklad;
    const std::string_view zrodlo(tekst);
    std::string wynik;
    wynik.reserve(tekst.size() + tekst.size() / 128);
    int glebokosc = 0;
    std::size_t slowo = 0; // bytes since the last place a line may break
    bool encja = false;    // inside "&...;"
    std::size_t i = 0;
    // The text goes over in runs, from `ciag` up to where a break or markup
    // is met.
    std::size_t ciag = 0;
    const auto dopisz = [&](std::size_t doMiejsca) {
        wynik.append(zrodlo.substr(ciag, doMiejsca - ciag));
        ciag = doMiejsca;
    };
    TZnacznikHtml z;
    while (i < zrodlo.size()) {
        const char c = zrodlo[i];
        if (c == '<' && CzytajZnacznikHtml(zrodlo, i, z)) {
            dopisz(i);
            encja = false;
            const bool komorka = z.Nazwa == "td" || z.Nazwa == "th";
            if (komorka && !z.Zamykajacy && ++uklad.Komorki > maksymalnieKomorek) {
                --uklad.Komorki;
                uklad.Obciety = true;
                break;
            }
            if (z.Nazwa == "table") {
                glebokosc = z.Zamykajacy ? std::max(0, glebokosc - 1) : glebokosc + 1;
                uklad.Zagniezdzenie = std::max(uklad.Zagniezdzenie, glebokosc);
            }
            std::size_t dalej = z.Koniec;
            // A style sheet or a script is no text of the page: it goes
            // as it stands, up to its closing tag.
            if (!z.Zamykajacy && (z.Nazwa == "style" || z.Nazwa == "script")) {
                const std::size_t zamkniecie = ZaWzorem(zrodlo, dalej, "</" + z.Nazwa);
                dalej = zamkniecie == zrodlo.size() ? zamkniecie : zamkniecie - z.Nazwa.size() - 2;
            }
            dopisz(dalej);
            i = dalej;
            continue;
        }
        if (Odstep(c) || c == '-') {
            slowo = 0;
        } else {
            // Never inside a letter of several bytes nor inside an entity.
            const bool ciagDalszy = (static_cast<unsigned char>(c) & 0xC0) == 0x80;
            if (slowo >= maksymalneSlowo && !ciagDalszy && !encja) {
                dopisz(i);
                wynik.append(kPodzial);
                ++uklad.Podzialy;
                slowo = 0;
            }
            ++slowo;
        }
        if (c == '&')
            encja = true;
        else if (encja && !(LiteraLubCyfra(c) || c == '#'))
            encja = false;
        ++i;
    }
    if (!uklad.Obciety)
        dopisz(zrodlo.size());
    tekst = std::move(wynik);
    return uklad;
}

namespace {

struct TCiecie {
    int Pozycja; // where the next part starts (a line break there is dropped)
    bool ZamiastPodzialuLinii;
};

// Where a line may break at the blank or invisible break before it; not at
// a no-break space.
bool MoznaZlamacZa(QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x200B); }

std::vector<TCiecie> MiejscaCiec(const QString& tekst, int maksymalnie)
{
    std::vector<TCiecie> ciecia;
    const int dlugosc = static_cast<int>(tekst.size());
    int od = 0;
    while (dlugosc - od > maksymalnie) {
        const int granica = od + maksymalnie;
        const int polowa = od + maksymalnie / 2;
        // A line break ends a line anyway: the cut there shows nothing.
        int linia = granica - 1;
        while (linia >= polowa && tekst[linia] != QChar::LineSeparator)
            --linia;
        TCiecie c{granica, false};
        if (linia >= polowa) {
            c = {linia, true};
        } else {
            int k = granica - 1;
            while (k >= polowa && !MoznaZlamacZa(tekst[k]))
                --k;
            if (k >= polowa)
                c.Pozycja = k + 1;
            else if (tekst[granica - 1].isHighSurrogate())
                c.Pozycja = granica - 1;
        }
        ciecia.push_back(c);
        od = c.Pozycja + (c.ZamiastPodzialuLinii ? 1 : 0);
    }
    return ciecia;
}

} // namespace

std::size_t PodzielDlugieAkapity(QTextDocument& dokument, int maksymalnie)
{
    std::size_t liczba = 0;
    QTextCursor kursor(&dokument);
    // One edit: the cursor does not lay the rest of a paragraph out again
    // after each cut.
    kursor.beginEditBlock();
    for (QTextBlock b = dokument.begin(); b.isValid(); b = b.next()) {
        if (b.length() - 1 <= maksymalnie)
            continue;
        const std::vector<TCiecie> ciecia = MiejscaCiec(b.text(), maksymalnie);
        const int poczatek = b.position();
        const QTextBlockFormat akapit = b.blockFormat();
        // The parts after the first are no list items of their own: they
        // stand where the item's text stands, without a bullet.
        QTextBlockFormat srodek = akapit;
        srodek.clearProperty(QTextFormat::ObjectIndex);
        if (const QTextList* lista = b.textList())
            srodek.setIndent(akapit.indent() + lista->format().indent());
        srodek.setTopMargin(0);
        srodek.setBottomMargin(0);
        srodek.setTextIndent(0);
        srodek.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        QTextBlockFormat ostatni = srodek;
        ostatni.setBottomMargin(akapit.bottomMargin());
        ostatni.setPageBreakPolicy(akapit.pageBreakPolicy() & QTextFormat::PageBreak_AlwaysAfter);
        QTextBlockFormat pierwszy = akapit;
        pierwszy.setBottomMargin(0);
        pierwszy.setPageBreakPolicy(akapit.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysAfter);
        // From the end: the positions before a cut stay as they were.
        for (auto c = ciecia.rbegin(); c != ciecia.rend(); ++c) {
            kursor.setPosition(poczatek + c->Pozycja);
            if (c->ZamiastPodzialuLinii)
                kursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            kursor.insertBlock(c == ciecia.rbegin() ? ostatni : srodek, kursor.charFormat());
        }
        kursor.setPosition(poczatek);
        kursor.setBlockFormat(pierwszy);
        liczba += ciecia.size();
        b = dokument.findBlock(poczatek);
        for (std::size_t i = 0; i < ciecia.size(); ++i)
            b = b.next();
    }
    kursor.endEditBlock();
    return liczba;
}
