#pragma once

// The one step every copyWith repeats: a given change replaces the field, std::nullopt keeps it.

#include <optional>

namespace vsp {

template <class T> void applyChange(T& field, const std::optional<T>& change)
{
    if (change) {
        field = *change;
    }
}

} // namespace vsp
