// The studio as the program builds it, started with a hostile autosave under a temporary HOME:
// it stays up, keeps a copy of a file it refused, logs why and tells the user where the copy is.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class RunningStudio {
public:
    explicit RunningStudio(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString& key : env.keys()) {
            if (key.startsWith(QLatin1String("XDG_"))) {
                env.remove(key);
            }
        }
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process_.setProcessEnvironment(env);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VSP_STUDIO_EXECUTABLE), {});
    }
    ~RunningStudio()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10'000)) {
                process_.kill();
                process_.waitForFinished(10'000);
            }
        }
    }
    bool running() const { return process_.state() == QProcess::Running; }
    QProcess& process() { return process_; }

private:
    QProcess process_;
};

TEST(HostileAutosave, TheStudioStartsWithEachBadAutosaveAndStaysUp)
{
    struct Case {
        const char* name;
        QByteArray autosave;
        const char* logged; // the reason in the log; none for a file that loads
    };
    QByteArray manyItems = R"({"version":1,"items":[)";
    for (int i = 0; i < 10'001; ++i) {
        manyItems += (i == 0 ? "" : ",") + QByteArray(R"({"type":"blank","uniqueId":"b)") +
                     QByteArray::number(i) + "\"}";
    }
    manyItems += "]}";
    QByteArray manyStops = R"({"version":1,"slideStyle":{"bgType":"gradient","gradientStops":[)";
    for (int i = 0; i < 200'000; ++i) {
        manyStops += (i == 0 ? "" : ",") + QByteArray(R"({"colorHex":"3B82F6","position":0.5})");
    }
    manyStops += R"(]},"items":[{"type":"text","uniqueId":"t","content":"Welcome"}]})";
    const Case cases[] = {
        {"30,000 levels deep", R"({"version":1,"items":)" + nested(30'000) + "}", "too deeply nested"},
        // Read as the text form of a text key, this one overflowed the stack at every start.
        {"30,000 levels as a slide's text",
         R"({"version":1,"items":[{"type":"text","uniqueId":"t","content":)" + nested(30'000) + "}]}",
         "too deeply nested"},
        {"10,001 items", manyItems, "too many items"},
        // Each of these kept the UI thread busy for seconds to minutes at every start.
        {"200,000 gradient stops", manyStops, "too many gradient stops in one style (200,000; at most 32)"},
        {"an item label of 1 MB",
         R"({"version":1,"items":[{"type":"text","uniqueId":"t","label":")" + QByteArray(1 << 20, 'L') +
             "\"}]}",
         "an item label too long (1,048,576 characters; at most 1,000)"},
        {"not JSON", "{\"version\":1,\"items\":[{\"type\":\"text\"", "parse error"},
        {"one word of 1 MB",
         R"({"version":1,"title":"Long","items":[{"type":"text","uniqueId":"t","content":")" +
             QByteArray(1 << 20, 'W') + "\"}]}",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString support = home.filePath(QStringLiteral(".local/share/Vesperline/Vesperline"));
        ASSERT_TRUE(QDir().mkpath(support));
        const QString autosave = QDir(support).filePath(QStringLiteral("autosave_service.json"));
        {
            QFile file(autosave);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.autosave);
        }
        const QString log = QDir(support).filePath(QStringLiteral("logs/vsp.log"));

        RunningStudio studio(home.path());
        ASSERT_TRUE(studio.process().waitForStarted(30'000));
        if (c.logged != nullptr) {
            // The copy comes first, then the next autosave may replace the file.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return !QDir(support)
                                .entryList({QStringLiteral("autosave_service.json.refused-*")}, QDir::Files)
                                .isEmpty() &&
                           readAll(log).contains(c.logged);
                },
                60'000));
            const QStringList copies =
                QDir(support).entryList({QStringLiteral("autosave_service.json.refused-*")}, QDir::Files);
            ASSERT_EQ(copies.size(), 1);
            EXPECT_EQ(readAll(QDir(support).filePath(copies.first())), c.autosave);
            EXPECT_TRUE(readAll(log).contains("Failed to load service order from autosave"));
            // The window tells the user where the copy went (its toast is logged as well).
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return readAll(log).contains("The autosaved service was refused; kept as " +
                                                 QDir(support).filePath(copies.first()).toUtf8());
                },
                30'000));
        } else {
            // Start-up, restore and the first paints of the slide have had their time.
            QTest::qWait(8'000);
            EXPECT_TRUE(
                QDir(support).entryList({QStringLiteral("autosave_service.json.refused-*")}).isEmpty());
        }
        QTest::qWait(1'000);
        EXPECT_TRUE(studio.running()) << "the studio ended with exit code " << studio.process().exitCode();
    }
}

} // namespace
