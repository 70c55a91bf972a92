#include "printing/page_breaks.h"

#include "printing/frame_bounds.h"
#include "printing/print_progress.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QObject>
#include <QPaintDevice>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <utility>

namespace {

// Twice the layout's own step (1/64 pixel): a line that ends this close to
// a sheet's end ends there.
constexpr double kTolerancja = 1.0 / 32;
// Qt places lines and floating frames at whole pixels of their own.
constexpr double kPiksel = 1;

struct TPas {
    double Gora, Dol;
    // The block (its position) and its line that the band is, for a line
    // of text; -1 for a row or a floating frame.
    int Pozycja = -1;
    int Linia = -1;
    // A table row's band, borders included.
    bool Wiersz = false;
    // For a floating frame, the line its anchor stands in (as Pozycja and
    // Linia give a line) and that line's top: Qt places the frame at that
    // line, so the frame moves down with it.
    int KotwicaPozycja = -1;
    int KotwicaLinia = -1;
    double KotwicaGora = 0;
};

// Where the block's lines are measured from (its layout's position), in
// document pixels.
double GoraUkladu(const QTextDocument& d, const QTextBlock& b)
{
    return d.documentLayout()->blockBoundingRect(b).top();
}

template <typename F>
void KazdaRamka(QTextFrame* ramka, const F& f)
{
    for (QTextFrame* dziecko : ramka->childFrames()) {
        f(dziecko);
        KazdaRamka(dziecko, f);
    }
}

// How many frames deep the deepest frame under `ramka` lies.
int GlebokoscRamek(const QTextFrame* ramka)
{
    int glebokosc = 0;
    for (const QTextFrame* dziecko : ramka->childFrames())
        glebokosc = std::max(glebokosc, 1 + GlebokoscRamek(dziecko));
    return glebokosc;
}

bool Plywajaca(const QTextFrame* ramka) { return ramka->frameFormat().position() != QTextFrameFormat::InFlow; }

// The item of the page's flow (a top-level table or frame) that `ramka`
// stands in.
QTextFrame* NaStronie(const QTextDocument& d, QTextFrame* ramka)
{
    while (ramka->parentFrame() && ramka->parentFrame() != d.rootFrame())
        ramka = ramka->parentFrame();
    return ramka;
}

// The part of the page that floating frames take part in: from the first
// one's anchor (-1 without any) to the end of the last item of the page's
// flow that holds one, or of the last paragraph that stands beside one,
// its height meeting the frame's. A table beside one is laid out at the
// page's width all the same (page_floats.h): only its place depends on
// the frame, and a layout places all that follows the edit anew.
struct TPlywajace {
    int Od = -1, Do = 0;
};

TPlywajace Plywajace(const QTextDocument& d)
{
    TPlywajace w;
    std::vector<QRectF> ramki;
    KazdaRamka(d.rootFrame(), [&](QTextFrame* ramka) {
        if (!Plywajaca(ramka))
            return;
        const int kotwica = d.findBlock(std::max(0, ramka->firstPosition() - 1)).position();
        w.Od = w.Od < 0 ? kotwica : std::min(w.Od, kotwica);
        // The whole of the page's item it stands in.
        w.Do = std::max(w.Do, NaStronie(d, ramka)->lastPosition() + 1);
        ramki.push_back(ProstokatRamki(d, ramka));
    });
    if (w.Od < 0)
        return w;
    QAbstractTextDocumentLayout* uklad = d.documentLayout();
    for (QTextFrame::iterator it = d.rootFrame()->begin(); !it.atEnd(); ++it) {
        QRectF r;
        int koniec = 0;
        if (QTextFrame* ramka = it.currentFrame()) {
            if (Plywajaca(ramka) || qobject_cast<QTextTable*>(ramka))
                continue;
            r = uklad->frameBoundingRect(ramka).united(ProstokatRamki(d, ramka));
            koniec = ramka->lastPosition() + 1;
        } else {
            r = uklad->blockBoundingRect(it.currentBlock());
            koniec = it.currentBlock().position() + it.currentBlock().length();
        }
        if (koniec > w.Do && std::any_of(ramki.begin(), ramki.end(), [&](const QRectF& p) {
                return r.top() < p.bottom() + kPiksel && r.bottom() > p.top() - kPiksel;
            }))
            w.Do = koniec;
    }
    // To the end of the block it ends in.
    const QTextBlock b = d.findBlock(std::min(w.Do, d.characterCount() - 1));
    w.Do = std::min(d.characterCount(), std::max(w.Do, b.position() + b.length()));
    return w;
}

bool pelnyUkladPoEdycji = false;

// The first and the last position of the item of the page's flow (a
// paragraph, or a table with all it holds) that `pozycja` stands in.
std::pair<int, int> ElementStrony(const QTextDocument& d, int pozycja)
{
    QTextCursor c(const_cast<QTextDocument*>(&d));
    c.setPosition(std::clamp(pozycja, 0, d.characterCount() - 1));
    QTextFrame* ramka = c.currentFrame();
    if (!ramka || ramka == d.rootFrame()) {
        const QTextBlock b = c.block();
        return {b.position(), b.position() + b.length()};
    }
    ramka = NaStronie(d, ramka);
    return {std::max(0, ramka->firstPosition() - 1), ramka->lastPosition() + 1};
}

// Where the floating frames reached before an edit (the end of that part
// moves with what the edit inserts above it), and what the edit changed.
class TPrzedEdycja {
public:
    explicit TPrzedEdycja(QTextDocument& d) : koniec_(&d)
    {
        const TPlywajace p = Plywajace(d);
        koniec_.setPosition(p.Od < 0 ? 0 : p.Do);
        zmiana_ = QObject::connect(&d, &QTextDocument::contentsChange, [this](int od, int, int dodane) {
            zmienioneOd_ = zmienioneOd_ < 0 ? od : std::min(zmienioneOd_, od);
            zmienioneDo_ = std::max(zmienioneDo_, od + dodane);
        });
    }
    ~TPrzedEdycja() { QObject::disconnect(zmiana_); }
    TPrzedEdycja(const TPrzedEdycja&) = delete;
    TPrzedEdycja& operator=(const TPrzedEdycja&) = delete;

