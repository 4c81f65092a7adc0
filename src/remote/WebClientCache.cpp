/*
 * Unpacks a web client archive and swaps the result into the served cache folder. The steps build
 * on each other: resolveWebCacheFolder picks the place, prepareStaging copies the current files
 * beside it, extractWebClientArchive writes over that copy, and commitStaging exchanges the two
 * folders. They share no state but the folders on disk, so a caller that stops before the commit
 * leaves the served files as they were. Folder ownership and mode are checked with lstat, which
 * looks at a link itself and not at its target.
 */
#include "remote/WebClientCache.h"

#include "model/Logger.h"
#include "model/RegularFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace vsp::remote {

namespace {

log::Logger cacheLog() { return log::Logger::get(QStringLiteral("vsp.remote.server")); }

// Closes the archive without writing changes back, also when an exception leaves the extraction
// early.
struct ZipArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

const QStringList& webClientCoreFiles()
{
    static const QStringList files = {
        QStringLiteral("index.html"),    QStringLiteral("remote_bootstrap.js"),
        QStringLiteral("remote_app.js"), QStringLiteral("remote_loader.js"),
        QStringLiteral("manifest.json"), QStringLiteral("version.json"),
    };
    return files;
}

QString webClientLoaderScript() { return QStringLiteral("remote_loader.js"); }

bool isSafeArchiveEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QChar(0))) {
        return false;
    }
    // Refuses drive prefixes such as "C:/x"; a relative name like "a:b" is refused with them.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':')) {
        return false;
    }
    // One trailing slash marks a folder entry; left in place, "js/" would split into "js" and an
    // empty part and be refused.
    QString trimmed = name;
    if (trimmed.endsWith(QLatin1Char('/'))) {
        trimmed.chop(1);
    }
    for (const QString& part : trimmed.split(QLatin1Char('/'))) {
        // "a//b" gives an empty part, and "a/../../b" would climb out of the folder.
        if (part.isEmpty() || part == QStringLiteral(".") || part == QStringLiteral("..")) {
            return false;
        }
    }
    return true;
}

int extractWebClientArchive(const QByteArray& archive, const QString& folder, const ArchiveLimits& limits)
{
    if (archive.size() > limits.maxArchiveBytes) {
        throw WebClientError("The web client archive is larger than allowed");
    }
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the bytes owned by the caller: libzip reads them in place, so `archive` must
    // stay unchanged while `zip` is open.
    zip_source_t* source =
        zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw WebClientError("The web client archive cannot be read");
    }
    std::unique_ptr<zip_t, ZipArchiveCloser> zip(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!zip) {
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // and frees it.
        zip_source_free(source);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw WebClientError(("The web client archive does not decode: " + text).toStdString());
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    // Counts folder entries, links and unsafe names too, although the loop skips them.
    if (count < 0 || count > limits.maxEntries) {
        throw WebClientError("The web client archive has too many entries");
    }
    const QDir root(folder);
    std::int64_t total = 0;
    int written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME)) {
            throw WebClientError("The web client archive has an unreadable entry");
        }
        const QString name = QString::fromUtf8(stat.name);
        if (name.endsWith(QLatin1Char('/'))) {
            continue;
        }
        if (!isSafeArchiveEntryName(name)) {
            cacheLog().warning(QStringLiteral("Skipped web client archive entry outside the cache: ") + name);
            continue;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        // Archives made on Unix keep the file mode in the upper 16 bits of the attributes; a
        // link's content is its target path, which is of no use as a file.
        if (zip_file_get_external_attributes(zip.get(), zip_uint64_t(i), 0, &opsys, &attributes) == 0 &&
            opsys == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16)) {
            continue;
        }
        // Checked on the declared size before memory is taken for the entry. With the default
        // limits, 90 MiB already unpacked and an entry of 10 MiB stop here, since 100 is more than
        // 96.
        if (!(stat.valid & ZIP_STAT_SIZE) || std::int64_t(stat.size) > limits.maxEntryBytes ||
            total + std::int64_t(stat.size) > limits.maxTotalBytes) {
            throw WebClientError("The web client archive unpacks larger than allowed");
        }
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(zip.get(), zip_uint64_t(i), 0);
        if (!file) {
            throw WebClientError("The web client archive has an entry that does not open");
        }
        const zip_int64_t read = zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        // A short read means the data does not match the declared size, and the rest of the buffer
        // would be uninitialized bytes.
        if (read < 0 || zip_uint64_t(read) != stat.size) {
            throw WebClientError("The web client archive has a damaged entry");
        }
        total += read;
        const QString target = root.filePath(name);
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) {
            throw WebClientError("Cannot create a folder of the web client");
        }
        try {
            writeFileAtomically(target, bytes);
        } catch (const FileWriteError& e) {
            throw WebClientError(e.what());
        }
        ++written;
    }
    return written;
}

