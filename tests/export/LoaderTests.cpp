// Finding the native library: the override, the candidate list and the failure text.
#include "export/PptxFile.h"
#include "export/TamarindLoader.h"

#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Source = TamarindLibrarySource;

} // namespace

void PrintTo(const TamarindLibraryCandidate& c, std::ostream* os) { *os << toString(c).toStdString(); }

namespace {

TamarindLibraryCandidate at(const QString& path) { return {Source::path, path}; }

TEST(TamarindLoaderTest, TheOverrideIsTheLibPathVariableElseTheLibVariable)
{
    struct Case {
        const char* libPath; // null: unset
        const char* lib;
        QString expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, QString()},
        {"", "/b/libtamarind.so", QStringLiteral("/b/libtamarind.so")},
        {"/a/libtamarind.so", "/b/libtamarind.so", QStringLiteral("/a/libtamarind.so")},
        {"/a/libtamarind.so", nullptr, QStringLiteral("/a/libtamarind.so")},
    };
    for (const auto& c : cases) {
        QProcessEnvironment env;
        if (c.libPath) {
            env.insert(QStringLiteral("TAMARIND_LIB_PATH"), QString::fromUtf8(c.libPath));
        }
        if (c.lib) {
            env.insert(QStringLiteral("TAMARIND_LIB"), QString::fromUtf8(c.lib));
        }
        EXPECT_EQ(tamarindOverride(env), c.expected);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(tryOpenNativeAssetLibrary(env), nullptr); // the packaged copy is not tried
        }
    }
}

TEST(TamarindLoaderTest, CandidatesInOrderWithTheBareNameLast)
{
    const QSet<QString> existing = {
        QStringLiteral("/home/u/vsp/build/lib/libtamarind.so"),     // build/lib from the working folder
        QStringLiteral("/home/build/lib/libtamarind.so"),           // ../../build/lib
        QStringLiteral("/build/lib/libtamarind.so"),                // ../../../build/lib
        QStringLiteral("/opt/studio/bin/build/lib/libtamarind.so"), // beside the program
        QStringLiteral("/opt/build/lib/libtamarind.so"),            // two folders up from the program
    };
    TamarindLoaderEnvironment env{
        .override = {},
        .operatingSystem = QStringLiteral("linux"),
        .workingDirectory = QStringLiteral("/home/u/vsp"),
        .programUrl = QUrl::fromLocalFile(QStringLiteral("/opt/studio/bin/vesperline")),
        .developerBuild = true,
        .fileExists = [&](const QString& path) { return existing.contains(path); },
    };
    const std::vector<TamarindLibraryCandidate> developer = {
        at(QStringLiteral("build/lib/libtamarind.so")),
        at(QStringLiteral("../../build/lib/libtamarind.so")),
        at(QStringLiteral("../../../build/lib/libtamarind.so")),
        at(QStringLiteral("/home/u/vsp/build/lib/libtamarind.so")),
        at(QStringLiteral("/opt/studio/bin/build/lib/libtamarind.so")),
        at(QStringLiteral("/opt/build/lib/libtamarind.so")),
        at(QStringLiteral("/build/lib/libtamarind.so")), // the walk reaches the root
        at(QStringLiteral("libtamarind.so")),
    };
    EXPECT_EQ(resolveTamarindCandidates(env), developer);

    // A build for packaging never takes a library relative to the folder it was started in.
    env.developerBuild = false;
    const std::vector<TamarindLibraryCandidate> packaged = {
        at(QStringLiteral("/opt/studio/bin/build/lib/libtamarind.so")),
        at(QStringLiteral("/opt/build/lib/libtamarind.so")),
        at(QStringLiteral("/build/lib/libtamarind.so")),
        at(QStringLiteral("libtamarind.so")),
    };
    EXPECT_EQ(resolveTamarindCandidates(env), packaged);

    // The working folder is one of the program's ancestors: its folder is listed once.
    env.developerBuild = true;
    env.workingDirectory = QStringLiteral("/opt");
    const auto candidates = resolveTamarindCandidates(env);
    EXPECT_EQ(
        std::count(candidates.begin(), candidates.end(), at(QStringLiteral("/opt/build/lib/libtamarind.so"))),
        1);

    // Not a file address: no walk; nothing found: the bare name alone.
    env.programUrl = QUrl(QStringLiteral("https://example.invalid/vesperline"));
    env.fileExists = [](const QString&) { return false; };
    EXPECT_EQ(resolveTamarindCandidates(env), std::vector{at(QStringLiteral("libtamarind.so"))});

    env.override = QStringLiteral("/x/custom.so");
    EXPECT_EQ(resolveTamarindCandidates(env), std::vector{at(QStringLiteral("/x/custom.so"))});
}

