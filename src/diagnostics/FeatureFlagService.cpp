/*
 * Resolves flag values from the active snapshot, the user's overrides and the compiled-in
 * defaults. init() loads the stored state and then starts a refresh, whose answer goes to pending_
 * and the preference store but not to active_; loadAndPromote() makes that stored text the active
 * snapshot at the next launch. Derived values computed from the same three reactive members supply
 * the settings rows, the experiment ids and the pending-update mark.
 */
#include "diagnostics/FeatureFlagService.h"

#include "diagnostics/TelemetryService.h"
#include "diagnostics/VspFlag.h"
#include "model/JsonParse.h"
#include "model/Logger.h"

#include <QPointer>
#include <algorithm>

namespace vsp {

namespace {

const log::Logger& flagsLog()
{
    static const log::Logger logger = log::Logger::get(QStringLiteral("vsp.shared.flags"));
    return logger;
}

void fine(const QString& message, const std::exception* e = nullptr)
{
    flagsLog().log(log::Level::Fine, message,
                   e != nullptr ? std::optional<log::ErrorInfo>(log::ErrorInfo::from(*e)) : std::nullopt);
}

QString valueText(const Json& value)
{
    if (value.is_string()) {
        return QString::fromStdString(value.get<std::string>());
    }
    if (value.is_number_float()) {
        // Usual decimal form: 1.5, and 6 rather than 6.0.
        QString text = json::doubleText(value.get<double>());
        if (text.endsWith(QLatin1String(".0"))) {
            text.chop(2);
        }
        return text;
    }
    return QString::fromStdString(value.dump());
}

} // namespace

FeatureFlagService::FeatureFlagService()
    : FeatureFlagService(Options{})
{
}

// The derived values read active_, pending_ and overrides_ through this, so those members must
// stay declared ahead of them. context_ is declared last and is therefore destroyed first.
FeatureFlagService::FeatureFlagService(Options options)
    : options_(std::move(options))
    , eligible_([this] {
        const FeatureFlagSnapshot& snapshot = active_.get();
        const QMap<QString, bool>& overrides = overrides_.get();
        QList<ExperimentalFlagEntry> entries;
        for (const auto& [key, flag] : snapshot.flags) {
            // A killed flag gets no row, since isEnabled() would ignore its override. Passing this
            // check also means experimental holds a value for the dereference below.
            if (flag.killSwitch || !flag.isEligibleExperiment()) {
                continue;
            }
            const ExperimentalFlagInfo& info = *flag.experimental;
            const std::optional<bool> override =
                overrides.contains(key) ? std::optional<bool>(overrides.value(key)) : std::nullopt;
            const bool evaluated =
                flag.value && flag.value->is_boolean() ? flag.value->get<bool>() : info.defaultOn;
            entries << ExperimentalFlagEntry{
                .key = key,
                .title = info.title.isEmpty() ? key : info.title,
                .description = info.description,
                .defaultOn = info.defaultOn,
                .enabled = override.value_or(evaluated),
                .override = override,
            };
        }
        // Stable, so entries with equal titles keep their snapshot order.
        std::stable_sort(
            entries.begin(), entries.end(),
            [](const ExperimentalFlagEntry& a, const ExperimentalFlagEntry& b) { return a.title < b.title; });
        return entries;
    })
    , experimentIds_([this] {
        const FeatureFlagSnapshot& snapshot = active_.get();
        const QMap<QString, bool>& overrides = overrides_.get();
        QStringList ids;
        for (const auto& [key, flag] : snapshot.flags) {
            if (flag.killSwitch) {
                continue;
            }
            // The flag's own fallback is the baseline when present, otherwise the compiled-in
            // default. With neither, the key is listed whenever it has an effective value.
            const std::optional<Json> baseline = flag.fallback ? flag.fallback : VspFlag::defaultValue(key);
            std::optional<Json> effective = flag.value;
            if (flag.isEligibleExperiment() && overrides.contains(key)) {
                effective = Json(overrides.value(key));
            }
            // hymnPrefetchConcurrency defaults to 4: if the snapshot gives no fallback, a value of
            // 4 is dropped here, while 6 is listed as the key followed by "=6".
            if (!effective || (baseline && *effective == *baseline)) {
                continue;
            }
            if (effective->is_boolean()) {
                ids << (effective->get<bool>() ? key : key + QStringLiteral("=false"));
            } else {
                ids << key + QLatin1Char('=') + valueText(*effective);
            }
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    })
    , hasPendingUpdate_([this] {
        const std::optional<FeatureFlagSnapshot>& pending = pending_.get();
        // A snapshot with the same configVersion, or without flags, announces no update, yet
        // loadAndPromote() still promotes it if it was stored.
        return pending && pending->hasFlags() && pending->configVersion != active_.get().configVersion;
    })
    , context_(std::make_unique<QObject>())
{
}

FeatureFlagService::~FeatureFlagService() = default;

// The store is fetched once and kept for later calls. Loading comes first because it clears
// pending_; run after an answer it would discard the new snapshot. Without a store the refresh
// still runs, but its result lasts for this run alone.
void FeatureFlagService::init(const FeatureFlagContext& context)
{
    try {
        if (preferences_ == nullptr && options_.preferences) {
            preferences_ = options_.preferences();
        }
    } catch (const std::exception& e) {
        preferences_ = nullptr;
        fine(QStringLiteral("Preference store unavailable during flag start-up"), &e);
    }
    if (preferences_ == nullptr) {
        fine(QStringLiteral("Preference store unavailable during flag start-up"));
    } else {
        loadAndPromote();
    }
    refresh(context);
}

// Needs a non-null preferences_. Missing, empty, unparsable or wrongly typed text gives nullopt,
// so loadAndPromote() can go on to its next source.
std::optional<FeatureFlagSnapshot> FeatureFlagService::readStoredSnapshot(const QString& key) const
{
    try {
        const std::optional<QString> text = preferences_->getString(key);
        if (!text || text->isEmpty()) {
            return std::nullopt;
        }
        const Json value = json::parse(text->toUtf8());
        if (!value.is_object()) {
            return std::nullopt;
        }
        return featureFlagSnapshotFromJson(value);
    } catch (const std::exception& e) {
        fine(QStringLiteral("Failed decoding persisted feature flag snapshot"), &e);
        return std::nullopt;
    }
}

// Takes the pending snapshot if it decodes, else the stored active one. If neither does, active_
// keeps its content, which is an empty snapshot at start-up, and lookups end at the defaults.
void FeatureFlagService::loadAndPromote()
{
    std::optional<FeatureFlagSnapshot> found = readStoredSnapshot(pendingSnapshotKey);
    if (found) {
        try {
            // The active key is written before the pending key is removed: if the write throws,
            // the pending text remains and the next launch tries again. This run uses the decoded
            // snapshot either way.
            preferences_->setString(activeSnapshotKey,
                                    preferences_->getString(pendingSnapshotKey).value_or(QString()));
            preferences_->remove(pendingSnapshotKey);
        } catch (const std::exception& e) {
            fine(QStringLiteral("Failed promoting pending flag snapshot"), &e);
        }
    } else {
        found = readStoredSnapshot(activeSnapshotKey);
    }
    reactive::batch([&] {
        if (found) {
            if (found->etag) {
                lastEtag_ = found->etag;
            }
            active_.set(*found);
        }
        pending_.set(std::nullopt);

        QMap<QString, bool> overrides;
        try {
            const std::optional<QString> text = preferences_->getString(overridesKey);
            if (text && !text->isEmpty()) {
                const Json value = json::parse(text->toUtf8());
                if (value.is_object()) {
                    for (auto it = value.begin(); it != value.end(); ++it) {
                        // An entry that is not a boolean is dropped alone, whereas text that does
                        // not parse costs the whole map.
                        if (it.value().is_boolean()) {
                            overrides.insert(QString::fromStdString(it.key()), it.value().get<bool>());
                        }
                    }
                }
            }
        } catch (const std::exception& e) {
            fine(QStringLiteral("Failed decoding experimental flag overrides"), &e);
            overrides.clear();
        }
        overrides_.set(overrides);
    });
}

// Never touches active_. Paths that give up before sending queue their result on context_, so the
// caller gets no callback while refresh() is still running.
void FeatureFlagService::refresh(const FeatureFlagContext& context, std::function<void(bool)> done)
{
    auto finish = [done](bool ok) {
        if (done) {
            done(ok);
        }
    };
    const bool shared = options_.diagnosticsEnabled ? options_.diagnosticsEnabled()
                                                    : telemetryService().telemetryEnabled().peek();
    if (!shared) {
        fine(QStringLiteral("Feature flag refresh skipped while diagnostics are switched off"));
        QMetaObject::invokeMethod(
            context_.get(), [finish] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    QByteArray body;
    try {
        body = context.toEvaluateText();
    } catch (const std::exception& e) {
        fine(QStringLiteral("Feature flag refresh failed (offline fallback active)"), &e);
        QMetaObject::invokeMethod(
            context_.get(), [finish] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    net::HttpRequest request{
        .method = QByteArrayLiteral("POST"),
        .host = net::Host::MakerService,
        .path = QStringLiteral("/v1/flags/evaluate"),
        .headers = {{"content-type", "application/json"}, {"accept", "application/json"}},
        .body = body,
        .timeout = refreshTimeout,
    };
    // The ETag belongs to the answer for one request body, so a changed context, such as another
    // connected provider, asks unconditionally. lastRequestBody_ is not stored between runs, so
    // the first request of a run is unconditional even when an ETag was loaded.
    if (lastEtag_ && !lastEtag_->isEmpty() && lastRequestBody_ && *lastRequestBody_ == body) {
        request.headers.push_back({"if-none-match", lastEtag_->toUtf8()});
    }
    net::HttpClient& http = options_.http != nullptr ? *options_.http : net::httpClient();
    http.send(std::move(request), context_.get(), [this, body, finish](const net::HttpResult& result) {
        if (!result.hasResponse()) {
            flagsLog().log(log::Level::Fine,
                           QStringLiteral("Feature flag refresh failed (offline fallback active)"),
                           log::ErrorInfo{result.error().message, QStringLiteral("HttpError")});
            finish(false);
            return;
        }
        const net::HttpResponse& response = result.response();
        // Not modified: the earlier answer still holds, so pending_ and the stored text stay.
        if (response.status == 304) {
            finish(true);
            return;
        }
        if (response.status != 200) {
            fine(QStringLiteral("Feature flag evaluation returned HTTP ") + QString::number(response.status));
            finish(false);
            return;
        }
        FeatureFlagSnapshot snapshot;
        std::optional<QString> headerEtag;
        try {
            const Json value = json::parse(response.text().toUtf8());
            if (!value.is_object()) {
                fine(QStringLiteral("Feature flag evaluation returned unexpected JSON shape"));
                finish(false);
                return;
            }
            snapshot = featureFlagSnapshotFromJson(value);
            // The local receipt time replaces a fetched_at in the answer, and a non-empty ETag
            // header wins over an etag field.
            snapshot.fetchedAt = DateTime::nowUtc();
            if (const auto etag = response.header("etag"); etag && !etag->isEmpty()) {
                headerEtag = QString::fromUtf8(*etag);
                snapshot.etag = headerEtag;
            }
        } catch (const std::exception& e) {
            fine(QStringLiteral("Feature flag refresh failed (offline fallback active)"), &e);
            finish(false);
            return;
        }
        // Reached after decoding has succeeded, so a malformed answer leaves the earlier body,
        // ETag and pending snapshot in place.
        lastRequestBody_ = body;
        if (headerEtag) {
            lastEtag_ = headerEtag;
        }
        // Memory comes before storage: a failed write is logged and done still receives true, but
        // this snapshot is then not available for promotion at the next launch.
        pending_.set(snapshot);
        if (preferences_ != nullptr) {
            try {
                preferences_->setString(pendingSnapshotKey, QString::fromStdString(toJson(snapshot).dump()));
            } catch (const std::exception& e) {
                fine(QStringLiteral("Failed persisting pending flag snapshot"), &e);
            }
        }
        finish(true);
    });
}

// The order of the checks is the precedence: kill switch, override, boolean value, fallback.
// Nothing is converted, so the number 1 or the text "true" ends at the fallback.
bool FeatureFlagService::isEnabled(const QString& key, std::optional<bool> fallback) const
{
    const bool fallbackValue = fallback.value_or(VspFlag::defaultBool(key));
    const FeatureFlagSnapshot& snapshot = active_.get();
    const EvaluatedFlag* flag = snapshot.flag(key);
    if (flag == nullptr) {
        return fallbackValue;
    }
    if (flag->killSwitch) {
        // A killed flag is on only with an explicit true; a missing or non-boolean value gives
        // false even where the fallback is true.
        return flag->value && flag->value->is_boolean() && flag->value->get<bool>();
    }
    // Overrides of flags that are not eligible are passed over, not deleted, and count again once
    // eligibility returns.
    if (flag->isEligibleExperiment()) {
        const QMap<QString, bool>& overrides = overrides_.get();
        if (overrides.contains(key)) {
            return overrides.value(key);
        }
    }
    if (flag->value && flag->value->is_boolean()) {
        return flag->value->get<bool>();
    }
    return fallbackValue;
}

void FeatureFlagService::storeOverrides()
{
    if (preferences_ == nullptr) {
        return;
    }
    Json map = Json::object();
    const QMap<QString, bool>& overrides = overrides_.peek();
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        map[it.key().toStdString()] = it.value();
    }
    try {
        preferences_->setString(overridesKey, QString::fromStdString(map.dump()));
    } catch (const std::exception& e) {
        fine(QStringLiteral("Failed persisting experimental flag overrides"), &e);
    }
}

// The key is not checked against the snapshot here; isEnabled() and the derived values do that
// when they read the map.
void FeatureFlagService::setExperimentalOverride(const QString& key, bool enabled)
{
    QMap<QString, bool> next = overrides_.peek();
    next.insert(key, enabled);
    overrides_.set(next);
    storeOverrides();
}

// Memory is cleared first, so the reset takes effect even when the store fails; the old overrides
// are then loaded again at the next launch.
void FeatureFlagService::resetExperimentalOverrides()
{
    overrides_.set({});
    if (preferences_ == nullptr) {
        return;
    }
    try {
        preferences_->remove(overridesKey);
    } catch (const std::exception& e) {
        fine(QStringLiteral("Failed clearing experimental flag overrides"), &e);
    }
}

// Construction loads nothing: until init() is called, the active snapshot is empty and isEnabled()
// answers from fallbacks and defaults.
FeatureFlagService& featureFlagService()
{
    static auto* service = new FeatureFlagService();
    return *service;
}

} // namespace vsp
