#pragma once

// Opening an address in the user's default browser. The logic targets have no GUI module, so
// the application installs the opener (QDesktopServices) at start-up; until then, and in
// tests, nothing opens and the call reports false.

#include <QUrl>
#include <functional>

namespace vsp {

using ExternalUrlOpener = std::function<bool(const QUrl&)>;

/// Installs the opener; an empty function removes it. UI thread.
void setExternalUrlOpener(ExternalUrlOpener opener);

/// Whether openExternalUrl takes `url`: a valid http or https address with a host. Views that
/// show outside links (release notes) offer only these as links. Any thread.
bool isOpenableAddress(const QUrl& url);

/// Opens `url` in the default browser; false when it could not be opened, no opener is
/// installed or the address is not openable (isOpenableAddress). UI thread.
bool openExternalUrl(const QUrl& url);

} // namespace vsp
