/*
 * Keeps an ordered list of "name=value" lines and answers by name or by position. Each line also
 * carries its folded name, computed when the line is built; a lookup folds its argument once and
 * scans the lines from the front. Changes append, replace or erase whole lines, so the text and
 * its folded name stay in step.
 */
#include "model/base/global_params.h"

#include "model/base/hashed_lists.h"

namespace {

std::string_view NameOf(std::string_view line) { return line.substr(0, line.find('=')); }

} // namespace

// The folded name is taken from the finished text, not from the argument: name "A=B" with value
// "1" gives the text "A=B=1", the folded name "a" and the value "B=1".
TParametryGlobalne::Line TParametryGlobalne::MakeLine(std::string_view name, std::string_view value)
{
    Line line;
    line.text.reserve(name.size() + 1 + value.size());
    line.text.append(name).append("=").append(value);
    line.foldedName = GVFoldKey(NameOf(line.text));
    return line;
}

int TParametryGlobalne::Find(std::string_view name) const
{
    const std::string folded = GVFoldKey(name);
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].foldedName == folded)
            return static_cast<int>(i);
    return -1;
}

bool TParametryGlobalne::IstniejeParametr(std::string_view name) const { return Find(name) >= 0; }

bool TParametryGlobalne::DodajParametr(std::string_view name, std::string_view value)
{
    if (IstniejeParametr(name))
        return false;
    lines_.push_back(MakeLine(name, value));
    return true;
}

// Later parameters move down one index, so a loop that removes while walking by position must run
// from the end.
void TParametryGlobalne::UsunParametr(std::string_view name)
{
    const int index = Find(name);
    if (index >= 0)
        lines_.erase(lines_.begin() + index);
}

std::string TParametryGlobalne::NazwaParametru(int index) const
{
    if (index < 0 || index >= LiczbaParametrow())
        return {};
    return std::string(NameOf(lines_[static_cast<size_t>(index)].text));
}

std::string TParametryGlobalne::WartoscParametruNr(int index) const
{
    if (index < 0 || index >= LiczbaParametrow())
        return {};
    return PobierzWartoscParametru(NazwaParametru(index));
}

// Empty text stands both for a missing name and for a parameter added with an empty value;
// IstniejeParametr tells them apart.
std::string TParametryGlobalne::PobierzWartoscParametru(std::string_view name) const
{
    const int index = Find(name);
    if (index < 0)
        return {};
    const std::string& text = lines_[static_cast<size_t>(index)].text;
    const size_t eq = text.find('=');
    return eq == std::string::npos ? std::string() : text.substr(eq + 1);
}

void TParametryGlobalne::UstawWartoscParametru(std::string_view name, std::string_view value)
{
    const int index = Find(name);
    if (value.empty()) {
        if (index >= 0)
            lines_.erase(lines_.begin() + index);
        return;
    }
    if (index >= 0) {
        // The whole line is rebuilt: the parameter keeps its position but takes on the caller's
        // spelling of the name.
        lines_[static_cast<size_t>(index)] = MakeLine(name, value);
    } else {
        lines_.push_back(MakeLine(name, value));
    }
}

TParametryGlobalne& ParametryGlobalne()
{
    static TParametryGlobalne params;
    return params;
}
