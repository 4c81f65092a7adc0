// What this system itself logs or records about sign-ins, tokens, PINs and accounts must never
// reach a log line, the diagnostics export or a telemetry record in the clear.

#include "diagnostics/TelemetryService.h"
#include "model/Logger.h"
#include "model/VspLogging.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace vsp {
namespace {

// Each of these is planted in at least one input below. A new entry proves nothing until it is
// planted too, and the spelling must match, since the search is case-sensitive.
const char* kSecrets[] = {"acc-TOKEN-1",     "ref-TOKEN-2",          "hunter2",        "482913",
                          "ann@example.org", "eyJhbGciOiJIUzI1NiJ9", "sk_live_abcdef", "Bearer-tok-3",
                          "alice",           "py-SECRET-4",          "py2-SECRET-5",   "perl-SECRET-6"};

TEST(NoSecretsInTheClear, LogLinesExportAndTelemetry)
{
    QTemporaryDir dir;
    ManualScheduler scheduler;
    auto memory = std::make_unique<MemoryTelemetryEventStore>();
    // Ownership of the store moves into telemetry on the next statement; this pointer stays usable
    // for as long as telemetry lives.
    MemoryTelemetryEventStore* store = memory.get();
    TelemetryService telemetry(TelemetryService::Options{
        .preferences = [] { return nullptr; }, .scheduler = &scheduler, .store = std::move(memory)});
    // Telemetry is also the sink for log records, so the messages below are tested on their way to
    // the files and to telemetry at once.
    VspLogging::init(dir.filePath(QStringLiteral("logs")), &telemetry);

    const auto accounts = log::Logger::get(QStringLiteral("vsp.accounts"));
    accounts.warning(
        QStringLiteral("browser sign-in callback http://127.0.0.1:5000/auth/callback?access_token=acc-TOKEN-1"
                       "&refresh_token=ref-TOKEN-2&state=s"));
    // Three places to clean in one record: the message, the error text with a header and a query
    // parameter, and the user name in the path of the stack trace.
    accounts.severe(QStringLiteral("sign-in failed for ann@example.org"),
                    log::ErrorInfo::from(std::runtime_error(
                        "401 for Authorization: Bearer Bearer-tok-3 password=x ?password=hunter2")),
                    QStringLiteral("#0 /home/alice/vesperline/accounts.cpp:42"));
    log::Logger::get(QStringLiteral("vsp.remote"))
        .warning(QStringLiteral(
            "rejected /api/v1/control?pin=482913 with token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln"));
    // A dictionary with its value in quotes escaped for a JSON string, Python 2's text, a Perl hash.
    accounts.warning(QStringLiteral("provider answered {'password': \\\"py-SECRET-4\\\"}, "
                                    "{u'password': u'py2-SECRET-5'} and 'password' => 'perl-SECRET-6'"));
    log::Logger::root().shout(
        QStringLiteral("uncaught with key sk_live_abcdef in C:\\Users\\alice\\AppData"));

    // The key names differ in style, and the password sits in an object inside an array, so
    // cleaning has to go by key and reach nested values.
    Json stored =
        Json::parse(R"({"accessToken":"acc-TOKEN-1","refreshToken":"ref-TOKEN-2","x-remote-pin":"482913",
                                  "email":"ann@example.org","nested":[{"password":"hunter2"}]})");
    // The same attributes go in through an interaction, a breadcrumb and both ends of a span,
    // since these are separate ways into the stored records.
    telemetry.recordInteraction(QStringLiteral("accounts_pane.show_provider_login_dialog.click"), stored);
    telemetry.addBreadcrumb(QStringLiteral("accounts"), QStringLiteral("connected ann@example.org"), stored);
    telemetry.startSpan(QStringLiteral("feedback.submit"), stored).finish(QStringLiteral("ERROR"), stored);
    telemetry.recordException(
        log::ErrorInfo{QStringLiteral("mail to ann@example.org failed"), QStringLiteral("E")},
        QStringLiteral("/home/alice/x"), QStringLiteral("feedback.submit"));
    // Logging is closed before its files are read back.
    VspLogging::shutdownForTesting();

    QString logText;
    for (const QString& name : QDir(dir.filePath(QStringLiteral("logs"))).entryList(QDir::Files)) {
        QFile f(dir.filePath(QStringLiteral("logs/") + name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        logText += QString::fromUtf8(f.readAll());
    }
    // Logging is opened again on the same folder for the export, this time without a sink, so
    // nothing more is sent to telemetry.
    VspLogging::init(dir.filePath(QStringLiteral("logs")), nullptr);
    const QString exported = VspLogging::exportSanitizedLogs();
    VspLogging::shutdownForTesting();
    const QString telemetryText = QString::fromUtf8(store->text(TelemetryStream::Diagnostics));

    // These three checks make sure there is something to search. Without them, the loop below
    // would pass on empty text even if nothing had been recorded.
    EXPECT_EQ(logText.count(QLatin1Char('\n')), 6); // five records, one with a one-line stack trace
    EXPECT_FALSE(exported.isEmpty());
    EXPECT_GE(store->lines(TelemetryStream::Diagnostics).size(), 7u);
    for (const char* secret : kSecrets) {
        const QString s = QString::fromLatin1(secret);
        EXPECT_FALSE(logText.contains(s)) << "log file: " << secret;
        EXPECT_FALSE(exported.contains(s)) << "export: " << secret;
        EXPECT_FALSE(telemetryText.contains(s)) << "telemetry: " << secret;
    }
}

} // namespace
} // namespace vsp
