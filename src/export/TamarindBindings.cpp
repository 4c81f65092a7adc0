/*
 * Calls the native presentation library through function pointers looked up by name, and wraps its
 * C conventions (return codes, out cells, library-owned buffers) in exceptions and owning objects.
 * A thread-local runtime holds the opened library, and the operation table points into that
 * runtime, so the table is dropped before a new runtime is made. A new document goes from
 * pptxOps() through openNative() into an OoBox, which later work asks for the handle. Arguments
 * and out cells come from the library's allocator and must go back with the size they were
 * allocated with. A non-zero return code becomes a TamarindException in checkRc().
 */
#include "export/TamarindBindings.h"

#include "export/TamarindLoader.h"

#include <cstring>

namespace {

// Index of each bound function in slots_. The array in the header has a fixed length of 22, which
// these enumerators fill exactly (0 to 21), so adding one means enlarging the array too.
enum Slot : std::size_t {
    sAlloc,
    sFree,
    sCreateBlank,
    sClose,
    sLastError,
    sSaveMem,
    sMemFree,
    sSetSlideSize,
    sSlideCount,
    sAddSlide,
    sSlideId,
    sSlideIndexById,
    sSlideShapeCount,
    sAddTextbox,
    sShapeAddRun,
    sShapeSetTextAlign,
    sAddImageMem,
    sSetBgSolid,
    sSetBgGradient,
    sSetBgImage,
    sSetNotes,
    sSetTransition,
};

// Builds the error text: op "slide" with rc 4 gives "slide (4)" when the library has no text, and
// "slide: no such id" when it reports "no such id". The code appears in the text only in the first
// form.
QString rcMessage(const QString& op, int32_t rc, const QString& text)
{
    return text.isEmpty() ? QStringLiteral("%1 (%2)").arg(op).arg(rc) : op + QStringLiteral(": ") + text;
}

thread_local std::unique_ptr<TamarindRuntime> currentRuntime;
// Its functions hold a plain pointer to the raw bindings inside currentRuntime, so this table is
// valid only for the runtime it was built from.
thread_local std::unique_ptr<OoOps> currentPptxOps;

} // namespace

// Looks up nothing yet. The shared pointer keeps the library open for as long as the cached
// addresses can be called.
TamarindRawBindings::TamarindRawBindings(std::shared_ptr<SharedLibrary> library)
    : library_(std::move(library))
{
}

template <typename Fn> Fn TamarindRawBindings::bound(std::size_t slot, const char* name)
{
    // Null means not looked up yet. When symbol() throws for a missing name the slot stays null,
    // so a later call tries the lookup again.
    if (slots_[slot] == nullptr) {
        slots_[slot] = library_->symbol(name);
    }
    return reinterpret_cast<Fn>(slots_[slot]);
}

// Takes the pointer type from the declaration in tamarind.h and the symbol name from the same
// token, so the two cannot drift apart. The :: is needed because inside the class the bare name
// would find the member function of the same name. Each function needs a slot of its own: with a
// shared slot, the address bound first would be called with the other function's signature.
#define TAMARIND_CALL(slot, fn, ...) bound<decltype(&::fn)>(slot, #fn)(__VA_ARGS__)