    int Koniec() const { return koniec_.position(); }
    // The first and the last position the edit changed; -1 for none.
    int ZmienioneOd() const { return zmienioneOd_; }
    int ZmienioneDo() const { return zmienioneDo_; }

private:
    QTextCursor koniec_;
    QMetaObject::Connection zmiana_;
    int zmienioneOd_ = -1, zmienioneDo_ = -1;
};

// Qt lays out again only what an edit changed: the blocks below it are
// moved as they stand, their lines as wide as they were, and a floating
// frame anchored in one stays where it was, over what stands there now.
// Laid out again from an edit, what follows may be placed against the
// floating frames anchored above it as they stood before (a table placed
// up over the line below a paragraph's floats, lines laid under a float),
// even where those end above the edit; and laid out again only around
// each, a frame may stand apart from the lines beside it.
// So after an edit made from `przed`: the items of the page the edit
// changed are laid out again whole (Qt lays out again only the cells of a
// table an edit changed, and may leave the table's height as it was),
// then the part of the page floating frames take part in, as it stood
// before the edit and as it stands after. What follows stands beside no
// frame, before the edit or after, so its lines are as wide as a layout
// of the whole makes them: it is moved as it stands. Where the layout
// moves a frame or the lines beside it past that part, the page is laid
// out again from the first anchor to its end.
void PolozPlywajace(QTextDocument& d, const TPrzedEdycja& przed)
{
    const TPlywajace teraz = Plywajace(d);
    if (teraz.Od < 0)
        return;
    const int koniec = d.characterCount();
    if (!pelnyUkladPoEdycji) {
        int doKonca = std::min(koniec, std::max(teraz.Do, przed.Koniec()));
        if (przed.ZmienioneOd() >= 0) {
            const int zmienioneOd = ElementStrony(d, przed.ZmienioneOd()).first;
            const int zmienioneDo = std::min(koniec, ElementStrony(d, przed.ZmienioneDo()).second);
            // Laid out before the part the frames take part in, which a
            // layout from it would leave as it stood; what stands above
            // the first anchor is left as the edit laid it out.
            if (zmienioneOd > doKonca)
                d.markContentsDirty(zmienioneOd, zmienioneDo - zmienioneOd);
            else
                doKonca = std::max(doKonca, zmienioneDo);
        }
        d.markContentsDirty(teraz.Od, doKonca - teraz.Od);
        const TPlywajace po = Plywajace(d);
        if (po.Od >= teraz.Od && po.Do <= doKonca)
            return;
    }
    d.markContentsDirty(teraz.Od, koniec - teraz.Od);
}

// The layout is made lazily, a part at a time: all of it, before its
// lines are read.
void UlozCaly(const QTextDocument& d) { d.documentLayout()->documentSize(); }

// The lines of a block, from its position on.
struct TLinieBloku {
    int Pozycja;
    TPas Linie;
};

// What a sheet's end must not cut, by their tops: every line of text and
// every floating frame; and what it had better not part, the lines of each
// table row. Qt draws each row of a table that meets the area drawn whole,
// so a row a sheet's end parts puts lines above the end into the PDF's
// text on the next sheet too, hidden above it.
struct TNiepodzielne {
    std::vector<TPas> Linie, Wiersze;
};

void Sortuj(std::vector<TPas>& pasy)
{
    std::sort(pasy.begin(), pasy.end(), [](const TPas& a, const TPas& b) { return a.Gora < b.Gora; });
}

// Where a line's band ends, in its block's layout: at the next line (its
// leading), the last at the block's end. Qt draws a block whose rectangle
// meets the area drawn, and of it lines above the area too.
double DolLinii(const QTextLayout& l, int i)
{
    return std::max(l.lineAt(i).rect().bottom(),
                    i + 1 < l.lineCount() ? l.lineAt(i + 1).y() : l.boundingRect().bottom());
}

TNiepodzielne Niepodzielne(const QTextDocument& d)
{
    UlozCaly(d);
    std::vector<TPas> w, wiersze;
    std::vector<TLinieBloku> bloki;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* l = b.layout();
        // An empty paragraph prints nothing: a sheet's end may run through
        // it (the one Qt puts after a table nested in a cell keeps its
        // place whatever margin it is given).
        if (!b.isVisible() || !l || l->lineCount() == 0 || b.length() <= 1)
            continue;
        const double y = GoraUkladu(d, b);
        TPas blok{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
        for (int i = 0; i < l->lineCount(); ++i) {
            const QRectF r = l->lineAt(i).rect();
            const double dol = DolLinii(*l, i);
            w.push_back({y + r.top(), y + dol, b.position(), i});
            blok = {std::min(blok.Gora, y + r.top()), std::max(blok.Dol, y + dol)};
        }
        bloki.push_back({b.position(), blok});
    }
    KazdaRamka(d.rootFrame(), [&](QTextFrame* ramka) {
        if (Plywajaca(ramka)) {
            const QRectF r = ProstokatRamki(d, ramka);
            TPas pas{r.top(), r.bottom()};
            const int kotwica = std::max(0, ramka->firstPosition() - 1);
            const QTextBlock b = d.findBlock(kotwica);
            if (const QTextLayout* l = b.layout(); b.isVisible() && l && l->lineCount() > 0) {
                const QTextLine linia = l->lineForTextPosition(kotwica - b.position());
                const int numer = linia.isValid() ? linia.lineNumber() : 0;
                pas.KotwicaPozycja = b.position();
                pas.KotwicaLinia = numer;
                pas.KotwicaGora = GoraUkladu(d, b) + l->lineAt(numer).y();
            }
            w.push_back(pas);
        }
        QTextTable* tabela = qobject_cast<QTextTable*>(ramka);
        if (!tabela)
            return;
        // A row's borders (the first row's with the table's own above it)
        // go where it goes: an end above its lines but below its top border
        // would leave the border at the foot of one sheet and the row
        // without it on the next.
        const std::vector<double> gory = GoryWierszy(d, tabela);
        for (int wiersz = 0; wiersz < tabela->rows(); ++wiersz) {
            TPas pas{std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
            if (const double g = gory[static_cast<size_t>(wiersz)], n = gory[static_cast<size_t>(wiersz) + 1];
                !std::isnan(g) && !std::isnan(n))
                pas = {g, n};
            for (int kolumna = 0; kolumna < tabela->columns(); ++kolumna) {
                const QTextTableCell c = tabela->cellAt(wiersz, kolumna);
                if (c.row() != wiersz || c.column() != kolumna)
                    continue;
                auto b = std::lower_bound(bloki.begin(), bloki.end(), c.firstPosition(),
                                          [](const TLinieBloku& a, int p) { return a.Pozycja < p; });
                for (; b != bloki.end() && b->Pozycja < c.lastPosition(); ++b)
                    pas = {std::min(pas.Gora, b->Linie.Gora), std::max(pas.Dol, b->Linie.Dol)};
            }
            if (pas.Gora < pas.Dol) {
                pas.Wiersz = true;
                wiersze.push_back(pas);
            }
        }
    });
    Sortuj(w);
    wiersze.insert(wiersze.end(), w.begin(), w.end());
    Sortuj(wiersze);
    return {std::move(w), std::move(wiersze)};
}

// Where the sheet from `poczatek` ends so that it cuts none of `pasy`
// that a sheet can hold, or at its full height when none fits above.
// `tylkoRamki`: only the floating frames among them count, which cannot be
// broken nor moved down by themselves (the lines beside them can). Table
// rows count only where they begin at `wierszeOd` or lower.
double KoniecArkusza(const std::vector<TPas>& pasy, double poczatek, double wysokosc, bool tylkoRamki = false,
                     double wierszeOd = std::numeric_limits<double>::lowest())
{
    const double koniec = poczatek + wysokosc;
    double granica = koniec;
    // Moving the end up above one line can put it through another beside
    // it (a cell of the same row): again until none is cut.
    for (bool przesunieta = true; przesunieta;) {
        przesunieta = false;
        auto p = std::lower_bound(pasy.begin(), pasy.end(), poczatek + kTolerancja,
                                  [](const TPas& a, double y) { return a.Gora < y; });
        for (; p != pasy.end() && p->Gora < granica - kTolerancja; ++p)
            if ((!tylkoRamki || p->Pozycja < 0) && (!p->Wiersz || p->Gora >= wierszeOd - kTolerancja) &&
                p->Dol > granica + kTolerancja && p->Dol - p->Gora <= wysokosc) {
                granica = p->Gora;
                przesunieta = true;
            }
    }
    // Nothing movable fits above: what is taller than a sheet is cut.
    return granica <= poczatek + kTolerancja ? koniec : granica;
}

// The bottom of what the document draws: its lines, its floating frames
// and the frames that stand in its flow (a table's borders and background
// reach below its last line). A frame inside a table's cell lies within
// the cell, which its table's size holds.
double DolTresci(const QTextDocument& d, const std::vector<TPas>& niepodzielne)
{
    double dol = 0;
    for (const TPas& p : niepodzielne)
        dol = std::max(dol, p.Dol);
    for (QTextFrame* ramka : d.rootFrame()->childFrames())
        dol = std::max(dol, ProstokatRamki(d, ramka).bottom());
    return dol;
}

} // namespace

void PodzielAkapit(QTextDocument& dokument, QTextCursor& c, int pozycja, double odstep)
{
    c.setPosition(pozycja);
    // A line that a forced break began: the paragraph's end takes the
    // break's place, or the first part would end in an empty line.
    if (pozycja > c.block().position() && dokument.characterAt(pozycja - 1) == QChar::LineSeparator)
        c.deletePreviousChar();
    QTextBlockFormat pierwsza = c.blockFormat();
    QTextBlockFormat druga = pierwsza;
    pierwsza.setBottomMargin(0);
    pierwsza.setPageBreakPolicy(pierwsza.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysAfter);
    druga.setTopMargin(odstep);
    druga.setTextIndent(0);
    druga.setPageBreakPolicy(druga.pageBreakPolicy() & ~QTextFormat::PageBreak_AlwaysBefore);
    // The rest of a list item is no item of its own: it keeps the item's
    // indent without a bullet or a number.
    if (const QTextList* lista = c.block().textList()) {
        druga.setObjectIndex(-1);
        druga.setIndent(druga.indent() + lista->format().indent());
    }
    c.setBlockFormat(pierwsza);
    c.insertBlock(druga, c.charFormat());
}

void Przesun(QTextDocument& dokument, const std::vector<TPrzesuniecie>& przesuniecia)
{
    struct TMiejsce {
        int Pozycja;
        bool Pierwsza;
        double O;
    };
    std::vector<TMiejsce> miejsca;
    for (const TPrzesuniecie& p : przesuniecia) {
        const QTextBlock b = dokument.findBlock(p.Pozycja);
        const QTextLayout* l = b.layout();
        if (!l || p.Linia >= l->lineCount())
            continue;
        miejsca.push_back({b.position() + (p.Linia > 0 ? l->lineAt(p.Linia).textStart() : 0), p.Linia == 0, p.O});
    }
    // From the end, so that the positions before each change stand.
    std::sort(miejsca.begin(), miejsca.end(),
              [](const TMiejsce& a, const TMiejsce& b) { return a.Pozycja > b.Pozycja; });
    if (miejsca.empty())
        return;
    const TPrzedEdycja przed(dokument);
    QTextCursor c(&dokument);
    c.beginEditBlock();
    for (const TMiejsce& m : miejsca) {
        if (m.Pierwsza) {
            c.setPosition(m.Pozycja);
            // Qt lays the first paragraph of a cell out at the cell's
            // padding whatever its own top margin: there the cell's padding
            // grows (its content stands at the top, ZamrozWyrownanie).
            if (const QTextTable* tabela = c.currentTable()) {
                QTextTableCell komorka = tabela->cellAt(m.Pozycja);
                if (komorka.firstPosition() == m.Pozycja) {
                    QTextTableCellFormat f = komorka.format().toTableCellFormat();
                    f.setTopPadding(std::max(0.0, GornyOdstep(*tabela, komorka) + m.O));
                    komorka.setFormat(f);
                    continue;
                }
            }
            // Qt folds a paragraph's top margin into the bottom margin of
            // the paragraph before it in the same flow: the space between
            // them is the larger, and both bound it.
            const QTextBlock blok = c.block();
            const QTextBlock przed = blok.previous();
            const bool sasiad =
                przed.isValid() && QTextCursor(przed).currentFrame() == QTextCursor(blok).currentFrame();
            QTextBlockFormat f = c.blockFormat();
            const double odstep = sasiad ? std::max(f.topMargin(), przed.blockFormat().bottomMargin()) : f.topMargin();
            f.setTopMargin(std::max(0.0, odstep + m.O));
            c.setBlockFormat(f);
            if (sasiad && przed.blockFormat().bottomMargin() > f.topMargin()) {
                QTextCursor p(przed);
                QTextBlockFormat g = przed.blockFormat();
                g.setBottomMargin(f.topMargin());
                p.setBlockFormat(g);
            }
        } else if (m.O > 0) {
            PodzielAkapit(dokument, c, m.Pozycja, m.O);
        }
    }
    c.endEditBlock();
    PolozPlywajace(dokument, przed);
}

namespace {

// The foot of what begins at the top of the sheet from `poczatek` and fits
// a sheet: no end of that sheet may stand above it. A line moved to a
// sheet's end begins `odstep` below it (Przesuniecia): that is its top too.
double Podloga(const std::vector<TPas>& pasy, double poczatek, double wysokosc, double odstep)
{
    double podloga = poczatek;
    auto p = std::lower_bound(pasy.begin(), pasy.end(), poczatek - wysokosc,
                              [](const TPas& a, double y) { return a.Gora < y; });
    for (; p != pasy.end() && p->Gora <= poczatek + odstep + kTolerancja; ++p)
        if (p->Dol - p->Gora <= wysokosc)
            podloga = std::max(podloga, p->Dol);
    return podloga;
}

// Lines that a sheet's end at `koniec` cuts or stands closer to than
// `odstep`, each to be moved down to begin `odstep` below it. Qt draws a
// table row that a sheet's end parts on both sheets, each clipped at the
// end: a line of it drawn that close to the end would leave a sliver on
// the other sheet. A floating frame the end cuts past that give (an end
// at a sheet's full height, beside a float that cannot stay on it) goes
// down with the line its anchor stands in, which is moved so that the
// frame begins `odstep` below the end: cut there, it would be drawn on
// both sheets (within the give it is drawn whole, TObrazyArkusza). One
// that begins at or below the end is not cut and stays: every float
// anchored in that line would go down with it, and one that ends at the
// end would then run over it. A line or frame too tall for a sheet is cut
// where it must. A line that
// begins at the sheet's top is never moved: it would begin at the next
// one's top just the same, and what stands with it (a floating picture
// anchored in it) would move with it, a sheet at a time, without end.
std::vector<TPrzesuniecie> Przesuniecia(const std::vector<TPas>& linie, double poczatek, double koniec, double wysokosc,
                                        double odstep)
{
    std::vector<TPrzesuniecie> wynik;
    const auto dodaj = [&](int pozycja, int linia, double o) {
        // A line may be asked for by itself and by a frame anchored in it:
        // it moves once, by the more.
        for (TPrzesuniecie& m : wynik)
            if (m.Pozycja == pozycja && m.Linia == linia) {
                m.O = std::max(m.O, o);
                return;
            }
        wynik.push_back({pozycja, linia, o});
    };
    auto p = std::lower_bound(linie.begin(), linie.end(), poczatek + odstep + kTolerancja,
                              [](const TPas& a, double y) { return a.Gora <= y; });
    for (; p != linie.end() && p->Gora < koniec + odstep - kTolerancja; ++p) {
        if (p->Dol <= koniec - odstep + kTolerancja || p->Dol - p->Gora > wysokosc - 2 * odstep)
            continue;
        if (p->Pozycja >= 0)
            dodaj(p->Pozycja, p->Linia, koniec + odstep - p->Gora);
        else if (p->KotwicaPozycja >= 0 && p->KotwicaGora > poczatek + odstep + kTolerancja &&
                 p->Gora < koniec - kTolerancja && p->Dol > koniec + odstep + kTolerancja)
            dodaj(p->KotwicaPozycja, p->KotwicaLinia, koniec + odstep - p->Gora);
    }
    return wynik;
}

// Whether the sheet from `poczatek` to `koniec` keeps something of its own
// once `przesuniecia` move their lines off it. Moving every line of a
// sheet leaves it blank, and gains nothing where what sets the end moves
// with them (a floating picture anchored in a line it stands beside).
bool ZostajeCos(const std::vector<TPas>& linie, double poczatek, double koniec, double wysokosc, double odstep,
                const std::vector<TPrzesuniecie>& przesuniecia)
{
    auto p = std::lower_bound(linie.begin(), linie.end(), poczatek - wysokosc,
                              [](const TPas& a, double y) { return a.Gora < y; });
    for (; p != linie.end() && p->Gora < koniec - kTolerancja; ++p)
        if (p->Dol > poczatek + odstep + kTolerancja &&
            std::none_of(przesuniecia.begin(), przesuniecia.end(), [&](const TPrzesuniecie& m) {
                // A floating frame goes where the line its anchor stands in goes.
                return p->Pozycja >= 0 ? m.Pozycja == p->Pozycja && m.Linia == p->Linia
                                       : m.Pozycja == p->KotwicaPozycja && m.Linia == p->KotwicaLinia;
            }))
            return true;
    return false;
}

// The first lines among `przesuniecia` that begin lower than a line moved
// to the sheet's end (`poczatek` + `odstep`), each to be moved up to
// there: the space above them is a margin, or stands from a line moved to
// an end that the sheets before no longer end at (what the sheets before
// hold may have moved since).
std::vector<TPrzesuniecie> DoGory(const std::vector<TPrzesuniecie>& przesuniecia, double poczatek, double koniec,
                                  double odstep)
{
    std::vector<TPrzesuniecie> wynik;
    for (const TPrzesuniecie& p : przesuniecia) {
        const double gora = koniec + odstep - p.O;
        if (p.Linia == 0 && gora > poczatek + odstep + kTolerancja)
            wynik.push_back({p.Pozycja, p.Linia, poczatek + odstep - gora});
    }
    return wynik;
}

// The lines that begin first at or below `koniec` (those within `odstep`
// of the first, as lines moved to an end are), as Przesuniecia gives
// them. What the sheets before hold may have moved up since a line was
// moved to an end, so it may begin anywhere below the end.
std::vector<TPrzesuniecie> ZaczynajaceSie(const std::vector<TPas>& linie, double koniec, double odstep)
{
    std::vector<TPrzesuniecie> wynik;
    auto p = std::lower_bound(linie.begin(), linie.end(), koniec - kTolerancja,
                              [](const TPas& a, double y) { return a.Gora < y; });
    if (p == linie.end())
        return wynik;
    const double pierwsza = p->Gora;
    for (; p != linie.end() && p->Gora <= pierwsza + odstep + kTolerancja; ++p)
        if (p->Pozycja >= 0)
            wynik.push_back({p->Pozycja, p->Linia, koniec + odstep - p->Gora});
    return wynik;
}

// How often a print lays its page out again to move lines at the most:
// each costs a layout of the whole page, and a page of a great many sheets
// whose rows all need it would take minutes. Past it the sheets end
// between lines as they fall.
constexpr int kMaksymalnieUkladow = 200;

// How often the lines a sheet's end cuts are moved down again: a first
// line's margin may fold into the margin above it and move it less than
// asked, and what is moved may push a line beside it through the end.
constexpr int kProbyPrzesuniecia = 4;

// The sheets' ends as GraniceArkuszy finds them. With `przesuwany` (the
// document itself), a sheet whose only ends between lines would leave it
// less than half full (lines side by side in a row taller than a sheet,
// each cell's at its own height, leave no end that cuts none) ends at its
// full height instead, and the lines that end cuts are moved down to
// begin there before the next sheet is sought: moving them changes only
// what stands below the end (ZamrozWyrownanie). Without it, `doPrzesuniecia`
// tells whether some sheet would need that.
std::vector<double> Granice(const QTextDocument& dokument, double wysokosc, QTextDocument* przesuwany,
                            bool* doPrzesuniecia = nullptr)
{
    TNiepodzielne pasy = Niepodzielne(dokument);
    double dol = DolTresci(dokument, pasy.Linie);
    const double odstep = RozmycieRysowania(dokument);
    int uklady = 0;
    std::vector<double> granice{0};
    double poczatek = 0;
    // Where lines were last moved up to a sheet's top: once a sheet.
    double podciagnietyOd = -1;
    // Moves `wyzej` up to the sheet's top, where it may; whether it did.
    const auto podciagnij = [&](const std::vector<TPrzesuniecie>& wyzej) {
        // Found without the document to move: that some sheet needs it.
        if (!przesuwany && !wyzej.empty() && doPrzesuniecia)
            *doPrzesuniecia = true;
        if (!przesuwany || podciagnietyOd == poczatek || wyzej.empty() || uklady >= kMaksymalnieUkladow)
            return false;
        podciagnietyOd = poczatek;
        ++uklady;
        KrokPostepuWydruku();
        Przesun(*przesuwany, wyzej);
        pasy = Niepodzielne(dokument);
        dol = DolTresci(dokument, pasy.Linie);
        return true;
    };
    while (wysokosc > 0 && poczatek + wysokosc < dol - kTolerancja) {
        // What begins at the sheet's top cannot go to the next sheet: the
        // end must not stand above its foot. Rows side by side (tables
        // beside each other) may leave no end between rows: past half a
        // sheet lost, only lines count.
        const double podloga = Podloga(pasy.Linie, poczatek, wysokosc, odstep);
        const double najnizej = std::max(poczatek + wysokosc / 2, podloga);
        double granica = KoniecArkusza(pasy.Wiersze, poczatek, wysokosc);
        // A row that began higher (a group of a map and its data, the
        // outer row around nested tables) is cut where it must, but the
        // rows nested in it that begin in the sheet's lower half still
        // keep their borders with them.
        if (granica < najnizej)
            granica = KoniecArkusza(pasy.Wiersze, poczatek, wysokosc, false, najnizej);
        if (granica < najnizej)
            granica = KoniecArkusza(pasy.Linie, poczatek, wysokosc);
        if (granica < najnizej) {
            double koniec = KoniecArkusza(pasy.Linie, poczatek, wysokosc, true);
            // A floating frame beside what begins at the top and ends below
            // it is cut where it must; but one that what begins at the top
            // runs into by less than the give of drawing (Qt places a
            // floating picture that finds no room beside its anchor's line
            // below it, the line's negative leading rounded) is whole
            // below the end, and of the line no more than that much of
            // its descent stands past it. Where the line stands lower than
            // a whole pixel (moved down by a fraction), the rounding may
            // take a pixel more: the sheet ends at the line's foot, and the
            // picture's sliver above it is drawn on the next sheet with
            // the rest (TObrazyArkusza).
            if (koniec < podloga - odstep)
                koniec = koniec >= podloga - odstep - kPiksel - kTolerancja ? podloga : poczatek + wysokosc;
            std::vector<TPrzesuniecie> przesuniecia = Przesuniecia(pasy.Linie, poczatek, koniec, wysokosc, odstep);
            if (!przesuniecia.empty() && !ZostajeCos(pasy.Linie, poczatek, koniec, wysokosc, odstep, przesuniecia)) {
                // Nothing would stay on the sheet: what would move begins
                // at its top instead, where space stands above it, and
                // the sheet is sought again.
                if (podciagnij(DoGory(przesuniecia, poczatek, koniec, odstep)))
                    continue;
                // What runs over the end cannot fit a sheet with what
                // stands with it: it is cut where it must, at the sheet's
                // full height. That end still cuts no line a sheet holds:
                // the lines beside what is cut (a floating picture a
                // margin too low to fit) begin below it.
                koniec = poczatek + wysokosc;
                granica = koniec;
                przesuniecia = Przesuniecia(pasy.Linie, poczatek, koniec, wysokosc, odstep);
            }
            if (!przesuniecia.empty() && doPrzesuniecia)
                *doPrzesuniecia = true;
            if (!przesuniecia.empty() && przesuwany && uklady < kMaksymalnieUkladow) {
                for (int proba = 0; proba < kProbyPrzesuniecia && !przesuniecia.empty(); ++proba, ++uklady) {
                    // Each costs a layout of the page: Esc may stop them.
                    KrokPostepuWydruku();
                    Przesun(*przesuwany, przesuniecia);
                    pasy = Niepodzielne(dokument);
                    przesuniecia = Przesuniecia(pasy.Linie, poczatek, koniec, wysokosc, odstep);
                }
                dol = DolTresci(dokument, pasy.Linie);
                granica = koniec;
            } else if (przesuniecia.empty() &&
                       (granica <= poczatek + odstep + kTolerancja || granica < podloga - kTolerancja)) {
                // Only what begins at the top, or is taller than a sheet,
                // runs over it: an end between lines would leave the sheet
                // empty, or cut what begins at its top (a floating picture
                // there, beside another that the end went above).
                granica = koniec;
            }
        }
        // A sheet that holds nothing: the space above lines moved down to
        // an end that the sheets before no longer end at (what they hold
        // moved since, and may have moved up by more than a sheet's
        // blur). Those lines begin at its top instead.
        if (!ZostajeCos(pasy.Linie, poczatek, granica, wysokosc, odstep, {}) &&
            podciagnij(DoGory(ZaczynajaceSie(pasy.Linie, granica, odstep), poczatek, granica, odstep)))
            continue;
        granice.push_back(granica);
        poczatek = granica;
    }
    granice.push_back(poczatek + wysokosc);
    return granice;
}

// Content aligned to the middle or the foot of its cell moves whenever its
// row grows: a line moved down to a sheet's end in one cell would move the
// lines of such a cell beside it, back through that end or through one
// found before. Each such cell is set to stand at the top instead, its
// content kept where it stands by a padding above it, so that moving a
// line moves nothing but what stands below it. A cell's content is found
// by its first line, which may stand in a table nested in it: the tables
// are set a level at a time, outermost first, so that the cells nested in
// one still stand where they stood while it is measured; each level is
// laid out twice, once to see where its content falls at the top, once
// with the padding.
void ZamrozWyrownanie(QTextDocument& dokument)
{
    struct TKomorka {
        QTextTable* Tabela;
        int Wiersz, Kolumna;
        double Gora;
    };
    std::vector<std::vector<QTextTable*>> poziomy;
    const std::function<void(QTextFrame*, size_t)> zbierz = [&](QTextFrame* ramka, size_t poziom) {
        for (QTextFrame* dziecko : ramka->childFrames()) {
            size_t nizej = poziom;
            if (auto* tabela = qobject_cast<QTextTable*>(dziecko)) {
                if (poziomy.size() <= poziom)
                    poziomy.resize(poziom + 1);
                poziomy[poziom].push_back(tabela);
                nizej = poziom + 1;
            }
            zbierz(dziecko, nizej);
        }
    };
    zbierz(dokument.rootFrame(), 0);
    for (const std::vector<QTextTable*>& tabele : poziomy) {
        UlozCaly(dokument);
        std::vector<TKomorka> komorki;
        for (QTextTable* tabela : tabele)
            for (int w = 0; w < tabela->rows(); ++w)
                for (int k = 0; k < tabela->columns(); ++k) {
                    const QTextTableCell c = tabela->cellAt(w, k);
                    const QTextCharFormat::VerticalAlignment v = c.format().verticalAlignment();
                    if (c.row() == w && c.column() == k &&
                        (v == QTextCharFormat::AlignMiddle || v == QTextCharFormat::AlignBottom))
                        komorki.push_back({tabela, w, k, GoraUkladu(dokument, c.firstCursorPosition().block())});
                }
        if (komorki.empty())
            continue;
        const auto zmien = [&](const auto& f) {
            const TPrzedEdycja przed(dokument);
            QTextCursor c(&dokument);
            c.beginEditBlock();
            for (const TKomorka& k : komorki) {
                QTextTableCell komorka = k.Tabela->cellAt(k.Wiersz, k.Kolumna);
                QTextTableCellFormat format = komorka.format().toTableCellFormat();
                f(k, komorka, format);
                komorka.setFormat(format);
            }
            c.endEditBlock();
            PolozPlywajace(dokument, przed);
            UlozCaly(dokument);
        };
        zmien([](const TKomorka&, const QTextTableCell&, QTextTableCellFormat& f) {
            f.setVerticalAlignment(QTextCharFormat::AlignTop);
        });
        zmien([&](const TKomorka& k, const QTextTableCell& komorka, QTextTableCellFormat& f) {
            const double u = GoraUkladu(dokument, komorka.firstCursorPosition().block());
            f.setTopPadding(std::max(0.0, GornyOdstep(*k.Tabela, komorka) + k.Gora - u));
        });
    }
}

// A picture of the page and the height of what must stand with it on one
// sheet: its line (down to the next, as Niepodzielne measures it), or the
// floating frame it is or stands in; and how much that line may yet grow
// when its paragraph is split at a sheet's end (Przesun,
// PodzielAkapityNaGranicach): a line that ends its paragraph takes the
// paragraph's end with it, and the descent of its type below the picture.
struct TObrazNaArkuszu {
    int Pozycja;
    QTextImageFormat Format;
    QSizeF Rozmiar;
    double Wysokosc;
    double Wzrost = 0;
    // Wysokosc is that of floating frames standing beside each other.
    bool ZInnymi = false;
};

// The deepest descent of the type a block's line may take: its fragments'
// and its own (a paragraph's end), as the layout measures them.
double NajwiekszeZejscie(const QTextDocument& d, const QTextBlock& b)
{
    QPaintDevice* urzadzenie = d.documentLayout()->paintDevice();
    const auto zejscie = [&](const QTextCharFormat& f) {
        const QFont czcionka = f.font().resolve(d.defaultFont());
        return urzadzenie ? QFontMetricsF(czcionka, urzadzenie).descent() : QFontMetricsF(czcionka).descent();
    };
    double wynik = zejscie(b.charFormat());
    for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
        wynik = std::max(wynik, zejscie(it.fragment().charFormat()));
    return wynik;
}

std::vector<TObrazNaArkuszu> ObrazyNaArkuszach(QTextDocument& d)
{
    UlozCaly(d);
    QAbstractTextDocumentLayout* uklad = d.documentLayout();
    QTextObjectInterface* obrazy = uklad->handlerForObject(QTextFormat::ImageObject);
    std::vector<TObrazNaArkuszu> wynik;
    if (!obrazy)
        return wynik;
    // Floating frames whose heights overlap (one at the left, one at the
    // right) stand on one sheet together or are cut: each counts the
    // height of all that overlap it, one through another.
    std::vector<QRectF> plywajace;
    KazdaRamka(d.rootFrame(), [&](QTextFrame* f) {
        if (Plywajaca(f))
            plywajace.push_back(ProstokatRamki(d, f));
    });
    const auto razem = [&](const QRectF& r) {
        double gora = r.top(), dol = r.bottom();
        for (bool rosnie = true; rosnie;) {
            rosnie = false;
            for (const QRectF& p : plywajace)
                if (p.top() < dol - kTolerancja && p.bottom() > gora + kTolerancja &&
                    (p.top() < gora || p.bottom() > dol)) {
                    gora = std::min(gora, p.top());
                    dol = std::max(dol, p.bottom());
                    rosnie = true;
                }
        }
        return dol - gora;
    };
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* l = b.layout();
        if (!b.isVisible() || !l || l->lineCount() == 0)
            continue;
        double ramka = 0;
        for (QTextFrame* f = QTextCursor(b).currentFrame(); f; f = f->parentFrame())
            if (Plywajaca(f))
                ramka = std::max(ramka, ProstokatRamki(d, f).height());
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat format = fragment.charFormat().toImageFormat();
            auto* plywajacy = qobject_cast<QTextFrame*>(d.objectForFormat(format));
            // Pictures side by side of one format are one fragment.
            for (int i = 0; i < fragment.length(); ++i) {
                const int pozycja = fragment.position() + i;
                const QSizeF rozmiar = obrazy->intrinsicSize(&d, pozycja, format);
                if (rozmiar.width() <= 0 || rozmiar.height() <= 0)
                    continue;
                double wysokosc = ramka, wzrost = 0;
                bool zInnymi = false;
                if (plywajacy && Plywajaca(plywajacy)) {
                    const QRectF wlasny = ProstokatRamki(d, plywajacy);
                    const double wszystkie = razem(wlasny);
                    zInnymi = wszystkie > std::max(wysokosc, wlasny.height()) + kTolerancja;
                    wysokosc = std::max({wysokosc, wlasny.height(), wszystkie});
                } else if (const QTextLine linia = l->lineForTextPosition(pozycja - b.position()); linia.isValid()) {
                    wysokosc = std::max(wysokosc, DolLinii(*l, linia.lineNumber()) - linia.y());
                    // Qt lays lines out in whole pixels: one more.
                    wzrost = std::max(0.0, std::ceil(NajwiekszeZejscie(d, b)) - linia.descent()) + 1;
                }
                wynik.push_back({pozycja, format, rozmiar, wysokosc, wzrost, zInnymi});
            }
        }
    }
    return wynik;
}

