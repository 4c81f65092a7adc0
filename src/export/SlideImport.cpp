#include "export/SlideImport.h"

#include "WholePicture.h"
#include "model/NaturalCompare.h"
#include "model/RegularFile.h"
#include "render/PictureDecoder.h"
#include "render/PictureProvider.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <zip.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vsp {
namespace {

QString extensionOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

QString fileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

ServiceImageItem itemFor(const QString& fileName, const QString& path)
{
    ServiceImageItem item;
    item.uniqueId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    item.label = slidePictureLabel(fileName);
    item.imageUrl = path;
    return item;
}

/// An entry name that could reach outside the folder it is unpacked into, on any platform.
bool leavesItsFolder(const QString& name)
{
    static const QRegularExpression driveLetter(QStringLiteral("^[A-Za-z]:"));
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        driveLetter.match(name).hasMatch() || name.contains(QChar(0))) {
        return true;
    }
    const QStringList parts = name.split(QLatin1Char('/'));
    return std::any_of(parts.begin(), parts.end(),
                       [](const QString& part) { return part == QStringLiteral(".."); });
}

/// The archive of an opened file, read through a descriptor of its own (libzip closes it with
/// the archive); null with `error` set when it is no ZIP archive.
zip_t* openZip(QFile& file, int* error)
{
#ifdef Q_OS_UNIX
    const int fd = ::dup(file.handle());
    if (fd < 0) {
        *error = ZIP_ER_OPEN;
        return nullptr;
    }
    zip_t* archive = zip_fdopen(fd, ZIP_RDONLY, error);
    if (!archive) {
        ::close(fd);
    }
    return archive;
#else
    return zip_open(QFile::encodeName(file.fileName()).constData(), ZIP_RDONLY, error);
#endif
}

struct Entry {
    zip_uint64_t index = 0;
    QString name; // as the archive names it, folders included
    QString fileName;
};

/// A name in `folder` that no file has yet: "name.png", else "name (2).png", "name (3).png", ...
QString freeNameIn(const QDir& folder, const QString& fileName, const QStringList& taken)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString stem = dot <= 0 ? fileName : fileName.left(dot);
    const QString suffix = dot <= 0 ? QString() : fileName.mid(dot);
    QString candidate = fileName;
    for (int n = 2; folder.exists(candidate) || taken.contains(candidate, Qt::CaseInsensitive); ++n) {
        candidate = QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix);
    }
    return candidate;
}

/// A picture that passed checkPicture: as it decodes, and the pixels its header declares.
struct CheckedPicture {
    QImage image;
    qint64 declaredPixels = 0;
};

/// Refuses bytes that would not show as a picture: the format is read from the content (a name
/// ending in .png proves nothing), the declared size must be within the decoder's limits and the
/// whole picture must decode; a PNG or JPEG must also run whole to its end, as the presentation
/// export requires (a decoder shows a cut-short one half grey and says nothing).
CheckedPicture checkPicture(const QString& name, const QByteArray& bytes)
{
    static const QList<QByteArray> formats{"png", "jpeg", "webp", "bmp", "gif", "tiff"};
    QByteArray data = bytes; // shared, not copied
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (!formats.contains(format)) {
        throw SlideImportError(QStringLiteral("%1 is not a picture (PNG, JPEG, WebP, BMP, GIF or TIFF)")
                                   .arg(name)
                                   .toStdString());
    }
    const bool whole =
        (format != "png" && format != "jpeg") ||
        tamarind::wholePictureKind({bytes.constData(), static_cast<std::size_t>(bytes.size())}) !=
            tamarind::PictureKind::none;
    const QSize declared = reader.size();
    QImage image = whole ? decodePicture(bytes) : QImage();
    if (image.isNull()) {
        throw SlideImportError(
            QStringLiteral("The picture %1 cannot be read: it is damaged, cut short or too large")
                .arg(name)
                .toStdString());
    }
    const QSize size = declared.isValid() ? declared : image.size();
    return {.image = std::move(image), .declaredPixels = qint64(size.width()) * size.height()};
}

// What an unpacked picture may cost on disk. A picture's bytes are kept as they are (so an
// ordinary picture is copied unchanged) while they are within what any encoding of its pixels
// needs: 8 bytes a pixel (16-bit RGBA stored without compression) and 64 KiB beside them for a
// colour profile and camera data. Beyond that the bytes carry something other than the picture
// (a chunk of padding, junk after the data), and the picture is written as a PNG of its pixels.
constexpr qint64 kMaxBytesPerPixel = 8;
constexpr qint64 kPictureDataAllowance = 64 * 1024;
// Padding that compresses well passes a bound per pixel on a large picture of one colour, and
// entries of one archive may share their packed bytes; so the pictures of an archive together
// may take at most this many times the archive's size on disk (and 1 MiB beside, for small
// archives). Already compressed pictures (PNG, JPEG, WebP) unpack to about their packed size;
// pictures past the bound are written as PNGs, and an archive that still passes it is refused.
constexpr qint64 kMaxUnpackedPerArchiveByte = 4;
constexpr qint64 kArchiveAllowance = 1024 * 1024;

