#pragma once

// A reactive value of the studio whose changes pass a check first, for the values that make up
// the saved service: a change the check refuses is dropped before any view, effect or autosave
// sees it, and the check is where the studio records the undo step of a change it admits. UI
// thread only, as every reactive value.

#include "model/Reactive.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace vsp {

/// `Base` (a reactive::Value or reactive::List) whose only writes are set() and update(), both
/// asking the guard first. The base's own writes (a list's append, insert, ...) are not offered:
/// they would pass by the guard.
template <class Base> class GuardedValue : private Base {
public:
    using ValueType = std::remove_cvref_t<decltype(std::declval<const Base&>().peek())>;
    using Base::Base;
    using Base::get;
    using Base::operator();
    using Base::peek;
    using Base::version;

    /// `admits(next)` says whether a change to `next` may be made; none admits every change.
    void setGuard(std::function<bool(const ValueType&)> admits) { admits_ = std::move(admits); }

    /// True when the change was admitted (the value now holds `next`), false when the guard
    /// refused it and nothing changed.
    bool set(ValueType next)
    {
        if (admits_ && !admits_(next)) {
            return false;
        }
        Base::set(std::move(next));
        return true;
    }

    template <class F> bool update(F&& fn)
    {
        ValueType copy = this->peek();
        std::forward<F>(fn)(copy);
        return set(std::move(copy));
    }

private:
    std::function<bool(const ValueType&)> admits_;
};

} // namespace vsp
