#include "diagnostics/TelemetryService.h"

#include "diagnostics/RuntimePlatform.h"
#include "model/Clock.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vsp {
namespace {

using namespace std::chrono_literals;

// 2026-03-01T09:15:02.123Z
constexpr std::int64_t kNowMicros = 1772356502123000;

class TelemetryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock counts microseconds and the scheduler milliseconds, hence the factor 1000.
        // Advancing by 800 ms turns 09:15:02.123 into 09:15:02.923.
        clock::setNowForTesting([this] { return kNowMicros + scheduler.elapsed().count() * 1000; });
        auto memory = std::make_unique<MemoryTelemetryEventStore>();
        // The service takes ownership of the store, so the plain pointer is kept before the move.
        // It is valid only while the service lives; a test that resets the service must not read
        // lines afterwards.
        store = memory.get();
        service = std::make_unique<TelemetryService>(TelemetryService::Options{
            .preferences = [this] { return &prefs; },
            .scheduler = &scheduler,
            .store = std::move(memory),
            // These tests look at the recorded lines; the files and upload have their own.
            .folderStore = nullptr,
        });
    }
    // The clock function captures the fixture, so it is removed before the fixture is destroyed.
    void TearDown() override { clock::setNowForTesting({}); }

    const std::deque<Json>& diagnostics() const { return store->lines(TelemetryStream::Diagnostics); }
    const std::deque<Json>& copyright() const { return store->lines(TelemetryStream::Copyright); }

    ManualScheduler scheduler;
    MemoryPreferenceStore prefs;
    MemoryTelemetryEventStore* store = nullptr;
    std::unique_ptr<TelemetryService> service;
};

TEST_F(TelemetryTest, InteractionIdsSplitIntoScreenComponentAndAction)
{
    // The first part of an id is the screen, the last the action and whatever lies between the
    // component: main.left_rail.accounts.click gives main, left_rail.accounts and click. With two
    // parts the second is the component and the action falls back to interact; a single part
    // serves as both screen and component.
    const struct {
        const char* id;
        const char* screen;
        const char* component;
        const char* action;
    } cases[] = {
        {"desktop_menu_bar.save_service.select", "desktop_menu_bar", "save_service", "select"},
        {"main.left_rail.accounts.click", "main", "left_rail.accounts", "click"},
        {"header_bar.call", "header_bar", "call", "interact"},
        {"ping", "ping", "ping", "interact"},
    };
    for (const auto& c : cases) {
        service->recordInteraction(QString::fromLatin1(c.id));
        const Json& line = diagnostics().back();
        EXPECT_EQ(line["event_type"], "metric");
        EXPECT_EQ(line["name"], c.id);
        EXPECT_EQ(line["value"].dump(), "1.0");
        EXPECT_EQ(line["attributes"]["ui.screen"], c.screen) << c.id;
        EXPECT_EQ(line["attributes"]["ui.component.name"], c.component) << c.id;
        EXPECT_EQ(line["attributes"]["ui.action"], c.action) << c.id;
        EXPECT_EQ(service->breadcrumbs().back().category, QStringLiteral("ui.interaction"));
        EXPECT_EQ(service->breadcrumbs().back().message, QString::fromLatin1(c.id));
    }
}

TEST_F(TelemetryTest, BufferLineCarriesTypeTimeResourceThenTheRecord)
{
    service->init();
    service->recordMetric(QStringLiteral("x"), Json::parse(R"({"email":"a@b.io","n":2})"));
    const Json& line = diagnostics().back();
    std::vector<std::string> keys;
    for (auto it = line.begin(); it != line.end(); ++it) {
        keys.push_back(it.key());
    }
    // The order is compared as well as the set of keys: the type, time and resource common to the
    // lines come before the record's own fields.
    EXPECT_EQ(keys, (std::vector<std::string>{"event_type", "timestamp", "resource", "name", "value",
                                              "attributes"}));
    EXPECT_EQ(line["timestamp"], "2026-03-01T09:15:02.123Z");
    EXPECT_EQ(line["resource"]["service.name"], "vesperline");
    EXPECT_EQ(line["resource"]["service.version"], "2026.12.13+65");
    EXPECT_EQ(line["resource"]["service.build"], 65);
    EXPECT_EQ(line["resource"]["os.type"], runtimePlatformName().toStdString())
        << "the operating system the studio runs on";
    EXPECT_EQ(line["attributes"], Json::parse(R"({"email":"<redacted>","n":2})"));
}

