#pragma once

// The binding layer in front of the native document library's C interface: functions bound by
// name at their first use, the release functions looked up at load, memory handed to the library
// from its own allocator, a per-call scratch arena and the owner of a document handle.
//
// Threads: the runtime belongs to the thread that first needs it and lives until that thread
// ends; a document and everything made from it is used on that thread only. Nothing here locks.

#include "export/SharedLibrary.h"
#include "export/TamarindException.h"
#include "tamarind.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

/// One bound function per C function of the library (the ABI probe aside), each looked up by its
/// symbol name at its first call and kept. A missing symbol fails that call with
/// SharedLibraryError (the loader's text), not a TamarindException.
class TamarindRawBindings {
public:
    explicit TamarindRawBindings(std::shared_ptr<SharedLibrary> library);

    void* tamarind_ffi_alloc(size_t size);
    void tamarind_ffi_free(void* p, size_t size);
    int32_t tamarind_pptx_ffi_create_blank(tamarind_pptx** out);
    void tamarind_pptx_ffi_close(tamarind_pptx* h);
    const char* tamarind_pptx_ffi_last_error(tamarind_pptx* h);
    int32_t tamarind_pptx_ffi_save_mem(tamarind_pptx* h, uint8_t** outData, size_t* outLen);
    void tamarind_pptx_ffi_mem_free(void* data, size_t len);
    int32_t tamarind_pptx_ffi_set_slide_size(tamarind_pptx* h, int64_t cx, int64_t cy);
    size_t tamarind_pptx_ffi_slide_count(tamarind_pptx* h);
    int32_t tamarind_pptx_ffi_add_slide(tamarind_pptx* h, int layout, size_t* outIndex);
    int32_t tamarind_pptx_ffi_slide_id(tamarind_pptx* h, size_t index, uint32_t* outId);
    int32_t tamarind_pptx_ffi_slide_index_by_id(tamarind_pptx* h, uint32_t id, size_t* outIndex);
    size_t tamarind_pptx_ffi_slide_shape_count(tamarind_pptx* h, size_t slideIndex);
    int32_t tamarind_pptx_ffi_add_textbox(tamarind_pptx* h, size_t slideIndex, int64_t x, int64_t y,
                                          int64_t cx, int64_t cy, const char* name, uint32_t* outShapeId);
    int32_t tamarind_pptx_ffi_shape_add_run(tamarind_pptx* h, size_t slideIndex, uint32_t shapeId,
                                            const char* text, const char* font, double sizePt, uint32_t rgb,
                                            int bold, int italic, const char* extra);
    int32_t tamarind_pptx_ffi_shape_set_text_align_by_id(tamarind_pptx* h, size_t slideIndex,
                                                         uint32_t shapeId, const char* align,
                                                         const char* anchor);
    int32_t tamarind_pptx_ffi_add_image_mem(tamarind_pptx* h, size_t slideIndex, const void* data, size_t len,
                                            int64_t x, int64_t y, int64_t cx, int64_t cy,
                                            uint32_t* outShapeId);
    int32_t tamarind_pptx_ffi_set_slide_bg_solid(tamarind_pptx* h, size_t slideIndex, uint32_t rgb);
    int32_t tamarind_pptx_ffi_set_slide_bg_gradient_ex(tamarind_pptx* h, size_t slideIndex, int radial,
                                                       int reserved, int32_t angle, const int32_t* positions,
                                                       const uint32_t* rgbs, size_t count);
    int32_t tamarind_pptx_ffi_set_slide_bg_image(tamarind_pptx* h, size_t slideIndex, const void* data,
                                                 size_t len, int a, int32_t b, int32_t c, int32_t d,
                                                 int32_t e, int32_t f, int g, uint32_t k);
    int32_t tamarind_pptx_ffi_set_notes(tamarind_pptx* h, size_t slideIndex, const char* text);
    int32_t tamarind_pptx_ffi_set_transition_ex(tamarind_pptx* h, size_t slideIndex, int type, int speed,
                                                const char* options, int advanceOnClick,
                                                unsigned int advanceAfterMs);

private:
    template <typename Fn> Fn bound(std::size_t slot, const char* name);

    std::shared_ptr<SharedLibrary> library_;
    std::array<void*, 22> slots_{};
};

/// The eleven release functions, looked up when the runtime is made (so the library must export
/// all of them); only the presentation's close is kept.
class TamarindFinalizers {
public:
    using Release = void (*)(void*);
    explicit TamarindFinalizers(const SharedLibrary& library);
    Release pptxClose() const { return pptxClose_; }

private:
    Release pptxClose_ = nullptr;
};

/// The opened library with its bindings.
struct TamarindRuntime {
    explicit TamarindRuntime(std::shared_ptr<SharedLibrary> library);
    std::shared_ptr<SharedLibrary> library;
    TamarindRawBindings raw;
    TamarindFinalizers finalizers;
};

/// The calling thread's runtime, made on first use by opening the library: throws
/// TamarindException code 2 when it is not found, SharedLibraryError when a release function is
/// missing. A failed attempt is not kept; the next call tries again.
class Tamarind {
public:
    static TamarindRuntime& runtime();
    static TamarindRawBindings& raw() { return runtime().raw; }
    static TamarindFinalizers& finalizers() { return runtime().finalizers; }
};

// Memory handed to the library, from its own allocator.

struct CStringSpan {
    char* pointer = nullptr;
    std::size_t size = 0; // bytes including the terminating NUL
};

