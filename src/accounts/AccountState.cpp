#include "accounts/AccountState.h"

#include <algorithm>

namespace vsp {
namespace {

QSet<QString> purchasesOf(const std::vector<ConnectedHymnAccount>& accounts, HymnProviderType provider)
{
    QSet<QString> ids;
    for (const ConnectedHymnAccount& account : accounts) {
        if (account.providerType == provider) {
            ids.unite(account.purchasedIds);
        }
    }
    return ids;
}

std::optional<QString> firstTokenOf(const std::vector<ConnectedHymnAccount>& accounts,
                                    HymnProviderType provider)
{
    for (const ConnectedHymnAccount& account : accounts) {
        if (account.providerType == provider && !account.token.isEmpty()) {
            return account.token;
        }
    }
    return std::nullopt;
}

bool hasProvider(const std::vector<ConnectedHymnAccount>& accounts, HymnProviderType provider)
{
    return std::any_of(accounts.begin(), accounts.end(),
                       [provider](const ConnectedHymnAccount& a) { return a.providerType == provider; });
}

} // namespace

AccountState::AccountState()
    : allPurchasedIds_([this] {
        QSet<QString> ids = customEntitlements_.get();
        for (const ConnectedHymnAccount& account : accounts_.get()) {
            ids.unite(account.purchasedIds);
        }
        return ids;
    })
    , cnmPurchasedIds_([this] { return purchasesOf(accounts_.get(), HymnProviderType::cnm); })
    , tlmPurchasedIds_([this] { return purchasesOf(accounts_.get(), HymnProviderType::tlm); })
    , cnmToken_([this] { return firstTokenOf(accounts_.get(), HymnProviderType::cnm); })
    , tlmToken_([this] { return firstTokenOf(accounts_.get(), HymnProviderType::tlm); })
    , cnmEmail_([this]() -> std::optional<QString> {
        for (const ConnectedHymnAccount& account : accounts_.get()) {
            if (account.providerType == HymnProviderType::cnm) {
                return account.email;
            }
        }
        return std::nullopt;
    })
{
}

void AccountState::publishAccounts(std::vector<ConnectedHymnAccount> accounts)
{
    accounts_.set(std::move(accounts));
}

void AccountState::addCustomEntitlement(const QString& hymnId) { addCustomEntitlements(QStringList{hymnId}); }

void AccountState::addCustomEntitlements(const QStringList& hymnIds)
{
    QSet<QString> next = customEntitlements_.peek();
    for (const QString& id : hymnIds) {
        next.insert(id);
    }
    customEntitlements_.set(std::move(next));
}

bool AccountState::isCnmLoggedIn() const { return hasProvider(accounts_.get(), HymnProviderType::cnm); }

bool AccountState::isTlmLoggedIn() const { return hasProvider(accounts_.get(), HymnProviderType::tlm); }

bool AccountState::hasAnyAccountLoggedIn() const { return !accounts_.get().empty(); }

bool AccountState::isPurchased(const QString& hymnId) const
{
    if (hymnId.startsWith(QLatin1String("custom_"))) {
        return true;
    }
    return allPurchasedIds_.get().contains(hymnId);
}

std::vector<ConnectedHymnAccount> AccountState::accountsForProvider(HymnProviderType provider) const
{
    std::vector<ConnectedHymnAccount> result;
    for (const ConnectedHymnAccount& account : accounts_.get()) {
        if (account.providerType == provider) {
            result.push_back(account);
        }
    }
    return result;
}

std::vector<HymnProviderType> AccountState::providersForHymn(const HymnMetadata& hymn)
{
    using enum HymnProviderType;
    const QString code = hymn.hymnalCode();
    if (code == QLatin1String("TLM") || hymn.hymnalId.toLower() == QLatin1String("tlm") ||
        hymn.id.toLower().startsWith(QLatin1String("tlm"))) {
        return {tlm};
    }
    if (code == QLatin1String("CNMR") || code == QLatin1String("CNMS") || code == QLatin1String("SoloPick")) {
        return {tlm, cnm};
    }
    return {cnm, tlm};
}

HymnProviderType AccountState::providerForHymn(const HymnMetadata& hymn) const
{
    const std::vector<HymnProviderType> candidates = providersForHymn(hymn);
    if (candidates.size() == 1) {
        return candidates.front();
    }
    const std::vector<ConnectedHymnAccount>& accounts = accounts_.get();
    for (HymnProviderType candidate : candidates) {
        if (hasProvider(accounts, candidate)) {
            return candidate;
        }
    }
    return hymn.hymnalCode() == QLatin1String("SoloPick") ? HymnProviderType::tlm : HymnProviderType::cnm;
}

std::optional<QString> AccountState::getAuthTokenForHymn(const HymnMetadata& hymn) const
{
    const std::vector<ConnectedHymnAccount>& accounts = accounts_.get();
    if (accounts.empty()) {
        return std::nullopt;
    }
    for (const ConnectedHymnAccount& account : accounts) {
        if (!account.token.isEmpty() && account.purchasedIds.contains(hymn.id)) {
            return account.token;
        }
    }
    if (std::optional<QString> token = firstTokenOf(accounts, providerForHymn(hymn))) {
        return token;
    }
    for (const ConnectedHymnAccount& account : accounts) {
        if (!account.token.isEmpty()) {
            return account.token;
        }
    }
    return std::nullopt;
}

AccountState& accountState()
{
    // Never destroyed: reactive observers elsewhere may still hold it at exit.
    static AccountState* const state = new AccountState();
    return *state;
}

} // namespace vsp