TEST_F(TelemetryTest, DebounceRecordsOnce500msAfterTheLastChangePerId)
{
    service->recordDebouncedInteraction(QStringLiteral("properties_pane.slider.change"));
    scheduler.advance(300ms);
    // This second change, at 300 ms, restarts the slider's 500 ms wait, and the text area starts
    // its own at the same moment. At 799 ms nothing is recorded yet; at 800 ms both ids are, one
    // line each, in the order in which their timers were set.
    service->recordDebouncedInteraction(QStringLiteral("properties_pane.slider.change"));
    service->recordDebouncedInteraction(QStringLiteral("main.text_area.change"));
    scheduler.advance(499ms);
    EXPECT_TRUE(diagnostics().empty());
    scheduler.advance(1ms);
    ASSERT_EQ(diagnostics().size(), 2u);
    EXPECT_EQ(diagnostics()[0]["name"], "properties_pane.slider.change");
    EXPECT_EQ(diagnostics()[0]["timestamp"], "2026-03-01T09:15:02.923Z"); // 800 ms after the first change
    scheduler.advance(10s);
    EXPECT_EQ(diagnostics().size(), 2u);
    EXPECT_EQ(scheduler.activeTimerCount(), 0u);
}

TEST_F(TelemetryTest, OptOutCancelsPendingDebounceAndRecordsNothingButTheHymnCounter)
{
    service->init();
    service->recordDebouncedInteraction(QStringLiteral("search_header.text_field.change"));
    service->addBreadcrumb(QStringLiteral("c"), QStringLiteral("m"));
    service->recordMetric(QStringLiteral("before"));
    service->setTelemetryEnabled(false);
    EXPECT_EQ(prefs.getBool(QStringLiteral("telemetry_enabled")), false);
    EXPECT_TRUE(service->breadcrumbs().empty());
    EXPECT_TRUE(diagnostics().empty()) << "opting out forgets the diagnostics records";

    // One second is well past the 500 ms of the debounce begun before the opt-out, so a timer that
    // was still alive would show up as a diagnostics line below.
    scheduler.advance(1s);
    int ran = 0;
    // Opting out silences the record but not the user's action: the callable still runs once and
    // its result is passed on.
    const int result = trackInteraction(QStringLiteral("x.y.click"), [&] { return ++ran; });
    service->recordInteraction(QStringLiteral("x.y.click"));
    service->recordError(log::ErrorInfo{QStringLiteral("e"), QStringLiteral("E")}, std::nullopt,
                         QStringLiteral("c"), true, std::nullopt, QStringLiteral("FATAL"));
    service->startSpan(QStringLiteral("export.pdf")).end();
    // The ids are trimmed before they are stored, and a hymn id that is blank after trimming is
    // not counted, so these two calls leave one line.
    service->recordGlobalHymnPresentation(QStringLiteral(" h1 "), QStringLiteral(" hymnal "));
    service->recordGlobalHymnPresentation(QStringLiteral("   "), QStringLiteral("x"));
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(diagnostics().empty());
    EXPECT_TRUE(service->breadcrumbs().empty());
    ASSERT_EQ(copyright().size(), 1u);
    EXPECT_EQ(copyright()[0]["name"], "hymn.global_presentation_counter");
    EXPECT_EQ(copyright()[0]["attributes"], Json::parse(R"({"hymn_id":"h1","hymnal_id":"hymnal"})"));
}

