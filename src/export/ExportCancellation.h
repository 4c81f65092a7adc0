#pragma once

// Cooperative cancellation of an export: the exporter asks between its steps and stops by
// throwing ExportCancelledException. A step already running is never interrupted.

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vsp {

/// Ends a cancelled export; its text is "Export cancelled".
class ExportCancelledException : public std::runtime_error {
public:
    ExportCancelledException()
        : std::runtime_error("Export cancelled")
    {
    }
};

/// The cancellation flag of one export, made by whoever starts it: cancelled once, each listener
/// run once. UI thread only.
class ExportCancellationToken {
public:
    bool isCancelled() const { return cancelled_; }
    /// Cancels and runs the listeners in the order they were added; again, it does nothing. A
    /// listener that throws stops the others and the exception leaves cancel().
    void cancel()
    {
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        const auto listeners = std::exchange(listeners_, {});
        for (const auto& listener : listeners) {
            listener();
        }
    }
    /// Runs `listener` when the token is cancelled; at once (and only then) when it already is.
    void addListener(std::function<void()> listener)
    {
        if (cancelled_) {
            listener();
            return;
        }
        listeners_.push_back(std::move(listener));
    }

private:
    bool cancelled_ = false;
    std::vector<std::function<void()>> listeners_;
};

/// The token of the running export, at most one, so the menu's cancel-export command reaches an
/// export whoever started it. The starter sets it just before calling the exporter and clears
/// it (clearIf) when the exporter ends, whichever way.
class ActiveExportCancellation {
public:
    std::shared_ptr<ExportCancellationToken> current() const { return current_; }
    void setCurrent(std::shared_ptr<ExportCancellationToken> token) { current_ = std::move(token); }
    /// Clears the current token when it is `token`.
    void clearIf(const std::shared_ptr<ExportCancellationToken>& token)
    {
        if (current_ == token) {
            current_.reset();
        }
    }
    /// False when there is no token or it is already cancelled; else cancels it (and keeps it).
    bool cancelCurrent()
    {
        if (!current_ || current_->isCancelled()) {
            return false;
        }
        current_->cancel();
        return true;
    }

private:
    std::shared_ptr<ExportCancellationToken> current_;
};

/// Answers whether the export has been cancelled (read on the UI thread only).
using ExportCancelledQuery = std::function<bool()>;

/// Throws ExportCancelledException when `cancelled` says so; an empty query never cancels.
inline void exportCheckpoint(const ExportCancelledQuery& cancelled)
{
    if (cancelled && cancelled()) {
        throw ExportCancelledException();
    }
}

} // namespace vsp
