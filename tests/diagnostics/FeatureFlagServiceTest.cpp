/*
 * Drives FeatureFlagService against an in-memory preference store and a local fake HTTP server. A
 * refresh posts the context and keeps the answer as a pending snapshot; init on a later service
 * promotes that to the active snapshot, which is what isEnabled consults together with the stored
 * overrides. The fixture holds the server, the client and the store, so two services made in one
 * test behave like two launches of the program. Stored snapshots and overrides have to be in the
 * store before init, which is where the tests expect them to be picked up.
 */
#include "diagnostics/FeatureFlagService.h"

#include "diagnostics/RuntimePlatform.h"
#include "diagnostics/TelemetryService.h"
#include "diagnostics/VspFlag.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using testing::FakeHttpServer;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::waitUntil;

// The entries cover different reading rules: kill switches with and without a value, a boolean
// given as text, a number, an eligible and a non-eligible experiment, and an entry that is not an
// object. The unreadable fetched_at and the tag in the body are deliberate as well; several tests
// depend on them.
const char* kSnapshot = R"({
  "config_version": "v2",
  "flags": {
    "lan_remote_server": {"type": "bool", "value": true, "fallback": false, "source": "rule", "kill_switch": false},
    "export_pdf": {"value": true, "kill_switch": true},
    "export_pptx": {"kill_switch": true},
    "presenter_console": {"value": "true"},
    "exp_pdf_slide_viewer": {"value": false, "experimental": {"eligible": true, "default_on": false,
                             "title": "PDF slide viewer", "description": "Show PDF pages"}},
    "exp_pdf_slide_export": {"value": true, "experimental": {"eligible": false, "title": "Export"}},
    "hymn_prefetch_concurrency": {"type": "number", "value": 6},
    "custom_slide_editor": {"value": true},
    "not_a_flag": 5
  },
  "fetched_at": "not a time",
  "etag": "\"body-tag\""
})";

// Only the device id varies, which is enough to make a different request body for the entity tag
// tests.
FeatureFlagContext context(const QString& device = QStringLiteral("device-1"))
{
    return FeatureFlagContext(device, {}, {});
}

class FlagTest : public ::testing::Test {
protected:
    // The client takes its base URL from the server, so server has to stay declared before http:
    // members are initialised in the order of their declaration.
    FlagTest()
        : http(net::BaseUrls{
              .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}})
    {
    }
    // Services made here share prefs and http, so a second call stands for the next launch with
    // the same stored data. They keep pointers into the fixture and must not outlive it.
    std::unique_ptr<FeatureFlagService> makeService()
    {
        return std::make_unique<FeatureFlagService>(
            FeatureFlagService::Options{.preferences = [this] { return &prefs; }, .http = &http});
    }
    // Turns the callback of refresh into a return value by waiting until it has been called. If it
    // never comes, the expectation fails and the result is false, so a test expecting success
    // cannot pass by accident.
    bool refresh(FeatureFlagService& service, const FeatureFlagContext& ctx)
    {
        std::optional<bool> ok;
        service.refresh(ctx, [&](bool r) { ok = r; });
        EXPECT_TRUE(waitUntil([&] { return ok.has_value(); }));
        return ok.value_or(false);
    }
    FakeHttpServer server;
    net::HttpClient http;
    MemoryPreferenceStore prefs;
};

TEST_F(FlagTest, DefaultsWithoutAnySnapshot)
{
    // A null preference store is allowed: the service then answers from the built-in defaults.
    FeatureFlagService service(
        FeatureFlagService::Options{.preferences = [] { return nullptr; }, .http = &http});
    EXPECT_FALSE(service.isEnabled(VspFlag::lanRemoteServer));
    EXPECT_TRUE(service.isEnabled(VspFlag::exportPptx));
    // Asked as a boolean, this flag reads as off when there is no snapshot.
    EXPECT_FALSE(service.isEnabled(VspFlag::hymnPrefetchConcurrency));
    // An unknown key gives the caller's fallback, which is false when left out.
    EXPECT_FALSE(service.isEnabled(QStringLiteral("unknown_flag")));
    EXPECT_TRUE(service.isEnabled(QStringLiteral("unknown_flag"), true));
    // Adding or removing a flag default means changing this count too.
    EXPECT_EQ(VspFlag::defaults().size(), 18u);
}

