#pragma once
// Stacks of the R-tree walks: untyped pointers and 32-bit integers; top = last.
#include <cstdint>
#include <vector>

class TGIS_Stack {
public:
    void Push(void* item) { items_.push_back(item); }
    // The top, or nullptr when empty.
    void* Peek() const { return items_.empty() ? nullptr : items_.back(); }
    // Removes and returns the top, nullptr when empty.
    void* Pop();
    bool IsEmpty() const { return items_.empty(); }
    std::size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }
    // Both stacks end up with the same entries in the same order.
    void Assign(const TGIS_Stack& other) { items_ = other.items_; }

private:
    std::vector<void*> items_;
};

class TGIS_StackInteger {
public:
    void Push(std::int32_t value) { items_.push_back(value); }
    // The top, or 0 when empty.
    std::int32_t Peek() const { return items_.empty() ? 0 : items_.back(); }
    // Removes and returns the top, 0 when empty.
    std::int32_t Pop();
    bool IsEmpty() const { return items_.empty(); }
    std::size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }
    void Assign(const TGIS_StackInteger& other) { items_ = other.items_; }

private:
    std::vector<std::int32_t> items_;
};
