#pragma once
// The ordered parameter sections of a layer. Section 0 is the layer's
// default; further sections are variants chosen by style name, scale or
// zoom. The list owns its sections and writes the selected one into a field
// of its owner (the layer's current section) on every selection.
#include <memory>
#include <string>
#include <vector>

class TGIS_Ini;
class TGIS_ParamsSection;

class TGIS_ParamsList {
public:
    // `ownerField` may be null.
    explicit TGIS_ParamsList(TGIS_ParamsSection** ownerField = nullptr);
    ~TGIS_ParamsList();
    TGIS_ParamsList(const TGIS_ParamsList&) = delete;
    TGIS_ParamsList& operator=(const TGIS_ParamsList&) = delete;

    int Count() const { return static_cast<int>(sections_.size()); }
    int Selected() const { return selected_; }
    // An index outside the list is ignored.
    void SetSelected(int index);
    // The section at the layer level: its link to a shape is cleared.
    TGIS_ParamsSection* GetItem(int index);

    // Copies every section of the other list and selects 0.
    void Assign(TGIS_ParamsList& other);
    // The first section of an empty list; the list takes it.
    void AddFirst(std::unique_ptr<TGIS_ParamsSection> section);
    void ClearExceptFirst();
    // Appends a copy of section 0 (never of the selected one) and selects it.
    void Add();
    // Section 0 is never deleted.
    void DeleteSelected();

    void LoadFromIni(TGIS_Ini& ini);
    // Extra sections of the file are erased first, then section i of the
    // list is written into section i of the file.
    void SaveToIni(TGIS_Ini& ini);
    // Every section, headers included, as lines of text.
    void SaveToStrings(std::vector<std::string>& lines);

private:
    std::vector<std::unique_ptr<TGIS_ParamsSection>> sections_;
    int selected_ = 0;
    TGIS_ParamsSection** ownerField_ = nullptr;
};
