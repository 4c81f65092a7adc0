/*
 * Owns one dlopen handle per object: opening acquires it, symbol lookups borrow it, and
 * destruction or move assignment gives it back through dlclose. Addresses obtained from a lookup
 * are therefore usable only while the library stays loaded. Loader errors travel through dlerror,
 * which is cleared before a call and read straight after a failure.
 */
#include "export/SharedLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace {

QString lastLoaderError()
{
    // Reading the message also clears it, so a second call would yield only the fallback text.
    const char* text = dlerror();
    return text == nullptr ? QStringLiteral("unknown loader error") : QString::fromLocal8Bit(text);
}

} // namespace

SharedLibrary::SharedLibrary(void* handle)
    : handle_(handle)
{
}

SharedLibrary SharedLibrary::open(const QString& pathOrName)
{
    const QByteArray name = pathOrName.toLocal8Bit();
    dlerror();
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the symbols from libraries loaded later.
    void* handle = dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        QString text = lastLoaderError();
        // glibc starts its message with the path it was given; the caller names the path itself.
        const QString prefix = pathOrName + QStringLiteral(": ");
        // "libx.so: cannot open" becomes "cannot open"; text without the prefix passes unchanged.
        if (text.startsWith(prefix)) {
            text = text.mid(prefix.size());
        }
        throw SharedLibraryError(text.toStdString());
    }
    return SharedLibrary(handle);
}

SharedLibrary SharedLibrary::process()
{
    dlerror();
    void* handle = dlopen(nullptr, RTLD_NOW);
    if (handle == nullptr) {
        throw SharedLibraryError(lastLoaderError().toStdString());
    }
    return SharedLibrary(handle);
}

SharedLibrary::SharedLibrary(SharedLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr))
{
}

SharedLibrary& SharedLibrary::operator=(SharedLibrary&& other) noexcept
{
    // Self-assignment would otherwise close the handle and then keep it.
    if (this != &other) {
        if (handle_ != nullptr) {
            dlclose(handle_);
        }
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

SharedLibrary::~SharedLibrary()
{
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* SharedLibrary::symbol(const char* name) const
{
    dlerror();
    void* address = dlsym(handle_, name);
    // A symbol whose address is null counts as missing too.
    if (address == nullptr) {
        throw SharedLibraryError(lastLoaderError().toStdString());
    }
    return address;
}

bool SharedLibrary::hasSymbol(const char* name) const
{
    dlerror();
    return dlsym(handle_, name) != nullptr;
}

QString SharedLibrary::moduleFileOf(const void* address)
{
    Dl_info info{};
    // dladdr signals failure with zero.
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QString::fromLocal8Bit(info.dli_fname);
}
