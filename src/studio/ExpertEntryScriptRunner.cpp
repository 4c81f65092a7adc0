/*
 * Turns one typed line into service items, fetching its hymns one after another and adding all
 * items in a single call at the end. run() parses the line and starts step(), which works through
 * the sections until a hymn must be fetched; the continuation of that fetch records the outcome
 * and calls step() again. When no sections remain, finish() hands over the items and completes the
 * promise. All progress lives in the shared Run, so parallel runs do not mix.
 */
#include "studio/ExpertEntryScriptRunner.h"

#include "accounts/AccountState.h"
#include "hymns/HymnSearch.h"
#include "model/ErrorText.h"
#include "model/Logger.h"
#include "studio/ExpertEntryParser.h"
#include "studio/ServiceItemBuilders.h"
#include "studio/StudioState.h"

#include <QObject>
#include <QPromise>
#include <exception>
#include <variant>

namespace vsp {

namespace {

log::Logger studioLog() { return log::Logger::get(QStringLiteral("vsp.studio")); }

QString hymnName(const HymnMetadata& hymn)
{
    return QStringLiteral("Hymn ") + hymn.number + QStringLiteral(" • ") + hymn.title;
}

} // namespace

// Sentences are grouped by kind of problem, not by place in the line.
QStringList ScriptRunResult::problemDescriptions() const
{
    QStringList lines;
    for (const QString& number : unknownNumbers) {
        lines.append(QStringLiteral("No hymn numbered %1 is in the catalogue.").arg(number));
    }
    for (const ScriptHymnFailure& failure : failedHymns) {
        lines.append(hymnName(failure.hymn) + QStringLiteral(" could not be loaded: ") + failure.message);
    }
    for (const HymnMetadata& hymn : sampleHymns) {
        lines.append(hymnName(hymn) +
                     QStringLiteral(" could not be downloaded; sample verses stand in for it."));
    }
    return lines;
}

/// One line on its way: the sections still to do, the items made so far (a slot per section,
/// so items keep the line's order), and the promise of the result.
struct ExpertEntryScriptRunner::Run {
    std::vector<ExpertEntryRequest> requests;
    std::vector<HymnMetadata> catalog;
    std::size_t next = 0;
    // Grows only when a section gives an item, so it can end up shorter than `requests`.
    std::vector<ServiceItem> items;
    ScriptRunResult result;
    QPromise<ScriptRunResult> promise;
};

ExpertEntryScriptRunner::ExpertEntryScriptRunner(StudioState& studio)
    : ExpertEntryScriptRunner(studio, Options{})
{
}

ExpertEntryScriptRunner::ExpertEntryScriptRunner(StudioState& studio, Options options)
    : studio_(studio)
    , options_(std::move(options))
    , context_(std::make_unique<QObject>())
{
    if (!options_.fetchPortions) {
        options_.fetchPortions = [](const HymnMetadata& hymn, const FetchHymnOptions& fetchOptions) {
            return fetchHymnPortionData(hymn, fetchOptions);
        };
    }
    if (!options_.authToken) {
        options_.authToken = [](const HymnMetadata& hymn) {
            return accountState().getAuthTokenForHymn(hymn);
        };
    }
}

// A continuation bound to context_ does not run once that object is gone, so a run still loading
// never reaches finish(). Its QPromise is then destroyed unfinished, which cancels the future.
ExpertEntryScriptRunner::~ExpertEntryScriptRunner() = default;

QFuture<ScriptRunResult> ExpertEntryScriptRunner::run(const QString& line)
{
    auto run = std::make_shared<Run>();
    run->promise.start();
    QFuture<ScriptRunResult> future = run->promise.future();

    const QList<ExpertEntrySection> sections = ExpertEntryParser::parse(line);
    if (sections.isEmpty()) {
        // An empty and a rejected line both end here, with `parsed` still false and the future
        // finished before the caller receives it.
        run->promise.addResult(run->result);
        run->promise.finish();
        return future;
    }
    run->result.parsed = true;
    for (const ExpertEntrySection& section : sections) {
        run->requests.push_back(ExpertEntryParser::request(section));
    }
    // One snapshot for the whole run: every lookup of the line sees the same catalogue.
    run->catalog = studio_.hymnCatalog.peek();
    step(run);
    return future;
}

void ExpertEntryScriptRunner::step(const std::shared_ptr<Run>& run)
{
    // Blank slides and unknown numbers are settled at once; a hymn waits for its parts and the
    // run goes on from its continuation.
    while (run->next < run->requests.size()) {
        const ExpertEntryRequest& request = run->requests[run->next++];
        if (const auto* blank = std::get_if<ExpertEntryBlankSlide>(&request)) {
            run->items.push_back(buildBlankSlideItem(blank->isWhite, blank->text));
            continue;
        }
        const auto& reference = std::get<ExpertEntryHymnReference>(request);
        const std::optional<HymnMetadata> hymn =
            findHymnByNumber(QList<HymnMetadata>(run->catalog.begin(), run->catalog.end()), reference.number);
        if (!hymn) {
            run->result.unknownNumbers.append(reference.number);
            continue;
        }
        const FetchHymnOptions fetchOptions{
            .authToken = options_.authToken(*hymn),
            .selectedPartLabels = reference.partLabels,
            .database = options_.database,
            .http = options_.http,
        };
        QFuture<HymnPortionData> parts;
        try {
            parts = options_.fetchPortions(*hymn, fetchOptions);
        } catch (...) {
            // A fetcher that throws at once becomes a failed future, so the continuation handles
            // both kinds of failure.
            parts = QtFuture::makeExceptionalFuture<HymnPortionData>(std::current_exception());
        }
        // Taking the future rather than its value lets a failed load reach this lambda, where
        // result() rethrows. `hymn` is copied because the local optional does not outlive this
        // call.
        parts.then(context_.get(), [this, run, hymn = *hymn](QFuture<HymnPortionData> loaded) {
            try {
                const HymnPortionData data = loaded.result();
                if (data.isFallback) {
                    run->result.sampleHymns.push_back(hymn);
                }
                // The view mode is read as each hymn arrives, so a default changed during the run
                // applies to hymns that load later.
                run->items.push_back(buildServiceHymnItem(hymn, data, studio_.globalDefaultViewMode.peek()));
            } catch (...) {
                const std::exception_ptr error = std::current_exception();
                const QString message = errorText(error);
                studioLog().warning(QStringLiteral("Expert entry could not load hymn %1").arg(hymn.id),
                                    log::ErrorInfo::from(error));
                run->result.failedHymns.push_back(ScriptHymnFailure{.hymn = hymn, .message = message});
            }
            // Needed after success and failure alike, or the promise would never finish. Outside
            // the try, an exception from later sections is not recorded against this hymn.
            step(run);
        });
        // One fetch at a time per run keeps `items` in line order. For a hymn followed by "W",
        // `next` is 1 here; the continuation resumes there, adds the slide and finishes.
        return;
    }
    finish(run);
}

void ExpertEntryScriptRunner::finish(const std::shared_ptr<Run>& run)
{
    // With no items the studio is not asked and `refused` stays false. The items are moved into
    // the result only after acceptance.
    if (!run->items.empty()) {
        if (studio_.addServiceItems(run->items)) {
            run->result.addedItems = std::move(run->items);
        } else {
            run->result.refused = true;
        }
    }
    run->promise.addResult(run->result);
    run->promise.finish();
}

} // namespace vsp
