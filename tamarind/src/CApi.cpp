// The C interface: every entry point catches whatever the presentation throws and turns it into
// a return code and the handle's last error, so nothing unwinds into the caller.
#include "Presentation.h"
#include "tamarind.h"

#include <cstdlib>
#include <new>
#include <string>

// The object behind the opaque handle of the C interface. It pairs one presentation with the text
// of its last failure; fixedError wins over lastError when both are set, because it points at a
// literal and can be set even when no string can be allocated.
struct tamarind_pptx {
    tamarind::Presentation presentation;
    std::string lastError;
    const char* fixedError = nullptr; // a message that needs no memory, for when there is none
};

namespace {

constexpr uint32_t abiVersion = 1;

// Runs body on the handle's presentation with both error texts reset first. A tamarind::Failure
// becomes its own code and message, bad_alloc becomes TAMARIND_E_NO_MEMORY, and anything else
// TAMARIND_E_INTERNAL. Bodies report failure by throwing, since their return value is not looked
// at.
template <typename F> int32_t guarded(tamarind_pptx* h, F&& body)
{
    // Without a handle there is nowhere to keep a message, so the caller gets the code alone.
    if (h == nullptr) {
        return TAMARIND_E_INVALID_ARGUMENT;
    }
    // Must be reset on each call: last_error prefers this pointer, and a stale one would hide the
    // message of a later failure.
    h->fixedError = nullptr;
    try {
        h->lastError.clear();
        body(h->presentation);
        return TAMARIND_OK;
    } catch (const tamarind::Failure& f) {
        // Copying the message can itself run out of memory, and an exception leaving this handler
        // would reach the C caller. The code returned is still the one of the original failure.
        try {
            h->lastError = f.message;
        } catch (...) {
            h->fixedError = "out of memory";
        }
        return f.code;
    } catch (const std::bad_alloc&) {
        h->fixedError = "out of memory";
        return TAMARIND_E_NO_MEMORY;
    } catch (...) {
        h->fixedError = "internal error";
        return TAMARIND_E_INTERNAL;
    }
}

// Returns true for a null p and puts "<what> is null" in lastError, from where the caller copies
// it into the Failure it throws. Nothing is thrown from here, even when the text cannot be built.
bool missing(tamarind_pptx* h, const void* p, const char* what)
{
    if (p != nullptr) {
        return false;
    }
    try {
        h->lastError = std::string(what) + " is null";
    } catch (...) {
    }
    return true;
}

// A length of 0 gives an empty view whatever data is, so a null pointer with no bytes is never
// turned into a view of its own.
std::string_view bytesOf(const void* data, size_t len)
{
    return len == 0 ? std::string_view{} : std::string_view(static_cast<const char*>(data), len);
}

} // namespace

extern "C" {

uint32_t tamarind_ffi_abi_version(void) { return abiVersion; }

// malloc(0) may return null, so a request for 0 bytes asks for 1; null then means that memory ran
// out.
void* tamarind_ffi_alloc(size_t size) { return std::malloc(size > 0 ? size : 1); }

void tamarind_ffi_free(void* p, size_t) { std::free(p); }

// Not run through guarded, as there is no handle yet to hold an error. *out is nulled first, so a
// caller that ignores the code finds null instead of an uninitialised pointer.
int32_t tamarind_pptx_ffi_create_blank(tamarind_pptx** out)
{
    if (out == nullptr) {
        return TAMARIND_E_INVALID_ARGUMENT;
    }
    *out = nullptr;
    try {
        *out = new tamarind_pptx{};
        return TAMARIND_OK;
    } catch (...) {
        return TAMARIND_E_NO_MEMORY;
    }
}

// Null is accepted, because delete does nothing with it.
void tamarind_pptx_ffi_close(tamarind_pptx* h) { delete h; }

const char* tamarind_pptx_ffi_last_error(tamarind_pptx* h)
{
    if (h == nullptr) {
        return nullptr;
    }
    return h->fixedError != nullptr ? h->fixedError : h->lastError.c_str();
}

// The outputs are cleared before saving, so a failed save leaves null and 0 in them. On success
// the buffer belongs to the caller.
int32_t tamarind_pptx_ffi_save_mem(tamarind_pptx* h, uint8_t** outData, size_t* outLen)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        if (missing(h, outData, "outData") || missing(h, outLen, "outLen")) {
            throw tamarind::Failure{TAMARIND_E_INVALID_ARGUMENT, h->lastError};
        }
        *outData = nullptr;
        *outLen = 0;
        p.save(outData, outLen);
    });
}

