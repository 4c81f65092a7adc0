#include "model/Logger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vsp::log {
namespace {

TEST(Logger, PublishesRecordsAtOrAboveRootLevel)
{
    std::vector<LogRecord> seen;
    auto remove = addRecordListener([&](const LogRecord& r) { seen.push_back(r); });
    const Logger db = Logger::get(QStringLiteral("vsp.db"));
    db.fine(QStringLiteral("dropped"));
    db.info(QStringLiteral("opened"));
    db.severe(QStringLiteral("failed"), ErrorInfo::from(std::runtime_error("disk full")));
    Logger::root().warning(QStringLiteral("root"));
    remove();
    db.info(QStringLiteral("after removal"));

    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, QStringLiteral("opened"));
    EXPECT_EQ(seen[0].loggerName, QStringLiteral("vsp.db"));
    EXPECT_TRUE(seen[0].time.isUtc());
    EXPECT_EQ(seen[1].error, QStringLiteral("disk full"));
    EXPECT_EQ(seen[1].errorType, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(seen[2].loggerName, QString());
    EXPECT_EQ(levelName(seen[2].level), QStringLiteral("WARNING"));
}

TEST(Logger, RootLevelCanLetFineThrough)
{
    int count = 0;
    auto remove = addRecordListener([&](const LogRecord&) { ++count; });
    setRootLevel(Level::Fine);
    Logger::get(QStringLiteral("vsp.x")).fine(QStringLiteral("now visible"));
    setRootLevel(Level::Info);
    Logger::get(QStringLiteral("vsp.x")).fine(QStringLiteral("hidden again"));
    remove();
    EXPECT_EQ(count, 1);
}

} // namespace
} // namespace vsp::log
