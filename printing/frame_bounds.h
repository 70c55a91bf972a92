#pragma once
// Where a frame of a laid-out page stands. Qt's frameBoundingRect puts a
// table where its first cell's content begins, so a first cell aligned to
// the middle or the foot of a taller row (or padded above its content)
// moves the table's rectangle down by that offset, up to most of a row below the table's true foot (a map
// centred beside its taller data in the grouped templates). A page's end
// or a sheet's end taken from it would leave blank paper after the text.
#include <QRectF>

#include <vector>

class QTextDocument;
class QTextFrame;
class QTextTable;
class QTextTableCell;

// The padding above a cell's content: its own, or failing that its
// table's.
double GornyOdstep(const QTextTable& tabela, const QTextTableCell& komorka);

// The frame's rectangle as Qt gives it, a table's moved up to where its
// first row begins: the row's cells begin at one height but for their
// vertical alignment and their own top padding, and the highest of them,
// those taken off, stands where the row begins.
QRectF ProstokatRamki(const QTextDocument& dokument, QTextFrame* ramka);

// Where the rows of a table stand with their borders, for a sheet's end
// that must take them along: entry r is the top of row r's box (the top
// of its cells' borders; the first row's from the top of the table's own
// border), the last entry the foot of the table's border. NaN where a row
// has no cell of its own (each spans it from above), and everywhere for
// a table of collapsed borders, whose rows stand by their lines alone.
std::vector<double> GoryWierszy(const QTextDocument& dokument, QTextTable* tabela);