// How often paragraphs are split at the sheets' ends and the sheets sought
// again.
constexpr int kPodzialy = 3;

// What a scaled picture leaves free of its sheet at the least: Qt draws
// frames at whole pixels (RozmycieRysowania), and a picture moved down to
// a sheet's end in a row it parts begins that far below the end and ends
// as far above the next (Przesuniecia).
constexpr double kZapasObrazu = 1;
// Scaling a picture narrows its column, so that the text beside it may
// take more lines: measured again until every one fits.
constexpr int kProbyZmniejszenia = 3;

} // namespace

TPelnyUkladPoEdycji::TPelnyUkladPoEdycji() : byl_(pelnyUkladPoEdycji) { pelnyUkladPoEdycji = true; }

TPelnyUkladPoEdycji::~TPelnyUkladPoEdycji() { pelnyUkladPoEdycji = byl_; }

double RozmycieRysowania(const QTextDocument& dokument)
{
    return kTolerancja + 0.5 * GlebokoscRamek(dokument.rootFrame());
}

std::vector<double> GraniceArkuszy(const QTextDocument& dokument, double wysokosc)
{
    return Granice(dokument, wysokosc, nullptr);
}

std::vector<double> UlozArkusze(QTextDocument& dokument, double wysokosc)
{
    bool doPrzesuniecia = false;
    std::vector<double> granice = Granice(dokument, wysokosc, nullptr, &doPrzesuniecia);
    if (doPrzesuniecia) {
        ZamrozWyrownanie(dokument);
        granice = Granice(dokument, wysokosc, &dokument);
    }
    // Splitting a paragraph keeps its lines where they stand; the sheets
    // are sought again in case one moved all the same. The last split
    // keeps the ends it was made at: sought again, the ends may move
    // once more and leave a paragraph running over one, whose line above
    // it Qt would then draw on the next sheet too (its text in the PDF
    // twice, its glyphs past the sheet's top).
    for (int podzialy = 0; PodzielAkapityNaGranicach(dokument, granice) > 0 && podzialy < kPodzialy; ++podzialy)
        granice = Granice(dokument, wysokosc, &dokument);
    return granice;
}

