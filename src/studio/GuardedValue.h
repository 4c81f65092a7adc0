#pragma once

// A reactive value of the studio whose changes pass a check first, for the values that make up
// the saved service: a change the check refuses is dropped before any view, effect or autosave
// sees it. UI thread only, as every reactive value.

#include "model/Reactive.h"

#include <functional>
#include <type_traits>
#include <utility>

namespace vsp {

/// `Base` (a reactive::Value or reactive::List) whose set() and update() ask the guard first.
/// Its list edits (append, insert, ...) are those of the base and are not guarded: use set().
template <class Base> class GuardedValue : public Base {
public:
    using ValueType = std::remove_cvref_t<decltype(std::declval<const Base&>().peek())>;
    using Base::Base;

    /// `admits(next)` says whether a change to `next` may be made; none admits every change.
    void setGuard(std::function<bool(const ValueType&)> admits) { admits_ = std::move(admits); }

    void set(ValueType next)
    {
        if (admits_ && !admits_(next)) {
            return;
        }
        Base::set(std::move(next));
    }

    template <class F> void update(F&& fn)
    {
        ValueType copy = this->peek();
        std::forward<F>(fn)(copy);
        set(std::move(copy));
    }

private:
    std::function<bool(const ValueType&)> admits_;
};

} // namespace vsp
