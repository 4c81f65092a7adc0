#pragma once

#include <QChar>

namespace vsp {

/// White space as regular-expression patterns of the catalogue's search and the lyrics splitter
/// understand it (the ECMAScript \s class), which is wider than QChar::isSpace in a few places.
inline bool isPatternSpace(QChar c)
{
    switch (c.unicode()) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c.unicode() >= 0x2000 && c.unicode() <= 0x200A;
    }
}

} // namespace vsp
