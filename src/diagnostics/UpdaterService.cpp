/*
 * Downloads the appcast feed, picks the newest item for the platform, compares it with the running
 * version and turns the outcome into an event for the state machine. The service changes its state
 * by dispatching to machine_, whose rules sit in transitionUpdaterState. Results of a check count
 * only in Checking, so UpdaterCheckStarted has to be dispatched before the request goes out. The
 * native updater feeds the same machine through a listener and can make a release available
 * without a feed check. Links from the feed or the native updater pass through webLink before they
 * reach the state or the browser.
 */
#include "diagnostics/UpdaterService.h"

#include "diagnostics/ChangelogService.h"
#include "model/AppVersion.h"
#include "model/ExternalUrl.h"
#include "model/Logger.h"
#include "model/Overloaded.h"

#include <QMetaObject>
#include <QRegularExpression>

namespace vsp {

namespace {

const log::Logger& updaterLog()
{
    // Built on the first call, so it does not depend on the order in which globals of other files
    // are initialised.
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.updater"));
    return logger;
}

// No match gives none, but a match whose group is only blanks gives an empty string. Callers that
// need real text therefore also test isEmpty().
std::optional<QString> firstGroup(const QRegularExpression& re, const QString& text)
{
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) {
        return std::nullopt;
    }
    return m.captured(1).trimmed();
}

// A link from the feed or the native updater is opened in the browser to fetch an installer:
// only https addresses, since anyone on the way could swap what a plain http one delivers.
// Without one the update is offered through the maker's own download page.
std::optional<QString> webLink(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    // Strict parsing rejects a malformed address instead of repairing it, and the trim keeps line
    // breaks around a feed value from making it invalid.
    const QUrl url(text->trimmed(), QUrl::StrictMode);
    // The host is tested separately because a text such as "https:setup.exe" can have the right
    // scheme and still name no server.
    if (!url.isValid() || url.host().isEmpty() || url.scheme().toLower() != QLatin1String("https")) {
        return std::nullopt;
    }
    return text->trimmed();
}

// Turns blank text into none, so that callers can fall back to another value with a plain test of
// the optional.
std::optional<QString> nonEmpty(const std::optional<QString>& text)
{
    if (!text) {
        return std::nullopt;
    }
    const QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// Numbers of the dotted core, without build or pre-release suffix: "1.4.2-beta+57" is cut to
// "1.4.2" and gives 1, 4, 2. A pre-release therefore compares equal to its final version. The list
// is never empty, since splitting an empty text still yields one piece, which becomes 0.
QList<std::int64_t> parseSemverParts(const QString& version)
{
    QString core = version;
    if (const qsizetype plus = core.indexOf(QLatin1Char('+')); plus >= 0) {
        core.truncate(plus);
    }
    if (const qsizetype dash = core.indexOf(QLatin1Char('-')); dash >= 0) {
        core.truncate(dash);
    }
    QList<std::int64_t> parts;
    for (const QString& piece : core.trimmed().split(QLatin1Char('.'))) {
        bool ok = false;
        const qlonglong n = piece.trimmed().toLongLong(&ok);
        // A piece that is not a number counts as 0 instead of being dropped, so the later pieces
        // keep their positions: "1.x.3" gives 1, 0, 3.
        parts << (ok ? n : 0);
    }
    return parts;
}

QString formatUpdateError(const QString& errorText, bool unreachable)
{
    QString text = errorText;
    if (const qsizetype at = text.indexOf(QLatin1String("Exception: ")); at >= 0) {
        // 11 is the length of "Exception: ", so the two must change together. "Exception: bad
        // reply" becomes "bad reply".
        text.remove(at, 11);
    }
    text = text.trimmed();
    const QString lower = text.toLower();
    // The caller's flag decides where the kind of error is known; the text search covers errors
    // recognisable only by their wording. It runs on the lower-case copy, so the patterns here
    // must be lower case too.
    if (unreachable || lower.contains(QLatin1String("failed host lookup")) ||
        lower.contains(QLatin1String("timed out"))) {
        return QStringLiteral(
            "Could not reach the update server. Check your internet connection and try again.");
    }
    return text.isEmpty() ? QStringLiteral("Unable to check for updates right now. Please try again.") : text;
}

} // namespace

// Visits the event and decides from the current state whether it applies. Apart from reading the
// clock it has no side effects. checkForUpdates relies on a refused UpdaterCheckStarted to notice
// that a check is already running.
UpdaterState transitionUpdaterState(const UpdaterState& state, const UpdaterEvent& event,
                                    const UpdaterTransitionContext& context)
{
    const bool unsupported = std::holds_alternative<UpdaterUnsupported>(state);
    const bool checking = std::holds_alternative<UpdaterChecking>(state);
    return std::visit(
        overloaded{
            [&](const UpdaterPlatformSupported&) -> UpdaterState {
                // Only Unsupported moves to Idle, so initialising again does not wipe the result
                // of an earlier check.
                return unsupported ? UpdaterState(UpdaterIdle{}) : state;
            },
            [&](const UpdaterCheckStarted&) -> UpdaterState {
                return unsupported || checking ? state : UpdaterState(UpdaterChecking{});
            },
            [&](const UpdaterCheckUpToDate&) -> UpdaterState {
                // The version shown comes from the context, not from the event's own
                // currentVersion.
                return checking ? UpdaterState(UpdaterUpToDate{context.runningVersion, DateTime::now()})
                                : state;
            },
            [&](const UpdaterCheckFoundUpdate& e) -> UpdaterState {
                // A result that arrives after the state has left Checking is dropped, so it cannot
                // overwrite newer information.
                if (!checking) {
                    return state;
                }
                return UpdaterAvailable{
                    .latestVersion = e.latestVersion,
                    .currentVersion = context.runningVersion,
                    .downloadUrl = e.downloadUrl,
                    .releaseNotesUrl = e.releaseNotesUrl,
                    .checkedAt = DateTime::now(),
                    .isDownloaded = false,
                };
            },
            [&](const UpdaterCheckFailed& e) -> UpdaterState {
                return checking ? UpdaterState(UpdaterError{e.message, DateTime::now()}) : state;
            },
            [&](const UpdaterUpdateDownloaded& e) -> UpdaterState {
                if (unsupported) {
                    return state;
                }
                // The release is already known: what the native updater reports wins, and whatever
                // it leaves out keeps the value from the feed. currentVersion and checkedAt stay
                // as they were.
                if (const auto* available = std::get_if<UpdaterAvailable>(&state)) {
                    UpdaterAvailable next = *available;
                    next.latestVersion = e.version.value_or(available->latestVersion);
                    next.downloadUrl = e.downloadUrl ? e.downloadUrl : available->downloadUrl;
                    next.releaseNotesUrl = e.releaseNotesUrl ? e.releaseNotesUrl : available->releaseNotesUrl;
                    next.isDownloaded = true;
                    return next;
                }
                // Reached from every other supported state, Checking included. In that case the
                // result of the feed check still under way is refused later, because the state is
                // no longer Checking. Without a reported version, latestVersion falls back to the
                // running one.
                return UpdaterAvailable{
                    .latestVersion = e.version.value_or(context.runningVersion),
                    .currentVersion = context.runningVersion,
                    .downloadUrl = e.downloadUrl ? e.downloadUrl : context.downloadPageUrl,
                    .releaseNotesUrl = e.releaseNotesUrl,
                    .checkedAt = DateTime::now(),
                    .isDownloaded = true,
                };
            },
        },
        event);
}

// The integer after the first plus sign: "1.4.2+57" gives 57, while "1.4.2", "1.4.2+" and
// "1.4.2+abc" give none.
std::optional<std::int64_t> extractBuildNumber(const QString& version)
{
    const qsizetype plus = version.indexOf(QLatin1Char('+'));
    if (plus < 0 || plus == version.size() - 1) {
        return std::nullopt;
    }
    bool ok = false;
    const qlonglong n = version.mid(plus + 1).trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(n) : std::nullopt;
}

// The first differing piece decides, compared as numbers and not as text: "1.10.0" beats "1.9.3"
// because 10 > 9. Equal versions without two known builds are not newer, so swapping the arguments
// then gives false both ways.
bool isVersionNewer(const QString& candidate, const QString& current,
                    std::optional<std::int64_t> candidateBuild, std::optional<std::int64_t> currentBuild)
{
    const QList<std::int64_t> a = parseSemverParts(candidate);
    const QList<std::int64_t> b = parseSemverParts(current);
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        // value() returns 0 beyond the end of the shorter list, which makes "1.2" and "1.2.0" a
        // tie.
        const std::int64_t x = a.value(i, 0);
        const std::int64_t y = b.value(i, 0);
        if (x != y) {
            return x > y;
        }
    }
    // A build passed in takes precedence over one in the version text. For candidate "1.4.2" with
    // build 58 against "1.4.2+57", the cores tie and 58 > 57 makes the candidate newer.
    const std::optional<std::int64_t> cb = candidateBuild ? candidateBuild : extractBuildNumber(candidate);
    const std::optional<std::int64_t> ub = currentBuild ? currentBuild : extractBuildNumber(current);
    return cb && ub && *cb > *ub;
}

