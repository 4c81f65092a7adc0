#pragma once

// A value that looks writable to its users but holds nothing itself: reading reads a derived
// value computed from a machine's state (and so subscribes the reader to that machine), and
// writing hands the new value to a handler that dispatches an event. Readers are notified
// only when the derived value changes.

#include "model/Reactive.h"

#include <functional>
#include <utility>

namespace vsp {

template <class T> class MachineBackedValue {
public:
    MachineBackedValue(std::function<T()> read, std::function<void(const T&)> write)
        : derived_(std::move(read))
        , write_(std::move(write))
    {
    }
    MachineBackedValue(const MachineBackedValue&) = delete;
    MachineBackedValue& operator=(const MachineBackedValue&) = delete;

    /// Tracked read.
    const T& get() const { return derived_.get(); }
    const T& operator()() const { return get(); }
    /// Untracked read.
    const T& peek() const { return derived_.peek(); }
    /// Dispatches the event this value stands for; what the machine refuses changes nothing.
    void set(const T& value) { write_(value); }

private:
    reactive::Derived<T> derived_;
    std::function<void(const T&)> write_;
};

} // namespace vsp
