#pragma once

// Files are read and written only when they are regular files. Reading: a FIFO blocks open()
// until a writer comes, and a device or a pipe never ends: a pool thread stuck there never
// finishes, and the process waits for it when it quits. Writing: an atomic write renames its
// temporary file over the target, so a FIFO or a device node at the end of a link would be
// replaced (run as root, a system device), and an append to a FIFO blocks until a reader comes.
// One helper opens for reading, one writes atomically and one opens for appending; writers
// that hand the path to a library of their own (a database, QSettings) ask checkWritableFile.
// Whole-file readers (caches, event files, logs) read through readRegularFile, which also bounds
// the size: a huge or sparse file beside ours would otherwise be read whole into memory. Lock
// files (QLockFile, also under QSettings) are judged by checkLockFile before they are locked.

#include <QByteArray>
#include <QFile>
#include <QIODevice>
#include <QString>
#include <optional>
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

/// Reads the whole regular file at `path`, opened as openRegularFile opens (the open never waits).
/// None when nothing is there (no file, or a link to nothing). Throws FileOpenError when it is not
/// a regular file, when it holds more than `maxBytes` (checked on the opened file, and again on
/// what is read, so a file that grows meanwhile reads no further), or when it cannot be read.
/// Any thread.
std::optional<QByteArray> readRegularFile(const QString& path, qint64 maxBytes);

/// The most a lock file may hold: QLockFile writes a process id and two names.
inline constexpr qint64 maxLockFileBytes = 4096;

/// Throws FileOpenError when the QLockFile at `path` cannot be judged: something is there that
/// QLockFile did not make, so that locking would wait on it for good or block in reading it. That
/// is a link (to anything, or to nothing), a folder, a FIFO, a device or a socket ("not a regular
/// file"), another user's file or one this user may not write ("not this user's to replace"), a
/// file longer than maxLockFileBytes, or one whose first line is not a process id ("not a lock
/// file"), or an empty one older than a few seconds (a locker ended before it wrote its id). A
/// fresh empty file passes (another process is writing its lock), as does a missing one (the lock
/// makes it). The file QLockFile takes to replace a stale lock ("<path>.rmlock") is judged
/// alike. Reads only through readRegularFile; any thread.
void checkLockFile(const QString& path);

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
