#pragma once
// A persistent list of text lines (a formula, for example); report files keep
// its text, every line followed by CR LF.
#include "model/base/published_properties.h"

#include <string>
#include <vector>

class TStringList : public TPersistent {
    GEVRA_PERSISTENT(TStringList)
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(lines_.size()); }
    const std::string& Get(int index) const { return lines_.at(static_cast<size_t>(index)); }
    void Put(int index, const std::string& line) { lines_.at(static_cast<size_t>(index)) = line; }
    void Add(const std::string& line) { lines_.push_back(line); }
    void Clear() { lines_.clear(); }
    const std::vector<std::string>& Lines() const { return lines_; }

    // Every line followed by CR LF.
    std::string GetText() const;
    // Splits at CR LF, LF or CR; a last line without a line end counts too.
    void SetText(const std::string& text);

private:
    std::vector<std::string> lines_;
};
