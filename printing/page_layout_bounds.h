#pragma once
// What keeps an expanded page within seconds, judged on the document Qt
// builds from it, not on a reading of our own: how deep its tables nest,
// how many cells and paragraphs they hold, and what that costs to lay
// out. Only what Qt's HTML reader itself spends before there is a
// document to judge (it walks a node's ancestors for every node, and
// pictures side by side cost it in their square) is bounded on the text,
// from above: every tag Qt can read there is counted, as deep as Qt can
// put it.
#include <cstddef>
#include <string_view>

class QString;
class QTextDocument;

// The tags of a page as Qt's HTML reader tokenises them (blanks after
// "<", "<!" declarations and comments, quoted attribute values, the skip
// to ">"), each at most as deep as Qt can nest it.
struct TZnacznikiHtml {
    // Tags read, opening and closing.
    std::size_t Znaczniki = 0;
    // Opening tags that may be pictures.
    std::size_t Obrazy = 0;
    // The deepest nesting met, in levels.
    std::size_t Zagniezdzenie = 0;
    // The sum over tags of the depth each stands at: what the reader's
    // walks up the tree cost.
    std::size_t Koszt = 0;
};
TZnacznikiHtml PoliczZnacznikiHtml(const QString& html);

// The document as its layout meets it.
struct TUkladStrony {
    // How deep its tables (frames) nest.
    int Zagniezdzenie = 0;
    // The cells of all its tables (rows times columns).
    std::size_t Komorki = 0;
    // Its paragraphs.
    std::size_t Akapity = 0;
    // The layout lays a table's content out twice (its widths, then the
    // content at those widths), so a paragraph costs 2 to the power of the
    // tables around it. Their sum, saturating.
    std::size_t Koszt = 0;
};
TUkladStrony ZmierzDokument(const QTextDocument& dokument);

// Puts an invisible break (U+200B) into every run of a paragraph longer
// than `maksymalneSlowo` characters without a blank, a hyphen or a break,
// never between the two code units of one letter. What Qt parsed as one
// paragraph is all that counts: a tag, a cell or a row ends a run. The
// number of breaks put in.
std::size_t PodzielDlugieSlowa(QTextDocument& dokument, int maksymalneSlowo);

// Cuts every paragraph of the document longer than `maksymalnie`
// characters into paragraphs of at most that many, so that a view lays
// out only the part it shows and a change of width costs little: at its
// last line break, else after its last blank or invisible break, in the
// second half of each part (else at the bound, never inside a letter of
// two code units). The parts look like the paragraph: its margins, first
// line indent and page breaks stand at its ends only, its list item keeps
// one bullet, and every character keeps its format. The number of cuts.
std::size_t PodzielDlugieAkapity(QTextDocument& dokument, int maksymalnie);
