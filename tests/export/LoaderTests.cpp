// Finding the native library: the override, the candidate list and the failure text.
#include "export/PptxFile.h"
#include "export/TamarindLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>
#include <thread>

namespace {

using Source = TamarindLibrarySource;

} // namespace

// Lets GoogleTest print a candidate as readable text when a comparison fails. It stands outside
// the unnamed namespace because GoogleTest finds it by argument-dependent lookup, which searches
// the namespace of the type.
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
    // TAMARIND_LIB_PATH wins when both are set, but an empty value counts as unset: "" together
    // with /b/libtamarind.so gives the latter.
    const Case cases[] = {
        {nullptr, nullptr, QString()},
        {"", "/b/libtamarind.so", QStringLiteral("/b/libtamarind.so")},
        {"/a/libtamarind.so", "/b/libtamarind.so", QStringLiteral("/a/libtamarind.so")},
        {"/a/libtamarind.so", nullptr, QStringLiteral("/a/libtamarind.so")},
    };
    for (const auto& c : cases) {
        // A newly made QProcessEnvironment is empty, so the variables that CTest sets for this
        // process do not leak into the cases.
        QProcessEnvironment env;
        if (c.libPath) {
            env.insert(QStringLiteral("TAMARIND_LIB_PATH"), QString::fromUtf8(c.libPath));
        }
        if (c.lib) {
            env.insert(QStringLiteral("TAMARIND_LIB"), QString::fromUtf8(c.lib));
        }
        EXPECT_EQ(tamarindOverride(env), c.expected);
        if (!c.expected.isEmpty()) {
            // An override rules out the packaged copy even if the named file does not exist, as
            // with the paths here.
            EXPECT_EQ(tryOpenNativeAssetLibrary(env), nullptr); // the packaged copy is not tried
        }
    }
}