namespace {

// Splits the paragraphs at `pozycje` (PodzielAkapit, the parts looking
// like the whole); how many.
int PodzielAkapity(QTextDocument& dokument, std::vector<int> pozycje)
{
    if (pozycje.empty())
        return 0;
    // From the end, so that the positions before each split stand.
    std::sort(pozycje.begin(), pozycje.end(), std::greater<int>());
    const TPrzedEdycja przed(dokument);
    QTextCursor c(&dokument);
    c.beginEditBlock();
    for (const int pozycja : pozycje)
        PodzielAkapit(dokument, c, pozycja, 0);
    c.endEditBlock();
    PolozPlywajace(dokument, przed);
    return static_cast<int>(pozycje.size());
}

} // namespace

int PodzielPrzedZawinietymiObrazami(QTextDocument& dokument)
{
    UlozCaly(dokument);
    std::vector<int> pozycje;
    for (QTextBlock b = dokument.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* l = b.layout();
        if (!b.isVisible() || !l)
            continue;
        const QString tekst = b.text();
        for (int i = 1; i < l->lineCount(); ++i) {
            const QTextLine linia = l->lineAt(i), przed = l->lineAt(i - 1);
            const int start = linia.textStart();
            if (start >= tekst.size() || tekst.at(start) != QChar::ObjectReplacementCharacter ||
                tekst.mid(przed.textStart(), przed.textLength()).contains(QChar::ObjectReplacementCharacter))
                continue;
            if (przed.height() >= linia.ascent() - kTolerancja)
                pozycje.push_back(b.position() + start);
        }
    }
    const int podzielone = PodzielAkapity(dokument, std::move(pozycje));
    UlozCaly(dokument);
    return podzielone;
}

