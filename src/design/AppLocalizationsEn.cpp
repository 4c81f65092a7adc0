/*
 * Composes the English messages by joining fixed text with the caller's values. Integers go
 * through n and quoted names through kQuote; strings are inserted as given, without trimming,
 * escaping or a check for empty. Joining, rather than filling numbered placeholders, means that a
 * title or path containing "%1" comes out unchanged. The methods hold no state and depend only on
 * their arguments, and the wording around a value stays the same whatever the value is.
 */
#include "design/AppLocalizationsEn.h"

namespace vsp::design {

namespace {
// Formats without digit grouping and independently of the system locale: 12500 becomes "12500".
QString n(int value)
{
    return QString::number(value);
}
const QString kQuote = QStringLiteral("\"");
} // namespace

// The percentage is printed as passed, not worked out from the other two numbers, so the caller
// keeps them consistent: 3, 12 and 25 give "Downloading 3 of 12 (25%)".
QString AppLocalizationsEn::downloadingPurchased(int current, int total, int percent) const
{
    return QStringLiteral("Downloading ") + n(current) + QStringLiteral(" of ") + n(total) + QStringLiteral(" (") +
           n(percent) + QStringLiteral("%)");
}

QString AppLocalizationsEn::purchasedCount(int count) const
{
    return n(count) + QStringLiteral(" purchased hymns");
}

QString AppLocalizationsEn::activeClientsCount(int count) const
{
    return QStringLiteral("Active Devices (") + n(count) + QStringLiteral(")");
}

// The message follows the prefix unchanged; an empty one leaves just "Sync Failed: ".
QString AppLocalizationsEn::syncFailed(const QString& message) const
{
    return QStringLiteral("Sync Failed: ") + message;
}

// The "v" is added here, so the version is passed without it: "2.1.0" gives "Vesperline v2.1.0 is
// available."
QString AppLocalizationsEn::updateAvailableVersion(const QString& version) const
{
    return QStringLiteral("Vesperline v") + version + QStringLiteral(" is available.");
}

QString AppLocalizationsEn::exportError(const QString& error) const
{
    return QStringLiteral("Failed to export presentation: ") + error;
}

QString AppLocalizationsEn::fileSavedNotification(const QString& path) const
{
    return QStringLiteral("Service saved to ") + path;
}

QString AppLocalizationsEn::fileLoadError(const QString& error) const
{
    return QStringLiteral("Failed to load service file: ") + error;
}

// Both numbers are shown as given, so a caller counting slides from zero must add one first: index
// 0 of 8 is passed as 1 and 8 for "Slide 1 of 8".
QString AppLocalizationsEn::slideOf(int current, int total) const
{
    return QStringLiteral("Slide ") + n(current) + QStringLiteral(" of ") + n(total);
}

// Names no library, unlike the two variants below that take one, so it fits when there is no
// particular library to mention.
QString AppLocalizationsEn::unpurchasedHymnBannerWithTitle(const QString& title) const
{
    return QStringLiteral("Sheet music access required for ") + kQuote + title + kQuote +
           QStringLiteral(". Sign in to a Music Library to unlock.");
}

QString AppLocalizationsEn::unpurchasedHymnBannerConnectedNotFound(const QString& library, const QString& title) const
{
    return QStringLiteral("No sheet music access found in your connected ") + library +
           QStringLiteral(" library for ") + kQuote + title + kQuote + QStringLiteral(".");
}

// The library comes before the title in the arguments, as in the method above. Both are strings,
// so swapping them compiles and merely produces a wrong sentence.
QString AppLocalizationsEn::unpurchasedHymnBannerSessionExpired(const QString& library, const QString& title) const
{
    return QStringLiteral("Your ") + library + QStringLiteral(" session expired. Sign in again to unlock ") + kQuote +
           title + kQuote + QStringLiteral(".");
}

QString AppLocalizationsEn::unpurchasedHymnBannerSyncing(const QString& title) const
{
    return QStringLiteral("Syncing sheet music access for ") + kQuote + title + kQuote + QStringLiteral("...");
}

QString AppLocalizationsEn::tlmFilter(int count) const
{
    return QStringLiteral("TLM (") + n(count) + QStringLiteral(")");
}

QString AppLocalizationsEn::cnmFilter(int count) const
{
    return QStringLiteral("CNM (") + n(count) + QStringLiteral(")");
}

QString AppLocalizationsEn::purchasedFilter(int count) const
{
    return QStringLiteral("Purchased (") + n(count) + QStringLiteral(")");
}

QString AppLocalizationsEn::hymnsCount(int count) const
{
    return n(count) + QStringLiteral(" hymns available");
}

QString AppLocalizationsEn::connectProviderAccount(const QString& provider) const
{
    return QStringLiteral("Connect ") + provider;
}

// The dash is written as an escape, so the text does not depend on the encoding of the source
// file.
QString AppLocalizationsEn::loginSyncedSongsTitle(int count) const
{
    return QStringLiteral("Signed in \u2014 ") + n(count) + QStringLiteral(" songs synced");
}

// The time is text the caller has already formatted; no date handling or relative wording happens
// here.
QString AppLocalizationsEn::accountLastSynced(const QString& time) const
{
    return QStringLiteral("Synced: ") + time;
}

// The name is set between quotation marks but not escaped, so quotation marks within it appear as
// they are.
QString AppLocalizationsEn::disconnectAccountConfirmMessage(const QString& name) const
{
    return QStringLiteral("Are you sure you want to disconnect ") + kQuote + name + kQuote +
           QStringLiteral("? Sheet music unlocked by this account will no longer be available until reconnected.");
}

// The visible label is "Not Cached", the counterpart of filterCached, although the method's name
// says otherwise.
QString AppLocalizationsEn::filterAvailable(int count) const
{
    return QStringLiteral("Not Cached (") + n(count) + QStringLiteral(")");
}

QString AppLocalizationsEn::filterCustom(int count) const
{
    return QStringLiteral("Custom (") + n(count) + QStringLiteral(")");
}

QString AppLocalizationsEn::filterCached(int count) const
{
    return QStringLiteral("Cached (") + n(count) + QStringLiteral(")");
}

QString AppLocalizationsEn::feedbackTicketNumber(int number) const
{
    return QStringLiteral("Reference Ticket #") + n(number);
}

// The capitals are part of the text itself, so a view needs no case conversion: 8 gives "SERVICE
// ORDER (8)".
QString AppLocalizationsEn::activeSequence(int count) const
{
    return QStringLiteral("SERVICE ORDER (") + n(count) + QStringLiteral(")");
}

// Zero has no wording of its own and gives "0d ago"; a caller wanting "today" has to handle that
// case before calling.
QString AppLocalizationsEn::analyticsDaysAgo(int days) const
{
    return n(days) + QStringLiteral("d ago");
}

// A compact multiplier form, so 5 gives "5x" with no noun.
QString AppLocalizationsEn::analyticsPlaysCount(int count) const
{
    return n(count) + QStringLiteral("x");
}

QString AppLocalizationsEn::analyticsScannedToast(int count) const
{
    return QStringLiteral("Scanned services and imported ") + n(count) + QStringLiteral(" hymn records.");
}

QString AppLocalizationsEn::addedToServiceCount(int count) const
{
    return QStringLiteral("Added (") + n(count) + QStringLiteral(")");
}

// The name ends the text without quotation marks, unlike the titles in the banners above.
QString AppLocalizationsEn::setHymnBackgroundFromTitle(const QString& name) const
{
    return QStringLiteral("Set Background: ") + name;
}

} // namespace vsp::design
