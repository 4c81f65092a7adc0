#pragma once

#include <QString>
#include <exception>
#include <string>

/// A failure of the native document library or of its bindings. Codes: 1 native allocation
/// failed, 2 the library was not found, 3 misuse of the bindings (closed handle, mismatched
/// arrays, index out of range); any other code is a return code of the library.
class TamarindException : public std::exception {
public:
    TamarindException(int code, QString message);

    int code() const { return code_; }
    const QString& message() const { return message_; }
    /// "TamarindException(<code>): <message>"
    QString toString() const;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int code_ = 0;
    QString message_;
    std::string what_;
};
