#include "export/TamarindLoader.h"

#include "export/TamarindException.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <map>

namespace {

const char* const abiProbe = "tamarind_ffi_abi_version";
using AbiVersionFn = uint32_t (*)();

QString programFile()
{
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
    return QStringLiteral("libtamarind.so");
}

bool tamarindDeveloperBuild()
{
#if VSP_DEVELOPER_BUILD
    return true;
#else
    return false;
#endif
}

TamarindLoaderEnvironment TamarindLoaderEnvironment::current()
{
    const QString exe = programFile();
    return TamarindLoaderEnvironment{
        .override = tamarindOverride(QProcessEnvironment::systemEnvironment()),
        .operatingSystem = QStringLiteral("linux"),
        .workingDirectory = QDir::currentPath(),
        .programUrl = exe.isEmpty() ? QUrl() : QUrl::fromLocalFile(exe),
        .developerBuild = tamarindDeveloperBuild(),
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
    if (!env.override.isEmpty()) {
        return {{Source::path, env.override}};
    }
    static const std::map<QString, std::vector<TamarindLibraryCandidate>> mobile = {
        {QStringLiteral("ios"),
         {{Source::process, std::nullopt},
          {Source::path, QStringLiteral("@executable_path/Frameworks/Tamarind.framework/Tamarind")},
          {Source::path, QStringLiteral("Tamarind.framework/Tamarind")},
          {Source::path, QStringLiteral("@executable_path/Frameworks/tamarind.framework/tamarind")},
          {Source::path, QStringLiteral("tamarind.framework/tamarind")}}},
        {QStringLiteral("android"),
         {{Source::path, QStringLiteral("libtamarind.so")},
          {Source::path, QStringLiteral("libtamarind_jni.so")}}},
    };
    if (const auto it = mobile.find(env.operatingSystem); it != mobile.end()) {
        return it->second;
    }

    const QString name = tamarindLibraryFileName(env.operatingSystem);
    std::vector<TamarindLibraryCandidate> out;
    QSet<QString> seen;
    auto consider = [&](const QString& path) {
        if (seen.contains(path)) {
            return;
        }
        seen.insert(path);
        const QString resolved = QDir::isRelativePath(path)
                                     ? QDir::cleanPath(QDir(env.workingDirectory).absoluteFilePath(path))
                                     : path;
        if (env.fileExists && env.fileExists(resolved)) {
            out.push_back({Source::path, path});
        }
    };
    // A library relative to the working folder is taken only in developer builds: an installed
    // studio must not load code from whatever folder it happened to be started in.
    if (env.developerBuild) {
        const QString relative = QStringLiteral("build/lib/") + name;
        consider(relative);
        consider(QStringLiteral("../../") + relative);
        consider(QStringLiteral("../../../") + relative);
        consider(env.workingDirectory + QStringLiteral("/build/lib/") + name);
    }
    if (env.programUrl.scheme() == QLatin1String("file")) {
        QString folder = QFileInfo(env.programUrl.toLocalFile()).absolutePath();
        for (int step = 0; step < 6; ++step) {
            consider((folder.endsWith(u'/') ? folder : folder + u'/') + QStringLiteral("build/lib/") + name);
            const QString parent = QFileInfo(folder).absolutePath();
            if (parent == folder) {
                break;
            }
            folder = parent;
        }
    }
    out.push_back({Source::path, name}); // the system's own library search
    return out;
}

std::shared_ptr<SharedLibrary>
loadLibraryFromCandidates(const std::vector<TamarindLibraryCandidate>& candidates,
                          const std::function<bool(const SharedLibrary&)>& probe)
{
    QStringList failures;
    for (const auto& candidate : candidates) {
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
            return std::make_shared<SharedLibrary>(SharedLibrary::open(candidate.path.value_or(QString())));
        } catch (const SharedLibraryError& e) {
            failures << toString(candidate) + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
        }
    }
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
        auto* abi = reinterpret_cast<AbiVersionFn>(library.symbol(abiProbe));
        (void)abi(); // the version is not examined: answering is what counts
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
        const SharedLibrary library = SharedLibrary::open(*path);
        return reinterpret_cast<AbiVersionFn>(library.symbol(abiProbe))();
    } catch (const SharedLibraryError& e) {
        throw TamarindException(2, *path + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
    }
}

std::shared_ptr<SharedLibrary> openTamarindLibrary()
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (tamarindOverride(environment).isEmpty()) {
        if (auto packaged = tryOpenNativeAssetLibrary(environment)) {
            return packaged;
        }
    }
    return loadLibraryFromCandidates(
        resolveTamarindCandidates(TamarindLoaderConfig{}),
        [](const SharedLibrary& library) { return library.hasSymbol(abiProbe); });
}
