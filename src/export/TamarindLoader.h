#pragma once

#include "export/SharedLibrary.h"

#include <QProcessEnvironment>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Finding and opening the native document library tamarind. Called from the worker that builds a
// presentation, once per runtime (see TamarindBindings.h).

enum class TamarindLibrarySource { process, path };

/// "TamarindLibrarySource.process" or "TamarindLibrarySource.path"
QString toString(TamarindLibrarySource source);

struct TamarindLibraryCandidate {
    TamarindLibrarySource source = TamarindLibrarySource::path;
    std::optional<QString> path = std::nullopt;
    friend bool operator==(const TamarindLibraryCandidate&, const TamarindLibraryCandidate&) = default;
};

/// "<process>" for a process candidate, else the path.
QString toString(const TamarindLibraryCandidate& candidate);

/// Handed to resolveTamarindCandidates; the look-up reads no setting from it.
struct TamarindLoaderConfig {
    friend bool operator==(const TamarindLoaderConfig&, const TamarindLoaderConfig&) = default;
};

/// What the candidate list depends on; current() reads the running process. The working folder
/// is not among it: a library is never looked for relative to where the studio was started.
struct TamarindLoaderEnvironment {
    QString override = {}; // TAMARIND_LIB_PATH, else TAMARIND_LIB
    QString operatingSystem = QStringLiteral("linux");
    QUrl programUrl = {};        // the running program's file
    bool developerBuild = false; // only then is the build tree's library searched
    QString buildTree = {};      // the folder the program was built in; searched when the program lies in it
    std::function<bool(const QString&)> fileExists = {};

    static TamarindLoaderEnvironment current();
};

/// TAMARIND_LIB_PATH when set and not empty, else TAMARIND_LIB (empty when unset).
QString tamarindOverride(const QProcessEnvironment& environment);
/// The library's file name on an operating system ("linux", "windows", "macos", ...).
QString tamarindLibraryFileName(const QString& operatingSystem);
/// True in builds for developers, false in builds made for packaging.
bool tamarindDeveloperBuild();
/// The build folder of a developer build (whose lib folder holds the library it built); empty in
/// builds made for packaging.
QString tamarindBuildTree();

std::vector<TamarindLibraryCandidate> resolveTamarindCandidates(const TamarindLoaderConfig& config);
std::vector<TamarindLibraryCandidate> resolveTamarindCandidates(const TamarindLoaderEnvironment& environment);

/// The first candidate that opens; probe decides for process candidates. Throws
/// TamarindException code 2 when none does.
std::shared_ptr<SharedLibrary>
loadLibraryFromCandidates(const std::vector<TamarindLibraryCandidate>& candidates,
                          const std::function<bool(const SharedLibrary&)>& probe);

/// The copy packaged with the application (the file beside the program), when it answers
/// tamarind_ffi_abi_version; nothing on any failure.
std::optional<QString> resolveNativeAssetPath();
std::shared_ptr<SharedLibrary> tryOpenNativeAssetLibrary(const QProcessEnvironment& environment);
/// tamarind_ffi_abi_version of the packaged copy; throws TamarindException code 2 without one.
uint32_t tamarindAssetAbiVersion();

/// The environment's override, else the packaged copy, else the candidate list. Throws
/// TamarindException code 2 when nothing opens.
std::shared_ptr<SharedLibrary> openTamarindLibrary();
