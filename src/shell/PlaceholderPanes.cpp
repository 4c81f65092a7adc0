/*
 * Two constant tables, one per side of the window, drive everything here. The lookups scan them by
 * tab id and turn the matching row into either a title-and-icon description or a finished widget.
 * The rows become QStrings on each call, and nothing is kept between calls. An unknown id does not
 * fail but falls back to the first row of a table, so the order of the rows matters.
 */
#include "shell/PlaceholderPanes.h"

#include "design/EmptyStateView.h"
#include "design/PaneShell.h"

#include <array>

namespace vsp::shell {

namespace {

// The tab id is read as Latin-1 and the other texts as UTF-8, so characters beyond Latin-1 may
// stand in the title, headline and message but not in the id.
struct Placeholder {
    const char* tabId;
    const char* title;
    design::Icon icon;
    const char* headline;
    const char* message;
};

// clang-format off
const std::array<Placeholder, 6> kLeft{{
    {"service", "Service Order", design::icons::ListUl, "The service order list comes in a later version",
     "Hymns, scripture, custom and picture slides will be arranged here in the order of the service."},
    {"slides", "Slides", design::icons::CollectionPlay, "The film strip comes in a later version",
     "Every compiled slide of the service will be listed here for quick jumps."},
    {"downloads", "Hymn Catalog", design::icons::MusicList, "The hymn catalog comes in a later version",
     "Browse, download and import hymns from your music libraries here."},
    {"accounts", "Accounts", design::icons::PersonCircle, "Accounts come in a later version",
     "Connect your music library accounts here to unlock purchased sheet music."},
    {"remotes", "Remote Viewers & Controllers", design::icons::Broadcast, "Connected remotes come in a later version",
     "Phones and tablets on your network will follow and drive the presentation from here."},
    {"settings", "Settings", design::icons::Gear, "Settings come in a later version",
     "Appearance, updates, diagnostics and usage history will be managed here."},
}};

// An id must not repeat one from kLeft: find scans the left table first, so a right row with the
// same id would never be built as a pane. The first row is the default of rightPaneInfo.
const std::array<Placeholder, 6> kRight{{
    {"properties", "Slide Properties", design::icons::Sliders, "Slide properties come in a later version",
     "Backgrounds, typography, footers and transitions of the selected slide will be edited here."},
    {"presentation", "Presentation Settings", design::icons::Easel, "Presentation settings come in a later version",
     "Default transitions, aspect ratio and timing for the whole service will be set here."},
    {"export", "Export", design::icons::Export, "Export comes in a later version",
     "Save the service as a PowerPoint file, a PDF or a folder of slide pictures from here."},
    {"history", "History", design::icons::History, "History comes in a later version",
     "Service files, undo steps and checkpoints will be listed here."},
    {"templates", "Templates", design::icons::LayoutTemplate, "Templates come in a later version",
     "Start new services from saved orders of worship here."},
    {"analytics", "Hymn Usage & CCLI Reporting", design::icons::BarChart, "Hymn usage reports come in a later version",
     "The hymns you presented will be summarised here for your CCLI report."},
}};
// clang-format on

const Placeholder& find(const QString& tabId, bool& isLeft)
{
    for (const Placeholder& p : kLeft) {
        if (tabId == QLatin1String(p.tabId)) {
            isLeft = true;
            return p;
        }
    }
    for (const Placeholder& p : kRight) {
        if (tabId == QLatin1String(p.tabId)) {
            isLeft = false;
            return p;
        }
    }
    // An unknown id belongs to no side and gets the left default, so buildPlaceholderPane("x")
    // builds the "service" pane.
    isLeft = true;
    return kLeft.front();
}

PaneInfo infoOf(const Placeholder& p)
{
    return PaneInfo{.tabId = QLatin1String(p.tabId), .title = QString::fromUtf8(p.title), .icon = p.icon};
}

} // namespace

PaneInfo leftPaneInfo(const QString& tabId)
{
    for (const Placeholder& p : kLeft) {
        if (tabId == QLatin1String(p.tabId)) {
            return infoOf(p);
        }
    }
    return infoOf(kLeft.front());
}

// Only the right table is searched, so a left id counts as unknown here: rightPaneInfo("service")
// returns the "properties" row.
PaneInfo rightPaneInfo(const QString& tabId)
{
    for (const Placeholder& p : kRight) {
        if (tabId == QLatin1String(p.tabId)) {
            return infoOf(p);
        }
    }
    return infoOf(kRight.front());
}

// The pane is created without passing a parent, so the caller has to give it one or delete it.
QWidget* buildPlaceholderPane(const QString& tabId)
{
    bool isLeft = true;
    const Placeholder& p = find(tabId, isLeft);
    auto* body = new design::EmptyStateView({
        .icon = p.icon,
        .accentColor = design::ColorRole::MutedForeground,
        .title = QString::fromUtf8(p.headline),
        .message = QString::fromUtf8(p.message),
    });
    auto* pane = new design::PaneShell({
        .title = QString::fromUtf8(p.title),
        .icon = p.icon,
        .child = body,
    });
    // The name comes from the row found, not from the argument: an unknown id yields
    // "pane_service".
    pane->setObjectName(QStringLiteral("pane_") + QLatin1String(p.tabId));
    return pane;
}

} // namespace vsp::shell
