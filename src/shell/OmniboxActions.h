#pragma once

// What the header's search field and the quick-add dialog share: the hymns a line finds, what
// Enter does with a line, the highlight keys over the matches, and adding a found hymn to the
// service. Each view keeps its own look, texts and toasts. UI thread only.

#include "model/HymnMetadata.h"
#include "studio/OmniboxMachine.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <variant>

namespace vsp {
class StudioState;
}

namespace vsp::shell {

class StudioCommands;

/// The first four results of the studio's hymn catalogue for `text`; none for blank text.
QList<HymnMetadata> omniboxMatches(const StudioState& studio, const QString& text);

/// What Enter does with a line.
struct OmniboxRunKeyword {
    OmniboxKeyword keyword{};
};
struct OmniboxRunScript {};
struct OmniboxAddHymn {
    HymnMetadata hymn{};
};
struct OmniboxNothingToAdd {};
using OmniboxAction = std::variant<OmniboxRunKeyword, OmniboxRunScript, OmniboxAddHymn, OmniboxNothingToAdd>;

/// A keyword runs its command; else, with `expertEntry`, a line that parses runs as a script (even
/// when the search would find hymns); else the match at `highlightIndex` (clamped) is added; else
/// there is nothing to add.
OmniboxAction omniboxAction(const StudioState& studio, const QString& text, bool expertEntry, int highlightIndex);

/// Up and Down move the machine's highlight over the matches of `text`. False (the key is left
/// to the field) when `key` is neither or nothing matches.
bool moveOmniboxHighlight(OmniboxMachine& machine, const StudioState& studio, const QString& text, int key);

struct OmniboxHymnCallbacks {
    /// Asked when the parts arrive; false drops the hymn (the view has closed). Always when empty.
    std::function<bool()> stillWanted{};
    /// After the hymn was added.
    std::function<void()> added{};
    /// The hymn could not be loaded: nothing was added.
    std::function<void(const QString& message)> failed{};
    /// The service refused the hymn (it would have passed a bound): nothing was added, and the
    /// studio tells the user; `message` is that refusal.
    std::function<void(const QString& message)> refused{};
};

/// Fetches the hymn's parts and adds the hymn to the service with the studio's defaults. A hymn
/// that only has the built-in sample is reported over `reportContext` (with `toastId`) after
/// `added`; a refused one calls only `refused`. The continuation runs only while `context` lives.
void addOmniboxHymn(StudioCommands& commands, QObject* context, const HymnMetadata& hymn,
                    QPointer<QWidget> reportContext, const QString& toastId, OmniboxHymnCallbacks callbacks);

} // namespace vsp::shell
