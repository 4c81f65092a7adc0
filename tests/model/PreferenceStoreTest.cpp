#include "model/PreferenceStore.h"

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