int PodzielAkapityNaGranicach(QTextDocument& dokument, const std::vector<double>& granice)
{
    if (granice.size() < 3)
        return 0;
    // Only the ends between two sheets.
    const std::vector<double> konce(granice.begin() + 1, granice.end() - 1);
    UlozCaly(dokument);
    std::vector<int> pozycje;
    for (QTextBlock b = dokument.begin(); b.isValid(); b = b.next()) {
        const QTextLayout* l = b.layout();
        if (!b.isVisible() || !l || l->lineCount() < 2)
            continue;
        const double y = GoraUkladu(dokument, b);
        for (int i = 1; i < l->lineCount(); ++i) {
            const double poprzednia = y + l->lineAt(i - 1).y();
            const double ta = y + l->lineAt(i).y();
            // A sheet ends after the line before and at or above this one.
            const auto k = std::upper_bound(konce.begin(), konce.end(), poprzednia + kTolerancja);
            if (k != konce.end() && *k <= ta + kTolerancja)
                pozycje.push_back(b.position() + l->lineAt(i).textStart());
        }
    }
    return PodzielAkapity(dokument, std::move(pozycje));
}

QRectF ObszarArkusza(const QTextDocument& dokument, const std::vector<double>& granice, int i, double szerokosc)
{
    const double gora = granice[static_cast<size_t>(i)];
    const double dol = granice[static_cast<size_t>(i) + 1];
    // A line ending at a sheet's end may be drawn past it
    // (RozmycieRysowania), and would be put into the PDF's text on the next
    // sheet too; a line is far taller than that, so what starts on the
    // sheet still meets the area.
    const double odstep = RozmycieRysowania(dokument);
    return QRectF(0, gora + odstep, szerokosc, std::max(0.0, dol - gora - 2 * odstep));
}