// Reads the feed with patterns instead of an XML parser, so tags and attributes must appear
// literally as written here, with the sparkle: prefix and double quotes. Items for other platforms
// or without a version are skipped. The url is returned as found; the caller has to pass it
// through webLink.
std::optional<AppcastRelease> parseLatestAppcastRelease(const QString& feedText, const QString& platform)
{
    // The lazy group stops at the first closing tag, so each item is matched on its own. The class
    // [\s\S] also takes line breaks, which a plain dot would not by default.
    static const QRegularExpression itemRe(QStringLiteral("<item\\b[^>]*>([\\s\\S]*?)</item>"));
    static const QRegularExpression enclosureRe(QStringLiteral("<enclosure\\b([^>]*)/?>"));
    static const QRegularExpression osRe(QStringLiteral("sparkle:os=\"([^\"]+)\""));
    static const QRegularExpression shortVersionRe(
        QStringLiteral("<sparkle:shortVersionString>\\s*([^<]+?)\\s*</sparkle:shortVersionString>"));
    static const QRegularExpression versionElementRe(
        QStringLiteral("<sparkle:version>\\s*([^<]+?)\\s*</sparkle:version>"));
    static const QRegularExpression versionAttributeRe(QStringLiteral("sparkle:version=\"([^\"]+)\""));
    static const QRegularExpression urlRe(QStringLiteral("url=\"([^\"]+)\""));
    static const QRegularExpression linkRe(QStringLiteral("<link>\\s*([^<]+?)\\s*</link>"));
    static const QRegularExpression notesRe(
        QStringLiteral("<sparkle:releaseNotesLink>\\s*([^<]+?)\\s*</sparkle:releaseNotesLink>"));

    const QString wanted = platform.trimmed().toLower();
    std::optional<AppcastRelease> best;
    auto items = itemRe.globalMatch(feedText);
    while (items.hasNext()) {
        const QString body = items.next().captured(1);
        const QRegularExpressionMatch enclosure = enclosureRe.match(body);
        const QString attributes = enclosure.hasMatch() ? enclosure.captured(1) : QString();
        // Without an enclosure or a sparkle:os attribute this is empty, and the item matches none
        // of "windows", "macos" and "linux".
        const QString os = firstGroup(osRe, attributes).value_or(QString()).toLower();
        bool counts = false;
        if (wanted == QLatin1String("windows")) {
            // A prefix test, so a value such as "windows-x64" counts as well.
            counts = os.startsWith(QLatin1String("windows"));
        } else if (wanted == QLatin1String("macos")) {
            counts = os == QLatin1String("macos") || os == QLatin1String("osx");
        } else {
            counts = os == wanted;
        }
        if (!counts) {
            continue;
        }
        const std::optional<QString> shortVersion = firstGroup(shortVersionRe, body);
        const std::optional<QString> versionElement = firstGroup(versionElementRe, body);
        const std::optional<QString> versionAttribute = firstGroup(versionAttributeRe, attributes);
        std::optional<QString> url = firstGroup(urlRe, attributes);
        // The item's <link> stands in only when the enclosure carries no url.
        if (!url) {
            url = firstGroup(linkRe, body);
        }
        QString version;
        // The short version string is preferred, then the enclosure's attribute, and the
        // <sparkle:version> element comes last.
        if (shortVersion && !shortVersion->isEmpty()) {
            version = *shortVersion;
        } else if (versionAttribute && !versionAttribute->isEmpty()) {
            version = *versionAttribute;
        } else {
            version = versionElement.value_or(QString());
        }
        if (version.isEmpty()) {
            continue;
        }
        std::optional<std::int64_t> build;
        bool ok = false;
        const qlonglong parsed = versionElement ? versionElement->toLongLong(&ok) : 0;
        // The <sparkle:version> element is the build when it is a plain integer: short version
        // "1.4.2" with element "57" gives version "1.4.2" and build 57. If it is absent or not an
        // integer, ok is false and the build is taken from a "+57" suffix of the chosen version.
        build = ok ? std::optional<std::int64_t>(parsed) : extractBuildNumber(version);
        AppcastRelease release{
            .version = version,
            .build = build,
            .url = url,
            .releaseNotesUrl = firstGroup(notesRe, body),
        };
        // Compares every item, so the feed need not be sorted. Only a strictly newer one replaces
        // best, so on a tie the earlier item stays.
        if (!best || isVersionNewer(release.version, best->version, release.build, best->build)) {
            best = std::move(release);
        }
    }
    return best;
}

