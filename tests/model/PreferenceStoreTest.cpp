#include "model/PreferenceStore.h"

#include "model/Logger.h"
#include "support/PipeWatch.h"
#include "support/WriteTargets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(PreferenceStore, SettingsStoreKeepsTypesAcrossReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        QSettingsPreferenceStore store(path);
        store.setBool(QStringLiteral("telemetry_enabled"), false);
        store.setString(QStringLiteral("vsp_flags_active_snapshot"), QStringLiteral("{\"flags\":{}}"));
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
    }
    QSettingsPreferenceStore reopened(path);
    EXPECT_EQ(reopened.getBool(QStringLiteral("telemetry_enabled")), false);
    EXPECT_EQ(reopened.getString(QStringLiteral("vsp_flags_active_snapshot")),
              QStringLiteral("{\"flags\":{}}"));
    EXPECT_FALSE(reopened.contains(QStringLiteral("gone")));
    EXPECT_EQ(reopened.getBool(QStringLiteral("vsp_flags_active_snapshot")), std::nullopt);
}

// A settings file that is a FIFO, a device or a folder (or a link to one) is neither read nor
// written: QSettings would wait on a FIFO for good as it is made, and would rename its new file
// over whatever the link leads to. The store holds nothing and names the file on every change.
TEST(PreferenceStore, SettingsStoreNeitherReadsNorWritesAFileThatIsNotARegularFile)
{
    for (const test::WriteTargetKind kind : test::allWriteTargets()) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        test::HostileWriteTarget target(kind, dir.filePath(QStringLiteral("prefs.ini")), dir.path());
        ASSERT_TRUE(target.made());
        SCOPED_TRACE(target.name());
        QSettingsPreferenceStore store(target.path());
        EXPECT_FALSE(store.contains(QStringLiteral("telemetry_enabled")));
        EXPECT_EQ(store.getBool(QStringLiteral("telemetry_enabled")), std::nullopt);
        try {
            store.setBool(QStringLiteral("telemetry_enabled"), false);
            ADD_FAILURE() << "saved";
        } catch (const PreferenceStoreError& e) {
            EXPECT_EQ(
                QString::fromUtf8(e.what()),
                QStringLiteral("could not save the preference \"telemetry_enabled\": Could not write %1: "
                               "not a regular file")
                    .arg(target.path()));
        }
        EXPECT_TRUE(target.untouched());
    }

    QTemporaryDir dir;
    const test::PipeWatch pipe(dir.filePath(QStringLiteral("prefs.ini")));
    ASSERT_TRUE(pipe.made());
    QSettingsPreferenceStore store(pipe.path());
    EXPECT_FALSE(store.contains(QStringLiteral("telemetry_enabled")));
    EXPECT_FALSE(pipe.openedByAReader()) << "the store opened the FIFO to read it";
}

// QSettings locks "<file>.lock" to save and waits for good on a lock it can never take (a folder,
// a link to nothing) or blocks reading one (a FIFO). Such a lock leaves the file as it was: the
// changes of this run stay in memory, said once in the log.
TEST(PreferenceStore, SettingsStoreKeepsChangesInMemoryWhenItsLockCannotBeUsed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prefs.ini"));
    {
        QSettingsPreferenceStore before(path);
        before.setString(QStringLiteral("remote_server_name"), QStringLiteral("Hall"));
        before.setBool(QStringLiteral("telemetry_enabled"), true);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    const test::PipeWatch lock(path + QStringLiteral(".lock"));
    ASSERT_TRUE(lock.made());

    int warnings = 0;
    const auto unsubscribe = log::addRecordListener([&warnings](const log::LogRecord& record) {
        if (record.loggerName == QStringLiteral("vsp.settings") && record.level == log::Level::Warning) {
            ++warnings;
        }
    });
    {
        QSettingsPreferenceStore store(path);
        EXPECT_EQ(store.getString(QStringLiteral("remote_server_name")), QStringLiteral("Hall"));
        store.setBool(QStringLiteral("telemetry_enabled"), false);
        store.setString(QStringLiteral("telemetry_anonymous_device_id"), QStringLiteral("d-1"));
        store.remove(QStringLiteral("remote_server_name"));
        EXPECT_EQ(store.getBool(QStringLiteral("telemetry_enabled")), false);
        EXPECT_EQ(store.getString(QStringLiteral("telemetry_anonymous_device_id")), QStringLiteral("d-1"));
        EXPECT_FALSE(store.contains(QStringLiteral("remote_server_name")));
    }
    unsubscribe();
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(lock.openedByAReader()) << "the lock was opened";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), saved) << "the file changed";
}

TEST(PreferenceStore, MemoryStoreCanFailWrites)
{
    MemoryPreferenceStore store;
    store.setRaw(QStringLiteral("n"), 5);
    EXPECT_EQ(store.getString(QStringLiteral("n")), std::nullopt);
    EXPECT_EQ(store.getBool(QStringLiteral("n")), std::nullopt);
    store.setFailWrites(true);
    EXPECT_THROW(store.setBool(QStringLiteral("a"), true), PreferenceStoreError);
    EXPECT_FALSE(store.contains(QStringLiteral("a")));
}

} // namespace
} // namespace vsp
