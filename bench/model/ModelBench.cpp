/*
 * Times two building blocks of the model: dispatching an event through a state machine with four
 * listeners, and setting a value that an effect reads through a derived one. Each loop pass
 * changes the state or the value, so no pass can be skipped as a repeat.
 */
#include "model/Reactive.h"
#include "model/StateMachine.h"

#include <benchmark/benchmark.h>

#include <variant>

namespace {

struct Off {
    friend bool operator==(const Off&, const Off&) = default;
};
struct On {
    int n = 0;
    friend bool operator==(const On&, const On&) = default;
};
using State = std::variant<Off, On>;
struct Toggle {};
using Event = std::variant<Toggle>;

State transition(const State& s, const Event&)
{
    if (const auto* on = std::get_if<On>(&s)) {
        // Off goes to On{0}, the count climbs to On{1001}, and the next toggle gives Off again.
        return on->n > 1000 ? State{Off{}} : State{On{on->n + 1}};
    }
    return On{};
}

void BM_DispatchWithListeners(benchmark::State& st)
{
    vsp::SignalStateMachine<State, Event> m(Off{}, transition);
    int calls = 0;
    for (int i = 0; i < 4; ++i) {
        m.addListener([&](const State&) { ++calls; });
    }
    for (auto _ : st) {
        benchmark::DoNotOptimize(m.dispatch(Toggle{}));
    }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_DispatchWithListeners);

void BM_ValueSetThroughDerivedToEffect(benchmark::State& st)
{
    vsp::reactive::Value<int> a(0);
    vsp::reactive::Derived<int> twice([&] { return a() * 2; });
    long sum = 0;
    vsp::reactive::Effect e = vsp::reactive::effect([&] { sum += twice(); });
    int i = 0;
    for (auto _ : st) {
        a.set(++i);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_ValueSetThroughDerivedToEffect);

} // namespace
