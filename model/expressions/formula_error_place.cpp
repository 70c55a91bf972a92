/*
 * Scans the formula's lines once, keeping a stack of open brackets and the last significant sign.
 * A wrong closing bracket ends the scan at once; a bracket left open and then a doubled operator
 * are considered only after the last line.
 */
#include "model/expressions/formula_error_place.h"

#include <string_view>

namespace {

struct TZnak {
    char c;
    TMiejsceBledu miejsce;
};

bool Operator(char c) { return c == '+' || c == '*' || c == '/' || c == '^' || c == '-'; }

} // namespace

bool MiejsceBleduFormuly(const std::vector<std::string>& linie, TMiejsceBledu& miejsce)
{
    std::vector<TZnak> otwarte;
    // Both comment flags live outside the line loop, so a comment may span lines.
    bool klamra = false;
    bool ukosnik = false;
    TZnak ostatni{}; // the last sign that is not blank
    bool jestOstatni = false;
    bool znalezionyOperator = false;
    TMiejsceBledu operatorBledu;
    for (std::size_t l = 0; l < linie.size(); ++l) {
        const std::string_view s = linie[l];
        std::size_t znak = 0;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const auto u = static_cast<unsigned char>(s[i]);
            // UTF-8 continuation bytes are not counted, so a multi-byte letter moves the position
            // by one.
            if ((u & 0xC0) != 0x80)
                ++znak;
            const char c = s[i];
            if (klamra) {
                klamra = c != '}';
                continue;
            }
            if (ukosnik) {
                if (c == '*' && i + 1 < s.size() && s[i + 1] == '/') {
                    ukosnik = false;
                    ++i;
                    ++znak;
                }
                continue;
            }
            if (c == '{') {
                klamra = true;
                continue;
            }
            if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
                ukosnik = true;
                ++i;
                ++znak;
                continue;
            }
            if (u <= ' ')
                continue;
            const TZnak tu{c, TMiejsceBledu{l + 1, znak}};
            if (c == '(' || c == '[') {
                otwarte.push_back(tu);
            } else if (c == ')' || c == ']') {
                const char para = c == ')' ? '(' : '[';
                if (otwarte.empty() || otwarte.back().c != para) {
                    miejsce = tu.miejsce;
                    return true;
                }
                otwarte.pop_back();
            } else if (Operator(c) && c != '-' && jestOstatni && Operator(ostatni.c) && !znalezionyOperator) {
                // A '-' after an operator is a sign; any other operator is
                // one too many.
                znalezionyOperator = true;
                // Only remembered, because a bracket error further on takes precedence.
                operatorBledu = tu.miejsce;
            }
            // Blanks and comments never get here, so in "1 + {x} * 2" the '*' is still seen to
            // follow '+' and position 9 is kept.
            ostatni = tu;
            jestOstatni = true;
        }
    }
    if (!otwarte.empty()) {
        // The innermost bracket still open is reported: in "(1+(2" that is position 4.
        miejsce = otwarte.back().miejsce;
        return true;
    }
    if (znalezionyOperator) {
        miejsce = operatorBledu;
        return true;
    }
    return false;
}
