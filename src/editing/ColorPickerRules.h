#pragma once

// The rules of the colour field and its dialog, as pure functions: how a colour becomes the six
// hex digits slide styles store, how typed text is read, which colours the open service already
// uses, and the fixed palette. Any thread.

#include "model/ServiceItem.h"
#include "model/SlideStyle.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace vsp::editing {

/// The 18 colours of the dialog's preset palette, in display order.
const QStringList& colorPickerPresetPalette();

/// Six upper-case hex digits of the colour's red, green and blue (each rounded and clamped to
/// 0..255); alpha is dropped.
QString colorToHex(const QColor& color);

/// The colour of a stored hex text (white when it cannot be read), with its alpha for eight digits.
QColor colorFromHex(const QString& hex);

/// What submitting the hex field does: every "#" removed and the text trimmed; six or eight
/// characters give their colour (white when they are not all hex digits); any other length gives
/// none (nothing changes and the field keeps the typed text).
std::optional<QColor> colorFromSubmittedHex(const QString& text);

/// A candidate colour of the service, normalised: none for blank text; "#" removed, trimmed and
/// upper-cased; only six or eight characters are kept, and an eight-character code beginning "FF"
/// loses those two characters.
std::optional<QString> normalizeServiceColor(const std::optional<QString>& candidate);

/// Two hex digits per channel, each truncated to a whole number and taken modulo 256, as the
/// sheet-music colours are shown.
QString sheetChannelsHex(double red, double green, double blue);

/// The colours the open service uses, each once at its first position: the service style's
/// background, text and stop colours; the sheet-music ink and page; then per item its own style's
/// colours and, for text items, the custom background colours and text element colours.
QStringList extractPresentationColors(const SlideStyle& slideStyle, const SheetMusicStyle& sheetMusicStyle,
                                      const std::vector<ServiceItem>& items);

/// Whether a swatch of `swatchHex` is marked for the picked colour: the picked colour's six-digit
/// code equals the swatch's text in upper case (an eight-digit swatch never matches).
bool swatchMatches(const QString& swatchHex, const QColor& picked);

} // namespace vsp::editing