TEST_F(FlagTest, ActiveSnapshotRulesKillSwitchOverridesAndTypes)
{
    prefs.setString(FeatureFlagService::activeSnapshotKey, QString::fromUtf8(kSnapshot));
    // Four entries are stored, but "bad" is a number and not a boolean, so it is dropped on
    // reading and three overrides remain.
    prefs.setString(
        FeatureFlagService::overridesKey,
        QStringLiteral(
            R"({"exp_pdf_slide_viewer":true,"exp_pdf_slide_export":false,"export_pdf":false,"bad":1})"));
    auto service = makeService();
    service->init(context());

    EXPECT_TRUE(service->isEnabled(VspFlag::lanRemoteServer));
    // The stored override says false, but export_pdf has no experimental block, so the override is
    // ignored and the snapshot's true stands.
    EXPECT_TRUE(service->isEnabled(VspFlag::exportPdf)) << "kill switch with value true";
    EXPECT_FALSE(service->isEnabled(VspFlag::exportPptx, true))
        << "kill switch without value ignores the fallback";
    EXPECT_TRUE(service->isEnabled(VspFlag::presenterConsole))
        << "text \"true\" is not a boolean: default applies";
    // The snapshot value is false, eligible is true and the override is true, so the flag is on.
    EXPECT_TRUE(service->isEnabled(VspFlag::expPdfSlideViewer)) << "eligible experiment: override wins";
    // Here the snapshot value is true and the override false, but eligible is false, so the flag
    // stays on.
    EXPECT_TRUE(service->isEnabled(VspFlag::expPdfSlideExport))
        << "override of a non-eligible flag does not count";
    EXPECT_EQ(service->experimentalOverrides().peek().size(), 3);

    // Only the experiment marked eligible is offered to the user. Its enabled field already
    // includes the override, which is why it is true although the snapshot says false.
    const QList<ExperimentalFlagEntry>& eligible = service->eligibleExperimentalFlags().get();
    ASSERT_EQ(eligible.size(), 1);
    EXPECT_EQ(eligible[0].key, QStringLiteral("exp_pdf_slide_viewer"));
    EXPECT_EQ(eligible[0].title, QStringLiteral("PDF slide viewer"));
    EXPECT_TRUE(eligible[0].enabled);
    EXPECT_EQ(eligible[0].override, true);

    // The ids come sorted. A flag that is on appears as its bare key, while a value that is not a
    // boolean appears as key=value, so the number gives "=6" and the text gives "=true". The
    // viewer is listed only because of its override. Both kill-switched flags and
    // custom_slide_editor are absent, although two of them carry the value true.
    EXPECT_EQ(service->activeExperimentIds().get(),
              (QStringList{QStringLiteral("exp_pdf_slide_export"), QStringLiteral("exp_pdf_slide_viewer"),
                           QStringLiteral("hymn_prefetch_concurrency=6"), QStringLiteral("lan_remote_server"),
                           QStringLiteral("presenter_console=true")}));
}

TEST_F(FlagTest, OverridesAreReactiveAndStored)
{
    prefs.setString(FeatureFlagService::activeSnapshotKey, QString::fromUtf8(kSnapshot));
    auto service = makeService();
    service->init(context());
    int runs = 0;
    bool seen = false;
    // The effect runs once when it is created and again when something it read changes. The
    // variable keeps it alive for the whole test.
    reactive::Effect watch = reactive::effect([&] {
        ++runs;
        seen = service->isEnabled(VspFlag::expPdfSlideViewer);
    });
    EXPECT_FALSE(seen);
    service->setExperimentalOverride(VspFlag::expPdfSlideViewer, true);
    EXPECT_TRUE(seen);
    // One run at creation and one for the override; a higher count would mean needless
    // notifications.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(prefs.getString(FeatureFlagService::overridesKey),
              QStringLiteral(R"({"exp_pdf_slide_viewer":true})"));
    // A reset removes the stored key altogether instead of leaving an empty object, and the
    // running effect sees the flag fall back to the snapshot's false.
    service->resetExperimentalOverrides();
    EXPECT_FALSE(seen);
    EXPECT_FALSE(prefs.contains(FeatureFlagService::overridesKey));

    // From here the store refuses writes, so only the value in memory can turn the flag on.
    prefs.setFailWrites(true);
    service->setExperimentalOverride(VspFlag::expPdfSlideViewer, true);
    EXPECT_TRUE(seen) << "a failed store keeps the override for the run";
}