QString currentUpdaterPlatform()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    // Every system other than Windows and macOS ends up here.
    return QStringLiteral("linux");
#endif
}

// ---- service -----------------------------------------------------------------------------

UpdaterService::UpdaterService()
    : UpdaterService(Options{})
{
}

// Members are initialised in the order the header declares them, and several depend on that:
// native_ may point at nullUpdater_, and the machine's transition reads runningVersion_. A native
// updater given in the options is not owned, so it must outlive the service.
UpdaterService::UpdaterService(Options options)
    : options_(std::move(options))
    , nullUpdater_(options_.nativeUpdater == nullptr ? std::make_unique<NullNativeUpdater>() : nullptr)
    , native_(options_.nativeUpdater != nullptr ? options_.nativeUpdater : nullUpdater_.get())
    , runningVersion_(options_.runningVersion.isEmpty() ? appVersion() : options_.runningVersion)
    , platform_(options_.platform.isEmpty() ? currentUpdaterPlatform() : options_.platform)
    , machine_(
          UpdaterUnsupported{},
          [this](const UpdaterState& s, const UpdaterEvent& e) {
              // The context is built anew for each event, so the download page reflects the HTTP
              // client's configuration at that moment.
              return transitionUpdaterState(s, e, UpdaterTransitionContext{runningVersion_, downloadPage()});
          })
    , isChecking_([this] { return std::holds_alternative<UpdaterChecking>(machine_.stateSignal().get()); })
    , context_(std::make_unique<QObject>())
{
}