TEST_F(TelemetryTest, BreadcrumbRingKeepsTheFortyNewestAndErrorsCarryThem)
{
    for (int i = 1; i <= 41; ++i) {
        service->addBreadcrumb(QStringLiteral("test"), QStringLiteral("crumb %1").arg(i), Json::object());
    }
    // Crumb 41 pushes out crumb 1, so the oldest one left is crumb 2.
    ASSERT_EQ(service->breadcrumbs().size(), 40u);
    EXPECT_EQ(service->breadcrumbs().front().message, QStringLiteral("crumb 2"));

    service->recordError(
        log::ErrorInfo{QStringLiteral("could not mail ann@example.org"), QStringLiteral("IoError")},
        QStringLiteral("#0 /home/ann/x.cpp"), QStringLiteral("vsp.db: save"), false, QStringLiteral("vsp.db"),
        QStringLiteral("ERROR"));
    // One error makes two lines, the log and then a counter. The log's message is the context, a
    // colon and the error text, with the mail address and the home directory in the stack trace
    // replaced.
    ASSERT_EQ(diagnostics().size(), 2u);
    const Json& log = diagnostics()[0];
    EXPECT_EQ(log["event_type"], "log");
    EXPECT_EQ(log["severity"], "ERROR");
    EXPECT_EQ(log["message"], "vsp.db: save: could not mail <redacted_email>");
    EXPECT_EQ(log["exception.type"], "IoError");
    EXPECT_EQ(log["exception.stacktrace"], "#0 <home>/x.cpp");
    EXPECT_EQ(log["exception.escaped"], false);
    EXPECT_EQ(log["logger_name"], "vsp.db");
    ASSERT_EQ(log["breadcrumbs"].size(), 40u);
    EXPECT_EQ(log["breadcrumbs"][0]["message"], "crumb 2");
    EXPECT_EQ(log["breadcrumbs"][39]["message"], "crumb 41");
    EXPECT_EQ(diagnostics()[1]["name"], "app.error_count");
    EXPECT_EQ(diagnostics()[1]["attributes"], Json::parse(R"({"exception.type":"IoError"})"));

    service->recordException(std::runtime_error("boom"), QStringLiteral("export.zip"));
    EXPECT_EQ(diagnostics()[2]["message"], "export.zip: boom");
    EXPECT_EQ(diagnostics()[2]["exception.type"], "std::runtime_error");
    service->recordError(log::ErrorInfo{QStringLiteral("x"), QStringLiteral("T")}, std::nullopt,
                         QStringLiteral("c"), true, std::nullopt, QStringLiteral("FATAL"));
    // The severity picks the counter: FATAL counts as a crash, ERROR above as an error. The
    // counter follows its log, so it is the last line.
    EXPECT_EQ(diagnostics().back()["name"], "app.crash_count");
}

TEST_F(TelemetryTest, SpansFollowTheOptInAtFinishTime)
{
    service->setActiveExperiments(
        {QStringLiteral(" b "), QStringLiteral("a"), QStringLiteral("b"), QString()});
    const TelemetrySpanHandle open =
        service->startSpan(QStringLiteral("export.pdf"), Json::parse(R"({"slides":3,"token":"t"})"));
    EXPECT_EQ(open.traceId().size(), 32);
    EXPECT_EQ(open.spanId().size(), 16);
    // Experiment names are trimmed, emptied of blanks and duplicates, and sorted; they join the
    // span's own attributes at the start, where sensitive keys are already redacted.
    EXPECT_EQ(open.attributes(), Json::parse(R"({"experiments":["a","b"],"slides":3,"token":"<redacted>"})"));
    scheduler.advance(1999ms);
    open.finish(QStringLiteral("CANCELLED"), Json::parse(R"({"path":"/home/ann/x.pdf"})"));
    ASSERT_EQ(diagnostics().size(), 1u);
    const Json& span = diagnostics()[0];
    EXPECT_EQ(span["event_type"], "span");
    EXPECT_EQ(span["name"], "export.pdf");
    EXPECT_EQ(span["status"], "CANCELLED");
    EXPECT_EQ(span["duration_ms"], 1999);
    EXPECT_EQ(span["attributes"]["path"], "<home>/x.pdf");
    EXPECT_EQ(span["resource"]["experiments"], Json::parse(R"(["a","b"])"));

    // Only the opt-in at the end of a span counts. The first one starts while telemetry is on and
    // ends while it is off, so it is lost; the second does the reverse and is recorded. Opting out
    // also empties the diagnostics store, so the reference to the earlier span must not be read
    // from here on.
    const TelemetrySpanHandle startedOn = service->startSpan(QStringLiteral("a"));
    service->setTelemetryEnabled(false);
    const TelemetrySpanHandle startedOff = service->startSpan(QStringLiteral("b"));
    startedOn.end();
    EXPECT_TRUE(diagnostics().empty());
    service->setTelemetryEnabled(true);
    startedOff.end(Json::parse(R"({"k":1})"));
    ASSERT_EQ(diagnostics().size(), 1u);
    EXPECT_EQ(diagnostics()[0]["name"], "b");
    EXPECT_EQ(diagnostics()[0]["status"], "OK");

    // A handle may outlive its service, and ending it then does nothing. The store has gone with
    // the service, so no lines can be checked after this.
    const TelemetrySpanHandle orphan = service->startSpan(QStringLiteral("late"));
    service.reset();
    orphan.end(); // the service is gone: nothing happens
}

