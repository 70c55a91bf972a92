#pragma once
// The attribute values of a shape, by field index.
#include <vector>

#include "platform/variant.h"

class TGIS_VariantList {
public:
    // Appends a copy; returns its index.
    int Add(const Variant& value);
    // Out-of-range indexes raise std::out_of_range.
    void GetValue(int index, Variant& value) const;
    void SetValue(int index, const Variant& value);
    int Count() const { return static_cast<int>(items_.size()); }
    void Clear() { items_.clear(); }

private:
    void CheckIndex(int index) const;
    std::vector<Variant> items_;
};