std::optional<QString> UpdaterService::downloadPage()
{
    const std::optional<QUrl> page = http().urlFor(net::Host::MakerService, QStringLiteral("/download"));
    return page ? std::optional<QString>(page->toString()) : std::nullopt;
}

// Callbacks held by the native updater can outlast the service. Those that test this flag through
// their weak pointer return early once it is false or gone.
UpdaterService::~UpdaterService() { *alive_ = false; }

net::HttpClient& UpdaterService::http()
{
    return options_.http != nullptr ? *options_.http : net::httpClient();
}

// Runs fn from the event loop after the caller has returned. A call still queued when context_ is
// destroyed is dropped.
void UpdaterService::deliver(std::function<void()> fn)
{
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

void UpdaterService::refreshChangelog()
{
    if (options_.refreshChangelog) {
        // An exception from the hook is swallowed here, because callers still have to run their
        // completion afterwards.
        try {
            options_.refreshChangelog();
        } catch (...) {
        }
    }
}

// The native updater is set up as a chain in which each step starts from the previous one's
// callback. Every branch ends in finish, directly or through fail, so the changelog refresh and
// done follow a failed step as well.
void UpdaterService::initialize(std::function<void()> done)
{
    machine_.dispatch(UpdaterPlatformSupported{});
    // Guards against a second listener when initialize is called again, which would dispatch each
    // download twice.
    if (!listenerRegistered_) {
        std::weak_ptr<bool> alive = alive_;
        native_->addUpdateDownloadedListener([this, alive](const NativeUpdater::DownloadedUpdate& update) {
            if (alive.lock() && *alive.lock()) {
                onUpdateDownloaded(update);
            }
        });
        listenerRegistered_ = true;
    }
    auto finish = [this, done] {
        refreshChangelog();
        if (done) {
            done();
        }
    };
    auto fail = [finish](const QString& error) {
        updaterLog().warning(QStringLiteral("Native updater initialisation failed"),
                             log::ErrorInfo{error, QStringLiteral("NativeUpdaterError")});
        finish();
    };
    const std::optional<QUrl> feed = http().urlFor(net::Host::MakerService, QStringLiteral("/appcast.xml"));
    if (!feed) {
        // Without a feed address the native updater is never contacted; this takes the same path
        // as an error it would report.
        fail(net::hostDescription(net::Host::MakerService) +
             QStringLiteral(" is not configured in this build"));
        return;
    }
    native_->setFeedUrl(*feed, [this, fail, finish](const std::optional<QString>& error) {
        if (error) {
            fail(*error);
            return;
        }
        native_->setScheduledCheckInterval(
            checkInterval, [this, fail, finish](const std::optional<QString>& error) {
                if (error) {
                    fail(*error);
                    return;
                }
                native_->checkForUpdates(true, [fail, finish](const std::optional<QString>& error) {
                    if (error) {
                        fail(*error);
                        return;
                    }
                    finish();
                });
            });
    });
}

void UpdaterService::checkForUpdates(std::function<void(const UpdaterState&)> done)
{
    // Reads the state when it runs, not when it is created, so done sees the result of the
    // dispatch just before it.
    auto finish = [this, done] {
        if (done) {
            done(machine_.state());
        }
    };
    // UpdaterCheckStarted is refused in Unsupported, so leaving that state first lets a check work
    // without initialize.
    if (machine_.isIn<UpdaterUnsupported>()) {
        machine_.dispatch(UpdaterPlatformSupported{});
    }
    if (!machine_.dispatch(UpdaterCheckStarted{})) {
        // Queued instead of called directly, so done does not run before this method has returned.
        deliver(finish); // a check is already running
        return;
    }
    net::HttpRequest request{
        .method = QByteArrayLiteral("GET"),
        .host = net::Host::MakerService,
        .path = QStringLiteral("/appcast.xml"),
        .headers = {{"Accept", "application/xml, text/xml, */*"}},
        .body = {},
        .timeout = feedTimeout,
        .maxResponseBytes = net::kMaxJsonAnswerBytes,
    };
    http().send(std::move(request), context_.get(), [this, finish](const net::HttpResult& result) {
        if (!result.hasResponse()) {
            const net::HttpError& error = result.error();
            updaterLog().warning(QStringLiteral("UpdaterService check error"),
                                 log::ErrorInfo{error.message, QStringLiteral("HttpError")});
            // Handled ahead of the general case to name the size limit; the division turns bytes
            // into whole MiB.
            if (error.kind == net::HttpErrorKind::TooLarge) {
                machine_.dispatch(UpdaterCheckFailed{
                    QStringLiteral(
                        "Update server returned a feed larger than %1 MiB. Please try again later.")
                        .arg(net::kMaxJsonAnswerBytes / (1024 * 1024))});
                finish();
                return;
            }
            // Taken from the error kind, so the connection message appears whatever wording the
            // transport used.
            const bool unreachable =
                error.kind == net::HttpErrorKind::Network || error.kind == net::HttpErrorKind::Timeout;
            machine_.dispatch(UpdaterCheckFailed{formatUpdateError(error.message, unreachable)});
            finish();
            return;
        }
        const net::HttpResponse& response = result.response();
        // Any status other than 200 is a failure, even another success code, since only a full
        // answer is parsed.
        if (response.status != 200) {
            machine_.dispatch(
                UpdaterCheckFailed{QStringLiteral("Update server returned HTTP %1. Please try again later.")
                                       .arg(response.status)});
            finish();
            return;
        }
        const std::optional<AppcastRelease> release = parseLatestAppcastRelease(response.text(), platform_);
        // Covers an unreadable feed as well as a readable one without an item for this platform.
        if (!release) {
            machine_.dispatch(UpdaterCheckFailed{
                QStringLiteral("Could not read release information from the update feed.")});
            refreshChangelog();
            finish();
            return;
        }
        // The running build is not passed, so it is read from a suffix of runningVersion_. With
        // "1.4.2+57" running, a feed item 1.4.2 with build 58 is an update; with plain "1.4.2"
        // running, it is not.
        if (!isVersionNewer(release->version, runningVersion_, release->build)) {
            machine_.dispatch(UpdaterCheckUpToDate{runningVersion_});
            refreshChangelog();
            finish();
            return;
        }
        // Dispatched before the native updater is asked, so the update is visible even if that
        // step fails. A link that webLink refuses is replaced by the maker's page, while refused
        // release notes are simply left out.
        machine_.dispatch(UpdaterCheckFoundUpdate{
            .latestVersion = release->version,
            .currentVersion = runningVersion_,
            .downloadUrl = webLink(release->url) ? webLink(release->url) : downloadPage(),
            .releaseNotesUrl = webLink(release->releaseNotesUrl),
        });
        std::weak_ptr<bool> alive = alive_;
        native_->checkForUpdates(false, [this, alive, finish](const std::optional<QString>& error) {
            // If the service is gone, done is not called, as finish would read the destroyed
            // machine.
            if (!alive.lock() || !*alive.lock()) {
                return;
            }
            if (error) {
                // Only logged: the feed has already settled the state, so a native failure does
                // not turn it into an error.
                updaterLog().warning(QStringLiteral("Native update check failed"),
                                     log::ErrorInfo{*error, QStringLiteral("NativeUpdaterError")});
            }
            refreshChangelog();
            finish();
        });
    });
}

void UpdaterService::installUpdate(const std::optional<QString>& downloadUrl, std::function<void(bool)> done)
{
    std::weak_ptr<bool> alive = alive_;
    native_->checkForUpdates(false, [this, alive, downloadUrl, done](const std::optional<QString>& error) {
        if (!alive.lock() || !*alive.lock()) {
            return;
        }
        // Success means that the native check reported no error; the browser is then left alone.
        if (!error) {
            if (done) {
                done(true);
            }
            return;
        }
        updaterLog().warning(
            QStringLiteral("AutoUpdater native install/restart failed; falling back to download URL"),
            log::ErrorInfo{*error, QStringLiteral("NativeUpdaterError")});
        // Each source is tried only if the one before gave no https address, so a plain http
        // argument is passed over, not opened.
        std::optional<QString> address = webLink(downloadUrl);
        if (!address) {
            // The state is read inside the callback, so a release found since the call can still
            // supply the address.
            if (const auto* available = std::get_if<UpdaterAvailable>(&machine_.state())) {
                address = webLink(available->downloadUrl);
            }
        }
        if (!address) {
            address = downloadPage();
        }
        // Stays false when no address is left, which tells done that nothing was started.
        bool opened = false;
        if (address) {
            const QUrl url(*address);
            opened = options_.openUrl ? options_.openUrl(url) : openExternalUrl(url);
        }
        if (done) {
            done(opened);
        }
    });
}

void UpdaterService::onUpdateDownloaded(const NativeUpdater::DownloadedUpdate& update)
{
    // The display version is preferred and the plain one fills in when it is blank. If both are
    // blank the event carries none, and the transition keeps the version it already knows.
    std::optional<QString> version = nonEmpty(update.displayVersion);
    if (!version) {
        version = nonEmpty(update.version);
    }
    machine_.dispatch(UpdaterUpdateDownloaded{
        .version = version,
        .downloadUrl = webLink(update.fileUrl),
        .releaseNotesUrl = webLink(update.releaseNotesUrl),
    });
}

UpdaterService& updaterService()
{
    // Only the changelog hook is set, so this instance works with a NullNativeUpdater, the shared
    // HTTP client, appVersion() and this build's platform.
    static auto* service = new UpdaterService(
        UpdaterService::Options{.refreshChangelog = [] { changelogService().fetchAndCache(); }});
    return *service;
}

} // namespace vsp
