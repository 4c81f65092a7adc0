#pragma once

// The warning above the stage when the active item is a hymn shown as sheet music that no
// connected account has purchased: what it says and what it offers (sign in, refresh the
// purchases, or a spinner while a sync runs), worked out from the connected accounts.

#include "model/HymnMetadata.h"
#include "model/ServiceItem.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace vsp::design {
class AppLocalizations;
}

namespace vsp::shell {

/// A connected hymn account as the banner needs it.
struct BannerAccount {
    QString id{};
    /// "cnm" (the catalogue service) or "tlm" (the music publisher).
    QString provider{};
    enum class Sync { Other, Syncing, ReauthRequired };
    Sync sync = Sync::Other;
    friend bool operator==(const BannerAccount&, const BannerAccount&) = default;
};

/// What the banner asks of the account state.
struct HymnAccess {
    std::function<bool(const QString& hymnId)> isPurchased{};
    /// The providers that can serve a hymn, in the order they are tried ("cnm", "tlm").
    std::function<QStringList(const HymnMetadata&)> providersForHymn{};
    /// The connected accounts in list order.
    std::vector<BannerAccount> accounts{};
};

enum class BannerAction { SignIn, Refresh, Syncing };

struct UnpurchasedBanner {
    QString message{};
    BannerAction action = BannerAction::SignIn;
    /// The accounts "Refresh" syncs, in order.
    QStringList accountIds{};
    friend bool operator==(const UnpurchasedBanner&, const UnpurchasedBanner&) = default;
};

/// The banner for the active item: only for a hymn item in view mode "images" whose hymn is not
/// purchased. A missing isPurchased counts ids beginning "custom_" as purchased and nothing else.
std::optional<UnpurchasedBanner> unpurchasedBannerFor(const std::optional<ServiceItem>& activeItem,
                                                      const HymnAccess& access,
                                                      const design::AppLocalizations& messages);

} // namespace vsp::shell
