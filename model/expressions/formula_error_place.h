#pragma once
// Where a formula that does not compile goes wrong, for a message that
// points the user at it: the expression parser rewrites the text as it
// reads it and knows no positions of its own.
#include <cstddef>
#include <string>
#include <vector>

struct TMiejsceBledu {
    std::size_t Linia = 0; // from 1
    std::size_t Znak = 0;  // from 1, in characters
};

// The first bracket ("(" or "[") left open or closed by the wrong sign, else
// the first binary operator that follows another one (1 +* 2); comments
// ({...}, /*...*/) are skipped. False when neither is found.
bool MiejsceBleduFormuly(const std::vector<std::string>& linie, TMiejsceBledu& miejsce);
