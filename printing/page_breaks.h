#pragma once
// Where a laid-out page is cut into sheets. The page is laid out without
// Qt's pagination (its page ends drift from the sheet's by its rounding, a
// cell aligned to the middle of its row is moved after the row was
// paginated, and a table's borders are drawn at its page ends), so the
// sheets are found on the layout as it stands: a sheet ends above the
// first table row, or failing that the first line (pictures stand in
// lines) or floating picture, that would run over its end, and the next
// sheet begins there. A table row taller than a sheet breaks between its
// lines, as text does: where its cells' lines stand at heights of their
// own and leave no end between lines that fills half the sheet, the sheet
// ends at its full height and the lines that end would cut move down to
// begin just below it. Before any line moves, every cell aligned to the
// middle or the foot of its row is set to stand at the top where it
// stands, so that a line moved moves nothing above the end: each sheet's
// end is then found once, top to bottom. A line taller than a sheet is
// cut where it must.
#include <QRectF>
#include <QString>

#include <vector>

class QTextCursor;
class QTextDocument;

// How far from where the layout puts it Qt may draw what stands near a
// sheet's end: it draws a frame at its parent's drawn place plus its own
// offset, rounded to a whole pixel, up to half a pixel off for each level
// of nesting.
double RozmycieRysowania(const QTextDocument& dokument);

// The tops of the sheets of a document laid out at its page size, in
// document pixels, first 0, followed by the bottom of its content: sheet i
// runs from entry i to entry i + 1. A sheet is at most `wysokosc` tall.
std::vector<double> GraniceArkuszy(const QTextDocument& dokument, double wysokosc);

// Scales each picture that would stand taller than a sheet of `wysokosc`
// holds whole (with what its line or its floating frame adds to it, and
// what its line may take when its paragraph is split at a sheet's end)
// down so that it fits one, its proportions kept: such a picture cannot be broken between
// lines, and cut at a sheet's end it would be printed in two parts, or
// its lower part lost. The document is laid out again after; the number
// of pictures scaled.
int ZmniejszObrazyDoArkusza(QTextDocument& dokument, double wysokosc);

// Qt leaves a line as tall as the inline picture that did not fit on it
// and begins the next line, its text standing in the middle of that height
// (a browser gives it its own): a sheet's end cannot come between the two,
// and once PodzielAkapityNaGranicach split them there the line shrinks
// and leaves its sheet almost blank. Each paragraph is split before such a
// picture, the parts looking like the whole; the number of paragraphs
// split.
int PodzielPrzedZawinietymiObrazami(QTextDocument& dokument);

// GraniceArkuszy for printing: the document changed so that its sheets
// cut no line (cells set to stand at the top and lines moved below a
// sheet's end where a row taller than a sheet has no end between lines,
// paragraphs split at the ends as PodzielAkapityNaGranicach splits them),
// and its sheets.
std::vector<double> UlozArkusze(QTextDocument& dokument, double wysokosc);

// Qt draws a paragraph whose rectangle meets the area drawn whole, and of
// it one line above the area too: a paragraph that runs over a sheet's end
// would put its text into the PDF on both sheets, hidden on one. Each such
// paragraph is split into two at the first line of the next sheet, the
// parts looking like the whole (no space between them, one list item). The
// number of paragraphs split.
int PodzielAkapityNaGranicach(QTextDocument& dokument, const std::vector<double>& granice);

// The area that draws sheet `i` of `dokument` with nothing of its
// neighbours: Qt draws what merely touches the area it is given, and draws
// each frame (a table, nested ones too) at its place rounded to a whole
// pixel, so what the layout ends at a sheet's end may be drawn a little
// past it.
QRectF ObszarArkusza(const QTextDocument& dokument, const std::vector<double>& granice, int i, double szerokosc);

// Whether the last sheet holds nothing but paragraphs whose text is one
// of `zamkniecie` (the page's closing: the templates' footer, the page
// number), blank ones aside: no picture, no other text. A table counts by
// what it holds there: a sheet's end above the closing may leave a few
// pixels of the table around the content above on the last sheet too.
bool OstatniArkuszTylkoZ(const QTextDocument& dokument, const std::vector<double>& granice,
                         const std::vector<QString>& zamkniecie);

// Where the sheet before the last may end instead, so that the last sheet
// takes some of the page with the closing (`zamkniecie`, as for
// OstatniArkuszTylkoZ) that stands alone on it: the lowest end past half
// that sheet that cuts no line, picture or row a sheet can hold and leaves
// more than the closing below it, with all that follows it on one sheet;
// -1 when there is none.
double KoniecPrzedOstatnim(const QTextDocument& dokument, const std::vector<double>& granice, double wysokosc,
                           const std::vector<QString>& zamkniecie);

// A line to be moved down by `O`: the line `Linia` of the block at
// `Pozycja`.
struct TPrzesuniecie {
    int Pozycja, Linia;
    double O;
};

// Moves each line down by its amount: a paragraph's first line by its top
// margin, a later one split off into a paragraph of its own that begins
// that much lower. A first line moves up by a negative amount, as far as
// the space above it gives.
void Przesun(QTextDocument& dokument, const std::vector<TPrzesuniecie>& przesuniecia);

// Splits the paragraph at `pozycja` (past its start) into two that look
// like it, the second `odstep` lower than the first ends.
void PodzielAkapit(QTextDocument& dokument, QTextCursor& c, int pozycja, double odstep);

// An edit of a page that holds floating frames lays out again the part
// those take part in, before the edit and after, and moves what follows
// as it stands. While one of these lives, each edit lays the page out
// again from the first frame's anchor to its end instead: the plain way,
// which the part must match.
class TPelnyUkladPoEdycji {
public:
    TPelnyUkladPoEdycji();
    ~TPelnyUkladPoEdycji();
    TPelnyUkladPoEdycji(const TPelnyUkladPoEdycji&) = delete;
    TPelnyUkladPoEdycji& operator=(const TPelnyUkladPoEdycji&) = delete;

private:
    bool byl_;
};
