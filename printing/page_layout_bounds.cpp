#include "printing/page_layout_bounds.h"

#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// Qt's HTML reader, as far as where its tags begin and end: the same
// steps over the same characters, so that no tag it reads is missed here.
class TCzytnikZnacznikow {
public:
    explicit TCzytnikZnacznikow(const QString& tekst) : t_(tekst), n_(tekst.size()) {}

    TZnacznikiHtml Czytaj()
    {
        // Text between tags is only text to it.
        while (p_ < n_ && (p_ = t_.indexOf(u'<', p_)) >= 0) {
            ++p_;
            Znacznik();
        }
        return wynik_;
    }

private:
    struct TPoziom {
        QString Nazwa;      // as read, ASCII letters in lower case
        std::size_t Waga;   // levels it stands for
    };

    static QChar Mala(QChar c) { return c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c; }

    bool Jest(QChar c, qsizetype o = 0) const { return p_ + o < n_ && t_[p_ + o] == c; }

    void PominOdstepy()
    {
        while (p_ < n_ && t_[p_].isSpace() && t_[p_] != QChar::ParagraphSeparator)
            ++p_;
    }

    void DoZamkniecia()
    {
        while (p_ < n_ && t_[p_] != u'>')
            ++p_;
        ++p_;
    }

    // A name or a value: quoted to its quote, else up to a blank, "<",
    // ">", "=" or "/>". An entity takes no character that ends a word, so
    // it needs no reading of its own here.
    QString Slowo()
    {
        QString slowo;
        if (Jest(u'"') || Jest(u'\'')) {
            const QChar cudzyslow = t_[p_++];
            while (p_ < n_) {
                const QChar c = t_[p_++];
                if (c == cudzyslow)
                    break;
                slowo += Mala(c);
            }
            return slowo;
        }
        while (p_ < n_) {
            const QChar c = t_[p_];
            if (c == u'>' || (c == u'/' && Jest(u'>', 1)) || c == u'<' || c == u'=' || c.isSpace())
                break;
            slowo += Mala(c);
            ++p_;
        }
        return slowo;
    }

    void Atrybuty()
    {
        while (p_ < n_) {
            PominOdstepy();
            if (Jest(u'>') || Jest(u'/'))
                break;
            if (Slowo().isEmpty())
                break;
            PominOdstepy();
            if (Jest(u'=')) {
                ++p_;
                PominOdstepy();
                Slowo();
            }
        }
    }

    // A tag read at the depth its node stands at.
    void Policz(std::size_t glebokosc)
    {
        ++wynik_.Znaczniki;
        wynik_.Zagniezdzenie = std::max(wynik_.Zagniezdzenie, glebokosc);
        wynik_.Koszt += glebokosc;
    }

    void Znacznik()
    {
        PominOdstepy();
        if (Jest(u'!')) {
            ++p_;
            if (Jest(u'-') && Jest(u'-', 1)) {
                const qsizetype koniec = t_.indexOf(QLatin1String("-->"), p_ + 2);
                p_ = koniec < 0 ? n_ : koniec + 3;
            } else {
                DoZamkniecia();
            }
            return;
        }
        if (Jest(u'/')) {
            ++p_;
            const QString nazwa = Slowo();
            DoZamkniecia();
            // Qt goes on beside what it closes.
            Policz(glebokosc_);
            // It closes the nearest open element of its name, and what
            // stands inside it; a name open nowhere closes nothing.
            for (std::size_t i = stos_.size(); i-- > 0;)
                if (stos_[i].Nazwa == nazwa) {
                    for (std::size_t j = i; j < stos_.size(); ++j)
                        glebokosc_ -= stos_[j].Waga;
                    stos_.resize(i);
                    break;
                }
            return;
        }
        const QString nazwa = Slowo();
        if (p_ < n_ && t_[p_].isSpace())
            Atrybuty();
        DoZamkniecia();
        // A name with an entity or a letter past ASCII may read as any.
        const bool dowolna = nazwa.contains(u'&') || std::any_of(nazwa.begin(), nazwa.end(), [](QChar c) {
                                 return c.unicode() >= 128;
                             });
        if (dowolna || nazwa == u"img")
            ++wynik_.Obrazy;
        if (dowolna) {
            // It may stand for a cell with the table and row Qt adds to
            // it, and is taken to close nothing.
            Policz(glebokosc_ + 3);
            Otworz(nazwa, 3);
            return;
        }
        ZamknijNiejawnie(nazwa);
        Policz(glebokosc_ + 1);
        // Elements that hold nothing, and a tag without a name, nest
        // nothing inside them.
        if (nazwa.isEmpty() || nazwa == u"img" || nazwa == u"br" || nazwa == u"hr" || nazwa == u"meta")
            return;
        Otworz(nazwa, 1);
    }

