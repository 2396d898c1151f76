#pragma once

// The setter rule shared by every observable object: a write that leaves the value equal to the
// stored one is stored silently; a changing write is wrapped in willChange / changed. Equality is
// the value's own ==, so a NaN component never compares equal and always announces.

#include <utility>

namespace vantory {

template <typename Owner, typename Property, typename T, typename U>
bool assignObserved(Owner& owner, Property property, T& storage, U&& value) {
    if (storage == value) {
        storage = std::forward<U>(value);
        return false;
    }
    Q_EMIT owner.willChange(static_cast<int>(property));
    storage = std::forward<U>(value);
    Q_EMIT owner.changed(static_cast<int>(property));
    return true;
}

} // namespace vantory
