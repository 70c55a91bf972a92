/*
 * Turns values handed over by modules into text and finds the objects of a vector layer whose
 * field holds given values. The search either runs one layer query per value or, for a text field,
 * passes over the layer once with a lookup table. Both ways group the resulting Uids by the order
 * of the values, not by the order of the layer.
 */
#include "shell/module_values.h"

#include "kernel/gis_types.h"
#include "platform/number_format.h"
#include "platform/text.h"
#include "platform/variant.h"
#include "vector/layer_vector.h"
#include "vector/shape.h"

#include <unordered_map>

// On false the text is left as it was: for an unknown kind, and for a text that is null or not
// valid UTF-8. A null value succeeds and gives an empty text.
bool WartoscJakoTekst(const GevraValue& wartosc, std::string& tekst)
{
    switch (wartosc.Kind) {
    case GEVRA_VALUE_NULL: tekst.clear(); return true;
    case GEVRA_VALUE_INTEGER: tekst = std::to_string(wartosc.Integer); return true;
    case GEVRA_VALUE_DOUBLE: tekst = VarToStr(Variant(wartosc.Double)); return true;
    case GEVRA_VALUE_BOOLEAN: tekst = VarToStr(Variant(wartosc.Integer != 0)); return true;
    case GEVRA_VALUE_DATE: tekst = VarToStr(Variant::FromDate(wartosc.Double)); return true;
    case GEVRA_VALUE_TEXT:
        if (!wartosc.Text || !IsValidUtf8(wartosc.Text))
            return false;
        tekst = wartosc.Text;
        return true;
    default: return false;
    }
}

std::string ZapytanieOWartosc(const std::string& pole, const std::string& wartosc)
{
    // A closing bracket in the name would end the [..] form early, so such a name is put in double
    // quotes. Quotes in the value are doubled: field Ulica with O'Neil gives [Ulica] = 'O''Neil'.
    std::string zapytanie = pole.find(']') == std::string::npos ? "[" + pole + "]" : "\"" + pole + "\"";
    zapytanie += " = '";
    for (const char c : wartosc) {
        if (c == '\'')
            zapytanie += '\'';
        zapytanie += c;
    }
    zapytanie += '\'';
    return zapytanie;
}

// Scans the layer once per value. A value listed twice yields its objects twice.
std::vector<std::int32_t> ObiektyOWartosciachProsto(TGIS_LayerVector& warstwa, const std::string& pole,
                                                    const std::vector<std::string>& wartosci)
{
    std::vector<std::int32_t> uidy;
    for (const std::string& wartosc : wartosci)
        for (TGIS_Shape* s = warstwa.FindFirst(GisMaxExtent(), ZapytanieOWartosc(pole, wartosc)); s;
             s = warstwa.FindNext())
            uidy.push_back(s->Uid);
    return uidy;
}

std::vector<std::int32_t> ObiektyOWartosciach(TGIS_LayerVector& warstwa, const std::string& pole,
                                              const std::vector<std::string>& wartosci)
{
    // A text field compares texts without regard to case; other fields
    // compare by the query's rules of conversion, which the plain form
    // keeps.
    const int indeks = warstwa.FindField(pole);
    const TGIS_FieldInfo* info = indeks >= 0 ? warstwa.FieldInfo(indeks) : nullptr;
    // Names holding ] or a double quote also take the plain way, where the query decides how the
    // name is read.
    if (!info || info->FieldType != gisFieldTypeString || pole.find_first_of("]\"") != std::string::npos)
        return ObiektyOWartosciachProsto(warstwa, pole, wartosci);
    std::unordered_map<std::string, std::vector<size_t>> indeksy;
    // Values that differ only in case share a key, so each key keeps a list of positions in
    // wartosci.
    for (size_t k = 0; k < wartosci.size(); ++k)
        indeksy[Utf8Upper(wartosci[k])].push_back(k);
    std::vector<std::vector<std::int32_t>> znalezione(wartosci.size());
    for (TGIS_Shape* s = warstwa.FindFirst(GisMaxExtent()); s; s = warstwa.FindNext()) {
        const Variant v = s->GetField(pole);
        if (!v.IsString())
            continue;
        const auto it = indeksy.find(Utf8Upper(v.StringRef()));
        if (it == indeksy.end())
            continue;
        // The uppercase key only narrows the candidates; Utf8SameText makes the final decision for
        // each value.
        for (const size_t k : it->second)
            if (Utf8SameText(v.StringRef(), wartosci[k]))
                znalezione[k].push_back(s->Uid);
    }
    // Joins the lists value by value. For values b, a and objects 1 "A", 2 "B", 3 "a" the result
    // is 2, 1, 3.
    std::vector<std::int32_t> uidy;
    for (const auto& lista : znalezione)
        uidy.insert(uidy.end(), lista.begin(), lista.end());
    return uidy;
}