std::optional<QString> privateFolderProblem(const QString& path)
{
    if (path.isEmpty()) {
        return QStringLiteral("no folder was given");
    }
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return QStringLiteral("does not exist");
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        return QStringLiteral("is not a folder");
    }
    if (info.st_uid != ::getuid()) {
        return QStringLiteral("belongs to another user (uid %1)").arg(info.st_uid);
    }
    // Mode 0750 fails, as 0750 & 077 is 050; mode 0700 gives 0 and passes.
    if ((info.st_mode & 077) != 0) {
        return QStringLiteral("is open to other users (mode %1)").arg(info.st_mode & 0777, 4, 8, QLatin1Char('0'));
    }
    return std::nullopt;
}

void ensurePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info;
    if (::lstat(native.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
            throw WebClientError(("Not a folder: " + path).toStdString());
        }
        // Another user's folder, or one that others could write into, may hold their files:
        // making it private now would not make its contents ours.
        if (info.st_uid != ::getuid()) {
            throw WebClientError(("The folder belongs to another user: " + path).toStdString());
        }
        // Mode 0755 passes here (0755 & 022 is 0) and is narrowed below; 0775 gives 020 and is
        // refused.
        if ((info.st_mode & 022) != 0) {
            throw WebClientError(("Other users can write into the folder: " + path).toStdString());
        }
    } else {
        const QFileInfo file(path);
        // EEXIST is let through because the folder may have appeared since the lstat; the final
        // check then judges what is there.
        if (!QDir().mkpath(file.absolutePath()) ||
            (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)) {
            throw WebClientError(("Cannot create the folder " + path).toStdString());
        }
    }
    if (::chmod(native.constData(), 0700) != 0) {
        throw WebClientError(("Cannot make the folder private: " + path).toStdString());
    }
    // Judges the folder as it now stands, which also covers one that appeared after the first
    // lstat.
    if (const auto problem = privateFolderProblem(path)) {
        throw WebClientError(("The folder " + path + " " + *problem).toStdString());
    }
}

QString prepareStaging(const QString& cacheFolder)
{
    // cleanPath drops a trailing slash, so "/a/web_cache/" gives "/a/web_cache.staging" beside the
    // folder and not ".staging" inside it.
    const QString staging = QDir::cleanPath(cacheFolder) + QStringLiteral(".staging");
    // Leftovers of an earlier attempt go first: QFile::copy does not overwrite, so an old file
    // would make the copy below fail.
    QDir(staging).removeRecursively();
    ensurePrivateFolder(staging);
    const QDir source(cacheFolder);
    if (source.exists()) {
        QDirIterator it(cacheFolder, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString from = it.next();
            if (it.fileInfo().isSymLink()) {
                continue;
            }
            const QString to = staging + QLatin1Char('/') + source.relativeFilePath(from);
            QDir().mkpath(QFileInfo(to).absolutePath());
            if (!QFile::copy(from, to)) {
                throw WebClientError(("Cannot copy the web client file " + from).toStdString());
            }
        }
    }
    return staging;
}

void commitStaging(const QString& staging, const QString& cacheFolder)
{
    const QString cache = QDir::cleanPath(cacheFolder);
    // RENAME_EXCHANGE needs both paths to exist, so a first download swaps with an empty folder.
    ensurePrivateFolder(cache);
    const QByteArray from = QFile::encodeName(staging);
    const QByteArray to = QFile::encodeName(cache);
    // One exchange: requests see either the old client or the new one, never a half of each.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
        throw WebClientError(
            ("Cannot swap in the new web client: " + QString::fromLocal8Bit(std::strerror(errno)))
                .toStdString());
    }
    const QString previous = cache + QStringLiteral(".previous");
    QDir(previous).removeRecursively();
    // After the exchange `staging` names the old client. If it cannot be kept it is deleted
    // without an error, as the new client is already in place.
    if (::rename(from.constData(), QFile::encodeName(previous).constData()) != 0) {
        QDir(staging).removeRecursively();
    }
}

QString resolveWebCacheFolder(const std::optional<QString>& appSupportFolder)
{
    if (appSupportFolder && !appSupportFolder->isEmpty()) {
        const QString folder = QDir(*appSupportFolder).filePath(QStringLiteral("web_cache"));
        try {
            ensurePrivateFolder(folder);
            return folder;
        } catch (const WebClientError& e) {
            cacheLog().fine(QStringLiteral("Web cache folder unusable: ") + QString::fromUtf8(e.what()));
        }
    }
    cacheLog().fine(QStringLiteral("App support directory unavailable for web cache; using temp directory"));
    const QString own = QDir(QDir::tempPath()).filePath(QStringLiteral("vsp_web_cache-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(own);
    struct stat info;
    // Here an existing folder is used only if it is already private; unlike ensurePrivateFolder,
    // this does not tighten its mode.
    if (::lstat(native.constData(), &info) != 0) {
        if (::mkdir(native.constData(), 0700) == 0) {
            return own;
        }
    } else if (!privateFolderProblem(own)) {
        return own;
    }
    // The name is taken by someone else (or cannot be made): a fresh unique folder instead.
    QByteArray pattern =
        QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("vsp_web_cache-XXXXXX")));
    // mkdtemp replaces the X's in `pattern` with the name it made and creates the folder with mode
    // 0700.
    if (::mkdtemp(pattern.data()) != nullptr) {
        return QFile::decodeName(pattern);
    }
    throw WebClientError("No private folder for the web client can be made");
}

} // namespace vsp::remote
