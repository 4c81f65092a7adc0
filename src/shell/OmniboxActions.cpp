/*
 * Works out what a typed line means and carries out the hymn case. omniboxAction only decides and
 * leaves the acting to its caller; addOmniboxHymn loads, builds and adds a hymn, then answers
 * through callbacks. A highlight index is a position in the result of omniboxMatches, which
 * searches again on each call, so it has meaning only together with the same text and catalogue.
 */
#include "shell/OmniboxActions.h"

#include "hymns/HymnSearch.h"
#include "model/ErrorText.h"
#include "shell/StudioCommands.h"
#include "studio/ExpertEntryParser.h"
#include "studio/ServiceItemBuilders.h"
#include "studio/StudioState.h"

#include <QKeyEvent>
#include <algorithm>

namespace vsp::shell {

QList<HymnMetadata> omniboxMatches(const StudioState& studio, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return {};
    }
    const std::vector<HymnMetadata>& catalog = studio.hymnCatalog.peek();
    return searchHymns(QList<HymnMetadata>(catalog.begin(), catalog.end()), text).mid(0, 4);
}

OmniboxAction omniboxAction(const StudioState& studio, const QString& text, bool expertEntry,
                            int highlightIndex)
{
    if (const std::optional<OmniboxKeyword> keyword = omniboxKeyword(text)) {
        return OmniboxRunKeyword{.keyword = *keyword};
    }
    if (expertEntry && !ExpertEntryParser::parse(text).isEmpty()) {
        return OmniboxRunScript{};
    }
    const QList<HymnMetadata> matches = omniboxMatches(studio, text);
    if (matches.isEmpty()) {
        return OmniboxNothingToAdd{};
    }
    // The list is not empty here, which keeps the clamp's bounds valid: index 9 with 4 matches
    // picks the last one.
    return OmniboxAddHymn{.hymn = matches[std::clamp(highlightIndex, 0, int(matches.size()) - 1)]};
}

bool moveOmniboxHighlight(OmniboxMachine& machine, const StudioState& studio, const QString& text, int key)
{
    if (key != Qt::Key_Down && key != Qt::Key_Up) {
        return false;
    }
    const QList<HymnMetadata> matches = omniboxMatches(studio, text);
    if (matches.isEmpty()) {
        // Leaving here also means the machine is never sent an item count of 0.
        return false;
    }
    machine.dispatch(
        OmniboxHighlightMoved{.delta = key == Qt::Key_Down ? 1 : -1, .itemCount = int(matches.size())});
    return true;
}

void addOmniboxHymn(StudioCommands& commands, QObject* context, const HymnMetadata& hymn,
                    QPointer<QWidget> reportContext, const QString& toastId, OmniboxHymnCallbacks callbacks)
{
    // The continuation takes the future instead of its value, so a failed load reaches it too. It
    // holds `commands` by reference, so that object must outlive `context`.
    commands.fetchHymnParts(hymn).then(
        context, [&commands, hymn, reportContext, toastId, callbacks](QFuture<HymnPortionData> loaded) {
            // Asked before the result is read, so a view that is no longer interested hears of
            // neither success nor failure.
            if (callbacks.stillWanted && !callbacks.stillWanted()) {
                return;
            }
            HymnPortionData parts;
            try {
                // result() rethrows the exception of a failed load.
                parts = loaded.result();
            } catch (...) {
                if (callbacks.failed) {
                    callbacks.failed(
                        errorText(std::current_exception(), QStringLiteral("The hymn could not be loaded.")));
                }
                return;
            }
            StudioState& studio = commands.studio();
            // The defaults are read when the parts arrive, so a change made during the load
            // counts.
            const ServiceItem item = buildServiceHymnItem(hymn, parts, studio.globalDefaultViewMode.peek(),
                                                          studioTransitionDefaults(studio));
            if (!studio.addServiceItem(item)) {
                if (callbacks.refused) {
                    callbacks.refused(refusedEditText(studio.refusedEdit.peek()));
                }
                return;
            }
            if (callbacks.added) {
                callbacks.added();
            }
            if (parts.isFallback) {
                // The hymn is in the service, with sample verses: the report says so rather than
                // "nothing was added".
                reportScriptRun(reportContext, QString(),
                                ScriptRunResult{.parsed = true, .addedItems = {item}, .sampleHymns = {hymn}},
                                false, toastId);
            }
        });
}

} // namespace vsp::shell
