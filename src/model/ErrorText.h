#pragma once

// The message of a caught exception, for toasts, logs and error states.

#include <QString>
#include <exception>

namespace vsp {

/// The exception's `what()`; `fallback` when it is empty or the exception is not a
/// `std::exception`.
inline QString errorText(const std::exception_ptr& error,
                         const QString& fallback = QStringLiteral("unknown error"))
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what());
        return text.isEmpty() ? fallback : text;
    } catch (...) {
        return fallback;
    }
}

} // namespace vsp
