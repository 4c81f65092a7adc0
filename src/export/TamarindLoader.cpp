/*
 * Opens the native library from the first source that works: an environment override, the file
 * beside the running program, then a list of candidates. openTamarindLibrary drives this order.
 * The packaged copy is first opened to see that it answers the ABI function, then opened again by
 * path for the caller. The candidate list is worked out from a TamarindLoaderEnvironment value, so
 * it can be computed for a system other than the running one. Single failed attempts become null
 * or a line of text, and a TamarindException with code 2 is thrown once no source is left.
 */
#include "export/TamarindLoader.h"

#include "export/TamarindException.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <map>

namespace {

// Answering to this name is what marks a library as the right one. The symbol is found by text and
// cast to AbiVersionFn, so nothing checks that the signature matches the library's.
const char* const abiProbe = "tamarind_ffi_abi_version";
using AbiVersionFn = uint32_t (*)();

QString programFile()
{
    // The link leads to the running binary, and following it means that a program started through
    // a symlink is searched beside its real file. The result is empty when the link cannot be
    // resolved, and the callers test for that.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe;
}

// The packaged copy: the library file beside the running program.
QString packagedCopyPath()
{
    const QString exe = programFile();
    if (exe.isEmpty()) {
        return {};
    }
    // A program at /opt/app/bin/studio gives /opt/app/bin/libtamarind.so. Whether that file exists
    // is left to resolveNativeAssetPath.
    return QFileInfo(exe).absolutePath() + QLatin1Char('/') +
           tamarindLibraryFileName(QStringLiteral("linux"));
}

} // namespace

QString toString(TamarindLibrarySource source)
{
    return source == TamarindLibrarySource::process ? QStringLiteral("TamarindLibrarySource.process")
                                                    : QStringLiteral("TamarindLibrarySource.path");
}

QString toString(const TamarindLibraryCandidate& candidate)
{
    if (candidate.source == TamarindLibrarySource::process) {
        return QStringLiteral("<process>");
    }
    return candidate.path.value_or(QString());
}

QString tamarindOverride(const QProcessEnvironment& environment)
{
    const QString path = environment.value(QStringLiteral("TAMARIND_LIB_PATH"));
    if (!path.isEmpty()) {
        return path;
    }
    return environment.value(QStringLiteral("TAMARIND_LIB"));
}

QString tamarindLibraryFileName(const QString& operatingSystem)
{
    if (operatingSystem == QLatin1String("macos")) {
        return QStringLiteral("libtamarind.dylib");
    }
    if (operatingSystem == QLatin1String("windows")) {
        return QStringLiteral("tamarind.dll");
    }
    // The fallback for every other name, "linux" and unrecognised ones alike.
    return QStringLiteral("libtamarind.so");
}

// An undefined VSP_DEVELOPER_BUILD counts as 0 in the #if, so a build that does not set it behaves
// as one made for packaging.
bool tamarindDeveloperBuild()
{
#if VSP_DEVELOPER_BUILD
    return true;
#else
    return false;
#endif
}

QString tamarindBuildTree()
{
#if VSP_DEVELOPER_BUILD && defined(VSP_BUILD_TREE)
    return QStringLiteral(VSP_BUILD_TREE);
#else
    return {};
#endif
}

TamarindLoaderEnvironment TamarindLoaderEnvironment::current()
{
    const QString exe = programFile();
    // The program's path is canonical; the build tree is compared in the same form.
    const QString tree = tamarindBuildTree();
    // A tree that has since been removed canonicalises to an empty path, which is not absolute, so
    // resolveTamarindCandidates skips it.
    const QString canonicalTree = tree.isEmpty() ? QString() : QFileInfo(tree).canonicalFilePath();
    // With an empty program URL the desktop look-up has no folder to start from, and only the bare
    // library name remains in its list.
    return TamarindLoaderEnvironment{
        .override = tamarindOverride(QProcessEnvironment::systemEnvironment()),
        .operatingSystem = QStringLiteral("linux"),
        .programUrl = exe.isEmpty() ? QUrl() : QUrl::fromLocalFile(exe),
        .developerBuild = tamarindDeveloperBuild(),
        .buildTree = canonicalTree,
        .fileExists = [](const QString& path) { return QFileInfo(path).isFile(); },
    };
}

std::vector<TamarindLibraryCandidate> resolveTamarindCandidates(const TamarindLoaderConfig&)
{
    return resolveTamarindCandidates(TamarindLoaderEnvironment::current());
}

