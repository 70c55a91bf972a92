/*
 * Keeps the owner's current-section pointer in step with an owned vector of sections: operations
 * that add, remove or replace sections finish through SetSelected, which writes that pointer.
 * Section 0 has to be put in with AddFirst before Add, GetItem or LoadFromIni can work, since
 * later sections start as copies of it.
 */
#include "kernel/params_list.h"

#include "kernel/gis_ini.h"
#include "kernel/params.h"
#include "platform/errors.h"

TGIS_ParamsList::TGIS_ParamsList(TGIS_ParamsSection** ownerField) : ownerField_(ownerField) {}

TGIS_ParamsList::~TGIS_ParamsList() = default;

void TGIS_ParamsList::SetSelected(int index)
{
    GisAssert(!sections_.empty());
    if (index < 0 || index >= Count())
        return;
    selected_ = index;
    if (ownerField_ != nullptr)
        *ownerField_ = sections_[static_cast<std::size_t>(index)].get();
}

TGIS_ParamsSection* TGIS_ParamsList::GetItem(int index)
{
    GisAssert(!sections_.empty());
    if (index < 0 || index >= Count())
        throw Exception("List index out of bounds (" + std::to_string(index) + ")");
    TGIS_ParamsSection* section = sections_[static_cast<std::size_t>(index)].get();
    // Even a plain lookup changes the section, so callers that need the shape link kept must not
    // come through here.
    section->SetShape(nullptr);
    return section;
}

void TGIS_ParamsList::Assign(TGIS_ParamsList& other)
{
    if (&other == this)
        return;
    // The copies are complete before the old sections are destroyed, so an exception while copying
    // leaves this list unchanged.
    std::vector<std::unique_ptr<TGIS_ParamsSection>> copies;
    copies.reserve(other.sections_.size());
    for (int i = 0; i < other.Count(); ++i) {
        std::unique_ptr<TGIS_ParamsAbstract> copy = other.GetItem(i)->CreateCopy();
        copies.emplace_back(static_cast<TGIS_ParamsSection*>(copy.release()));
    }
    // This destroys the old sections, leaving the owner's pointer dangling until it is rewritten
    // below.
    sections_ = std::move(copies);
    selected_ = 0;
    if (!sections_.empty())
        SetSelected(0);
    else if (ownerField_ != nullptr)
        *ownerField_ = nullptr;
}

void TGIS_ParamsList::AddFirst(std::unique_ptr<TGIS_ParamsSection> section)
{
    GisAssert(sections_.empty() && section != nullptr);
    sections_.push_back(std::move(section));
    SetSelected(0);
}

void TGIS_ParamsList::ClearExceptFirst()
{
    while (sections_.size() > 1)
        sections_.pop_back();
    if (!sections_.empty())
        SetSelected(0);
}

void TGIS_ParamsList::Add()
{
    GisAssert(!sections_.empty());
    std::unique_ptr<TGIS_ParamsAbstract> copy = GetItem(0)->CreateCopy();
    sections_.emplace_back(static_cast<TGIS_ParamsSection*>(copy.release()));
    SetSelected(Count() - 1);
}

void TGIS_ParamsList::DeleteSelected()
{
    GisAssert(!sections_.empty());
    if (selected_ <= 0)
        return;
    // The owner's pointer refers to the erased section until the next line moves it to section 0.
    sections_.erase(sections_.begin() + selected_);
    SetSelected(0);
}

void TGIS_ParamsList::LoadFromIni(TGIS_Ini& ini)
{
    ini.SelectSection(0);
    GetItem(0)->LoadFromIni(ini);
    // Sections the list held before go only when the file has a section 1.
    for (int i = 1; ini.SelectSection(i); ++i) {
        if (i == 1)
            ClearExceptFirst();
        // Section 0 is already loaded, so keys missing from section i keep its values. With three
        // sections held and a file of sections 0 and 1, two remain and section 1 ends up selected.
        Add();
        sections_[static_cast<std::size_t>(selected_)]->LoadFromIni(ini);
    }
}

void TGIS_ParamsList::SaveToIni(TGIS_Ini& ini)
{
    // Without this, a file of four sections saved from a list of two would keep its old sections 2
    // and 3.
    ini.EraseExtraSections();
    for (int i = 0; i < Count(); ++i) {
        ini.SelectSection(i);
        sections_[static_cast<std::size_t>(i)]->SaveToIni(ini);
    }
}

void TGIS_ParamsList::SaveToStrings(std::vector<std::string>& lines)
{
    TGIS_Ini ini(nullptr, std::string());
    SaveToIni(ini);
    std::vector<std::string> text;
    ini.GetStrings(text);
    lines.insert(lines.end(), text.begin(), text.end());
}
