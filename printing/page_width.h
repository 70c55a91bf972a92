#pragma once
// Whether a page laid out wider than the sheet can be shrunk onto it and
// still be read. A table row of thousands of cells shrunk to a sheet's
// width prints its type a hundredth of a point high: no viewer shows it,
// and readers of the PDF lose what it holds. Such a page is refused in
// words that name what is too wide, before anything is printed.
#include "platform/errors.h"

#include <string>

class QTextDocument;

// The smallest type, in points, that a page's text is shrunk to: text the
// page sets smaller than this is left as small as it is, but never made
// smaller by shrinking.
constexpr double kNajmniejszaCzcionkaWydruku = 1.0;

// A page that the sheet cannot hold at a readable size.
class EStronaNieczytelna : public Exception {
public:
    using Exception::Exception;
};

// How far the page may be shrunk at the most (the factor its sizes are
// multiplied by, 1 for none): its smallest text of at least
// kNajmniejszaCzcionkaWydruku comes down to that size; 0 for a page
// without such text, whose pictures shrink to any size.
double NajmniejszeZmniejszenie(const QTextDocument& dokument);

// Why the page, as laid out, cannot be shrunk by `zmniejszenie` to the
// sheet's width `szerokoscArkusza` (pixels of the layout): what makes it
// that wide, in words (the innermost table row as wide as the page, with
// its first texts, else the widest picture), and the size its text would
// print at.
std::string OdmowaSzerokosci(const QTextDocument& dokument, double szerokoscArkusza, double zmniejszenie);
