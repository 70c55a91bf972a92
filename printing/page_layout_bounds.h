#pragma once
// What keeps the layout of an expanded page within seconds, read from the
// page as the layout's HTML parser reads it: a comment or an attribute
// value holds no tag, and a tag's name ends where its letters and digits
// end ("<table\f>" is a table). The costs that grow faster than the page:
// tables nested deep, very many table cells, and a text that runs on
// without a place to break a line (its layout takes time that grows with
// the square of its length).
#include <cstddef>
#include <string>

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
