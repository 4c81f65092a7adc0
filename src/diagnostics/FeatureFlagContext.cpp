/*
 * Gathers what a feature flag evaluation is told about this installation: app version, platform,
 * device id, account providers and hashed email addresses. buildDesktopFeatureFlagContext reduces
 * the accounts to distinct providers and one email each; the constructor then normalises the
 * values and hashes the emails, so the context itself stores no plain address. toEvaluateJson lays
 * out the result and toEvaluateText serialises it.
 */
#include "diagnostics/FeatureFlagContext.h"

#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/RuntimePlatform.h"
#include "diagnostics/TelemetryService.h"
#include "diagnostics/VspFlag.h"
#include "model/AppVersion.h"

#include <QCryptographicHash>
#include <algorithm>

namespace vsp {

QString VspSha256::hashHex(const QString& text)
{
    // Hashes the UTF-8 bytes of the text and gives 64 lowercase hex digits.
    return QString::fromLatin1(digestBytes(text.toUtf8()).toHex());
}

QByteArray VspSha256::digestBytes(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

FeatureFlagContext::FeatureFlagContext(QString deviceId,
                                       const std::vector<std::pair<QString, QString>>& emails,
                                       const QStringList& providers)
    : appVersion_(vsp::appVersion())
    , deviceId_(std::move(deviceId))
{
    for (const QString& provider : providers) {
        // " Abc" and "abc" become one entry; a blank name is dropped.
        const QString id = provider.trimmed().toLower();
        if (!id.isEmpty() && !providers_.contains(id)) {
            providers_ << id;
        }
    }
    // Sorted after lowercasing, so the order in which the accounts come does not change the
    // output.
    std::sort(providers_.begin(), providers_.end());
    for (const auto& [provider, email] : emails) {
        const QString key = provider.toLower();
        // Normalised before hashing, because a difference in case or an outer space would give an
        // entirely different hash.
        const QString address = email.trimmed().toLower();
        if (key.isEmpty() || address.isEmpty()) {
            continue;
        }
        emailHashes_.emplace_back(key, VspSha256::hashHex(address));
    }
}

Json FeatureFlagContext::toEvaluateJson() const
{
    Json out = Json::object();
    out["app"] = "vsp-desktop";
    out["app_version"] = appVersion_;
    out["platform"] = runtimePlatformName();
    out["device_type"] = "desktop";
    out["device_id"] = deviceId_;
    // Built as an explicit array, and the hashes below as an object, so that without accounts they
    // are sent as [] and {}.
    Json providers = Json::array();
    for (const QString& p : providers_) {
        providers.push_back(p);
    }
    out["providers"] = providers;
    Json hashes = Json::object();
    for (const auto& [provider, hash] : emailHashes_) {
        // Provider names that differed only in case share a key here, and the later hash wins.
        hashes[provider.toStdString()] = hash;
    }
    out["email_hashes"] = hashes;
    return out;
}

QByteArray FeatureFlagContext::toEvaluateText() const
{
    return QByteArray::fromStdString(toEvaluateJson().dump());
}

FeatureFlagContext buildDesktopFeatureFlagContext(const QList<FlagContextAccount>& accounts,
                                                  const QString& deviceId)
{
    QStringList providers;
    std::vector<std::pair<QString, QString>> emails;
    for (const FlagContextAccount& account : accounts) {
        if (!providers.contains(account.providerName)) {
            providers << account.providerName;
        }
        const QString email = account.email.trimmed();
        // The first email that is not blank wins for each provider. Accounts (p, ""), (p, "a") and
        // (p, "b") give the provider p once and the email "a": the blank one does not take the
        // place.
        const bool known = std::any_of(emails.begin(), emails.end(), [&](const auto& entry) {
            return entry.first == account.providerName;
        });
        if (!email.isEmpty() && !known) {
            emails.emplace_back(account.providerName, email);
        }
    }
    std::sort(providers.begin(), providers.end());
    return FeatureFlagContext(deviceId, emails, providers);
}

FeatureFlagContext buildDesktopFeatureFlagContext(const QList<FlagContextAccount>& accounts)
{
    // Uses the telemetry service's device id, so flags and telemetry name the same device.
    return buildDesktopFeatureFlagContext(accounts, telemetryService().deviceId());
}

bool isPdfSlideExportEnabled() { return featureFlagService().isEnabled(VspFlag::expPdfSlideExport, false); }

bool isPdfSlideViewerEnabled() { return featureFlagService().isEnabled(VspFlag::expPdfSlideViewer, false); }

} // namespace vsp