// Has to stay std::free, because the buffer comes from std::realloc in MemorySink. The length is
// not needed.
void tamarind_pptx_ffi_mem_free(void* data, size_t) { std::free(data); }

int32_t tamarind_pptx_ffi_set_slide_size(tamarind_pptx* h, int64_t cx, int64_t cy)
{
    return guarded(h, [&](tamarind::Presentation& p) { p.setSlideSize(cx, cy); });
}

// Has no return code to give, so a null handle counts as 0 slides and the last error stays as it
// was.
size_t tamarind_pptx_ffi_slide_count(tamarind_pptx* h)
{
    return h == nullptr ? 0 : h->presentation.slideCount();
}

// For use inside a guarded body only: it needs h in scope and throws. The argument's own spelling
// goes into the message, so TAMARIND_REQUIRE(outId) reports "outId is null".
#define TAMARIND_REQUIRE(ptr)                                                                                \
    if (missing(h, ptr, #ptr)) {                                                                             \
        throw tamarind::Failure{TAMARIND_E_INVALID_ARGUMENT, h->lastError};                                  \
    }

int32_t tamarind_pptx_ffi_add_slide(tamarind_pptx* h, int layout, size_t* outIndex)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        TAMARIND_REQUIRE(outIndex);
        (void)layout; // every slide is built on the one blank layout
        *outIndex = p.addSlide();
    });
}

int32_t tamarind_pptx_ffi_slide_id(tamarind_pptx* h, size_t index, uint32_t* outId)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        TAMARIND_REQUIRE(outId);
        *outId = p.slide(index).id;
    });
}

int32_t tamarind_pptx_ffi_slide_index_by_id(tamarind_pptx* h, uint32_t id, size_t* outIndex)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        TAMARIND_REQUIRE(outIndex);
        *outIndex = p.indexOfId(id);
    });
}

size_t tamarind_pptx_ffi_slide_shape_count(tamarind_pptx* h, size_t slideIndex)
{
    // The index is checked here because slide() throws for a bad one, and this function has no
    // guarded around it to stop the exception.
    if (h == nullptr || slideIndex >= h->presentation.slideCount()) {
        return 0;
    }
    return h->presentation.slide(slideIndex).shapes.size();
}

int32_t tamarind_pptx_ffi_add_textbox(tamarind_pptx* h, size_t slideIndex, int64_t x, int64_t y, int64_t cx,
                                      int64_t cy, const char* name, uint32_t* outShapeId)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        // Checked before the box is added; otherwise the slide would gain a shape whose id the
        // caller never learns.
        TAMARIND_REQUIRE(outShapeId);
        *outShapeId = p.addTextBox(slideIndex, x, y, cx, cy, name == nullptr ? "" : name);
    });
}

int32_t tamarind_pptx_ffi_shape_add_run(tamarind_pptx* h, size_t slideIndex, uint32_t shapeId,
                                        const char* text, const char* font, double sizePt, uint32_t rgb,
                                        int bold, int italic, const char* extra)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        TAMARIND_REQUIRE(text);
        (void)extra; // reserved
        // A null font counts as an empty one, which leaves the typeface out of the run so that the
        // theme's font applies.
        p.addRun(slideIndex, shapeId, text, font == nullptr ? "" : font, sizePt, rgb, bold != 0, italic != 0);
    });
}