    void Otworz(const QString& nazwa, std::size_t waga)
    {
        stos_.push_back({nazwa, waga});
        glebokosc_ += waga;
        wynik_.Zagniezdzenie = std::max(wynik_.Zagniezdzenie, glebokosc_);
    }

    void Zetnij(std::size_t rozmiar)
    {
        for (std::size_t j = rozmiar; j < stos_.size(); ++j)
            glebokosc_ -= stos_[j].Waga;
        stos_.resize(rozmiar);
    }

    // The nearest open element of one of the names, counted from the
    // bottom of the stack plus one; 0 when none is open above an element
    // whose name may read as any (it may be the one looked for, so nothing
    // below it is closed).
    std::size_t Najblizszy(std::initializer_list<const char16_t*> nazwy) const
    {
        for (std::size_t i = stos_.size(); i-- > 0 && stos_[i].Waga == 1;)
            for (const char16_t* n : nazwy)
                if (stos_[i].Nazwa == n)
                    return i + 1;
        return 0;
    }
    bool Dowolny() const
    {
        return std::any_of(stos_.begin(), stos_.end(), [](const TPoziom& p) { return p.Waga != 1; });
    }

    // Elements Qt lays out as blocks. Only those known to be inline, of a
    // table or never shown are not: an unknown name counts as a block, so
    // that a paragraph closes no more than Qt's does.
    static bool Blok(const QString& n)
    {
        static const char16_t* const kNieblokowe[] = {
            u"a",     u"b",      u"big",   u"br",    u"cite",  u"code",  u"dfn",   u"em",    u"font",
            u"html",  u"i",      u"img",   u"kbd",   u"nobr",  u"s",     u"samp",  u"small", u"span",
            u"strong", u"sub",   u"sup",   u"tt",    u"u",     u"var",   u"table", u"tbody", u"thead",
            u"tfoot", u"tr",     u"head",  u"link",  u"meta",  u"script", u"style", u"title",
        };
        return std::none_of(std::begin(kNieblokowe), std::end(kNieblokowe), [&](const char16_t* x) { return n == x; });
    }

    // What Qt's reader closes before it opens an element of this name, as
    // it finds the element's parent: a cell ends at the next cell or row,
    // a row at the next row, a paragraph at the next paragraph of its
    // block, a list item at the next item. A cell outside a row gets the
    // table and row Qt adds around it.
    void ZamknijNiejawnie(const QString& nazwa)
    {
        if (nazwa == u"td" || nazwa == u"th") {
            const std::size_t wiersz = Najblizszy({u"tr"});
            if (wiersz > 0) {
                Zetnij(wiersz);
            } else if (nazwa == u"td") {
                Otworz(QStringLiteral("table"), 1);
                Otworz(QStringLiteral("tr"), 1);
            } else if (!Dowolny()) {
                // Allowed nowhere else, it goes to the top.
                Zetnij(0);
            }
            return;
        }
        // Closed down to the nearest of the names, or to the top when none
        // is open; never past a name that may read as any.
        const auto zetnijDo = [this](std::initializer_list<const char16_t*> nazwy) {
            const std::size_t i = Najblizszy(nazwy);
            if (i > 0 || !Dowolny())
                Zetnij(i);
        };
        if (nazwa == u"tr") {
            if (Najblizszy({u"table"}) == 0) {
                Otworz(QStringLiteral("table"), 1);
                return;
            }
            zetnijDo({u"table", u"thead", u"tbody", u"tfoot"});
            return;
        }
        if (nazwa == u"thead" || nazwa == u"tbody" || nazwa == u"tfoot" || nazwa == u"caption") {
            zetnijDo({u"table"});
            return;
        }
        if (nazwa == u"dt") {
            zetnijDo({u"dl"});
            return;
        }
        if (nazwa == u"dd") {
            zetnijDo({u"dl", u"dt"});
            return;
        }
        if (nazwa == u"p") {
            // Past the inline elements to the nearest block: a paragraph
            // there is closed with all inside it.
            std::size_t i = stos_.size();
            while (i > 0 && !Blok(stos_[i - 1].Nazwa) && stos_[i - 1].Waga == 1)
                --i;
            if (i > 0 && stos_[i - 1].Nazwa == u"p")
                Zetnij(i - 1);
            return;
        }
        if (nazwa == u"li" && !stos_.empty() && stos_.back().Nazwa == u"li" && stos_.back().Waga == 1)
            Zetnij(stos_.size() - 1);
    }

