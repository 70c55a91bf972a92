#pragma once
// Tables beside floating pictures on a laid-out page. Qt decides whether an
// in-flow table fits beside a float by the size the table had in the
// previous layout (none on the first), so a table wider than the room
// beside a float is put there and runs past the right margin. The page is
// laid out again as a browser lays it out: a table that does not fit goes
// below the float, and one of free width is narrowed to the room instead
// where its content allows it without breaking words.
class QTextDocument;

// Lays the document's top-level tables out again beside its floats at the
// document's current width; a table narrowed at an earlier width gets its
// free width back first. Nothing happens on a page without floats.
void UlozTabeleObokPlywajacych(QTextDocument& dokument);

// Qt breaks a word anywhere where the room floats leave beside a line is
// narrower than the word, down to a letter a line; a browser moves the
// line down until its words fit. Each paragraph of the page whose line
// breaks a word beside floats goes on below them, the floats it anchors
// before that line staying where they are. The number of lines moved.
int OdsunLinieOdPlywajacych(QTextDocument& dokument);
