#pragma once
// Field names that a shapefile writer changed (a DBF holds at most ten
// characters, upper case), carried into the texts that name those fields.
#include <string>
#include <vector>

// A pair of field names, before and after a shapefile writer renamed it.
struct TNazwaPola {
    std::string Stara;
    std::string Nowa;
};

// Every whole name of `pary` in `tekst` (compared ignoring case) replaced by
// its new name in one pass, the longest old name first, so that a replaced
// name is never replaced again and "POWIERZCHNIA" does not eat the start of
// "POWIERZCHNIA_KM". A name counts only between characters that cannot
// belong to a name. With `kryteria` the text is a query: quoted literals
// ('...') are values, not names, and stay as they are.
std::string ZamienNazwyPolWTekscie(const std::string& tekst, const std::vector<TNazwaPola>& pary, bool kryteria);

// The new name of `nazwa` (compared by the field rule), or `nazwa` itself.
std::string NowaNazwaPola(const std::string& nazwa, const std::vector<TNazwaPola>& pary);
