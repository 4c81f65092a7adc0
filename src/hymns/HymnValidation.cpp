#include "hymns/HymnValidation.h"

#include "hymns/Hymn.h"
#include "model/Logger.h"

#include <algorithm>

namespace vsp {

namespace {

bool notEmpty(const std::optional<QByteArray>& data) { return data && !data->isEmpty(); }

bool hasScoreAssets(const HymnPart& part)
{
    if (const auto assets = part.assets()) {
        for (const AssetFile& asset : *assets) {
            if (notEmpty(asset.data())) {
                return true;
            }
        }
    }
    const auto pdf = part.slidesPdf();
    return pdf && notEmpty(pdf->data());
}

} // namespace

bool isValidHymnFlatBuffer(const QByteArray& bytes, bool requireScoreAssets)
{
    if (bytes.size() < 16) {
        return false;
    }
    try {
        const Hymn hymn = Hymn::fromBytes(bytes);
        const auto parts = hymn.parts();
        if (!parts || parts->isEmpty()) {
            return false;
        }
        if (!requireScoreAssets) {
            return true;
        }
        return std::any_of(parts->begin(), parts->end(), hasScoreAssets);
    } catch (const std::exception& e) {
        log::Logger::get(QStringLiteral("vsp.hymns"))
            .log(log::Level::Fine,
                 QStringLiteral("Invalid hymn FlatBuffer payload (%1 bytes)").arg(bytes.size()),
                 log::ErrorInfo::from(e));
        return false;
    }
}

bool isCustomHymnId(const QString& id) { return id.contains(QStringLiteral("custom")); }

} // namespace vsp