TEST_F(TelemetryTest, InitReadsOptInAndKeepsOneDeviceId)
{
    prefs.setBool(QStringLiteral("telemetry_enabled"), false);
    prefs.setString(QStringLiteral("telemetry_anonymous_device_id"), QString());
    service->init(QStringLiteral("/support"));
    EXPECT_FALSE(service->telemetryEnabled().peek());
    const QString made = service->deviceId();
    EXPECT_EQ(made.size(), 36);
    EXPECT_EQ(prefs.getString(QStringLiteral("telemetry_anonymous_device_id")), made);
    EXPECT_EQ(service->telemetryFolder(), QStringLiteral("/support/telemetry"));
    service->init(QStringLiteral("/support"));
    EXPECT_EQ(service->deviceId(), made);

    // With no preference store the opt-in defaults to on, and the device id made for this process
    // stays the same through init.
    TelemetryService without(TelemetryService::Options{.preferences = [] { return nullptr; },
                                                       .scheduler = &scheduler,
                                                       .store = nullptr,
                                                       .folderStore = nullptr});
    const QString processId = without.deviceId();
    without.init();
    EXPECT_TRUE(without.telemetryEnabled().peek());
    EXPECT_EQ(without.deviceId(), processId);
    EXPECT_FALSE(without.hasPreferenceStore());
}

TEST(TrackInteraction, RunsTheActionReturnsItsResultAndLetsItsErrorsThrough)
{
    // The process-wide service may already hold lines from other tests, so only the difference
    // from this count is checked. The cast throws if that service does not use a memory store.
    auto& store = dynamic_cast<MemoryTelemetryEventStore&>(telemetryService().store());
    const std::size_t before = store.lines(TelemetryStream::Diagnostics).size();
    const QString value =
        trackInteraction(QStringLiteral("app_toast.action.click"), [] { return QStringLiteral("v"); });
    EXPECT_EQ(value, QStringLiteral("v"));
    EXPECT_THROW(trackInteraction(QStringLiteral("app_toast.dismiss.click"),
                                  []() -> int { throw std::logic_error("x"); }),
                 std::logic_error);
    int calls = 0;
    const std::function<void()> wrapped =
        wrapInteraction(QStringLiteral("desktop_menu_bar.new_service.select"), [&] { ++calls; });
    wrapped();
    wrapped();
    EXPECT_EQ(calls, 2);
    // Four lines: the toast action, the dismissal whose action threw, and two calls of the
    // wrapper. A throwing action is still recorded, while wrapping by itself records nothing.
    EXPECT_EQ(store.lines(TelemetryStream::Diagnostics).size(), before + 4);
    EXPECT_EQ(store.lines(TelemetryStream::Diagnostics).back()["name"],
              "desktop_menu_bar.new_service.select");
}

} // namespace
} // namespace vsp