TEST(TamarindLoaderTest, TheWalkUpStopsAfterSixFolders)
{
    TamarindLoaderEnvironment env{
        .override = {},
        .operatingSystem = QStringLiteral("linux"),
        .workingDirectory = QStringLiteral("/"),
        .programUrl = QUrl::fromLocalFile(QStringLiteral("/a/b/c/d/e/f/g/prog")),
        .developerBuild = false,
        .fileExists = [](const QString&) { return true; },
    };
    const auto candidates = resolveTamarindCandidates(env);
    ASSERT_EQ(candidates.size(), 7u);
    EXPECT_EQ(candidates.front(), at(QStringLiteral("/a/b/c/d/e/f/g/build/lib/libtamarind.so")));
    EXPECT_EQ(candidates[5], at(QStringLiteral("/a/b/build/lib/libtamarind.so")));
}

TEST(TamarindLoaderTest, NamesAndMobileTables)
{
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("windows")), QStringLiteral("tamarind.dll"));
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("macos")), QStringLiteral("libtamarind.dylib"));
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("linux")), QStringLiteral("libtamarind.so"));
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("fuchsia")), QStringLiteral("libtamarind.so"));
    TamarindLoaderEnvironment env{.operatingSystem = QStringLiteral("ios"), .fileExists = {}};
    const auto ios = resolveTamarindCandidates(env);
    ASSERT_EQ(ios.size(), 5u);
    EXPECT_EQ(ios.front(), (TamarindLibraryCandidate{Source::process, std::nullopt}));
    EXPECT_EQ(toString(ios.front()), QStringLiteral("<process>"));
    env.operatingSystem = QStringLiteral("android");
    EXPECT_EQ(resolveTamarindCandidates(env),
              (std::vector{at(QStringLiteral("libtamarind.so")), at(QStringLiteral("libtamarind_jni.so"))}));
    EXPECT_EQ(toString(Source::process), QStringLiteral("TamarindLibrarySource.process"));
}

TEST(TamarindLoaderTest, EachCandidateThatFailsIsNamedInTheError)
{
    const QString real = qEnvironmentVariable("TAMARIND_LIB_PATH");
    ASSERT_FALSE(real.isEmpty()) << "CTest passes the built library in TAMARIND_LIB_PATH";
    auto library = loadLibraryFromCandidates(
        {{Source::process, std::nullopt}, at(QStringLiteral("/nonexistent/libtamarind.so")), at(real)},
        [](const SharedLibrary& l) { return l.hasSymbol("tamarind_ffi_abi_version"); });
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->hasSymbol("tamarind_pptx_ffi_create_blank"));

    try {
        loadLibraryFromCandidates(
            {{Source::process, std::nullopt}, at(QStringLiteral("/nonexistent/libtamarind.so"))},
            [](const SharedLibrary&) { return false; });
        ADD_FAILURE();
    } catch (const TamarindException& e) {
        EXPECT_EQ(e.code(), 2);
        EXPECT_EQ(e.message(),
                  QStringLiteral("Unable to locate libtamarind (set TAMARIND_LIB or TAMARIND_LIB_PATH): "
                                 "<process>: missing tamarind_ffi_abi_version; "
                                 "/nonexistent/libtamarind.so: cannot open shared object file: No such "
                                 "file or directory"));
    }
    try {
        loadLibraryFromCandidates({}, {});
        ADD_FAILURE();
    } catch (const TamarindException& e) {
        EXPECT_TRUE(e.message().endsWith(u"): no candidates tried"));
    }
}

TEST(TamarindLoaderTest, TheCopyBesideTheProgramIsThePackagedOne)
{
    const QString beside =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
        QStringLiteral("/libtamarind.so");
    ASSERT_TRUE(QFileInfo::exists(beside)) << "the build copies libtamarind.so beside the test program";
    EXPECT_EQ(resolveNativeAssetPath(), std::optional(beside));
    EXPECT_EQ(tamarindAssetAbiVersion(), 1u);
    const auto library = tryOpenNativeAssetLibrary(QProcessEnvironment());
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->hasSymbol("tamarind_pptx_ffi_create_blank"));
}

// What the studio reports when the library is missing: the first native call of a build fails
// with this text, and the runtime is not kept, so a later build looks again.
TEST(TamarindLoaderTest, AMissingLibraryFailsTheFirstCallWithItsSearchInTheMessage)
{
    const QByteArray saved = qgetenv("TAMARIND_LIB_PATH");
    qputenv("TAMARIND_LIB_PATH", "/nonexistent/libtamarind.so");
    QString text;
    int code = 0;
    std::thread([&] {
        try {
            PptxFile::blank();
        } catch (const TamarindException& e) {
            text = e.toString();
            code = e.code();
        }
    }).join();
    qputenv("TAMARIND_LIB_PATH", saved);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(text,
              QStringLiteral("TamarindException(2): Unable to locate libtamarind (set TAMARIND_LIB or "
                             "TAMARIND_LIB_PATH): /nonexistent/libtamarind.so: cannot open shared object "
                             "file: No such file or directory"));

    std::thread([&] { EXPECT_NO_THROW(PptxFile::blank().close()); }).join();
}

} // namespace