    const QString& t_;
    const qsizetype n_;
    qsizetype p_ = 0;
    std::vector<TPoziom> stos_;
    std::size_t glebokosc_ = 0;
    TZnacznikiHtml wynik_;
};

constexpr std::size_t kNasycenie = std::numeric_limits<std::size_t>::max() / 4;

std::size_t Potega2(int wykladnik)
{
    return wykladnik >= 60 ? kNasycenie : std::size_t{1} << wykladnik;
}

// The paragraphs from the frame's first position to its last.
std::size_t AkapityRamki(const QTextDocument& dokument, const QTextFrame& ramka)
{
    // An empty frame ends before it begins.
    if (ramka.lastPosition() < ramka.firstPosition())
        return 0;
    const int pierwszy = dokument.findBlock(ramka.firstPosition()).blockNumber();
    const int ostatni = dokument.findBlock(ramka.lastPosition()).blockNumber();
    return ostatni >= pierwszy ? static_cast<std::size_t>(ostatni - pierwszy + 1) : 0;
}

// The frame's paragraphs, those of the frames inside it counted there.
std::size_t ZmierzRamke(const QTextDocument& dokument, const QTextFrame& ramka, int glebokosc, TUkladStrony& uklad)
{
    uklad.Zagniezdzenie = std::max(uklad.Zagniezdzenie, glebokosc);
    if (const auto* tabela = qobject_cast<const QTextTable*>(&ramka))
        uklad.Komorki += static_cast<std::size_t>(tabela->rows()) * static_cast<std::size_t>(tabela->columns());
    const std::size_t wszystkie = AkapityRamki(dokument, ramka);
    std::size_t wewnatrz = 0;
    for (const QTextFrame* dziecko : ramka.childFrames())
        wewnatrz += ZmierzRamke(dokument, *dziecko, glebokosc + 1, uklad);
    const std::size_t wlasne = wszystkie - std::min(wszystkie, wewnatrz);
    uklad.Akapity += wlasne;
    const std::size_t waga = Potega2(glebokosc);
    if (wlasne > 0)
        uklad.Koszt = wlasne > (kNasycenie - uklad.Koszt) / waga ? kNasycenie : uklad.Koszt + wlasne * waga;
    return wszystkie;
}

bool Lamie(QChar c)
{
    return c.isSpace() || c == u'-' || c == QChar(0x200B) || c == QChar::LineSeparator;
}

} // namespace

TZnacznikiHtml PoliczZnacznikiHtml(const QString& html) { return TCzytnikZnacznikow(html).Czytaj(); }

TUkladStrony ZmierzDokument(const QTextDocument& dokument)
{
    TUkladStrony uklad;
    if (const QTextFrame* korzen = dokument.rootFrame())
        ZmierzRamke(dokument, *korzen, 0, uklad);
    return uklad;
}

std::size_t PodzielDlugieSlowa(QTextDocument& dokument, int maksymalneSlowo)
{
    std::size_t liczba = 0;
    QTextCursor kursor(&dokument);
    kursor.beginEditBlock();
    for (QTextBlock b = dokument.begin(); b.isValid(); b = b.next()) {
        if (b.length() - 1 <= maksymalneSlowo)
            continue;
        const QString tekst = b.text();
        const QChar* znaki = tekst.constData();
        std::vector<int> miejsca;
        int slowo = 0;
        for (int i = 0; i < static_cast<int>(tekst.size()); ++i) {
            if (Lamie(znaki[i])) {
                slowo = 0;
                continue;
            }
            // A letter of two code units counts once, and is never split.
            if (znaki[i].isLowSurrogate())
                continue;
            if (slowo >= maksymalneSlowo) {
                miejsca.push_back(i);
                slowo = 0;
            }
            ++slowo;
        }
        // From the end: the positions before a break stay as they were.
        const int poczatek = b.position();
        for (auto m = miejsca.rbegin(); m != miejsca.rend(); ++m) {
            kursor.setPosition(poczatek + *m);
            kursor.insertText(QString(QChar(0x200B)));
        }
        liczba += miejsca.size();
    }
    kursor.endEditBlock();
    return liczba;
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
