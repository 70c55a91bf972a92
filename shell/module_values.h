#pragma once
// Values that modules hand over: a tagged value as the text a query
// compares, and the objects of a layer whose field holds one of a list of
// values.
#include "shell/module_abi.h"

#include <cstdint>
#include <string>
#include <vector>

class TGIS_LayerVector;

// False for a kind the tagged value does not know or a text that is null.
bool WartoscJakoTekst(const GevraValue& wartosc, std::string& tekst);

// The query that compares the field with the text: the name quoted as the
// query language quotes names, the text as a literal with its apostrophes
// doubled, so that a value holding an apostrophe selects exactly what holds
// it.
std::string ZapytanieOWartosc(const std::string& pole, const std::string& wartosc);

// Uids of the shapes whose field equals each value in turn (as the query
// above compares), value by value, each value's shapes in the layer's
// order. One walk of the layer for text fields; the plain form walks once
// per value.
std::vector<std::int32_t> ObiektyOWartosciach(TGIS_LayerVector& warstwa, const std::string& pole,
                                              const std::vector<std::string>& wartosci);
std::vector<std::int32_t> ObiektyOWartosciachProsto(TGIS_LayerVector& warstwa, const std::string& pole,
                                                    const std::vector<std::string>& wartosci);
