/*
 * Checks the English texts with their arguments filled in, and the lookup of a language by locale
 * code. Messages are called on the object from AppLocalizations::of() and compared as whole
 * strings, so a change of wording has to be made here too. The lookup must either return an object
 * or throw UnsupportedLocaleError.
 */
#include "design/AppLocalizations.h"
#include "design/AppLocalizationsEn.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vsp::design;

TEST(AppLocalizationsTest, EnglishMessages)
{
    const AppLocalizations& l = AppLocalizations::of();
    // Each pair holds the actual and the expected text. Arguments go in by position: 3, 12 and 25
    // become "3 of 12 (25%)". Numbers are inserted as they are, without plural forms or digit
    // grouping, so 1 gives "1 purchased hymns" and 1200 stays "1200". An empty argument leaves its
    // surroundings untouched, which is why "Connect " ends in a space.
    const std::pair<QString, QString> cases[] = {
        {l.downloadingPurchased(3, 12, 25), "Downloading 3 of 12 (25%)"},
        {l.purchasedCount(1), "1 purchased hymns"},
        {l.activeClientsCount(2), "Active Devices (2)"},
        {l.syncFailed("timeout"), "Sync Failed: timeout"},
        {l.updateAvailableVersion("2.4.0"), "Vesperline v2.4.0 is available."},
        {l.exportError("disk full"), "Failed to export presentation: disk full"},
        {l.fileSavedNotification("/tmp/a.vsp"), "Service saved to /tmp/a.vsp"},
        {l.fileLoadError("bad JSON"), "Failed to load service file: bad JSON"},
        {l.slideOf(1, 3), "Slide 1 of 3"},
        {l.unpurchasedHymnBannerWithTitle("Be Thou My Vision"),
         "Sheet music access required for \"Be Thou My Vision\". Sign in to a Music Library to unlock."},
        {l.unpurchasedHymnBannerConnectedNotFound("Tessaline", "Abide"),
         "No sheet music access found in your connected Tessaline library for \"Abide\"."},
        {l.unpurchasedHymnBannerSessionExpired("Cantorium", "Abide"),
         "Your Cantorium session expired. Sign in again to unlock \"Abide\"."},
        {l.unpurchasedHymnBannerSyncing("Amazing Grace"), "Syncing sheet music access for \"Amazing Grace\"..."},
        {l.tlmFilter(4), "TLM (4)"},
        {l.cnmFilter(5), "CNM (5)"},
        {l.purchasedFilter(6), "Purchased (6)"},
        {l.hymnsCount(1200), "1200 hymns available"},
        {l.connectProviderAccount(""), "Connect "},
        {l.loginSyncedSongsTitle(48), QString::fromUtf8("Signed in \u2014 48 songs synced")},
        {l.accountLastSynced("Today"), "Synced: Today"},
        {l.disconnectAccountConfirmMessage("Main"),
         "Are you sure you want to disconnect \"Main\"? Sheet music unlocked by this account will no longer be "
         "available until reconnected."},
        {l.filterAvailable(7), "Not Cached (7)"},
        {l.filterCustom(8), "Custom (8)"},
        {l.filterCached(9), "Cached (9)"},
        {l.feedbackTicketNumber(1042), "Reference Ticket #1042"},
        {l.activeSequence(3), "SERVICE ORDER (3)"},
        {l.analyticsDaysAgo(5), "5d ago"},
        {l.analyticsPlaysCount(12), "12x"},
        {l.analyticsScannedToast(30), "Scanned services and imported 30 hymn records."},
        {l.addedToServiceCount(2), "Added (2)"},
        {l.setHymnBackgroundFromTitle("Sunrise"), "Set Background: Sunrise"},
    };
    for (const auto& [actual, expected] : cases) {
        EXPECT_EQ(actual, expected);
    }
}

TEST(AppLocalizationsTest, LookupAcceptsEnglishOnly)
{
    // Region, separator and letter case make no difference as long as the language is English.
    for (const char* english : {"en", "en_GB", "en-US", "EN"}) {
        EXPECT_NE(lookupAppLocalizations(english), nullptr) << english;
        EXPECT_TRUE(isSupportedLocale(english)) << english;
    }
    // The second string is the code as the error message quotes it. "iw" is the old code for
    // Hebrew and appears as its modern form "he", while "pt_BR" keeps its region.
    const std::pair<const char*, const char*> rejected[] = {{"de", "\"de\""}, {"pt_BR", "\"pt_BR\""}, {"iw", "\"he\""}};
    for (const auto& [locale, quoted] : rejected) {
        try {
            lookupAppLocalizations(locale);
            // Reached only when nothing was thrown. It records a failure without leaving the loop,
            // so the remaining codes are still tried.
            ADD_FAILURE() << locale << " was accepted";
        } catch (const UnsupportedLocaleError& e) {
            const QString message = QString::fromStdString(e.what());
            // Only the beginning is compared; any text after this sentence is left open.
            EXPECT_TRUE(message.startsWith(QStringLiteral("AppLocalizations.delegate failed to load unsupported locale ") +
                                           quoted + ". This is likely an issue with the localizations generation tool."))
                << message.toStdString();
        }
    }
}