// The search never looks in the working folder: the program's own folder, then (developer builds
// run from their build tree) the library the build tree made, then the system's search.
TEST(TamarindLoaderTest, CandidatesInOrderWithTheBareNameLast)
{
    struct Case {
        const char* what;
        const char* program; // the running program's file; null: not a file address
        bool developerBuild;
        std::vector<TamarindLibraryCandidate> expected;
    };
    const QString bare = QStringLiteral("libtamarind.so");
    // The library under build/lib is offered only if both conditions hold: a developer build, and
    // a program that lies inside the build tree. /home/u/vsp/build-old begins with the same
    // characters as /home/u/vsp/build, so the comparison has to respect the end of a folder name.
    const Case cases[] = {
        {"developer build run from its build tree",
         "/home/u/vsp/build/src/app/vesperline",
         true,
         {at(QStringLiteral("/home/u/vsp/build/src/app/libtamarind.so")),
          at(QStringLiteral("/home/u/vsp/build/lib/libtamarind.so")), at(bare)}},
        {"packaged build in the build tree",
         "/home/u/vsp/build/src/app/vesperline",
         false,
         {at(QStringLiteral("/home/u/vsp/build/src/app/libtamarind.so")), at(bare)}},
        {"developer build copied elsewhere",
         "/opt/studio/bin/vesperline",
         true,
         {at(QStringLiteral("/opt/studio/bin/libtamarind.so")), at(bare)}},
        {"a folder whose name only starts like the build tree",
         "/home/u/vsp/build-old/vesperline",
         true,
         {at(QStringLiteral("/home/u/vsp/build-old/libtamarind.so")), at(bare)}},
        {"no program file", nullptr, true, {at(bare)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList asked;
        // Designated initializers must follow the order in which the struct declares its members.
        const TamarindLoaderEnvironment env{
            .override = {},
            .operatingSystem = QStringLiteral("linux"),
            .programUrl = c.program ? QUrl::fromLocalFile(QString::fromUtf8(c.program))
                                    : QUrl(QStringLiteral("https://example.invalid/vesperline")),
            .developerBuild = c.developerBuild,
            .buildTree = QStringLiteral("/home/u/vsp/build"),
            .fileExists =
                [&](const QString& path) {
                    asked << path;
                    // Each path asked about is said to exist, so what is absent from the result
                    // was ruled out by the rules and not by a missing file.
                    return true;
                },
        };
        EXPECT_EQ(resolveTamarindCandidates(env), c.expected);
        // Nothing relative is looked at: a relative path would be found from the working folder.
        for (const QString& path : asked) {
            EXPECT_TRUE(QDir::isAbsolutePath(path)) << path.toStdString();
        }
    }

    TamarindLoaderEnvironment env{
        .override = {},
        .operatingSystem = QStringLiteral("linux"),
        .programUrl = QUrl::fromLocalFile(QStringLiteral("/home/u/vsp/build/src/app/vesperline")),
        .developerBuild = true,
        .buildTree = QStringLiteral("/home/u/vsp/build"),
        .fileExists = [](const QString&) { return false; },
    };
    // Without any existing file both absolute paths drop out. The bare name stays, because the
    // system's search resolves it and not a file check.
    EXPECT_EQ(resolveTamarindCandidates(env), std::vector{at(QStringLiteral("libtamarind.so"))});
    env.override = QStringLiteral("/x/custom.so");
    // The override replaces the whole list, bare name included. It is taken although fileExists
    // still answers false, so a wrong path shows up later as a load error that names it.
    EXPECT_EQ(resolveTamarindCandidates(env), std::vector{at(QStringLiteral("/x/custom.so"))});
}

// The environment the studio really runs in: this test program lies in the build tree of a
// developer build, and the working folder plays no part.
TEST(TamarindLoaderTest, TheRunningProgramFindsItsBuildTreeAndNotItsWorkingFolder)
{
    const TamarindLoaderEnvironment env = TamarindLoaderEnvironment::current();
    // Stops here in other builds, where the build tree's library is not a candidate and the checks
    // below could not hold.
    ASSERT_TRUE(env.developerBuild);
    // On Linux this link leads to the running program. Resolving it gives the real path,
    // independent of how the program was started and from where.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    EXPECT_TRUE(program.startsWith(env.buildTree + u'/')) << env.buildTree.toStdString();
    const auto candidates = resolveTamarindCandidates(env);
    EXPECT_NE(std::find(candidates.begin(), candidates.end(),
                        at(env.buildTree + QStringLiteral("/lib/libtamarind.so"))),
              candidates.end());
    for (const auto& candidate : candidates) {
        // The process candidate has no path and becomes an empty string, which passes the check
        // below like a bare name does. A path with a slash that is not absolute fails it, since it
        // would depend on the working folder.
        const QString path = candidate.path.value_or(QString());
        EXPECT_TRUE(QDir::isAbsolutePath(path) || !path.contains(u'/')) << path.toStdString();
    }
}

TEST(TamarindLoaderTest, NamesAndMobileTables)
{
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("windows")), QStringLiteral("tamarind.dll"));
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("macos")), QStringLiteral("libtamarind.dylib"));
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("linux")), QStringLiteral("libtamarind.so"));
    // An unknown system gets the Linux name.
    EXPECT_EQ(tamarindLibraryFileName(QStringLiteral("fuchsia")), QStringLiteral("libtamarind.so"));
    // fileExists is left empty, and calling an empty std::function throws. The iOS and Android
    // lists therefore have to come from fixed tables without a look at the disk.
    TamarindLoaderEnvironment env{.operatingSystem = QStringLiteral("ios"), .fileExists = {}};
    const auto ios = resolveTamarindCandidates(env);
    // Only places fixed by the program itself: a framework path relative to the working folder is
    // not one.
    EXPECT_EQ(ios,
              (std::vector{TamarindLibraryCandidate{Source::process, std::nullopt},
                           at(QStringLiteral("@executable_path/Frameworks/Tamarind.framework/Tamarind")),
                           at(QStringLiteral("@executable_path/Frameworks/tamarind.framework/tamarind"))}));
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
    // Candidates are tried in order until one opens and also satisfies the check. The process
    // opens but lacks the symbol, the second path cannot be opened, and the third is accepted.
    auto library = loadLibraryFromCandidates(
        {{Source::process, std::nullopt}, at(QStringLiteral("/nonexistent/libtamarind.so")), at(real)},
        [](const SharedLibrary& l) { return l.hasSymbol("tamarind_ffi_abi_version"); });
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->hasSymbol("tamarind_pptx_ffi_create_blank"));

    try {
        // The two ways to fail read differently: the process opens and is turned down by the
        // check, giving "missing ...", while the other path never opens and carries the system
        // loader's own text. The parts are joined by "; " in the order tried. That loader text is
        // the one of Linux in English.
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
        // With no candidates the check is never called, so an empty function is allowed here. The
        // message still has to say something after its colon.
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
    // An empty environment holds no override, which is what allows the packaged copy to be tried.
    const auto library = tryOpenNativeAssetLibrary(QProcessEnvironment());
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->hasSymbol("tamarind_pptx_ffi_create_blank"));
}

// What the studio reports when the library is missing: the first native call of a build fails
// with this text, and the runtime is not kept, so a later build looks again.
TEST(TamarindLoaderTest, AMissingLibraryFailsTheFirstCallWithItsSearchInTheMessage)
{
    // Kept so that the tests running after this one in the same process find the library again. An
    // unset variable would come back as an empty one, which the loader treats alike.
    const QByteArray saved = qgetenv("TAMARIND_LIB_PATH");
    qputenv("TAMARIND_LIB_PATH", "/nonexistent/libtamarind.so");
    QString text;
    int code = 0;
    // A new thread has made no native call yet, so this is its first one. The exception must be
    // caught inside it, as one that leaves a thread ends the process. join() comes before the
    // variable is restored and before text and code are read.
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

    // Runs after the path is restored and shows that the failure above was not remembered.
    std::thread([&] { EXPECT_NO_THROW(PptxFile::blank().close()); }).join();
}

} // namespace
