#pragma once

// Files are read and written only when they are regular files. Reading: a FIFO blocks open()
// until a writer comes, and a device or a pipe never ends: a pool thread stuck there never
// finishes, and the process waits for it when it quits. Writing: an atomic write renames its
// temporary file over the target, so a FIFO or a device node at the end of a link would be
// replaced (run as root, a system device), and an append to a FIFO blocks until a reader comes.
// One helper opens for reading, one writes atomically and one opens for appending; writers
// that hand the path to a library of their own (a database, QSettings) ask checkWritableFile.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <stdexcept>

namespace vsp {

/// Why a file could not be opened for reading: the system's reason, or "not a regular file".
class FileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Why a file could not be written: "Could not write <path>: <reason>", the reason being the
/// system's or "not a regular file".
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Opens `file` (whose file name is set) read-only when its path names a regular file, following
/// links. The path is checked before it is opened, so a device is not even opened, and the opened
/// file is checked again, so one swapped in between is refused too; the open itself never waits
/// (a FIFO without a writer is opened and refused at once). Throws FileOpenError otherwise. Any
/// thread.
void openRegularFile(QFile& file);

/// Throws FileWriteError ("Could not write <path>: not a regular file") when `path`, after its
/// links, names something that is there and is not a regular file: a directory, a FIFO, a
/// device, a socket. A missing file, or a link to nothing, passes: the writer makes a regular
/// file. For writers that hand the path to a library; the others use the two helpers below.
/// Any thread.
void checkWritableFile(const QString& path);

/// Writes `bytes` to `path` through a temporary file in the target's folder that replaces the
/// target only once it is complete and flushed, so a failure never leaves a half-written file.
/// A link to a regular file is followed and its target replaced; a target that is not a regular
/// file is refused before anything is written and again just before the rename. Throws
/// FileWriteError. Any thread.
void writeFileAtomically(const QString& path, const QByteArray& bytes);

/// Opens `file` (whose file name is set) for writing with `mode` (WriteOnly or ReadWrite,
/// Append as wanted; never truncates), making a regular file when there is none. Refused like
/// checkWritableFile, on the path before the open and on the opened file after it; the open
/// never waits (a FIFO without a reader is refused at once). Throws FileWriteError. Any thread.
void openRegularFileForWriting(QFile& file, QIODevice::OpenMode mode);

} // namespace vsp
