#pragma once

#include <QString>

namespace vsp::app {

/// The platform's application-support folder for the studio, created when missing. Throws
/// std::runtime_error when the platform names none or it cannot be created.
QString resolveApplicationSupportFolder();

/// "<application support>/logs", always joined with a forward slash.
QString logsFolderOf(const QString& applicationSupport);

} // namespace vsp::app
