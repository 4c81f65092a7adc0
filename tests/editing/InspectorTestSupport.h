#pragma once

// A studio state with manual timers and a clock that moves only when the test says so, for the
// inspector's tests.

#include "accounts/AccountState.h"
#include "hymns/SlideCompiler.h"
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

    /// The service the test starts from, loaded as a document is: no undo step of its own; the
    /// active slide stays where it is.
    void startWith(std::vector<ServiceItem> items)
    {
        ServiceOrderDocument document = state.createCurrentDocument();
        document.items = std::move(items);
        state.loadFromDocument(document,
                               {.file = std::nullopt, .recordUndo = false, .keepActiveSlide = true});
    }
};

/// The slide compiler over an account state of its own, with no telemetry spans.
struct InspectorSlideCompiler {
    AccountState accounts;

    std::vector<CompiledSlide> compile(const std::vector<ServiceItem>& items, const SlideStyle& style) const
    {
        return compilePresentationSlides(
            items, style, {.accounts = &accounts, .startSpan = [](const QString&, const Json&) {
                               return SpanEnd([](const Json&) {});
                           }});
    }
};

inline ServiceBlankItem blankItem(const QString& id)
{
    return ServiceBlankItem{{.uniqueId = id, .label = QStringLiteral("Blank")}};
}

} // namespace vsp::test