void* TamarindRawBindings::tamarind_ffi_alloc(size_t size)
{
    return TAMARIND_CALL(sAlloc, tamarind_ffi_alloc, size);
}
void TamarindRawBindings::tamarind_ffi_free(void* p, size_t size)
{
    TAMARIND_CALL(sFree, tamarind_ffi_free, p, size);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_create_blank(tamarind_pptx** out)
{
    return TAMARIND_CALL(sCreateBlank, tamarind_pptx_ffi_create_blank, out);
}
void TamarindRawBindings::tamarind_pptx_ffi_close(tamarind_pptx* h)
{
    TAMARIND_CALL(sClose, tamarind_pptx_ffi_close, h);
}
const char* TamarindRawBindings::tamarind_pptx_ffi_last_error(tamarind_pptx* h)
{
    return TAMARIND_CALL(sLastError, tamarind_pptx_ffi_last_error, h);
}
// The buffer left in outData stays the library's and goes back through tamarind_pptx_ffi_mem_free
// with the reported length, as copyAndFreeMem() does, not through tamarind_ffi_free.
int32_t TamarindRawBindings::tamarind_pptx_ffi_save_mem(tamarind_pptx* h, uint8_t** outData, size_t* outLen)
{
    return TAMARIND_CALL(sSaveMem, tamarind_pptx_ffi_save_mem, h, outData, outLen);
}
void TamarindRawBindings::tamarind_pptx_ffi_mem_free(void* data, size_t len)
{
    TAMARIND_CALL(sMemFree, tamarind_pptx_ffi_mem_free, data, len);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_set_slide_size(tamarind_pptx* h, int64_t cx, int64_t cy)
{
    return TAMARIND_CALL(sSetSlideSize, tamarind_pptx_ffi_set_slide_size, h, cx, cy);
}
size_t TamarindRawBindings::tamarind_pptx_ffi_slide_count(tamarind_pptx* h)
{
    return TAMARIND_CALL(sSlideCount, tamarind_pptx_ffi_slide_count, h);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_add_slide(tamarind_pptx* h, int layout, size_t* outIndex)
{
    return TAMARIND_CALL(sAddSlide, tamarind_pptx_ffi_add_slide, h, layout, outIndex);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_slide_id(tamarind_pptx* h, size_t index, uint32_t* outId)
{
    return TAMARIND_CALL(sSlideId, tamarind_pptx_ffi_slide_id, h, index, outId);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_slide_index_by_id(tamarind_pptx* h, uint32_t id,
                                                                 size_t* outIndex)
{
    return TAMARIND_CALL(sSlideIndexById, tamarind_pptx_ffi_slide_index_by_id, h, id, outIndex);
}
size_t TamarindRawBindings::tamarind_pptx_ffi_slide_shape_count(tamarind_pptx* h, size_t slideIndex)
{
    return TAMARIND_CALL(sSlideShapeCount, tamarind_pptx_ffi_slide_shape_count, h, slideIndex);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_add_textbox(tamarind_pptx* h, size_t slideIndex, int64_t x,
                                                           int64_t y, int64_t cx, int64_t cy,
                                                           const char* name, uint32_t* outShapeId)
{
    return TAMARIND_CALL(sAddTextbox, tamarind_pptx_ffi_add_textbox, h, slideIndex, x, y, cx, cy, name,
                         outShapeId);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_shape_add_run(tamarind_pptx* h, size_t slideIndex,
                                                             uint32_t shapeId, const char* text,
                                                             const char* font, double sizePt, uint32_t rgb,
                                                             int bold, int italic, const char* extra)
{
    return TAMARIND_CALL(sShapeAddRun, tamarind_pptx_ffi_shape_add_run, h, slideIndex, shapeId, text, font,
                         sizePt, rgb, bold, italic, extra);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_shape_set_text_align_by_id(tamarind_pptx* h, size_t slideIndex,
                                                                          uint32_t shapeId, const char* align,
                                                                          const char* anchor)
{
    return TAMARIND_CALL(sShapeSetTextAlign, tamarind_pptx_ffi_shape_set_text_align_by_id, h, slideIndex,
                         shapeId, align, anchor);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_add_image_mem(tamarind_pptx* h, size_t slideIndex,
                                                             const void* data, size_t len, int64_t x,
                                                             int64_t y, int64_t cx, int64_t cy,
                                                             uint32_t* outShapeId)
{
    return TAMARIND_CALL(sAddImageMem, tamarind_pptx_ffi_add_image_mem, h, slideIndex, data, len, x, y, cx,
                         cy, outShapeId);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_set_slide_bg_solid(tamarind_pptx* h, size_t slideIndex,
                                                                  uint32_t rgb)
{
    return TAMARIND_CALL(sSetBgSolid, tamarind_pptx_ffi_set_slide_bg_solid, h, slideIndex, rgb);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_set_slide_bg_gradient_ex(tamarind_pptx* h, size_t slideIndex,
                                                                        int radial, int reserved,
                                                                        int32_t angle,
                                                                        const int32_t* positions,
                                                                        const uint32_t* rgbs, size_t count)
{
    return TAMARIND_CALL(sSetBgGradient, tamarind_pptx_ffi_set_slide_bg_gradient_ex, h, slideIndex, radial,
                         reserved, angle, positions, rgbs, count);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_set_slide_bg_image(tamarind_pptx* h, size_t slideIndex,
                                                                  const void* data, size_t len, int a,
                                                                  int32_t b, int32_t c, int32_t d, int32_t e,
                                                                  int32_t f, int g, uint32_t k)
{
    return TAMARIND_CALL(sSetBgImage, tamarind_pptx_ffi_set_slide_bg_image, h, slideIndex, data, len, a, b, c,
                         d, e, f, g, k);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_set_notes(tamarind_pptx* h, size_t slideIndex,
                                                         const char* text)
{
    return TAMARIND_CALL(sSetNotes, tamarind_pptx_ffi_set_notes, h, slideIndex, text);
}
int32_t TamarindRawBindings::tamarind_pptx_ffi_set_transition_ex(tamarind_pptx* h, size_t slideIndex,
                                                                 int type, int speed, const char* options,
                                                                 int advanceOnClick,
                                                                 unsigned int advanceAfterMs)
{
    return TAMARIND_CALL(sSetTransition, tamarind_pptx_ffi_set_transition_ex, h, slideIndex, type, speed,
                         options, advanceOnClick, advanceAfterMs);
}

#undef TAMARIND_CALL

TamarindFinalizers::TamarindFinalizers(const SharedLibrary& library)
{
    // Ten of these addresses are dropped after the lookup. Their lookup still matters, because
    // symbol() throws for a missing name and so the constructor, and with it the runtime, fails.
    static const char* const names[] = {
        "tamarind_docx_ffi_close",        "tamarind_xlsx_ffi_close",        "tamarind_pptx_ffi_close",
        "tamarind_ffi_io_close",          "tamarind_docx_ffi_stream_close", "tamarind_docx_ffi_reader_close",
        "tamarind_xlsx_ffi_stream_close", "tamarind_xlsx_ffi_reader_close", "tamarind_pptx_ffi_stream_close",
        "tamarind_pptx_ffi_reader_close", "tamarind_ffi_free_ptr",
    };
    for (const char* name : names) {
        void* address = library.symbol(name);
        if (std::strcmp(name, "tamarind_pptx_ffi_close") == 0) {
            pptxClose_ = reinterpret_cast<Release>(address);
        }
    }
}

// In the initialisers, library means the member, which is declared first and is therefore already
// set when raw and finalizers read it. Moving it below them in the struct, or giving the parameter
// the same name, would hand them an unset or moved-from pointer.
TamarindRuntime::TamarindRuntime(std::shared_ptr<SharedLibrary> opened)
    : library(std::move(opened))
    , raw(library)
    , finalizers(*library)
{
}

TamarindRuntime& Tamarind::runtime()
{
    if (!currentRuntime) {
        // The old table points into a runtime that is gone, so it goes before a new one is made.
        // If opening throws, currentRuntime stays null and the next call starts here again.
        currentPptxOps.reset();
        currentRuntime = std::make_unique<TamarindRuntime>(openTamarindLibrary());
    }
    return *currentRuntime;
}

void* allocRaw(std::int64_t size)
{
    // Asking for 0 bytes yields a 1-byte block, so a null result can only mean failure. The caller
    // has to free such a block with size 1, since freeRaw() ignores a size of 0.
    void* p = Tamarind::raw().tamarind_ffi_alloc(size <= 0 ? 1 : static_cast<size_t>(size));
    if (p == nullptr) {
        throw TamarindException(1, QStringLiteral("tamarind_ffi_alloc failed"));
    }
    return p;
}

// Null is ignored, which lets cleanup code pass cells that were never allocated. The call goes
// through the runtime and may bind a symbol, so it can throw.
void freeRaw(void* p, std::int64_t size)
{
    if (p != nullptr && size > 0) {
        Tamarind::raw().tamarind_ffi_free(p, static_cast<size_t>(size));
    }
}

// The cell is nulled so that a call which fails without writing it reads back as null rather than
// as garbage.
void** allocPtrOut()
{
    auto** cell = static_cast<void**>(allocRaw(8));
    *cell = nullptr;
    return cell;
}

void freePtrOut(void** cell) { freeRaw(cell, 8); }

// The size counts UTF-8 bytes plus the terminator, not characters: "é" takes 2 bytes, so its size
// is 3. The caller owns the block and frees it with exactly this size.
CStringSpan allocCString(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    const std::size_t size = static_cast<std::size_t>(utf8.size()) + 1;
    auto* p = static_cast<char*>(allocRaw(static_cast<std::int64_t>(size)));
    std::memcpy(p, utf8.constData(), size - 1);
    p[size - 1] = '\0';
    return {p, size};
}

// Makes a copy, so the result stays usable after the library reuses or frees the text it lent.
QString readBorrowed(const char* p) { return p == nullptr ? QString() : QString::fromUtf8(p); }

// An empty span still gets room for one value, 4 bytes left unwritten, so the pointer is never
// null. Whoever frees the block must compute the size in the same way, as OoScope::u32Arr() does.
uint32_t* allocUint32s(std::span<const uint32_t> values)
{
    auto* p = static_cast<uint32_t*>(
        allocRaw(4 * static_cast<std::int64_t>(std::max<std::size_t>(values.size(), 1))));
    std::copy(values.begin(), values.end(), p);
    return p;
}

// Sized like allocUint32s(): 3 values take 12 bytes and none take 4. The block is not tracked by a
// scope; the caller frees it or passes it to OoScope::track() with that size.
int32_t* ooAllocI32Arr(std::span<const int32_t> values)
{
    auto* p = static_cast<int32_t*>(
        allocRaw(4 * static_cast<std::int64_t>(std::max<std::size_t>(values.size(), 1))));
    std::copy(values.begin(), values.end(), p);
    return p;
}

// The error text is fetched only for a non-zero rc, and an empty lastError function is allowed.
// Call this right after the library call, before another call on the same handle can replace the
// text.
void checkRc(int32_t rc, const QString& op, const LastErrorFn& lastError)
{
    if (rc == 0) {
        return;
    }
    throw TamarindException(rc, rcMessage(op, rc, lastError ? lastError() : QString()));
}

// Lends the library a 4-byte cell for one call and returns what it wrote. The value is read only
// after checkRc() has passed, and copied out before the cell is freed.
uint32_t callOutU32(const QString& op, const std::function<int32_t(uint32_t*)>& call,
                    const LastErrorFn& lastError)
{
    auto* cell = static_cast<uint32_t*>(allocRaw(4));
    try {
        *cell = 0;
        checkRc(call(cell), op, lastError);
        const uint32_t value = *cell;
        freeRaw(cell, 4);
        return value;
    } catch (...) {
        freeRaw(cell, 4);
        throw;
    }
}

// Works like callOutU32() with an 8-byte cell, enough for a size_t of up to 64 bits.
std::size_t callOutSize(const QString& op, const std::function<int32_t(size_t*)>& call,
                        const LastErrorFn& lastError)
{
    auto* cell = static_cast<size_t*>(allocRaw(8));
    try {
        *cell = 0;
        checkRc(call(cell), op, lastError);
        const std::size_t value = *cell;
        freeRaw(cell, 8);
        return value;
    } catch (...) {
        freeRaw(cell, 8);
        throw;
    }
}

tamarind_pptx* reqHandle(tamarind_pptx* handle, bool closed)
{
    if (closed || handle == nullptr) {
        throw TamarindException(3, QStringLiteral("Tamarind handle is closed"));
    }
    return handle;
}

tamarind_pptx* openNative(const std::function<int32_t(tamarind_pptx**)>& create,
                          const std::function<const char*(tamarind_pptx*)>& lastError,
                          const std::function<void(tamarind_pptx*)>& close)
{
    void** cell = allocPtrOut();
    try {
        auto** typed = reinterpret_cast<tamarind_pptx**>(cell);
        const int32_t rc = create(typed);
        tamarind_pptx* handle = *typed;
        // Success needs both rc 0 and a handle. With rc 0 and a null handle the exception carries
        // code 0 and the text "blank (0)".
        if (rc != 0 || handle == nullptr) {
            // The text is copied before close(), because it is asked for through the handle and
            // cannot be fetched once that is closed.
            const QString text = handle == nullptr ? QString() : readBorrowed(lastError(handle));
            if (handle != nullptr) {
                close(handle);
            }
            // The catch block below frees the cell for this throw, so it is not freed here.
            throw TamarindException(rc, rcMessage(QStringLiteral("blank"), rc, text));
        }
        freePtrOut(cell);
        return handle;
    } catch (...) {
        freePtrOut(cell);
        throw;
    }
}

QByteArray copyAndFreeMem(const std::function<int32_t(uint8_t**, size_t*)>& call,
                          const LastErrorFn& lastError, const std::function<void(void*, size_t)>& memFree)
{
    void** dataCell = allocPtrOut();
    size_t* sizeCell = nullptr;
    // May run while sizeCell is still null, when its allocation is what threw; freeRaw() skips it
    // then.
    auto freeCells = [&] {
        freeRaw(sizeCell, 8);
        freePtrOut(dataCell);
    };
    try {
        sizeCell = static_cast<size_t*>(allocRaw(8));
        *sizeCell = 0;
        // Throws on a non-zero rc before either cell is read, so the copying below sees only the
        // results of a successful save.
        checkRc(call(reinterpret_cast<uint8_t**>(dataCell), sizeCell), QStringLiteral("toBytes"), lastError);
        void* data = *dataCell;
        const size_t len = *sizeCell;
        QByteArray out;
        if (data != nullptr) {
            // Making the copy can run out of memory. The library's buffer is then handed back
            // before the exception goes on, because no later step knows about it.
            try {
                if (len > 0) {
                    out = QByteArray(static_cast<const char*>(data), static_cast<qsizetype>(len));
                }
            } catch (...) {
                memFree(data, len);
                throw;
            }
            // Uses the length the library reported, even when it is 0 and nothing was copied.
            memFree(data, len);
        }
        freeCells();
        return out;
    } catch (...) {
        freeCells();
        throw;
    }
}

OoScope::~OoScope() { dispose(); }

// Takes ownership of p from the moment it is called: the block is either recorded or freed before
// the exception leaves, so callers can pass a fresh allocation straight in. The size must be the
// allocated one, because dispose() frees with it.
void* OoScope::track(void* p, std::size_t size)
{
    try {
        pointers_.push_back(p);
    } catch (...) {
        freeRaw(p, static_cast<std::int64_t>(size));
        throw;
    }
    try {
        sizes_.push_back(size);
    } catch (...) {
        // Keeps both vectors the same length. dispose() reads them by one shared index, and a
        // leftover pointer would be freed a second time without a matching size.
        pointers_.pop_back();
        freeRaw(p, static_cast<std::int64_t>(size));
        throw;
    }
    return p;
}

// The pointer is valid until dispose() or the end of the scope, so it must not be kept beyond the
// call it was made for.
const char* OoScope::str(const QString& text)
{
    const CStringSpan s = allocCString(text);
    return static_cast<const char*>(track(s.pointer, s.size));
}

// A missing text becomes a null pointer, while a present but empty one becomes a pointer to a lone
// NUL, so the library can tell the two apart.
const char* OoScope::opt(const std::optional<QString>& text) { return text ? str(*text) : nullptr; }

const uint32_t* OoScope::u32Arr(std::span<const uint32_t> values)
{
    // Repeats the size rule of allocUint32s(), including the 4 bytes for an empty span; the two
    // must change together.
    return static_cast<const uint32_t*>(
        track(allocUint32s(values), 4 * std::max<std::size_t>(values.size(), 1)));
}

// Empty input gives a non-null pointer to 1 unwritten byte, so the real length has to be passed to
// the library separately.
const void* OoScope::bytesPtr(const QByteArray& bytes)
{
    const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(bytes.size()), 1);
    void* p = allocRaw(static_cast<std::int64_t>(size));
    if (!bytes.isEmpty()) {
        std::memcpy(p, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return track(p, size);
}

// The cell is not zeroed here; ooOutU32() and ooOutSz() in the header set it to 0 before the call.
uint32_t* OoScope::outU32() { return static_cast<uint32_t*>(track(allocRaw(4), 4)); }

size_t* OoScope::outSz() { return static_cast<size_t*>(track(allocRaw(8), 8)); }

void OoScope::dispose()
{
    // Runs from destructors: a failure to free is not worth a second exception.
    for (std::size_t i = pointers_.size(); i-- > 0;) {
        // The try sits inside the loop so that one failed free does not keep the remaining blocks
        // from being freed.
        try {
            freeRaw(pointers_[i], static_cast<std::int64_t>(sizes_[i]));
        } catch (...) {
        }
    }
    // Emptying both lists makes a second call harmless, such as the destructor's after an explicit
    // dispose().
    pointers_.clear();
    sizes_.clear();
}

const OoOps& pptxOps()
{
    // Comes before the check of the table, because making a new runtime resets currentPptxOps.
    TamarindRuntime& runtime = Tamarind::runtime();
    if (!currentPptxOps) {
        // The bindings live inside the heap-allocated runtime, so this address stays the same for
        // as long as the runtime exists.
        TamarindRawBindings* raw = &runtime.raw;
        currentPptxOps = std::make_unique<OoOps>(OoOps{
            .close = [raw](tamarind_pptx* h) { raw->tamarind_pptx_ffi_close(h); },
            .lastError = [raw](tamarind_pptx* h) { return raw->tamarind_pptx_ffi_last_error(h); },
            .saveMem = [raw](tamarind_pptx* h, uint8_t** data,
                             size_t* len) { return raw->tamarind_pptx_ffi_save_mem(h, data, len); },
            .memFree = [raw](void* data, size_t len) { raw->tamarind_pptx_ffi_mem_free(data, len); },
            .release = runtime.finalizers.pptxClose(),
        });
    }
    return *currentPptxOps;
}

// Takes over the handle but only points to ops, which must outlive the box for close(), err() and
// saving to work.
OoBox::OoBox(tamarind_pptx* handle, const OoOps& ops)
    : handle_(handle)
    , ops_(&ops)
    , registered_(handle != nullptr ? ops.release : nullptr)
{
}

OoBox::~OoBox()
{
    // Uses the plain function pointer resolved when the runtime was made, not ops_->close, which
    // may still have to look up its symbol and could throw out of a destructor. After close() both
    // fields are null and nothing happens.
    if (handle_ != nullptr && registered_ != nullptr) {
        registered_(handle_);
    }
}

// Gives an empty text for a closed box, so checkRc() falls back to the form with the code.
QString OoBox::err() const { return closed() ? QString() : readBorrowed(ops_->lastError(handle_)); }

void OoBox::close()
{
    // The box counts as closed before the library is called, so a repeated close(), or the
    // destructor after a throwing one, cannot close the handle twice.
    tamarind_pptx* taken = std::exchange(handle_, nullptr);
    registered_ = nullptr;
    if (taken != nullptr) {
        ops_->close(taken);
    }
}

std::shared_ptr<OoBox> ooPptxBox()
{
    const OoOps& ops = pptxOps();
    TamarindRawBindings& raw = Tamarind::raw();
    // Until the box exists nothing owns this handle, so the catch below closes it if allocating
    // the box fails.
    tamarind_pptx* handle =
        openNative([&raw](tamarind_pptx** out) { return raw.tamarind_pptx_ffi_create_blank(out); },
                   ops.lastError, ops.close);
    try {
        return std::make_shared<OoBox>(handle, ops);
    } catch (...) {
        ops.close(handle);
        throw;
    }
}

// Throws code 3 for a closed box before anything is allocated. The box stays open after saving and
// can be edited and saved again.
QByteArray ooToBytes(const OoBox& box)
{
    tamarind_pptx* handle = box.req();
    const OoOps& ops = box.ops();
    return copyAndFreeMem([&](uint8_t** data, size_t* len) { return ops.saveMem(handle, data, len); },
                          [&box] { return box.err(); }, ops.memFree);
}

// Positions can shift while ids identify a slide, so the result should be used at once rather than
// stored.
std::size_t ooResolveIdxById(tamarind_pptx* handle, uint32_t id,
                             const std::function<int32_t(tamarind_pptx*, uint32_t, size_t*)>& indexById,
                             const LastErrorFn& lastError)
{
    return callOutSize(
        QStringLiteral("slide"), [&](size_t* cell) { return indexById(handle, id, cell); }, lastError);
}

uint32_t ooQueryIdByIdx(tamarind_pptx* handle, std::int64_t index, std::size_t count,
                        const std::function<int32_t(tamarind_pptx*, size_t, uint32_t*)>& idByIndex,
                        const LastErrorFn& lastError)
{
    // The sign is tested first, so the cast to unsigned sees only values from 0 up. With 3 slides,
    // index 2 passes, while 3 gives "slide 3 out of bounds (3)" without calling the library.
    if (index < 0 || static_cast<std::uint64_t>(index) >= count) {
        throw TamarindException(3, QStringLiteral("slide %1 out of bounds (%2)").arg(index).arg(count));
    }
    return callOutU32(
        QStringLiteral("slide"),
        [&](uint32_t* cell) { return idByIndex(handle, static_cast<size_t>(index), cell); }, lastError);
}
