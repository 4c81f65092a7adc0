#pragma once

// The studio's messages that carry values (counts, names, paths, versions, errors). The studio
// speaks English only: AppLocalizationsEn is the one catalogue. Fixed texts live in the views.

#include <QString>

#include <memory>
#include <stdexcept>

class QWidget;

namespace vsp::design {

class AppLocalizations {
public:
    virtual ~AppLocalizations() = default;

    /// The catalogue of the windows, which offer English only; the same object for every view.
    /// Any thread after the first call from the UI thread.
    static const AppLocalizations& of(const QWidget* context = nullptr);

    virtual QString downloadingPurchased(int current, int total, int percent) const = 0;
    virtual QString purchasedCount(int count) const = 0;
    virtual QString activeClientsCount(int count) const = 0;
    virtual QString syncFailed(const QString& message) const = 0;
    virtual QString updateAvailableVersion(const QString& version) const = 0;
    virtual QString exportError(const QString& error) const = 0;
    virtual QString fileSavedNotification(const QString& path) const = 0;
    virtual QString fileLoadError(const QString& error) const = 0;
    virtual QString slideOf(int current, int total) const = 0;
    virtual QString unpurchasedHymnBannerWithTitle(const QString& title) const = 0;
    virtual QString unpurchasedHymnBannerConnectedNotFound(const QString& library, const QString& title) const = 0;
    virtual QString unpurchasedHymnBannerSessionExpired(const QString& library, const QString& title) const = 0;
    virtual QString unpurchasedHymnBannerSyncing(const QString& title) const = 0;
    virtual QString tlmFilter(int count) const = 0;
    virtual QString cnmFilter(int count) const = 0;
    virtual QString purchasedFilter(int count) const = 0;
    virtual QString hymnsCount(int count) const = 0;
    virtual QString connectProviderAccount(const QString& provider) const = 0;
    virtual QString loginSyncedSongsTitle(int count) const = 0;
    virtual QString accountLastSynced(const QString& time) const = 0;
    virtual QString disconnectAccountConfirmMessage(const QString& name) const = 0;
    virtual QString filterAvailable(int count) const = 0;
    virtual QString filterCustom(int count) const = 0;
    virtual QString filterCached(int count) const = 0;
    virtual QString feedbackTicketNumber(int number) const = 0;
    virtual QString activeSequence(int count) const = 0;
    virtual QString analyticsDaysAgo(int days) const = 0;
    virtual QString analyticsPlaysCount(int count) const = 0;
    virtual QString analyticsScannedToast(int count) const = 0;
    virtual QString addedToServiceCount(int count) const = 0;
    virtual QString setHymnBackgroundFromTitle(const QString& name) const = 0;
};

/// The catalogue for `locale` ("en", "en_GB", "en-US", ...). Deprecated language codes are read
/// as their current ones ("iw" as "he", "in" as "id"). Throws UnsupportedLocaleError for any
/// language but English.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& locale);

/// True when the catalogue supports `locale`: its language code is "en".
bool isSupportedLocale(const QString& locale);

class UnsupportedLocaleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vsp::design