bool costsMoreThanItShows(const QByteArray& bytes, const CheckedPicture& picture)
{
    return bytes.size() > kMaxBytesPerPixel * picture.declaredPixels + kPictureDataAllowance;
}

/// "name.png" for "name.jpg", "name" alone, ...
QString pngNameOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot <= 0 ? fileName : fileName.left(dot)) + QStringLiteral(".png");
}

/// What a failed import leaves behind is removed again: the pictures it wrote and the folders it
/// made for them.
class ImportRollback {
public:
    explicit ImportRollback(QString folder)
        : folder_(std::move(folder))
    {
    }
    ImportRollback(const ImportRollback&) = delete;
    ImportRollback& operator=(const ImportRollback&) = delete;
    ~ImportRollback()
    {
        if (committed_) {
            return;
        }
        for (const QString& file : files_) {
            QFile::remove(file);
        }
        for (const QString& made : madeFolders_) {
            QDir().rmdir(made);
        }
    }
    /// Makes the folder on the first call.
    QDir folder()
    {
        if (!made_) {
            for (QString missing = QDir::cleanPath(QDir(folder_).absolutePath()); !QFileInfo::exists(missing);
                 missing = QFileInfo(missing).absolutePath()) {
                madeFolders_ << missing; // deepest first
            }
            if (!QDir().mkpath(folder_)) {
                throw SlideImportError(
                    QStringLiteral("The folder %1 could not be created").arg(folder_).toStdString());
            }
            made_ = true;
        }
        return QDir(folder_);
    }
    void wrote(const QString& file) { files_ << file; }
    void commit() { committed_ = true; }

private:
    QString folder_;
    QStringList files_;
    QStringList madeFolders_;
    bool made_ = false;
    bool committed_ = false;
};

std::vector<ServiceImageItem> importArchive(const QString& path, const QString& importFolder,
                                            const SlideImportLimits& limits)
{
    // The archive is read through a descriptor of the checked file: a FIFO named .zip would
    // block the import forever, and a name checked but opened again could be swapped meanwhile.
    QFile archiveFile(path);
    try {
        openRegularFile(archiveFile);
    } catch (const FileOpenError& e) {
        throw SlideImportError(QStringLiteral("%1 cannot be read: %2")
                                   .arg(fileNameOf(path), QString::fromUtf8(e.what()))
                                   .toStdString());
    }
    const qint64 archiveBytes = archiveFile.size();
    int error = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(openZip(archiveFile, &error), [](zip_t* z) {
        if (z) {
            zip_discard(z);
        }
    });
    if (!archive) {
        throw SlideImportError(
            QStringLiteral("%1 is not a readable ZIP archive").arg(fileNameOf(path)).toStdString());
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > limits.maxEntries) {
        throw SlideImportError(QStringLiteral("The ZIP archive holds more than %1 entries")
                                   .arg(limits.maxEntries)
                                   .toStdString());
    }
    const auto tooLarge = [&](const QString& name) {
        return SlideImportError(QStringLiteral("The picture %1 in the ZIP archive is larger than %2 MB")
                                    .arg(name)
                                    .arg(limits.maxEntryBytes / (1024 * 1024))
                                    .toStdString());
    };
    const auto tooLargeTogether = [&] {
        return SlideImportError(
            QStringLiteral("The pictures in the ZIP archive are larger than %1 MB together")
                .arg(limits.maxTotalBytes / (1024 * 1024))
                .toStdString());
    };
    std::vector<Entry> kept;
    qint64 declared = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 ||
            !(stat.valid & ZIP_STAT_NAME)) {
            throw SlideImportError("The ZIP archive cannot be read");
        }
        const QString name = QString::fromUtf8(stat.name);
        if (leavesItsFolder(name)) {
            throw SlideImportError(
                QStringLiteral("The ZIP archive holds an entry whose name leaves its folder: %1")
                    .arg(name)
                    .toStdString());
        }
        const QString fileName = fileNameOf(name);
        if (name.endsWith(QLatin1Char('/')) || name.startsWith(QStringLiteral("__MACOSX")) ||
            fileName.startsWith(QLatin1Char('.')) || !isSupportedSlidePicture(fileName)) {
            continue;
        }
        // The sizes the archive declares refuse an archive before anything is unpacked; what the
        // entries really unpack to is counted again while they are read.
        const qint64 size = (stat.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(stat.size) : 0;
        if (size > limits.maxEntryBytes) {
            throw tooLarge(name);
        }
        declared += size;
        if (declared > limits.maxTotalBytes) {
            throw tooLargeTogether();
        }
        kept.push_back(Entry{.index = static_cast<zip_uint64_t>(i), .name = name, .fileName = fileName});
    }
    if (kept.empty()) {
        throw NoSlideImagesFound();
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        return naturalCompare(a.fileName, b.fileName) < 0;
    });

    ImportRollback rollback(importFolder);
    std::vector<ServiceImageItem> items;
    QStringList written;
    qint64 inflated = 0;
    const qint64 writeBudget = kMaxUnpackedPerArchiveByte * archiveBytes + kArchiveAllowance;
    qint64 toWrite = 0;
    constexpr qint64 chunk = 1 << 20;
    for (const Entry& entry : kept) {
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive.get(), entry.index, 0),
                                                               zip_fclose);
        if (!file) {
            throw SlideImportError(
                QStringLiteral("%1 in the ZIP archive cannot be read").arg(entry.name).toStdString());
        }
        // Unpacked a piece at a time, stopping as soon as the entry or the archive passes its
        // limit, whatever the entry declared.
        QByteArray bytes;
        while (true) {
            const qsizetype at = bytes.size();
            bytes.resize(at + chunk);
            const zip_int64_t read =
                zip_fread(file.get(), bytes.data() + at, static_cast<zip_uint64_t>(chunk));
            if (read < 0) {
                throw SlideImportError(
                    QStringLiteral("%1 in the ZIP archive cannot be read").arg(entry.name).toStdString());
            }
            bytes.resize(at + static_cast<qsizetype>(read));
            inflated += read;
            if (bytes.size() > limits.maxEntryBytes) {
                throw tooLarge(entry.name);
            }
            if (inflated > limits.maxTotalBytes) {
                throw tooLargeTogether();
            }
            if (read == 0) {
                break;
            }
        }
        const CheckedPicture picture = checkPicture(entry.name, bytes);
        QString fileName = entry.fileName;
        if (costsMoreThanItShows(bytes, picture) || toWrite + bytes.size() > writeBudget) {
            QByteArray png = encodePng(picture.image);
            // A PNG of the pixels larger than the bytes as they came would cost more, not less.
            if (!png.isEmpty() && png.size() < bytes.size()) {
                bytes = std::move(png);
                fileName = pngNameOf(entry.fileName);
            }
        }
        toWrite += bytes.size();
        if (toWrite > writeBudget) {
            throw SlideImportError(
                QStringLiteral("The pictures in the ZIP archive take more than %1 times the archive's size")
                    .arg(kMaxUnpackedPerArchiveByte)
                    .toStdString());
        }

        const QDir folder = rollback.folder();
        const QString stored = freeNameIn(folder, fileName, written);
        const QString target = folder.path() + QLatin1Char('/') + stored;
        try {
            writeFileAtomically(target, bytes);
        } catch (const FileWriteError& e) {
            throw SlideImportError(e.what());
        }
        rollback.wrote(target);
        written << stored;
        items.push_back(itemFor(entry.fileName, target));
    }
    rollback.commit();
    return items;
}

} // namespace

