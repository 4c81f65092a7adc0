#pragma once

// The downloads pane's own machine: the filter in force, the single downloads that run (one per
// hymn id at most) and the pane's batch download with its progress. Pure values; any thread.

#include "model/StateMachine.h"

#include <QSet>
#include <QString>
#include <optional>
#include <variant>

namespace vsp::accounts_ui {

enum class DownloadsFilter { all, cached, purchased, custom, available };

/// "DownloadsFilter.all", "DownloadsFilter.cached", ...
QString downloadsFilterText(DownloadsFilter filter);

/// What every state carries.
struct DownloadsBase {
    DownloadsFilter filter = DownloadsFilter::all;
    /// The hymns whose single download runs.
    QSet<QString> activeHymnIds{};
    friend bool operator==(const DownloadsBase&, const DownloadsBase&) = default;
};

/// Nothing runs (activeHymnIds is empty).
struct DownloadsIdle {
    DownloadsBase base{};
    friend bool operator==(const DownloadsIdle&, const DownloadsIdle&) = default;
};
/// Single downloads run; no batch has run.
struct DownloadsItemDownloading {
    DownloadsBase base{};
    friend bool operator==(const DownloadsItemDownloading&, const DownloadsItemDownloading&) = default;
};
/// The pane's batch runs; `completed` is the 1-based position of the hymn being fetched.
struct DownloadsBatchDownloading {
    DownloadsBase base{};
    int completed = 0;
    int total = 0;
    friend bool operator==(const DownloadsBatchDownloading&, const DownloadsBatchDownloading&) = default;
};
struct DownloadsBatchCompleted {
    DownloadsBase base{};
    int total = 0;
    friend bool operator==(const DownloadsBatchCompleted&, const DownloadsBatchCompleted&) = default;
};
/// The last batch stopped at a failure.
struct DownloadsBatchFailed {
    DownloadsBase base{};
    QString message{};
    int completed = 0;
    int total = 0;
    friend bool operator==(const DownloadsBatchFailed&, const DownloadsBatchFailed&) = default;
};
using DownloadsState = std::variant<DownloadsIdle, DownloadsItemDownloading, DownloadsBatchDownloading,
                                    DownloadsBatchCompleted, DownloadsBatchFailed>;

struct DownloadsFilterChanged {
    DownloadsFilter filter = DownloadsFilter::all;
};
struct SingleHymnDownloadStarted {
    QString hymnId{};
};
struct SingleHymnDownloadFinished {
    QString hymnId{};
};
struct DownloadsBatchStarted {
    int total = 0;
};
struct DownloadsBatchProgressed {
    int completed = 0;
};
struct DownloadsBatchSucceeded {};
struct DownloadsBatchErrored {
    QString message{};
};
using DownloadsEvent = std::variant<DownloadsFilterChanged, SingleHymnDownloadStarted,
                                    SingleHymnDownloadFinished, DownloadsBatchStarted,
                                    DownloadsBatchProgressed, DownloadsBatchSucceeded, DownloadsBatchErrored>;

const DownloadsBase& baseOf(const DownloadsState& state);

/// The state with a new filter and/or set of running downloads. From idle or item-downloading
/// the kind follows the set (empty: idle); the batch kinds keep their kind and own fields.
DownloadsState copyWithBase(const DownloadsState& state, std::optional<DownloadsFilter> filter = std::nullopt,
                            std::optional<QSet<QString>> activeHymnIds = std::nullopt);

/// Pairs that do not apply return the state unchanged, so the machine refuses the dispatch.
DownloadsState transitionDownloadsState(const DownloadsState& state, const DownloadsEvent& event);

bool isHymnDownloading(const DownloadsState& state, const QString& hymnId);

using DownloadsMachine = StateMachine<DownloadsState, DownloadsEvent>;

} // namespace vsp::accounts_ui
