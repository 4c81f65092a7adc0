#include "export/SlideImport.h"

#include "model/NaturalCompare.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <algorithm>
#include <memory>
#include <zip.h>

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

struct Entry {
    zip_uint64_t index = 0;
    QString fileName;
    qint64 size = 0;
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

std::vector<ServiceImageItem> importArchive(const QString& path, const QString& importFolder,
                                            const SlideImportLimits& limits)
{
    int error = 0;
    std::unique_ptr<zip_t, void (*)(zip_t*)> archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error), [](zip_t* z) {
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
    std::vector<Entry> kept;
    qint64 total = 0;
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
        const qint64 size = (stat.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(stat.size) : 0;
        if (size > limits.maxEntryBytes) {
            throw SlideImportError(QStringLiteral("The picture %1 in the ZIP archive is larger than %2 MB")
                                       .arg(name)
                                       .arg(limits.maxEntryBytes / (1024 * 1024))
                                       .toStdString());
        }
        total += size;
        if (total > limits.maxTotalBytes) {
            throw SlideImportError(
                QStringLiteral("The pictures in the ZIP archive are larger than %1 MB together")
                    .arg(limits.maxTotalBytes / (1024 * 1024))
                    .toStdString());
        }
        kept.push_back(Entry{.index = static_cast<zip_uint64_t>(i), .fileName = fileName, .size = size});
    }
    if (kept.empty()) {
        throw NoSlideImagesFound();
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        return naturalCompare(a.fileName, b.fileName) < 0;
    });

    QDir folder(importFolder);
    if (!folder.mkpath(QStringLiteral("."))) {
        throw SlideImportError(
            QStringLiteral("The folder %1 could not be created").arg(importFolder).toStdString());
    }
    std::vector<ServiceImageItem> items;
    QStringList written;
    for (const Entry& entry : kept) {
        // Read no more than the size the archive declared (bounded by the limit), whatever the
        // compressed data would unpack to.
        QByteArray bytes(static_cast<qsizetype>(entry.size), Qt::Uninitialized);
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> file(zip_fopen_index(archive.get(), entry.index, 0),
                                                               zip_fclose);
        if (!file) {
            throw SlideImportError(
                QStringLiteral("%1 in the ZIP archive cannot be read").arg(entry.fileName).toStdString());
        }
        qint64 done = 0;
        while (done < entry.size) {
            const zip_int64_t read =
                zip_fread(file.get(), bytes.data() + done, static_cast<zip_uint64_t>(entry.size - done));
            if (read <= 0) {
                throw SlideImportError(
                    QStringLiteral("%1 in the ZIP archive cannot be read").arg(entry.fileName).toStdString());
            }
            done += read;
        }
        const QString stored = freeNameIn(folder, entry.fileName, written);
        const QString target = folder.path() + QLatin1Char('/') + stored;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            throw SlideImportError(
                QStringLiteral("%1 could not be written: %2").arg(target, out.errorString()).toStdString());
        }
        written << stored;
        items.push_back(itemFor(entry.fileName, target));
    }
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
    std::vector<ServiceImageItem> items;
    for (const QString& picture : pictures) {
        items.push_back(itemFor(fileNameOf(picture), picture));
    }
    return items;
}

} // namespace vsp
