/* tamarind: a small writer of Office Open XML presentations with a plain C interface.
 *
 * Every function that can fail returns 0 on success and a non-zero code otherwise; the text of the
 * last failure on a handle is read with tamarind_pptx_ffi_last_error. Strings are NUL-terminated
 * UTF-8 and are only read during the call. Positions and sizes are in EMU (914400 per inch),
 * colours are 0xRRGGBB. Offsets are clamped to -27273042329600..27273042316900 and sizes to
 * 0..27273042316900, the range DrawingML allows. One handle may be used by one thread at a time. */
#ifndef TAMARIND_H
#define TAMARIND_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define TAMARIND_API __declspec(dllexport)
#else
#define TAMARIND_API __attribute__((visibility("default")))
#endif

typedef struct tamarind_pptx tamarind_pptx;

/* Return codes of the library. */
#define TAMARIND_OK 0
#define TAMARIND_E_INVALID_ARGUMENT (-1)
#define TAMARIND_E_NO_MEMORY (-2)
#define TAMARIND_E_ZIP (-3)
#define TAMARIND_E_BAD_PICTURE (-4)
#define TAMARIND_E_NOT_FOUND (-5)
#define TAMARIND_E_INTERNAL (-6)

TAMARIND_API uint32_t tamarind_ffi_abi_version(void);

/* Memory handed to the library by its callers. */
TAMARIND_API void* tamarind_ffi_alloc(size_t size);
TAMARIND_API void tamarind_ffi_free(void* p, size_t size);

TAMARIND_API int32_t tamarind_pptx_ffi_create_blank(tamarind_pptx** out);
TAMARIND_API void tamarind_pptx_ffi_close(tamarind_pptx* h);
/* Owned by the handle; valid until the next call on it. Never null for a live handle. */
TAMARIND_API const char* tamarind_pptx_ffi_last_error(tamarind_pptx* h);
/* The whole .pptx file; give the buffer back with tamarind_pptx_ffi_mem_free(data, len). */
TAMARIND_API int32_t tamarind_pptx_ffi_save_mem(tamarind_pptx* h, uint8_t** outData, size_t* outLen);
TAMARIND_API void tamarind_pptx_ffi_mem_free(void* data, size_t len);

TAMARIND_API int32_t tamarind_pptx_ffi_set_slide_size(tamarind_pptx* h, int64_t cx, int64_t cy);
TAMARIND_API size_t tamarind_pptx_ffi_slide_count(tamarind_pptx* h);
TAMARIND_API int32_t tamarind_pptx_ffi_add_slide(tamarind_pptx* h, int layout, size_t* outIndex);
TAMARIND_API int32_t tamarind_pptx_ffi_slide_id(tamarind_pptx* h, size_t index, uint32_t* outId);
TAMARIND_API int32_t tamarind_pptx_ffi_slide_index_by_id(tamarind_pptx* h, uint32_t id, size_t* outIndex);
TAMARIND_API size_t tamarind_pptx_ffi_slide_shape_count(tamarind_pptx* h, size_t slideIndex);

TAMARIND_API int32_t tamarind_pptx_ffi_add_textbox(tamarind_pptx* h, size_t slideIndex, int64_t x, int64_t y,
                                                   int64_t cx, int64_t cy, const char* name,
                                                   uint32_t* outShapeId);
/* Text after each line break starts a new paragraph of the text box. */
TAMARIND_API int32_t tamarind_pptx_ffi_shape_add_run(tamarind_pptx* h, size_t slideIndex, uint32_t shapeId,
                                                     const char* text, const char* font, double sizePt,
                                                     uint32_t rgb, int bold, int italic, const char* extra);
/* align: "l", "ctr", "r" or "just"; anchor: "t", "ctr" or "b". */
TAMARIND_API int32_t tamarind_pptx_ffi_shape_set_text_align_by_id(tamarind_pptx* h, size_t slideIndex,
                                                                  uint32_t shapeId, const char* align,
                                                                  const char* anchor);
/* data must be a whole PNG (every chunk to IEND, CRCs matching) or JPEG (markers to EOI) file;
 * anything else is TAMARIND_E_BAD_PICTURE. */
TAMARIND_API int32_t tamarind_pptx_ffi_add_image_mem(tamarind_pptx* h, size_t slideIndex, const void* data,
                                                     size_t len, int64_t x, int64_t y, int64_t cx, int64_t cy,
                                                     uint32_t* outShapeId);

TAMARIND_API int32_t tamarind_pptx_ffi_set_slide_bg_solid(tamarind_pptx* h, size_t slideIndex, uint32_t rgb);
/* positions 0..100000; angle in degrees as in CSS: 90 runs left to right, 180 top to bottom. */
TAMARIND_API int32_t tamarind_pptx_ffi_set_slide_bg_gradient_ex(tamarind_pptx* h, size_t slideIndex,
                                                                int radial, int reserved, int32_t angle,
                                                                const int32_t* positions,
                                                                const uint32_t* rgbs, size_t count);
/* The eight trailing arguments are reserved and must be 0. */
TAMARIND_API int32_t tamarind_pptx_ffi_set_slide_bg_image(tamarind_pptx* h, size_t slideIndex,
                                                          const void* data, size_t len, int r0, int32_t r1,
                                                          int32_t r2, int32_t r3, int32_t r4, int32_t r5,
                                                          int r6, uint32_t r7);
TAMARIND_API int32_t tamarind_pptx_ffi_set_notes(tamarind_pptx* h, size_t slideIndex, const char* text);
/* type: 1 fade, 2 push, 3 wipe, 4 split, 5 cut, 8 zoom, 10 blinds, 11 checker, 12 circle, 13 dissolve,
 * 14 newsflash, 15 plus, 16 random, 17 wedge, 18 diamond. options: "thruBlk" (fade, cut); "l", "r",
 * "u", "d" (push, wipe); "horz:in", "vert:out", ... (split); "in", "out" (zoom); "horz", "vert"
 * (blinds, checker). speed: 0 fast, 1 medium, 2 slow. */
TAMARIND_API int32_t tamarind_pptx_ffi_set_transition_ex(tamarind_pptx* h, size_t slideIndex, int type,
                                                         int speed, const char* options, int advanceOnClick,
                                                         unsigned int advanceAfterMs);

/* Release functions of the document kinds; only the presentation kind is implemented here, the
 * others accept any pointer and do nothing. */
TAMARIND_API void tamarind_docx_ffi_close(void* p);
TAMARIND_API void tamarind_xlsx_ffi_close(void* p);
TAMARIND_API void tamarind_ffi_io_close(void* p);
TAMARIND_API void tamarind_docx_ffi_stream_close(void* p);
TAMARIND_API void tamarind_docx_ffi_reader_close(void* p);
TAMARIND_API void tamarind_xlsx_ffi_stream_close(void* p);
TAMARIND_API void tamarind_xlsx_ffi_reader_close(void* p);
TAMARIND_API void tamarind_pptx_ffi_stream_close(void* p);
TAMARIND_API void tamarind_pptx_ffi_reader_close(void* p);
TAMARIND_API void tamarind_ffi_free_ptr(void* p);

#ifdef __cplusplus
}
#endif

#endif
