#pragma once

// The presentation snapshot the desktop builds from the studio state: the one record the
// presenter console and the audience viewer draw from (and, in its JSON form, what LAN clients
// receive). Nobody keeps a snapshot: each presentation window builds a fresh one whenever a value
// it reads changes; the parts that follow the service rather than the slide (the slide list and
// the slide context) are kept by StudioState and shared by every snapshot.
//
// Pictures stay as the compiled slides' bytes (shared, not copied); their Base64 text is made only
// when a snapshot is written as JSON (embedSlidePicturesAsBase64), since the views draw from the
// bytes themselves.
//
// UI thread only: the builders read StudioState's values with tracked reads, so calling them
// inside a derived value or an effect subscribes it to everything the snapshot shows.

#include "model/CompiledSlide.h"
#include "model/CompiledSlideList.h"
#include "model/RemotePresentationState.h"
#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace vsp {

class StudioState;

/// The title when no service file is attached.
inline const QString untitledPresentationTitle = QStringLiteral("Sunday Vespra Service");
/// What the desktop snapshot reports as its server version.
inline const QString desktopSnapshotVersion = QStringLiteral("1.0.0");

/// The attached file's name (the part after the last "\" or "/") with every ".vsp" in it removed;
/// "Sunday Vespra Service" without a file.
QString presentationTitleForFile(const std::optional<QString>& file);

/// The studio values every slide record of one snapshot reads besides its compiled slide.
struct SnapshotSlideContext {
    /// The service's style, for slides without one of their own.
    SlideStyle serviceStyle{};
    SheetMusicStyle sheetMusicStyle{};
    /// Label of each service item by unique id; of two items with one id the later wins.
    QHash<QString, QString> itemTitles{};
};
SnapshotSlideContext snapshotSlideContext(const std::vector<ServiceItem>& items,
                                          const SlideStyle& serviceStyle,
                                          const SheetMusicStyle& sheetMusicStyle);

/// The fit of a slide's picture: the sheet-music style's for sheet pages and for title slides that
/// carry a picture value; otherwise the resolved style's background fit, or "fill" when it is empty.
QString snapshotImageFit(const CompiledSlide& slide, const SlideStyle& resolvedStyle,
                         const SheetMusicStyle& sheetMusicStyle);

/// The full record of the slide at `index`: content, footer, text style and background colour
/// ("000000" behind a picture). imageBytesBase64 stays unset.
RemoteSlideData remoteSlideData(const CompiledSlide& slide, int index, const SnapshotSlideContext& context);
/// The list entry of the slide at `index`; black and white from the slide's tone.
RemoteSlideSummary remoteSlideSummary(const CompiledSlide& slide, int index,
                                      const SnapshotSlideContext& context);

/// The summaries of `slides` in order (index i for the slide at i).
RemoteSlideList remoteSlideSummaries(const CompiledSlideList& slides, const SnapshotSlideContext& context);

/// The desktop snapshot of the state's compiled slides. Live always (the windows that ask are
/// presenting), advance on click always, timestamp 0, server version "1.0.0"; the active index
/// clamped into the slides. The slide list and the slide context are the state's own values,
/// built once per change of the service, so a change of slide costs the same at any length of
/// service. Tracked reads.
RemotePresentationState buildDesktopPresentationState(const StudioState& state);

/// Sets imageBytesBase64 on every slide record that holds picture bytes, for writing the
/// snapshot as JSON.
void embedSlidePicturesAsBase64(RemotePresentationState& state);

} // namespace vsp
