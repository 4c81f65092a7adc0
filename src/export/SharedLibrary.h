#pragma once

#include <QString>
#include <stdexcept>

/// The operating system's loader failed to open a library or to find one of its symbols.
class SharedLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A shared library opened at run time: by path, by bare name through the system's own search,
/// or the running process's own symbols. Closed when the object goes. Move-only.
class SharedLibrary {
public:
    /// Throws SharedLibraryError with the loader's error text.
    static SharedLibrary open(const QString& pathOrName);
    static SharedLibrary process();

    SharedLibrary(SharedLibrary&& other) noexcept;
    SharedLibrary& operator=(SharedLibrary&& other) noexcept;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    ~SharedLibrary();

    /// Throws SharedLibraryError when the library does not export the symbol.
    void* symbol(const char* name) const;
    bool hasSymbol(const char* name) const;
    /// The file of the module that holds an address, or an empty text.
    static QString moduleFileOf(const void* address);

private:
    explicit SharedLibrary(void* handle);
    void* handle_ = nullptr;
};
