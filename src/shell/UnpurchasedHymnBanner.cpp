/*
 * Decides, without keeping any state, whether the active item needs a purchase warning and which
 * one. Early returns drop the items that need none; for the rest, the connected accounts that
 * could serve the hymn are gathered and reduced to one message and one action.
 */
#include "shell/UnpurchasedHymnBanner.h"

#include "design/AppLocalizations.h"

#include <algorithm>

namespace vsp::shell {

std::optional<UnpurchasedBanner> unpurchasedBannerFor(const std::optional<ServiceItem>& activeItem,
                                                      const HymnAccess& access,
                                                      const design::AppLocalizations& messages)
{
    if (!activeItem) {
        return std::nullopt;
    }
    const auto* hymn = std::get_if<ServiceHymnItem>(&*activeItem);
    if (hymn == nullptr || hymn->viewMode != QLatin1String("images")) {
        return std::nullopt;
    }
    const QString& hymnId = hymn->metadata.id;
    const bool purchased =
        access.isPurchased ? access.isPurchased(hymnId) : hymnId.startsWith(QLatin1String("custom_"));
    if (purchased) {
        return std::nullopt;
    }

    const QStringList providers =
        access.providersForHymn ? access.providersForHymn(hymn->metadata) : QStringList{};
    // Ordered by provider first, then by account list: with providers "cnm", "tlm" and accounts T1
    // (tlm), C1 (cnm), the result is C1, T1. The ids handed to the banner keep this order.
    std::vector<BannerAccount> accounts;
    for (const QString& provider : providers) {
        for (const BannerAccount& account : access.accounts) {
            if (account.provider == provider) {
                accounts.push_back(account);
            }
        }
    }

    const QString label = hymn->metadata.number + QStringLiteral(" • ") + hymn->metadata.title;
    const bool hasTlm = std::any_of(accounts.begin(), accounts.end(), [](const BannerAccount& a) {
        return a.provider == QLatin1String("tlm");
    });
    const bool hasCnm = std::any_of(accounts.begin(), accounts.end(), [](const BannerAccount& a) {
        return a.provider == QLatin1String("cnm");
    });
    QString providerName;
    if (hasTlm && hasCnm) {
        providerName = QStringLiteral("Tessaline Music / Cantorium");
    } else if (hasTlm) {
        providerName = QStringLiteral("Tessaline Music");
    } else if (hasCnm) {
        providerName = QStringLiteral("Cantorium");
    }
    const bool syncing = std::any_of(accounts.begin(), accounts.end(), [](const BannerAccount& a) {
        return a.sync == BannerAccount::Sync::Syncing;
    });
    // all_of is true for an empty list, so without the emptiness check a user with no account
    // would be told of an expired session. One account that needs no new sign-in is enough to make
    // this false.
    const bool expired =
        !accounts.empty() && std::all_of(accounts.begin(), accounts.end(), [](const BannerAccount& a) {
            return a.sync == BannerAccount::Sync::ReauthRequired;
        });
    QStringList ids;
    for (const BannerAccount& account : accounts) {
        ids << account.id;
    }

    // A single running sync decides for all accounts. Tested later, a syncing account would fall
    // into the connected case and be offered a refresh while one is already running.
    if (syncing) {
        return UnpurchasedBanner{messages.unpurchasedHymnBannerSyncing(label), BannerAction::Syncing, ids};
    }
    if (expired) {
        return UnpurchasedBanner{messages.unpurchasedHymnBannerSessionExpired(providerName, label),
                                 BannerAction::SignIn, ids};
    }
    if (!accounts.empty()) {
        return UnpurchasedBanner{messages.unpurchasedHymnBannerConnectedNotFound(providerName, label),
                                 BannerAction::Refresh, ids};
    }
    // No account matched, so the id list is empty here and signing in is the only offer.
    return UnpurchasedBanner{messages.unpurchasedHymnBannerWithTitle(label), BannerAction::SignIn, ids};
}

} // namespace vsp::shell
