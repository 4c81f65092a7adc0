#include "accounts/ConnectedHymnAccount.h"

namespace vsp {

QString toName(HymnProviderType value)
{
    const std::string_view name = hymnProviderTypeNames[static_cast<std::size_t>(value)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

QString textForm(HymnProviderType value) { return QStringLiteral("HymnProviderType.") + toName(value); }

HymnProviderType hymnProviderTypeFromString(QStringView text)
{
    for (std::size_t i = 0; i < hymnProviderTypeNames.size(); ++i) {
        const auto value = static_cast<HymnProviderType>(i);
        if (text.compare(toName(value), Qt::CaseInsensitive) == 0) {
            return value;
        }
    }
    return HymnProviderType::cnm;
}

std::optional<DateTime> lastSyncedAtOf(const AccountSyncState& state)
{
    return std::visit(
        [](const auto& s) -> std::optional<DateTime> {
            if constexpr (std::is_same_v<std::decay_t<decltype(s)>, AccountSyncIdle>) {
                return std::nullopt;
            } else {
                return s.lastSyncedAt;
            }
        },
        state);
}

std::optional<QString> lastErrorOf(const AccountSyncState& state)
{
    if (const auto* error = std::get_if<AccountSyncError>(&state)) {
        return error->lastError;
    }
    if (const auto* reauth = std::get_if<AccountReauthRequired>(&state)) {
        return reauth->lastError;
    }
    return std::nullopt;
}

} // namespace vsp