TEST_F(FlagTest, PendingSnapshotIsPromotedAtTheNextInit)
{
    // An older active snapshot and a newer pending one: init has to replace v1 with v2.
    prefs.setString(FeatureFlagService::activeSnapshotKey,
                    QStringLiteral(R"({"config_version":"v1","flags":{}})"));
    prefs.setString(FeatureFlagService::pendingSnapshotKey, QString::fromUtf8(kSnapshot));
    auto service = makeService();
    service->init(context());
    EXPECT_EQ(service->activeSnapshot().peek().configVersion, QStringLiteral("v2"));
    EXPECT_EQ(service->activeSnapshot().peek().fetchedAt, std::nullopt)
        << "a fetched_at that is no time reads absent";
    // Promotion moves the stored text unchanged to the active key and then clears the pending key,
    // so it happens once.
    EXPECT_EQ(prefs.getString(FeatureFlagService::activeSnapshotKey), QString::fromUtf8(kSnapshot));
    EXPECT_FALSE(prefs.contains(FeatureFlagService::pendingSnapshotKey));

    // An unreadable pending snapshot is left where it is; the active one is used.
    MemoryPreferenceStore other;
    other.setString(FeatureFlagService::activeSnapshotKey,
                    QStringLiteral(R"({"config_version":"v1","flags":{}})"));
    // A numeric config_version makes the whole snapshot unreadable, so v1 stays active.
    other.setString(FeatureFlagService::pendingSnapshotKey, QStringLiteral(R"({"config_version":5})"));
    FeatureFlagService second(
        FeatureFlagService::Options{.preferences = [&] { return &other; }, .http = &http});
    second.init(context());
    EXPECT_EQ(second.activeSnapshot().peek().configVersion, QStringLiteral("v1"));
    EXPECT_EQ(other.getString(FeatureFlagService::pendingSnapshotKey),
              QStringLiteral(R"({"config_version":5})"));
}

TEST_F(FlagTest, RefreshStoresAPendingSnapshotAndUsesTheEntityTag)
{
    int answer = 0;
    server.setHandler([&](const FakeRequest& request) {
        ++answer;
        // The fake server answers 304 as soon as its own tag comes back, otherwise it sends the
        // full snapshot with that tag as a header.
        if (request.headers.value("if-none-match") == "\"h1\"") {
            return FakeResponse{.status = 304};
        }
        return FakeResponse{.status = 200,
                            .headers = {{"Content-Type", "application/json"}, {"ETag", "\"h1\""}},
                            .body = QByteArray(kSnapshot)};
    });
    auto service = makeService();
    service->init(context()); // starts the first refresh without waiting
    ASSERT_TRUE(waitUntil([&] { return service->pendingSnapshot().peek().has_value(); }));

    ASSERT_EQ(server.requests().size(), 1u);
    const FakeRequest& first = server.requests()[0];
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/v1/flags/evaluate");
    EXPECT_EQ(first.headers.value("content-type"), "application/json");
    EXPECT_EQ(first.headers.value("accept"), "application/json");
    // There is no earlier answer in the store yet, so the first request has no tag to offer.
    EXPECT_FALSE(first.headers.contains("if-none-match"));
    // Both sides are parsed before comparing, so spacing in the body does not matter.
    EXPECT_EQ(
        Json::parse(first.body.toStdString()),
        Json::parse(R"({"app":"vsp-desktop","app_version":"2026.12.13+65","platform":")" +
                    runtimePlatformName().toStdString() +
                    R"(","device_type":"desktop","device_id":"device-1","providers":[],"email_hashes":{}})"));

    const FeatureFlagSnapshot& pending = *service->pendingSnapshot().peek();
    // The ETag header wins over the "etag" field in the body, which says "body-tag".
    EXPECT_EQ(pending.etag, QStringLiteral("\"h1\""));
    // The body's fetched_at is not a time, so the value present here was set by the service when
    // the answer arrived.
    EXPECT_TRUE(pending.fetchedAt.has_value());
    EXPECT_TRUE(service->hasPendingUpdate().get());
    EXPECT_FALSE(service->isEnabled(VspFlag::lanRemoteServer))
        << "a fetched snapshot waits for the next launch";
    // The header's tag is written to the stored text as well, not just kept in memory.
    const Json stored = Json::parse(prefs.getString(FeatureFlagService::pendingSnapshotKey)->toStdString());
    EXPECT_EQ(stored["etag"], "\"h1\"");

    // The same body again carries the tag and the 304 changes nothing.
    EXPECT_TRUE(refresh(*service, context()));
    EXPECT_EQ(server.requests()[1].headers.value("if-none-match"), "\"h1\"");
    // Another context asks anew without the tag.
    EXPECT_TRUE(refresh(*service, context(QStringLiteral("device-2"))));
    EXPECT_FALSE(server.requests()[2].headers.contains("if-none-match"));

    // The next launch promotes it.
    auto next = makeService();
    next->init(context());
    EXPECT_TRUE(next->isEnabled(VspFlag::lanRemoteServer));
    EXPECT_FALSE(next->hasPendingUpdate().get());
}

