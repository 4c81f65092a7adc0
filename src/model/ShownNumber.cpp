#include "model/ShownNumber.h"

#include <algorithm>
#include <cmath>

namespace vsp {

double shownValue(double value, ShownRange range)
{
    // NaN is no number at all: it shows as zero would.
    return std::clamp(std::isnan(value) ? 0.0 : value, range.lowest, range.highest);
}

QString shownWholeNumber(double value, ShownRange range)
{
    // Within a shown range the number fits a 64-bit integer.
    return QString::number(static_cast<long long>(std::trunc(shownValue(value, range))));
}

QString shownDecimal(double value, ShownRange range, int decimals)
{
    const double shown = shownValue(value, range);
    // -0.04 with one decimal would read "-0.0".
    const double scale = std::pow(10.0, decimals);
    return QString::number(std::round(shown * scale) == 0 ? 0.0 : shown, 'f', decimals);
}

} // namespace vsp
