#pragma once

// The expert-entry script runner: turns one shorthand line ("205:1C2; B:Welcome; 004:12; W;")
// into service items and adds them to the open service in one step.
//
// Each section becomes an item in line order: "B" and "W" a black or white blank slide, any other
// head a hymn looked up by number in the studio's catalogue (read once per run), whose parts the
// hymn service loads with the access token the account state picks for it. When every hymn has
// been loaded, all items go in with one StudioState::addServiceItems: one undo step, before the
// end-of-service item, the last one selected. The result names as added only what the service
// took: a line the service refuses adds nothing and says so.
//
// A section that gives nothing does not cost the line its other items: a number the catalogue
// does not know and a hymn whose parts cannot be loaded are skipped and named in the result, so
// the caller can tell the user what was and was not added.
//
// UI thread only. Runs are independent: several may be in progress, each adds its own items when
// its last hymn has loaded, so a later line can land first.

#include "hymns/HymnPortionData.h"
#include "model/HymnMetadata.h"
#include "model/ServiceItem.h"

#include <QFuture>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QObject;

namespace vsp {

class StudioState;

/// A hymn of the line whose parts could not be loaded, and why.
struct ScriptHymnFailure {
    HymnMetadata hymn{};
    QString message{};
    friend bool operator==(const ScriptHymnFailure&, const ScriptHymnFailure&) = default;
};

/// What one run did with its line.
struct ScriptRunResult {
    /// False for an empty line and a line the grammar rejects: nothing was tried.
    bool parsed = false;
    /// The items the service took, in line order; empty when nothing was added.
    std::vector<ServiceItem> addedItems{};
    /// The service refused the items of the line (it would have passed a bound): nothing was
    /// added, and the studio tells the user why (StudioState::refusedEdit).
    bool refused = false;
    /// Hymn numbers of the line that no catalogue entry has, as typed.
    QStringList unknownNumbers{};
    /// Hymns whose parts could not be loaded; their sections gave no item.
    std::vector<ScriptHymnFailure> failedHymns{};
    /// Hymns that no source had: they were added with the built-in sample verses in place of
    /// their own, which the user must be told.
    std::vector<HymnMetadata> sampleHymns{};

    bool addedAnything() const { return !addedItems.empty(); }
    bool hasProblems() const
    {
        return !unknownNumbers.isEmpty() || !failedHymns.empty() || !sampleHymns.empty();
    }
    /// One sentence per problem, for the user: "No hymn numbered 999 is in the catalogue.",
    /// "Hymn 205 • Amazing Grace could not be loaded: <reason>", "Hymn 205 • Amazing Grace could
    /// not be downloaded; sample verses stand in for it."
    QStringList problemDescriptions() const;
};

class ExpertEntryScriptRunner {
public:
    using PortionFetcher =
        std::function<QFuture<HymnPortionData>(const HymnMetadata&, const FetchHymnOptions&)>;
    using TokenProvider = std::function<std::optional<QString>(const HymnMetadata&)>;

    struct Options {
        /// fetchHymnPortionData when empty.
        PortionFetcher fetchPortions{};
        /// accountState().getAuthTokenForHymn when empty.
        TokenProvider authToken{};
        /// Handed to the fetch; the process-wide database and HTTP client when null.
        AppDatabase* database = nullptr;
        net::HttpClient* http = nullptr;
    };

    /// `studio` must outlive the runner.
    explicit ExpertEntryScriptRunner(StudioState& studio);
    ExpertEntryScriptRunner(StudioState& studio, Options options);
    ~ExpertEntryScriptRunner();
    ExpertEntryScriptRunner(const ExpertEntryScriptRunner&) = delete;
    ExpertEntryScriptRunner& operator=(const ExpertEntryScriptRunner&) = delete;

    /// Runs one line. The future completes after the items were added (or nothing was) and never
    /// fails; callers need not wait for it. Runs still loading when the runner is destroyed add
    /// nothing and their futures are cancelled.
    QFuture<ScriptRunResult> run(const QString& line);

private:
    struct Run;
    void step(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run);

    StudioState& studio_;
    Options options_;
    std::unique_ptr<QObject> context_;
};

} // namespace vsp