TEST_F(FlagTest, BodyEtagIsStoredButNotSentBack)
{
    // This answer has no ETag header, so the only tag is the one inside the body.
    server.setHandler(
        [](const FakeRequest&) { return FakeResponse{.status = 200, .body = QByteArray(kSnapshot)}; });
    auto service = makeService();
    EXPECT_TRUE(refresh(*service, context()));
    EXPECT_EQ(service->pendingSnapshot().peek()->etag, QStringLiteral("\"body-tag\""));
    EXPECT_TRUE(refresh(*service, context()));
    // Only a tag received as a header is used for a conditional request; the one from the body is
    // kept in the snapshot and goes no further.
    EXPECT_FALSE(server.requests()[1].headers.contains("if-none-match"));
}

TEST_F(FlagTest, FailedRefreshesChangeNothing)
{
    // An error status with a valid body, JSON that is not an object, text that is not JSON, and a
    // config_version of the wrong type. The handler hands them out in order, so a refresh must
    // send exactly one request.
    const FakeResponse answers[] = {
        {.status = 500, .body = QByteArray(kSnapshot)},
        {.status = 200, .body = "[1,2]"},
        {.status = 200, .body = "not json"},
        {.status = 200, .body = R"({"config_version":true})"},
    };
    int next = 0;
    server.setHandler([&](const FakeRequest&) { return answers[next++]; });
    auto service = makeService();
    for (std::size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_FALSE(refresh(*service, context())) << i;
    }
    // Neither the value in memory nor the stored one may be touched by a failed refresh.
    EXPECT_FALSE(service->pendingSnapshot().peek().has_value());
    EXPECT_FALSE(prefs.contains(FeatureFlagService::pendingSnapshotKey));

    // Without a configured address the refresh must still call back, with false, instead of
    // leaving the caller waiting.
    net::HttpClient unconfigured{net::BaseUrls{}};
    FeatureFlagService offline(
        FeatureFlagService::Options{.preferences = [&] { return &prefs; }, .http = &unconfigured});
    EXPECT_FALSE(refresh(offline, context()));
}

TEST_F(FlagTest, SameConfigVersionOrNoFlagsIsNoPendingUpdate)
{
    prefs.setString(FeatureFlagService::activeSnapshotKey, QString::fromUtf8(kSnapshot));
    QByteArray body = kSnapshot;
    // The handler captures body by reference, so assigning to it later changes what the server
    // answers next.
    server.setHandler([&](const FakeRequest&) { return FakeResponse{.status = 200, .body = body}; });
    auto service = makeService();
    service->init(context());
    ASSERT_TRUE(waitUntil([&] { return service->pendingSnapshot().peek().has_value(); }));
    // Active and pending are both v2, so a pending snapshot exists but there is nothing new to
    // offer.
    EXPECT_FALSE(service->hasPendingUpdate().get());
    // A new version alone is not enough: v3 without flags is accepted by the refresh, yet does not
    // count as an update.
    body = R"({"config_version":"v3","flags":{}})";
    EXPECT_TRUE(refresh(*service, context(QStringLiteral("d"))));
    EXPECT_FALSE(service->hasPendingUpdate().get());
}

TEST_F(FlagTest, TelemetryFollowsTheActiveExperiments)
{
    prefs.setString(FeatureFlagService::activeSnapshotKey, QString::fromUtf8(kSnapshot));
    auto service = makeService();
    service->init(context());
    ManualScheduler scheduler;
    TelemetryService telemetry(TelemetryService::Options{
        .preferences = [] { return nullptr; }, .scheduler = &scheduler, .store = nullptr});
    telemetry.attachFeatureFlags(*service);
    EXPECT_TRUE(telemetry.activeExperiments().contains(QStringLiteral("lan_remote_server")));
    // The snapshot gives this experiment the value false, so it is not reported until the override
    // turns it on.
    EXPECT_FALSE(telemetry.activeExperiments().contains(QStringLiteral("exp_pdf_slide_viewer")));
    // Telemetry follows the change without being attached again.
    service->setExperimentalOverride(VspFlag::expPdfSlideViewer, true);
    EXPECT_TRUE(telemetry.activeExperiments().contains(QStringLiteral("exp_pdf_slide_viewer")));
}

} // namespace
} // namespace vsp
