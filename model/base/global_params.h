#pragma once
// Process-wide named parameters that plug-in modules set and the database
// data sources substitute into their queries. Names compare without regard
// to case; the order is the order of addition.
#include <string>
#include <string_view>
#include <vector>

class TParametryGlobalne {
public:
    TParametryGlobalne() = default;

    bool IstniejeParametr(std::string_view name) const;
    // False, and nothing added, when the name is already there.
    bool DodajParametr(std::string_view name, std::string_view value);
    void UsunParametr(std::string_view name);
    int LiczbaParametrow() const { return static_cast<int>(lines_.size()); }
    // Empty text for an index outside the list.
    std::string NazwaParametru(int index) const;
    std::string WartoscParametruNr(int index) const;
    std::string PobierzWartoscParametru(std::string_view name) const;
    // An empty value removes the parameter.
    void UstawWartoscParametru(std::string_view name, std::string_view value);

private:
    // Lines are kept as "name=value" and the name is the text before the
    // first "=", so a name that holds "=" behaves as it always has.
    struct Line {
        std::string text;
        std::string foldedName;
    };
    int Find(std::string_view name) const;
    static Line MakeLine(std::string_view name, std::string_view value);
    std::vector<Line> lines_;
};

// The program's one list, which plug-ins fill and database sources read.
TParametryGlobalne& ParametryGlobalne();
