#pragma once

// Picture slides from picture files, or from one ZIP archive of pictures. Picked pictures stay
// where they are; pictures of an archive are copied into the import folder first. An archive
// is read with limits: its entries may not name a place outside the import folder, their count
// and sizes are bounded (as declared, and again as they really unpack), and two entries of one
// name never overwrite each other (or a picture an earlier import left in the folder). Every
// file must decode as a picture before it becomes a slide; the first one that does not refuses
// the import, by name, and a refused import leaves nothing in the folder. An unpacked picture
// costs the disk what it shows: bytes far beyond what its pixels need (padding chunks, junk after
// the data) are replaced by a PNG of its pixels, and the pictures of an archive together take at
// most a few times the archive's own size.

#include "model/ServiceItem.h"

#include <QStringList>
#include <stdexcept>
#include <vector>

namespace vsp {

/// An archive or file the import refuses; the text says why.
class SlideImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The archive holds no supported picture.
class NoSlideImagesFound : public SlideImportError {
public:
    NoSlideImagesFound()
        : SlideImportError(
              "The selected ZIP archive did not contain any supported image files (.png, .jpg, .webp).")
    {
    }
};

struct SlideImportLimits {
    /// Entries of an archive, folders and skipped files included.
    int maxEntries = 2000;
    /// Bytes of one unpacked picture (of one picked file too).
    qint64 maxEntryBytes = 64ll * 1024 * 1024;
    /// Bytes of all unpacked pictures of one archive, counted as they are unpacked.
    qint64 maxTotalBytes = 1024ll * 1024 * 1024;
};

/// png, jpg, jpeg, webp, bmp, gif, tif, tiff (lower case, without the dot).
bool isSupportedSlidePicture(const QString& fileName);

/// The label of a picture: its file name without the extension, "_" and "-" as blanks, trimmed.
QString slidePictureLabel(const QString& fileName);

/// "imported_slides" in "vesperline" of the documents folder (of the temporary folder when the
/// platform has none).
QString defaultSlideImportFolder();

/// Picture slides of `files` in natural order of their file names: one ZIP archive (exactly one
/// file whose name ends with ".zip") unpacked into `importFolder`, else the supported pictures
/// among the files, referred to where they are. Throws NoSlideImagesFound for an archive
/// without pictures and SlideImportError (or std::runtime_error) when a file or archive cannot
/// be read or is no regular file, the archive is refused, a file is not a whole picture within
/// the decoder's limits (the message names it), the archive's pictures would take more than four
/// times its size even as PNGs, or a picture cannot be written. An archive's picture is written as
/// it is, unless its bytes pass 8 a pixel and 64 KiB or the archive's budget: then as a PNG of its
/// pixels ("name.png"), when that is smaller. Any thread.
std::vector<ServiceImageItem> importSlidePictures(const QStringList& files, const QString& importFolder,
                                                  const SlideImportLimits& limits = {});

} // namespace vsp