bool OstatniArkuszTylkoZ(const QTextDocument& dokument, const std::vector<double>& granice,
                         const std::vector<QString>& zamkniecie)
{
    if (granice.size() < 3)
        return false;
    const double poczatek = granice[granice.size() - 2] + kTolerancja;
    UlozCaly(dokument);
    bool tylko = true;
    // A floating frame is a picture of the page, or stands for one.
    KazdaRamka(dokument.rootFrame(), [&](QTextFrame* ramka) {
        if (Plywajaca(ramka) && ProstokatRamki(dokument, ramka).bottom() > poczatek)
            tylko = false;
    });
    for (QTextBlock b = dokument.begin(); tylko && b.isValid(); b = b.next()) {
        const QTextLayout* l = b.layout();
        if (!b.isVisible() || !l || l->lineCount() == 0)
            continue;
        const double y = GoraUkladu(dokument, b);
        const QTextLine ostatnia = l->lineAt(l->lineCount() - 1);
        if (y + ostatnia.rect().bottom() <= poczatek)
            continue;
        // A picture in the flow is a character of its paragraph's text.
        const QString tekst = b.text().trimmed();
        if (!tekst.isEmpty() && std::find(zamkniecie.begin(), zamkniecie.end(), tekst) == zamkniecie.end())
            tylko = false;
    }
    return tylko;
}

