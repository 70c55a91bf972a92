/*
 * Stores values by position in a growing array. Reads and writes pass the same bounds check first,
 * so a bad index throws before the list or the caller's value has changed.
 */
#include "kernel/variant_list.h"

#include <stdexcept>
#include <string>

int TGIS_VariantList::Add(const Variant& value)
{
    items_.push_back(value);
    return static_cast<int>(items_.size()) - 1;
}

void TGIS_VariantList::CheckIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(items_.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

void TGIS_VariantList::GetValue(int index, Variant& value) const
{
    CheckIndex(index);
    value = items_[static_cast<std::size_t>(index)];
}

void TGIS_VariantList::SetValue(int index, const Variant& value)
{
    CheckIndex(index);
    items_[static_cast<std::size_t>(index)] = value;
}
