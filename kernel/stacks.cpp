/*
 * Pops copy the last entry before removing it; an empty stack yields nullptr or 0.
 */
#include "kernel/stacks.h"

void* TGIS_Stack::Pop()
{
    if (items_.empty())
        return nullptr;
    void* top = items_.back();
    items_.pop_back();
    return top;
}

std::int32_t TGIS_StackInteger::Pop()
{
    if (items_.empty())
        return 0;
    std::int32_t top = items_.back();
    items_.pop_back();
    return top;
}
