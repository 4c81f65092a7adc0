/*
 * Resolves a tab id to the title and icon of its pane. Each side has its own table, and both
 * lookups share one linear search that falls back to the table's first entry, so a caller gets a
 * filled-in pane even for an empty id.
 */
#include "shell/PaneInfo.h"

#include <array>

namespace vsp::shell {

namespace {

struct Entry {
    const char* tabId;
    const char* title;
    design::Icon icon;
};

// The first entry is the side's default: putting another pane in front changes what an unknown id
// resolves to.
const std::array<Entry, 6> kLeft{{
    {"service", "Service Order", design::icons::ListUl},
    {"slides", "Slides", design::icons::CollectionPlay},
    {"downloads", "Hymn Catalog", design::icons::MusicList},
    {"accounts", "Accounts", design::icons::PersonCircle},
    {"remotes", "Remote Viewers & Controllers", design::icons::Broadcast},
    {"settings", "Settings", design::icons::Gear},
}};

const std::array<Entry, 6> kRight{{
    {"properties", "Slide Properties", design::icons::Sliders},
    {"presentation", "Presentation Settings", design::icons::Easel},
    {"export", "Export", design::icons::Export},
    {"history", "History", design::icons::History},
    {"templates", "Templates", design::icons::LayoutTemplate},
    {"analytics", "Hymn Usage & CCLI Reporting", design::icons::BarChart},
}};

template <std::size_t N> PaneInfo find(const std::array<Entry, N>& side, const QString& tabId)
{
    const Entry* found = &side.front();
    for (const Entry& e : side) {
        if (tabId == QLatin1String(e.tabId)) {
            found = &e;
            break;
        }
    }
    // The id returned is that of the entry found, not the one asked for: leftPaneInfo("export")
    // yields "service".
    return PaneInfo{.tabId = QLatin1String(found->tabId), .title = QString::fromUtf8(found->title), .icon = found->icon};
}

} // namespace

PaneInfo leftPaneInfo(const QString& tabId) { return find(kLeft, tabId); }

PaneInfo rightPaneInfo(const QString& tabId) { return find(kRight, tabId); }

} // namespace vsp::shell
