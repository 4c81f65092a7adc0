#pragma once

// The views that lower areas reach through hooks, because they live with the studio's commands
// above them: installed in one place by main (and by the wiring test).

namespace vsp::app {

/// Hands the service order's "Import Slides..." the studio's slide-picture import. UI thread.
void installProgramViews();

} // namespace vsp::app