/// tamarind_ffi_alloc of size (1 when size is 0 or less); throws code 1 on a null result.
void* allocRaw(std::int64_t size);
void freeRaw(void* p, std::int64_t size);
void** allocPtrOut();
void freePtrOut(void** cell);
CStringSpan allocCString(const QString& text);
/// The text up to the first NUL, malformed UTF-8 replaced; the empty text for null.
QString readBorrowed(const char* p);
uint32_t* allocUint32s(std::span<const uint32_t> values);
int32_t* ooAllocI32Arr(std::span<const int32_t> values);

using LastErrorFn = std::function<QString()>;

/// Nothing for 0; else throws TamarindException(rc, "<op>: <last error>") or "<op> (<rc>)".
void checkRc(int32_t rc, const QString& op, const LastErrorFn& lastError);

uint32_t callOutU32(const QString& op, const std::function<int32_t(uint32_t*)>& call,
                    const LastErrorFn& lastError);
std::size_t callOutSize(const QString& op, const std::function<int32_t(size_t*)>& call,
                        const LastErrorFn& lastError);

/// The handle when not closed and not null; else throws code 3 "Tamarind handle is closed".
tamarind_pptx* reqHandle(tamarind_pptx* handle, bool closed);

/// Makes a new document handle; on failure the half-made handle is closed and the error thrown
/// with the op "blank".
tamarind_pptx* openNative(const std::function<int32_t(tamarind_pptx**)>& create,
                          const std::function<const char*(tamarind_pptx*)>& lastError,
                          const std::function<void(tamarind_pptx*)>& close);

/// Runs a save-to-memory call and copies the library's buffer, which goes back to the library at
/// once (not when its data pointer is null).
QByteArray copyAndFreeMem(const std::function<int32_t(uint8_t**, size_t*)>& call,
                          const LastErrorFn& lastError, const std::function<void(void*, size_t)>& memFree);

/// Scratch native memory of one call, freed in reverse order of allocation by dispose() or when
/// the scope goes.
class OoScope {
public:
    OoScope() = default;
    OoScope(const OoScope&) = delete;
    OoScope& operator=(const OoScope&) = delete;
    ~OoScope();

    void* track(void* p, std::size_t size);
    const char* str(const QString& text);
    const char* opt(const std::optional<QString>& text);
    const uint32_t* u32Arr(std::span<const uint32_t> values);
    const void* bytesPtr(const QByteArray& bytes);
    uint32_t* outU32();
    size_t* outSz();
    void dispose();

private:
    std::vector<void*> pointers_;
    std::vector<std::size_t> sizes_;
};

/// What an owner of a document handle needs of the library for one kind of document.
struct OoOps {
    std::function<void(tamarind_pptx*)> close;
    std::function<const char*(tamarind_pptx*)> lastError;
    std::function<int32_t(tamarind_pptx*, uint8_t**, size_t*)> saveMem;
    std::function<void(void*, size_t)> memFree;
    TamarindFinalizers::Release release = nullptr;
};

/// The PowerPoint operation table of the calling thread's runtime.
const OoOps& pptxOps();

/// Owner of one document handle: closes it once, by close() or, when it goes unclosed, through
/// the registered release function.
class OoBox {
public:
    OoBox(tamarind_pptx* handle, const OoOps& ops);
    OoBox(const OoBox&) = delete;
    OoBox& operator=(const OoBox&) = delete;
    ~OoBox();

    bool closed() const { return handle_ == nullptr; }
    tamarind_pptx* req() const { return reqHandle(handle_, closed()); }
    QString err() const;
    void close();
    const OoOps& ops() const { return *ops_; }

private:
    tamarind_pptx* handle_ = nullptr;
    const OoOps* ops_ = nullptr;
    TamarindFinalizers::Release registered_ = nullptr;
};

/// A new PowerPoint document in a box.
std::shared_ptr<OoBox> ooPptxBox();

// Generic call forms of the object layer.

template <typename Body> auto withOo(const OoBox& box, Body&& body)
{
    tamarind_pptx* handle = box.req();
    OoScope scope;
    return body(handle, scope);
}

template <typename Body> void ooSt(const OoBox& box, Body&& body)
{
    const int32_t rc = withOo(box, body);
    checkRc(rc, QStringLiteral("tamarind"), [&box] { return box.err(); });
}

template <typename Body> uint32_t ooOutU32(const OoBox& box, Body&& body)
{
    return withOo(box, [&](tamarind_pptx* handle, OoScope& scope) {
        uint32_t* cell = scope.outU32();
        *cell = 0;
        checkRc(body(handle, scope, cell), QStringLiteral("tamarind"), [&box] { return box.err(); });
        return *cell;
    });
}

template <typename Body> std::size_t ooOutSz(const OoBox& box, Body&& body)
{
    return withOo(box, [&](tamarind_pptx* handle, OoScope& scope) {
        size_t* cell = scope.outSz();
        *cell = 0;
        checkRc(body(handle, scope, cell), QStringLiteral("tamarind"), [&box] { return box.err(); });
        return static_cast<std::size_t>(*cell);
    });
}

template <typename Body> std::size_t ooSz(const OoBox& box, Body&& body)
{
    return withOo(box,
                  [&](tamarind_pptx* handle, OoScope& scope) -> std::size_t { return body(handle, scope); });
}

QByteArray ooToBytes(const OoBox& box);

/// The current position of a slide id (op "slide").
std::size_t ooResolveIdxById(tamarind_pptx* handle, uint32_t id,
                             const std::function<int32_t(tamarind_pptx*, uint32_t, size_t*)>& indexById,
                             const LastErrorFn& lastError);
/// The id of the slide at a position; code 3 "slide <index> out of bounds (<count>)" outside.
uint32_t ooQueryIdByIdx(tamarind_pptx* handle, std::int64_t index, std::size_t count,
                        const std::function<int32_t(tamarind_pptx*, size_t, uint32_t*)>& idByIndex,
                        const LastErrorFn& lastError);
