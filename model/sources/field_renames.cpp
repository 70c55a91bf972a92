/*
 * Carries renamed field names into free text, queries and single names. The text replacement scans
 * the source once from left to right and builds a separate output, so boundaries are judged on the
 * original characters and swapped pairs (A to B, B to A) work.
 */
#include "model/sources/field_renames.h"

#include "kernel/field_names.h"
#include "platform/text.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace {

// Letters, digits, '_' and every byte of a multi-byte UTF-8 character.
bool CzescNazwy(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_';
}

} // namespace

std::string ZamienNazwyPolWTekscie(const std::string& tekst, const std::vector<TNazwaPola>& pary, bool kryteria)
{
    std::vector<const TNazwaPola*> order;
    for (const TNazwaPola& p : pary)
        if (!p.Stara.empty())
            order.push_back(&p);
    // Length decides where names hold separators: with "A" and "A B", the shorter would match
    // first at "A B", as a blank ends a name. Stable order lets the earlier pair win among equal
    // old names.
    std::stable_sort(order.begin(), order.end(),
                     [](const TNazwaPola* a, const TNazwaPola* b) { return a->Stara.size() > b->Stara.size(); });
    std::string out;
    out.reserve(tekst.size());
    size_t i = 0;
    while (i < tekst.size()) {
        if (kryteria && tekst[i] == '\'') {
            // A literal runs to its closing apostrophe; '' inside is one.
            size_t end = i + 1;
            while (end < tekst.size()) {
                if (tekst[end] == '\'' && (end + 1 >= tekst.size() || tekst[end + 1] != '\''))
                    break;
                // In 'a''b' the scan goes 1, 2, 4, 5 and stops at the last apostrophe; an unclosed
                // literal runs to the end of the text.
                end += tekst[end] == '\'' ? 2 : 1;
            }
            end = std::min(end + 1, tekst.size());
            out.append(tekst, i, end - i);
            i = end;
            continue;
        }
        const bool atStart = i == 0 || !CzescNazwy(tekst[i - 1]);
        const TNazwaPola* hit = nullptr;
        if (atStart)
            for (const TNazwaPola* p : order) {
                const size_t n = p->Stara.size();
                if (AsciiStartsWithNoCase(std::string_view(tekst).substr(i), p->Stara) &&
                    (i + n >= tekst.size() || !CzescNazwy(tekst[i + n]))) {
                    hit = p;
                    break;
                }
            }
        if (hit) {
            out += hit->Nowa;
            i += hit->Stara.size();
        } else
            out += tekst[i++];
    }
    return out;
}

std::string NowaNazwaPola(const std::string& nazwa, const std::vector<TNazwaPola>& pary)
{
    // The first matching pair wins.
    for (const TNazwaPola& p : pary)
        if (GisSameFieldName(p.Stara, nazwa))
            return p.Nowa;
    return nazwa;
}
