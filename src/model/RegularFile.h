#pragma once

// Opening a file someone chose (a service file, a hymn record, a picture, an archive of
// pictures) only when it is a regular file. A FIFO blocks open() until a writer comes, and a
// device or a pipe never ends: a pool thread stuck there never finishes, and the process waits
// for it when it quits.

#include <QFile>
#include <stdexcept>

namespace vsp {

/// Why a file could not be opened for reading: the system's reason, or "not a regular file".
class FileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Opens `file` (whose file name is set) read-only when its path names a regular file, following
/// links. The path is checked before it is opened, so a device is not even opened, and the opened
/// file is checked again, so one swapped in between is refused too; the open itself never waits
/// (a FIFO without a writer is opened and refused at once). Throws FileOpenError otherwise. Any
/// thread.
void openRegularFile(QFile& file);

} // namespace vsp