double KoniecPrzedOstatnim(const QTextDocument& dokument, const std::vector<double>& granice, double wysokosc,
                           const std::vector<QString>& zamkniecie)
{
    if (granice.size() < 3 || wysokosc <= 0)
        return -1;
    const double poprzedni = granice[granice.size() - 3];
    const double ostatni = granice[granice.size() - 2];
    const TNiepodzielne pasy = Niepodzielne(dokument);
    // What follows the end must fit the last sheet, and the sheet before
    // keep at least half of its height.
    const double od = std::max(poprzedni + wysokosc / 2, DolTresci(dokument, pasy.Linie) - wysokosc);
    // Only what a sheet can hold is never cut (KoniecArkusza); what runs
    // over the end at `y` began less than a sheet above it.
    const auto tnie = [&](double y) {
        auto p = std::lower_bound(pasy.Wiersze.begin(), pasy.Wiersze.end(), y - wysokosc - kTolerancja,
                                  [](const TPas& a, double g) { return a.Gora < g; });
        for (; p != pasy.Wiersze.end() && p->Gora < y - kTolerancja; ++p)
            if (p->Dol > y + kTolerancja && p->Dol - p->Gora <= wysokosc)
                return true;
        return false;
    };
    // From the lowest: the least is moved onto the last sheet, but not
    // only blank lines.
    std::vector<double> nowe = granice;
    for (auto p = pasy.Wiersze.rbegin(); p != pasy.Wiersze.rend() && p->Gora >= od; ++p) {
        if (p->Gora >= ostatni - kTolerancja || tnie(p->Gora))
            continue;
        nowe[nowe.size() - 2] = p->Gora;
        if (!OstatniArkuszTylkoZ(dokument, nowe, zamkniecie))
            return p->Gora;
    }
    return -1;
}