int32_t tamarind_pptx_ffi_shape_set_text_align_by_id(tamarind_pptx* h, size_t slideIndex, uint32_t shapeId,
                                                     const char* align, const char* anchor)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        TAMARIND_REQUIRE(align);
        TAMARIND_REQUIRE(anchor);
        p.setTextAlign(slideIndex, shapeId, align, anchor);
    });
}

int32_t tamarind_pptx_ffi_add_image_mem(tamarind_pptx* h, size_t slideIndex, const void* data, size_t len,
                                        int64_t x, int64_t y, int64_t cx, int64_t cy, uint32_t* outShapeId)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        TAMARIND_REQUIRE(outShapeId);
        // Null is refused only together with a length, before bytesOf builds a view over it.
        if (len > 0) {
            TAMARIND_REQUIRE(data);
        }
        *outShapeId = p.addPicture(slideIndex, bytesOf(data, len), x, y, cx, cy);
    });
}

int32_t tamarind_pptx_ffi_set_slide_bg_solid(tamarind_pptx* h, size_t slideIndex, uint32_t rgb)
{
    return guarded(h, [&](tamarind::Presentation& p) { p.setBackgroundSolid(slideIndex, rgb); });
}

int32_t tamarind_pptx_ffi_set_slide_bg_gradient_ex(tamarind_pptx* h, size_t slideIndex, int radial,
                                                   int reserved, int32_t angle, const int32_t* positions,
                                                   const uint32_t* rgbs, size_t count)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        (void)reserved;
        // positions and rgbs must both hold count entries. With a count of 0 they are not looked
        // at, and setBackgroundGradient then refuses the empty list.
        if (count > 0) {
            TAMARIND_REQUIRE(positions);
            TAMARIND_REQUIRE(rgbs);
        }
        std::vector<tamarind::GradientStop> stops;
        stops.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            stops.push_back({positions[i], rgbs[i]});
        }
        p.setBackgroundGradient(slideIndex, radial != 0, angle, std::move(stops));
    });
}

int32_t tamarind_pptx_ffi_set_slide_bg_image(tamarind_pptx* h, size_t slideIndex, const void* data,
                                             size_t len, int, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             int, uint32_t)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        if (len > 0) {
            TAMARIND_REQUIRE(data);
        }
        p.setBackgroundPicture(slideIndex, bytesOf(data, len));
    });
}

int32_t tamarind_pptx_ffi_set_notes(tamarind_pptx* h, size_t slideIndex, const char* text)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        TAMARIND_REQUIRE(text);
        p.setNotes(slideIndex, text);
    });
}

int32_t tamarind_pptx_ffi_set_transition_ex(tamarind_pptx* h, size_t slideIndex, int type, int speed,
                                            const char* options, int advanceOnClick,
                                            unsigned int advanceAfterMs)
{
    return guarded(h, [&](tamarind::Presentation& p) {
        // Null options are the same as an empty string, which every transition type accepts and
        // which leaves its attributes out.
        p.setTransition(slideIndex, type, speed, options == nullptr ? "" : options, advanceOnClick != 0,
                        advanceAfterMs);
    });
}

// Release functions of document kinds this library does not write; they exist so that callers
// that look all of them up find them.
void tamarind_docx_ffi_close(void*) {}
void tamarind_xlsx_ffi_close(void*) {}
void tamarind_ffi_io_close(void*) {}
void tamarind_docx_ffi_stream_close(void*) {}
void tamarind_docx_ffi_reader_close(void*) {}
void tamarind_xlsx_ffi_stream_close(void*) {}
void tamarind_xlsx_ffi_reader_close(void*) {}
void tamarind_pptx_ffi_stream_close(void*) {}
void tamarind_pptx_ffi_reader_close(void*) {}
// Unlike the release functions above, this one does free its argument, so it may be given only
// memory from the malloc family, such as that of tamarind_ffi_alloc.
void tamarind_ffi_free_ptr(void* p) { std::free(p); }

} // extern "C"
