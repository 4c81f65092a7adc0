// The telemetry the program composes: the process-wide service, started on the studio's own
// application-support folder as the start-up step does, writes its buffers there.

#include "app/ApplicationFolders.h"
#include "diagnostics/TelemetryService.h"
#include "model/Json.h"
#include "net/HttpClient.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp::app {
namespace {

struct TelemetryHome {
    QTemporaryDir dir;
    QByteArray home = qgetenv("HOME");
    QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
    TelemetryHome()
    {
        qputenv("HOME", dir.path().toUtf8());
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CONFIG_HOME");
    }
    ~TelemetryHome()
    {
        qputenv("HOME", home);
        dataHome.isNull() ? qunsetenv("XDG_DATA_HOME") : qputenv("XDG_DATA_HOME", dataHome);
        configHome.isNull() ? qunsetenv("XDG_CONFIG_HOME") : qputenv("XDG_CONFIG_HOME", configHome);
    }
};

TEST(TelemetryWiring, TheStudioWritesItsTelemetryBuffersIntoItsApplicationSupportFolder)
{
    TelemetryHome home;
    ASSERT_TRUE(home.dir.isValid());
    // Whatever this build was configured with, the test sends nothing anywhere.
    net::httpClient().setBaseUrl(net::Host::MakerService, QString());

    const QString support = resolveApplicationSupportFolder();
    ASSERT_TRUE(support.startsWith(home.dir.path())) << support.toStdString();
    telemetryService().init(support);
    telemetryService().recordGlobalHymnPresentation(QStringLiteral("h-1"), QStringLiteral("CNMR"));
    telemetryService().recordMetric(QStringLiteral("main.left_rail.settings.click"));
    // Quitting flushes within its bound and returns once the lines are written; without the
    // service address nothing leaves and the buffers stay for a later run.
    EXPECT_EQ(telemetryService().flushBeforeQuit(), 0);

    QFile counter(support + QStringLiteral("/telemetry/copyright_buffer_active.jsonl"));
    ASSERT_TRUE(counter.open(QIODevice::ReadOnly)) << "the copyright buffer is on disk";
    const Json line = Json::parse(counter.readLine().trimmed().toStdString());
    EXPECT_EQ(line["event_type"], "metric");
    EXPECT_EQ(line["name"], "hymn.global_presentation_counter");
    EXPECT_EQ(line["attributes"]["hymn_id"], "h-1");
    EXPECT_EQ(line["resource"]["device.id"], telemetryService().deviceId().toStdString());
    EXPECT_TRUE(QFile::exists(support + QStringLiteral("/telemetry/otlp_buffer_active.jsonl")));

    EXPECT_TRUE(counter.exists());
}

} // namespace
} // namespace vsp::app