bool isSupportedSlidePicture(const QString& fileName)
{
    static const QStringList supported{"png", "jpg", "jpeg", "webp", "bmp", "gif", "tif", "tiff"};
    return supported.contains(extensionOf(fileName));
}

QString slidePictureLabel(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    QString label = dot < 0 ? fileName : fileName.left(dot);
    label.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    return label.trimmed();
}

QString defaultSlideImportFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    return QDir(base).filePath(QStringLiteral("vesperline/imported_slides"));
}

std::vector<ServiceImageItem> importSlidePictures(const QStringList& files, const QString& importFolder,
                                                  const SlideImportLimits& limits)
{
    if (files.size() == 1 && (fileNameOf(files[0]).toLower().endsWith(QStringLiteral(".zip")) ||
                              files[0].toLower().endsWith(QStringLiteral(".zip")))) {
        return importArchive(files[0], importFolder, limits);
    }
    QStringList pictures;
    for (const QString& file : files) {
        if (isSupportedSlidePicture(fileNameOf(file))) {
            pictures << file;
        }
    }
    std::stable_sort(pictures.begin(), pictures.end(), [](const QString& a, const QString& b) {
        return naturalCompare(fileNameOf(a), fileNameOf(b)) < 0;
    });
    // Picked pictures stay where they are, but each must be one.
    const PictureLimits readLimits{.maxEncodedBytes = limits.maxEntryBytes};
    std::vector<ServiceImageItem> items;
    for (const QString& picture : pictures) {
        const std::optional<QByteArray> bytes = readPictureFile(picture, readLimits);
        if (!bytes) {
            throw SlideImportError(
                QStringLiteral("%1 cannot be read as a picture (a regular file of at most %2 MB)")
                    .arg(fileNameOf(picture))
                    .arg(limits.maxEntryBytes / (1024 * 1024))
                    .toStdString());
        }
        checkPicture(fileNameOf(picture), *bytes);
        items.push_back(itemFor(fileNameOf(picture), picture));
    }
    return items;
}

} // namespace vsp
