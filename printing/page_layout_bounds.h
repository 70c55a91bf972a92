#pragma once
// What keeps the layout of an expanded page within seconds, read from the
// page as the layout's HTML parser reads it: a comment or an attribute
// value holds no tag, and a tag's name ends where its letters and digits
// end ("<table\f>" is a table). The costs that grow faster than the page:
// tables nested deep, very many table cells, and a text that runs on
// without a place to break a line (its layout takes time that grows with
// the square of its length). And, on the laid-out document, paragraphs so
// long that every layout of one costs seconds.
#include <cstddef>
#include <string>

class QTextDocument;

struct TUkladStrony {
    // How deep the page's tables nest.
    int Zagniezdzenie = 0;
    // The table cells the page holds (up to the cut).
    std::size_t Komorki = 0;
    // Invisible breaks put into texts that ran on too long.
    std::size_t Podzialy = 0;
    // The page was cut before the first cell past the bound.
    bool Obciety = false;
};

// Puts an invisible break (&#8203;) into every text that runs longer than
// `maksymalneSlowo` bytes without a blank or a hyphen, the content of
// <style> and <script> left as it stands, and cuts the page before its
// table cell number `maksymalnieKomorek` + 1.
TUkladStrony OgraniczUkladStrony(std::string& tekst, std::size_t maksymalneSlowo, std::size_t maksymalnieKomorek);

// Cuts every paragraph of the document longer than `maksymalnie`
// characters into paragraphs of at most that many, so that a view lays
// out only the part it shows and a change of width costs little: at its
// last line break, else after its last blank or invisible break, in the
// second half of each part (else at the bound, never inside a letter of
// two code units). The parts look like the paragraph: its margins, first
// line indent and page breaks stand at its ends only, its list item keeps
// one bullet, and every character keeps its format. The number of cuts.
std::size_t PodzielDlugieAkapity(QTextDocument& dokument, int maksymalnie);
