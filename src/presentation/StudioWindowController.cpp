/*
 * Converts a display's size to logical pixels: 2880 x 1800 at ratio 2.0 gives 1440 x 900.
 */
#include "presentation/StudioWindowController.h"

namespace vsp {

QSizeF DisplayInfo::logicalSize() const
{
    const double ratio = devicePixelRatio > 0.0 ? devicePixelRatio : 1.0;
    return QSizeF(pixelSize.width() / ratio, pixelSize.height() / ratio);
}

} // namespace vsp
