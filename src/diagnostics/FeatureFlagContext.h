#pragma once

// What the flag service evaluates flags for: application, version, platform, device, the
// connected hymn providers and a SHA-256 of each provider account's e-mail address, so that
// flags can target accounts without the addresses leaving the machine.

#include "model/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace vsp {

struct VspSha256 {
    /// SHA-256 of the UTF-8 bytes of `text`, 64 lower-case hexadecimal digits.
    static QString hashHex(const QString& text);
    /// The 32 digest bytes.
    static QByteArray digestBytes(const QByteArray& bytes);
};

class FeatureFlagContext {
public:
    /// Providers trimmed, lower-cased, without empty ones and duplicates, sorted. E-mail hashes:
    /// per entry in order, key lower-cased, address trimmed and lower-cased and hashed; entries
    /// with an empty key or address are left out.
    FeatureFlagContext(QString deviceId, const std::vector<std::pair<QString, QString>>& emails,
                       const QStringList& providers);

    const QString& appVersion() const { return appVersion_; }
    const QString& deviceId() const { return deviceId_; }
    const QStringList& providers() const { return providers_; }
    /// Provider id to hash, in the order of the address list.
    const std::vector<std::pair<QString, QString>>& emailHashes() const { return emailHashes_; }

    /// {"app", "app_version", "platform", "device_type", "device_id", "providers", "email_hashes"}.
    Json toEvaluateJson() const;
    /// The compact text of toEvaluateJson(); two contexts ask the same when these are equal.
    QByteArray toEvaluateText() const;

    friend bool operator==(const FeatureFlagContext&, const FeatureFlagContext&) = default;

private:
    QString appVersion_;
    QString deviceId_;
    QStringList providers_;
    std::vector<std::pair<QString, QString>> emailHashes_;
};

/// A connected hymn account as the flag context needs it (the accounts area hands these in).
struct FlagContextAccount {
    /// "cnm" or "tlm".
    QString providerName = {};
    QString email = {};
};

/// The desktop context: the sorted provider names of `accounts` and, per provider, the first
/// non-blank address in list order; the device id is telemetry's current one.
FeatureFlagContext buildDesktopFeatureFlagContext(const QList<FlagContextAccount>& accounts);
FeatureFlagContext buildDesktopFeatureFlagContext(const QList<FlagContextAccount>& accounts,
                                                  const QString& deviceId);

/// The two PDF-slide experiments, false unless the evaluated flags say otherwise (reactive).
bool isPdfSlideExportEnabled();
bool isPdfSlideViewerEnabled();

} // namespace vsp
