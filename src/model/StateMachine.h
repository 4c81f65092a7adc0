#pragma once

// The machine every multi-step flow runs on: a current state, a pure transition function,
// an optional on-transition callback and listeners. States are std::variants of small
// structs with operator==; events are std::variants that need no equality.
//
// A machine belongs to one thread and has no locks. Re-entrant use from that thread is fine:
// callbacks and listeners may dispatch, add or remove listeners and dispose the machine.

#include "model/Reactive.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace vsp {

/// Identifies "the same listener" for removal. Listeners registered without a key get a
/// key of their own, so their remover removes exactly that registration.
using ListenerKey = const void*;

template <class State, class Event>
class StateMachine {
public:
    using Transition = std::function<State(const State&, const Event&)>;
    using OnTransition = std::function<void(const State& previous, const Event& event, const State& next)>;
    using Listener = std::function<void(const State& next)>;
    using Remover = std::function<void()>;

    StateMachine(State initial, Transition transition, OnTransition onTransition = {})
        : state_(std::move(initial))
        , transition_(std::move(transition))
        , onTransition_(std::move(onTransition))
    {
    }
    virtual ~StateMachine() = default;
    StateMachine(const StateMachine&) = delete;
    StateMachine& operator=(const StateMachine&) = delete;

    const State& state() const { return state_; }
    bool isDisposed() const { return disposed_; }

    template <class S>
    bool isIn() const
    {
        return std::holds_alternative<S>(state_);
    }

    /// Applies `event`. Returns false, changing nothing, when the machine is disposed or the
    /// transition yields a state equal to the current one. Exceptions from the transition
    /// leave the machine unchanged; exceptions from callbacks propagate after the new state
    /// is stored.
    bool dispatch(const Event& event)
    {
        if (disposed_) {
            return false;
        }
        State next = transition_(state_, event);
        if (next == state_) {
            return false;
        }
        State previous = std::exchange(state_, next);
        published(next);
        if (onTransition_) {
            onTransition_(previous, event, next);
        }
        const std::vector<Registration> listeners = *listeners_;
        for (const Registration& reg : listeners) {
            if (disposed_) {
                return true;
            }
            reg.listener(next);
        }
        return true;
    }

    /// Registers `listener`; the remover unregisters the first registration with the same key.
    Remover addListener(Listener listener, ListenerKey key = nullptr)
    {
        if (disposed_) {
            return [] {};
        }
        const std::uint64_t ownKey = ++lastOwnKey_;
        listeners_->push_back(Registration{std::move(listener), key, key == nullptr ? ownKey : 0});
        // The remover may outlive the machine: it holds the list weakly.
        std::weak_ptr<std::vector<Registration>> weak = listeners_;
        return [weak, key, ownKey] {
            auto list = weak.lock();
            if (!list) {
                return;
            }
            for (auto it = list->begin(); it != list->end(); ++it) {
                if (key != nullptr ? it->key == key : it->ownKey == ownKey) {
                    list->erase(it);
                    return;
                }
            }
        };
    }

    virtual void dispose()
    {
        if (disposed_) {
            return;
        }
        disposed_ = true;
        listeners_->clear();
    }

protected:
    /// Hook for the signal variant: called with the new state right after it is stored.
    virtual void published(const State&) {}

private:
    struct Registration {
        Listener listener;
        ListenerKey key = nullptr;
        std::uint64_t ownKey = 0;
    };

    State state_;
    bool disposed_ = false;
    Transition transition_;
    OnTransition onTransition_;
    std::shared_ptr<std::vector<Registration>> listeners_ = std::make_shared<std::vector<Registration>>();
    std::uint64_t lastOwnKey_ = 0;
};

/// A machine that also publishes its state as a reactive value.
template <class State, class Event>
class SignalStateMachine : public StateMachine<State, Event> {
public:
    using Base = StateMachine<State, Event>;

    SignalStateMachine(State initial, typename Base::Transition transition,
                       typename Base::OnTransition onTransition = {})
        : Base(initial, std::move(transition), std::move(onTransition))
        , stateSignal_(std::move(initial), reactive::Notify::Always)
    {
    }

    /// Reading its value inside a derived value, effect or view subscribes to state changes.
    const reactive::Value<State>& stateSignal() const { return stateSignal_; }

    void dispose() override
    {
        if (this->isDisposed()) {
            return;
        }
        Base::dispose();
        stateSignal_.dispose();
    }

protected:
    void published(const State& next) override { stateSignal_.set(next); }

private:
    reactive::Value<State> stateSignal_;
};

} // namespace vsp