std::vector<TamarindLibraryCandidate> resolveTamarindCandidates(const TamarindLoaderEnvironment& env)
{
    using Source = TamarindLibrarySource;
    // An override is the whole list: it is not checked for existence, and when it fails to open
    // nothing else is tried, so a wrong setting shows up as an error instead of being passed over.
    if (!env.override.isEmpty()) {
        return {{Source::path, env.override}};
    }
    // Only places the program itself fixes: a path relative to the working folder (and the loader
    // takes any relative path with a slash from there) could name a library planted wherever the
    // studio happened to be started.
    static const std::map<QString, std::vector<TamarindLibraryCandidate>> mobile = {
        {QStringLiteral("ios"),
         {{Source::process, std::nullopt},
          {Source::path, QStringLiteral("@executable_path/Frameworks/Tamarind.framework/Tamarind")},
          {Source::path, QStringLiteral("@executable_path/Frameworks/tamarind.framework/tamarind")}}},
        {QStringLiteral("android"),
         {{Source::path, QStringLiteral("libtamarind.so")},
          {Source::path, QStringLiteral("libtamarind_jni.so")}}},
    };
    // These lists are returned as they stand, without the existence test that desktop paths go
    // through.
    if (const auto it = mobile.find(env.operatingSystem); it != mobile.end()) {
        return it->second;
    }

    const QString name = tamarindLibraryFileName(env.operatingSystem);
    std::vector<TamarindLibraryCandidate> out;
    // Adds a path once, and only when it is absolute and present. An environment without a
    // fileExists function therefore adds nothing here.
    auto consider = [&](const QString& path) {
        const bool listed =
            std::any_of(out.begin(), out.end(), [&](const auto& c) { return c.path == path; });
        if (!listed && QDir::isAbsolutePath(path) && env.fileExists && env.fileExists(path)) {
            out.push_back({Source::path, path});
        }
    };
    if (env.programUrl.isLocalFile()) {
        const QString program = QDir::cleanPath(env.programUrl.toLocalFile());
        consider(QFileInfo(program).absolutePath() + QLatin1Char('/') + name);
        // A developer build run from its build tree takes the library that tree built.
        const QString tree = QDir::cleanPath(env.buildTree);
        // The slash keeps the match to whole folder names: with the tree /work/build,
        // /work/build/bin/studio lies inside it and /work/build2/studio does not. Both paths were
        // cleaned first, so they compare in the same form.
        if (env.developerBuild && QDir::isAbsolutePath(tree) && program.startsWith(tree + QLatin1Char('/'))) {
            consider(tree + QStringLiteral("/lib/") + name);
        }
    }
    // Added without a test, because only the loader knows its search folders. It comes last so
    // that files found by full path win, and it keeps the list from being empty.
    out.push_back({Source::path, name}); // the system's own library search
    return out;
}

std::shared_ptr<SharedLibrary>
loadLibraryFromCandidates(const std::vector<TamarindLibraryCandidate>& candidates,
                          const std::function<bool(const SharedLibrary&)>& probe)
{
    QStringList failures;
    for (const auto& candidate : candidates) {
        // The process itself can be opened whether or not the library is linked into it, so the
        // probe has to decide. Without a probe the candidate is rejected, and an error thrown here
        // counts as a failed probe.
        if (candidate.source == TamarindLibrarySource::process) {
            try {
                auto self = std::make_shared<SharedLibrary>(SharedLibrary::process());
                if (probe && probe(*self)) {
                    return self;
                }
            } catch (const SharedLibraryError&) {
            }
            failures << QStringLiteral("<process>: missing tamarind_ffi_abi_version");
            continue;
        }
        try {
            // For a path, opening is enough and the probe is not asked. A candidate that fails
            // leaves its reason behind and the loop moves on.
            return std::make_shared<SharedLibrary>(SharedLibrary::open(candidate.path.value_or(QString())));
        } catch (const SharedLibraryError& e) {
            failures << toString(candidate) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        }
    }
    // The message holds one reason per candidate in the order tried, joined by semicolons.
    throw TamarindException(
        2, QStringLiteral("Unable to locate libtamarind (set TAMARIND_LIB or TAMARIND_LIB_PATH): ") +
               (failures.isEmpty() ? QStringLiteral("no candidates tried")
                                   : failures.join(QStringLiteral("; "))));
}

std::optional<QString> resolveNativeAssetPath()
{
    const QString path = packagedCopyPath();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    try {
        const SharedLibrary library = SharedLibrary::open(path);
        // A file without the symbol throws here and ends as nullopt, like one that cannot be
        // opened. The pointer is used only while library is still in scope.
        auto* abi = reinterpret_cast<AbiVersionFn>(library.symbol(abiProbe));
        (void)abi(); // the version is not examined: answering is what counts
        // The path returned is the one reported for the function's own address, not the one that
        // was asked for.
        const QString file = SharedLibrary::moduleFileOf(reinterpret_cast<const void*>(abi));
        if (file.isEmpty()) {
            return std::nullopt;
        }
        return QFileInfo(file).absoluteFilePath();
    } catch (const SharedLibraryError&) {
        return std::nullopt;
    }
}

std::shared_ptr<SharedLibrary> tryOpenNativeAssetLibrary(const QProcessEnvironment& environment)
{
    // openTamarindLibrary tests this as well; the test here holds the rule for callers that come
    // directly. Every failure gives null instead of an exception, so the caller can go on to the
    // next source.
    if (!tamarindOverride(environment).isEmpty()) {
        return nullptr;
    }
    const auto path = resolveNativeAssetPath();
    if (!path) {
        return nullptr;
    }
    try {
        return std::make_shared<SharedLibrary>(SharedLibrary::open(*path));
    } catch (const SharedLibraryError&) {
        return nullptr;
    }
}

uint32_t tamarindAssetAbiVersion()
{
    const auto path = resolveNativeAssetPath();
    if (!path) {
        throw TamarindException(2, QStringLiteral("no packaged copy of libtamarind"));
    }
    try {
        // This is a second open, after the one in resolveNativeAssetPath, and it can fail on its
        // own. The error is then rethrown with the path in its text, so callers have a single
        // exception type to handle.
        const SharedLibrary library = SharedLibrary::open(*path);
        return reinterpret_cast<AbiVersionFn>(library.symbol(abiProbe))();
    } catch (const SharedLibraryError& e) {
        throw TamarindException(2, *path + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

std::shared_ptr<SharedLibrary> openTamarindLibrary()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With an override set, the packaged copy is passed over and the candidate list below holds
    // the override alone.
    if (tamarindOverride(environment).isEmpty()) {
        if (auto packaged = tryOpenNativeAssetLibrary(environment)) {
            return packaged;
        }
    }
    return loadLibraryFromCandidates(
        resolveTamarindCandidates(TamarindLoaderConfig{}),
        [](const SharedLibrary& library) { return library.hasSymbol(abiProbe); });
}
