#pragma once

// A studio state with manual timers and a clock that moves only when the test says so, for the
// inspector's tests.

#include "studio/StudioState.h"
#include "studio/StudioTestSupport.h"

#include <memory>

namespace vsp::test {

struct InspectorFixtureState {
    std::shared_ptr<ManualTimers> timers =
        std::make_shared<ManualTimers>(DateTime::fromFields(2025, 3, 9, 9, 5, 3));
    StudioState state{[this] {
        StudioServices s;
        s.scheduler = &timers->scheduler;
        return s;
    }()};

    std::size_t undoSteps() const { return undoStackOf(state.historyMachine.state()).size(); }
};

inline ServiceBlankItem blankItem(const QString& id)
{
    return ServiceBlankItem{.uniqueId = id, .label = QStringLiteral("Blank")};
}

} // namespace vsp::test
