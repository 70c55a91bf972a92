#include "printing/page_width.h"

#include <QAbstractTextDocumentLayout>
#include <QFont>
#include <QFontMetricsF>
#include <QString>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A point is 1/72 inch, a pixel of the layout 1/96: a page drawn unshrunk
// prints a pixel as 0.75 point.
constexpr double kPunktyNaPiksel = 72.0 / 96.0;

// The size of the type of `format`, its em in pixels of the layout.
double Em(const QTextDocument& d, const QTextCharFormat& format)
{
    const QFont czcionka = format.font().resolve(d.defaultFont());
    if (czcionka.pixelSize() > 0)
        return czcionka.pixelSize();
    QPaintDevice* urzadzenie = d.documentLayout()->paintDevice();
    const double dpi = urzadzenie ? QFontMetricsF(czcionka, urzadzenie).fontDpi() : QFontMetricsF(czcionka).fontDpi();
    return czcionka.pointSizeF() * dpi / 72.0;
}

// The em of the page's smallest text that prints at least
// kNajmniejszaCzcionkaWydruku unshrunk, in pixels of the layout; 0 when
// there is none. Blanks and pictures are no text.
double NajmniejszaCzcionka(const QTextDocument& d)
{
    const double prog = kNajmniejszaCzcionkaWydruku / kPunktyNaPiksel;
    double najmniejsza = std::numeric_limits<double>::max();
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.charFormat().isImageFormat() || f.text().trimmed().isEmpty())
                continue;
            if (const double em = Em(d, f.charFormat()); em >= prog)
                najmniejsza = std::min(najmniejsza, em);
        }
    return najmniejsza == std::numeric_limits<double>::max() ? 0 : najmniejsza;
}

// The innermost table under `ramka` at least `szerokosc` wide.
void NajglebszaTabela(const QTextDocument& d, QTextFrame* ramka, int glebokosc, double szerokosc,
                      QTextTable*& tabela, int& najglebiej)
{
    for (QTextFrame* dziecko : ramka->childFrames()) {
        auto* t = qobject_cast<QTextTable*>(dziecko);
        if (t && glebokosc > najglebiej && d.documentLayout()->frameBoundingRect(dziecko).width() >= szerokosc) {
            tabela = t;
            najglebiej = glebokosc;
        }
        NajglebszaTabela(d, dziecko, glebokosc + 1, szerokosc, tabela, najglebiej);
    }
}

std::string Tekst(const QString& s) { return s.toStdString(); }

// Two significant digits, with a decimal comma and no trailing zeros.
std::string Liczba(double v)
{
    const int miejsca = std::clamp(1 - static_cast<int>(std::floor(std::log10(std::max(v, 1e-12)))), 0, 12);
    QString t = QString::number(v, 'f', miejsca);
    if (t.contains('.')) {
        while (t.endsWith('0'))
            t.chop(1);
        if (t.endsWith('.'))
            t.chop(1);
    }
    return Tekst(t.replace('.', ','));
}

std::string Piksele(double v) { return std::to_string(std::lround(v)) + " px"; }

// The table's first row: how many cells, and the texts of the first few.
std::string OpisWiersza(const QTextTable& t)
{
    constexpr int kTeksty = 3;
    constexpr int kZnaki = 24;
    QStringList teksty;
    bool dalej = false;
    for (int k = 0; k < t.columns(); ++k) {
        const QTextTableCell c = t.cellAt(0, k);
        if (!c.isValid() || c.column() != k)
            continue;
        QTextCursor kursor = c.firstCursorPosition();
        kursor.setPosition(c.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        const QString tekst = kursor.selectedText().simplified();
        if (tekst.isEmpty())
            continue;
        if (teksty.size() == kTeksty) {
            dalej = true;
            break;
        }
        teksty << (tekst.size() > kZnaki ? tekst.left(kZnaki) + QString::fromUtf8("…") : tekst);
    }
    const int komorki = t.columns();
    std::string opis = "wiersz tabeli o " + std::to_string(komorki) + (komorki == 1 ? " komórce" : " komórkach");
    if (!teksty.isEmpty())
        opis += " (\"" + Tekst(teksty.join(' ')) + (dalej ? " …" : "") + "\")";
    return opis;
}

// The widest picture of the page at least `szerokosc` wide, in words;
// empty without one.
std::string SzerokiObraz(const QTextDocument& d, double szerokosc)
{
    double najszerszy = 0;
    QString zrodlo;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QTextImageFormat obraz = f.toImageFormat();
            if (obraz.width() >= szerokosc && obraz.width() > najszerszy) {
                najszerszy = obraz.width();
                zrodlo = obraz.name();
            }
        }
    return najszerszy > 0 ? "obraz \"" + Tekst(zrodlo) + "\"" : std::string();
}

} // namespace

double NajmniejszeZmniejszenie(const QTextDocument& dokument)
{
    const double em = NajmniejszaCzcionka(dokument);
    return em > 0 ? kNajmniejszaCzcionkaWydruku / (em * kPunktyNaPiksel) : 0;
}

std::string OdmowaSzerokosci(const QTextDocument& dokument, double szerokoscArkusza, double zmniejszenie)
{
    const double szerokosc = dokument.documentLayout()->documentSize().width();
    // What is nearly as wide as the page makes it that wide: the tables
    // around a table too wide are as wide as it and their padding.
    const double prog = 0.9 * szerokosc;
    QTextTable* tabela = nullptr;
    int glebokosc = -1;
    NajglebszaTabela(dokument, dokument.rootFrame(), 0, prog, tabela, glebokosc);
    std::string co = tabela ? OpisWiersza(*tabela) : SzerokiObraz(dokument, prog);
    const double jegoSzerokosc = tabela ? dokument.documentLayout()->frameBoundingRect(tabela).width() : szerokosc;
    if (co.empty())
        co = "treść strony";
    return "Strona nie mieści się na arkuszu w czytelnej wielkości: " + co + " ma " + Piksele(jegoSzerokosc) +
           " szerokości przy " + Piksele(szerokoscArkusza) + " arkusza, a jej tekst zmniejszony do szerokości "
           "arkusza miałby " + Liczba(NajmniejszaCzcionka(dokument) * kPunktyNaPiksel * zmniejszenie) +
           " pt (najmniej " + Liczba(kNajmniejszaCzcionkaWydruku) + " pt).";
}
