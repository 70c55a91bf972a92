#pragma once
// Where a frame of a laid-out page stands. Qt's frameBoundingRect puts a
// table where its first cell's content begins, so a first cell aligned to
// the middle or the foot of a taller row moves the table's rectangle down
// by that offset, up to most of a row below the table's true foot (a map
// centred beside its taller data in the grouped templates). A page's end
// or a sheet's end taken from it would leave blank paper after the text.
#include <QRectF>

class QTextDocument;
class QTextFrame;

// The frame's rectangle as Qt gives it, a table's moved up by the offset
// its first cell's vertical alignment adds: the table's cells of its first
// row begin at one height but for that alignment (and their own top
// padding), and the highest of them stands where the row begins.
QRectF ProstokatRamki(const QTextDocument& dokument, QTextFrame* ramka);
