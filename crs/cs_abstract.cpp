#include "crs/cs_abstract.h"

#include <algorithm>
#include <cstdint>

#include "platform/errors.h"

TGIS_CSAbstract::TGIS_CSAbstract(int code, std::string name) : Code(code), Name(std::move(name)) {}

std::string TGIS_CSAbstract::GetDescription() const
{
    std::string text = Name;
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

std::string CSFoldName(std::string_view name)
{
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return folded;
}

namespace {
inline unsigned char FoldAscii(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 'a' + 'A') : u;
}
} // namespace

std::size_t TGIS_CSNameHash::operator()(std::string_view name) const noexcept
{
    std::uint64_t h = 14695981039346656037ull; // FNV-1a
    for (const char c : name) {
        h ^= FoldAscii(c);
        h *= 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
}

bool TGIS_CSNameEqual::operator()(std::string_view a, std::string_view b) const noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    return true;
}

bool CSNameLess(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u;
        };
        const unsigned x = fold(a[i]);
        const unsigned y = fold(b[i]);
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void TGIS_CSAbstractList::Add(std::unique_ptr<TGIS_CSAbstract> object)
{
    TGIS_CSAbstract* raw = object.get();
    items_.push_back(std::move(object));
    byCode_.emplace(raw->Code, raw); // the first of a code stays
    byName_.emplace(raw->Name, raw);
    SetState(TGIS_CSSortState::Unsorted);
    orderValid_ = false;
}

TGIS_CSAbstract* TGIS_CSAbstractList::FindByCode(int code)
{
    SetState(TGIS_CSSortState::ByCode);
    const auto it = byCode_.find(code);
    return it == byCode_.end() ? nullptr : it->second;
}

TGIS_CSAbstract* TGIS_CSAbstractList::FindByName(std::string_view name)
{
    SetState(TGIS_CSSortState::ByName);
    const auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second;
}

void TGIS_CSAbstractList::SetState(TGIS_CSSortState state)
{
    if (state_ != state) {
        state_ = state;
        orderValid_ = false;
    }
}

TGIS_CSAbstract* TGIS_CSAbstractList::Items(int index)
{
    if (index < 0 || index >= Count())
        throw EAssertionFailed("List index out of bounds (" + std::to_string(index) + ")");
    if (!orderValid_) {
        order_.clear();
        order_.reserve(items_.size());
        for (const auto& item : items_)
            order_.push_back(item.get());
        // Stable, so that of equal keys the one added first comes first, as
        // the lookups return it.
        if (state_ == TGIS_CSSortState::ByCode)
            std::stable_sort(order_.begin(), order_.end(),
                             [](const TGIS_CSAbstract* a, const TGIS_CSAbstract* b) { return a->Code < b->Code; });
        else if (state_ == TGIS_CSSortState::ByName)
            std::stable_sort(order_.begin(), order_.end(), [](const TGIS_CSAbstract* a, const TGIS_CSAbstract* b) {
                return CSNameLess(a->Name, b->Name);
            });
        orderValid_ = true;
    }
    return order_[static_cast<size_t>(index)];
}

void TGIS_CSAbstractList::Clear()
{
    items_.clear();
    byCode_.clear();
    byName_.clear();
    order_.clear();
    orderValid_ = false;
}

namespace {
int g_codeCounter = 7000000;
}

int CSAssignCode(int code)
{
    return code != 0 ? code : ++g_codeCounter;
}

void CSResetCodeCounter()
{
    g_codeCounter = 7000000;
}

std::string CSNormalizeName(std::string_view text)
{
    std::string result;
    for (const char c : text) {
        const bool word = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
        if (word)
            result += c;
        else if (result.empty() || result.back() != '_')
            result += '_';
    }
    if (!result.empty() && result.back() == '_')
        result.pop_back();
    return result;
}

bool CSInvertMatrix(const long double (&in)[3][3], long double (&out)[3][3])
{
    long double cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = in[r1][c1] * in[r2][c2] - in[r1][c2] * in[r2][c1];
        }
    const long double det = in[0][0] * cof[0][0] + in[0][1] * cof[0][1] + in[0][2] * cof[0][2];
    if (det == 0)
        return false;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[r][c] = cof[c][r] / det; // the adjugate is the transposed cofactors
    return true;
}

std::string CSFormatCodes(std::string_view text, std::initializer_list<int> codes)
{
    std::string out;
    auto next = codes.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next != codes.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}
