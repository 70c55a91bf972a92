#include "wizards/sql_highlighter.h"

#include <QSet>

namespace {

// A block that ends inside a "/* */" comment.
constexpr int kWKomentarzu = 1;

// Entries must be in upper case, because the lookup converts each word to upper case first.
const QSet<QString>& SlowaKluczowe()
{
    static const QSet<QString> slowa = {
        "ALL",    "ALTER", "AND",      "AS",     "ASC",    "BETWEEN", "BY",     "CASE",  "CREATE", "CROSS",
        "DELETE", "DESC",  "DISTINCT", "DROP",   "ELSE",   "END",     "EXISTS", "FROM",  "FULL",   "GROUP",
        "HAVING", "IN",    "INNER",    "INSERT", "INTO",   "IS",      "JOIN",   "LEFT",  "LIKE",   "LIMIT",
        "NOT",    "NULL",  "OFFSET",   "ON",     "OR",     "ORDER",   "OUTER",  "RIGHT", "SELECT", "SET",
        "TABLE",  "THEN",  "TOP",      "UNION",  "UPDATE", "VALUES",  "WHEN",   "WHERE", "WITH"};
    return slowa;
}

// The underscore counts, so ORDER_ID is one word and its ORDER is not coloured as a keyword.
bool ZnakSlowa(QChar c) { return c.isLetterOrNumber() || c == '_'; }

} // namespace

TPodswietlanieSQL::TPodswietlanieSQL(QTextDocument* dokument) : QSyntaxHighlighter(dokument)
{
    slowo_.setFontWeight(QFont::Bold);
    slowo_.setForeground(QColor(0, 0, 128));
    tekst_.setForeground(QColor(128, 0, 0));
    liczba_.setForeground(QColor(0, 128, 128));
    komentarz_.setFontItalic(true);
    komentarz_.setForeground(QColor(128, 128, 128));
}

void TPodswietlanieSQL::highlightBlock(const QString& tekst)
{
    const qsizetype n = tekst.size();
    qsizetype i = 0;
    // The block keeps its state from the previous pass, so it is cleared first; otherwise a
    // comment since closed would still spill into the next line.
    setCurrentBlockState(0);
    if (previousBlockState() == kWKomentarzu) {
        const qsizetype koniec = tekst.indexOf("*/");
        const qsizetype dlugosc = koniec < 0 ? n : koniec + 2;
        setFormat(0, static_cast<int>(dlugosc), komentarz_);
        if (koniec < 0) {
            setCurrentBlockState(kWKomentarzu);
            return;
        }
        i = dlugosc;
    }
    while (i < n) {
        const QChar c = tekst[i];
        if (c == '-' && i + 1 < n && tekst[i + 1] == '-') {
            setFormat(static_cast<int>(i), static_cast<int>(n - i), komentarz_);
            return;
        }
        if (c == '/' && i + 1 < n && tekst[i + 1] == '*') {
            const qsizetype koniec = tekst.indexOf("*/", i + 2);
            const qsizetype dlugosc = koniec < 0 ? n - i : koniec + 2 - i;
            setFormat(static_cast<int>(i), static_cast<int>(dlugosc), komentarz_);
            if (koniec < 0) {
                setCurrentBlockState(kWKomentarzu);
                return;
            }
            i += dlugosc;
        } else if (c == '\'') {
            qsizetype j = i + 1;
            // A doubled quote is an escaped one and is skipped as a pair: in 'it''s' the scan
            // jumps from 3 to 5 and stops at the last quote, index 6. Without a closing quote the
            // string runs to the end of the block.
            while (j < n && !(tekst[j] == '\'' && !(j + 1 < n && tekst[j + 1] == '\'')))
                j += tekst[j] == '\'' ? 2 : 1;
            const qsizetype koniec = j < n ? j + 1 : n;
            setFormat(static_cast<int>(i), static_cast<int>(koniec - i), tekst_);
            i = koniec;
        } else if (ZnakSlowa(c)) {
            qsizetype j = i;
            while (j < n && ZnakSlowa(tekst[j]))
                ++j;
            const QString slowo = tekst.mid(i, j - i);
            // A word starting with a digit is coloured only if all of it parses: 1e5 is, 12abc is
            // not. A decimal point is no word character, so 1.5 is coloured as two numbers around
            // a plain dot.
            if (c.isDigit()) {
                bool liczba = false;
                slowo.toDouble(&liczba);
                if (liczba)
                    setFormat(static_cast<int>(i), static_cast<int>(j - i), liczba_);
            } else if (SlowaKluczowe().contains(slowo.toUpper())) {
                setFormat(static_cast<int>(i), static_cast<int>(j - i), slowo_);
            }
            i = j;
        } else {
            ++i;
        }
    }
}