int ZmniejszObrazyDoArkusza(QTextDocument& dokument, double wysokosc)
{
    std::set<int> zmniejszone;
    // A line moved to a sheet's end must fit between its blurs
    // (Przesuniecia), or it is cut.
    const double miejsce = wysokosc - std::max(kZapasObrazu, 2 * RozmycieRysowania(dokument) + kTolerancja);
    for (int proba = 0; proba < kProbyZmniejszenia; ++proba) {
        const std::vector<TObrazNaArkuszu> obrazy = ObrazyNaArkuszach(dokument);
        const TPrzedEdycja przed(dokument);
        QTextCursor c(&dokument);
        c.beginEditBlock();
        bool zmiana = false;
        for (const TObrazNaArkuszu& o : obrazy) {
            // Qt sizes a picture in whole pixels.
            double nowa = std::floor(o.Rozmiar.height() - (o.Wysokosc + o.Wzrost - miejsce));
            // Pictures beside each other, taller together than a sheet by
            // more than each is tall, are each scaled by their share
            // (and again, once the others have been).
            if (nowa < 1 && o.ZInnymi)
                nowa = std::floor(o.Rozmiar.height() * miejsce / (o.Wysokosc + o.Wzrost));
            // A sheet that holds nothing of it beside what stands with it
            // cuts it where it must.
            if (o.Wysokosc + o.Wzrost <= miejsce || nowa < 1)
                continue;
            QTextImageFormat f = o.Format;
            f.setWidth(o.Rozmiar.width() * nowa / o.Rozmiar.height());
            f.setHeight(nowa);
            c.setPosition(o.Pozycja);
            c.setPosition(o.Pozycja + 1, QTextCursor::KeepAnchor);
            c.setCharFormat(f);
            zmniejszone.insert(o.Pozycja);
            zmiana = true;
        }
        c.endEditBlock();
        if (!zmiana)
            break;
        PolozPlywajace(dokument, przed);
    }
    UlozCaly(dokument);
    return static_cast<int>(zmniejszone.size());
}
