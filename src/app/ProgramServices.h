#pragma once

// The stores and loaders of the process-wide services, installed in one place by main (and by
// the wiring test, which starts the same composition under a temporary HOME).

namespace vsp::app {

/// Gives the process-wide service-order persistence its autosave rows in appDatabase() and its
/// hymn-part loader (the hymn cache, else a download), so autosaves reach the database and
/// restored or opened services get their sheet-music pictures back. UI thread, after the
/// application object; calling it again installs fresh ones.
void installProgramServices();

} // namespace vsp::app
