/*
 * Declares the English implementation of the AppLocalizations interface. Each method takes the
 * variable parts of one message and returns the finished text as a new QString, so a caller
 * holding the base type needs no knowledge of the language. The class declares no fields and every
 * method is const, so a result depends on no state kept here.
 */
#pragma once

// The English message catalogue. Numbers are written in decimal without grouping; texts are
// inserted unchanged; one form serves every count.

#include "design/AppLocalizations.h"

namespace vsp::design {

// Each method is marked override, so a signature that no longer matches the base stops the build;
// change a parameter in both classes together. The class is final, so a variant has to derive from
// AppLocalizations itself.
class AppLocalizationsEn final : public AppLocalizations {
public:
    // The three numbers share one type, so the compiler accepts them in the wrong order; keep
    // current, total, percent at each call.
    QString downloadingPurchased(int current, int total, int percent) const override;
    QString purchasedCount(int count) const override;
    QString activeClientsCount(int count) const override;
    QString syncFailed(const QString& message) const override;
    QString updateAvailableVersion(const QString& version) const override;
    QString exportError(const QString& error) const override;
    QString fileSavedNotification(const QString& path) const override;
    QString fileLoadError(const QString& error) const override;
    QString slideOf(int current, int total) const override;
    QString unpurchasedHymnBannerWithTitle(const QString& title) const override;
    // Both arguments are strings and swap unnoticed: the library comes first, the title second.
    QString unpurchasedHymnBannerConnectedNotFound(const QString& library, const QString& title) const override;
    QString unpurchasedHymnBannerSessionExpired(const QString& library, const QString& title) const override;
    QString unpurchasedHymnBannerSyncing(const QString& title) const override;
    QString tlmFilter(int count) const override;
    QString cnmFilter(int count) const override;
    QString purchasedFilter(int count) const override;
    QString hymnsCount(int count) const override;
    QString connectProviderAccount(const QString& provider) const override;
    QString loginSyncedSongsTitle(int count) const override;
    QString accountLastSynced(const QString& time) const override;
    QString disconnectAccountConfirmMessage(const QString& name) const override;
    QString filterAvailable(int count) const override;
    QString filterCustom(int count) const override;
    QString filterCached(int count) const override;
    QString feedbackTicketNumber(int number) const override;
    QString activeSequence(int count) const override;
    QString analyticsDaysAgo(int days) const override;
    QString analyticsPlaysCount(int count) const override;
    QString analyticsScannedToast(int count) const override;
    QString addedToServiceCount(int count) const override;
    QString setHymnBackgroundFromTitle(const QString& name) const override;
};

} // namespace vsp::design
