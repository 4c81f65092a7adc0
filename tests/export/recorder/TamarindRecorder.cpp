// A stand-in for the native document library with the same C interface: it writes no file but
// records every call, so tests of the bindings can see exactly what reaches the library. Memory
// handed over is checked against the blocks this library's allocator gave out. Control functions
// (tamarind_recorder_*) let a test read the log and make calls fail.
#include "tamarind.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// C linkage keeps the names unmangled and default visibility keeps them exported even in a build
// that hides symbols, so a test can look them up by name.
#define RECORDER_API extern "C" __attribute__((visibility("default")))

// The body behind the handle that callers hold only as a pointer. The two vectors run in parallel:
// entry i of each belongs to slide i, and add_slide extends both together.
struct tamarind_pptx {
    std::vector<uint32_t> slideIds;
    std::vector<std::size_t> shapeCounts;
    // Kept until another failure overwrites it; a successful call does not clear it.
    std::string lastError;
};

namespace {

struct Failure {
    int32_t rc = 0;
    std::string message;
};

// One set of data for the whole process, shared by all handles. Each exported function that
// touches it takes the mutex first; the helpers below do not, because the mutex is not recursive
// and a second lock in the same call would hang.
struct State {
    std::mutex mutex;
    std::vector<std::string> log;
    // Holds the text whose pointer tamarind_recorder_log returns, so it has to live here and not
    // in that function.
    std::string joined;
    std::map<const void*, std::size_t> blocks; // live blocks from tamarind_ffi_alloc
    // Keyed by the short function name, with at most one planned failure for each; planning a
    // second replaces the first.
    std::map<std::string, Failure> failNext;
    bool blankReturnsNull = false;
    bool saveReturnsNull = false;
    long allocsLeft = -1; // -1: never fail
    // Slide ids start far from the slide indexes: the first slide has index 0 and id 100, so a
    // caller that swaps the two shows up in the log. The counter is shared by all presentations.
    uint32_t nextSlideId = 100;
    uint32_t nextShapeId = 1;
};

// Built on the first call, which C++ makes thread-safe, so it is ready however early the library
// is called.
State& state()
{
    static State s;
    return s;
}

// Expects the caller to hold the mutex, as do the helpers that follow.
void record(std::string line) { state().log.push_back(std::move(line)); }

// How a pointer handed to the library looks: the block size when it is one of ours.
std::string block(const void* p)
{
    // Only the start address of a live block is recognised. A pointer to an 8-byte block reads
    // "[8]", while one into its middle, or to a block already freed, reads "[foreign]".
    if (p == nullptr) {
        return "null";
    }
    const auto it = state().blocks.find(p);
    return it == state().blocks.end() ? "[foreign]" : "[" + std::to_string(it->second) + "]";
}

// Shows the text and then its block, so the room for the terminator can be checked: Hi in a 3-byte
// block reads "Hi"[3]. A null pointer reads null without quotes, which sets it apart from the text
// "null".
std::string str(const char* p)
{
    if (p == nullptr) {
        return "null";
    }
    return "\"" + std::string(p) + "\"" + block(p);
}

// Uses up the failure planned for symbol, if there is one, and returns true with rc set. Without a
// plan it returns false and leaves rc alone, so callers give rc a value beforehand.
bool failing(const char* symbol, tamarind_pptx* h, int32_t& rc)
{
    auto& s = state();
    const auto it = s.failNext.find(symbol);
    if (it == s.failNext.end()) {
        return false;
    }
    rc = it->second.rc;
    if (h != nullptr) {
        h->lastError = it->second.message;
    }
    // Erased only after the code and message have been copied, since the iterator is dead from
    // here on. This makes a planned failure hit one call; the next one succeeds.
    s.failNext.erase(it);
    return true;
}

std::string num(long long v) { return std::to_string(v); }

} // namespace

extern "C" {

uint32_t tamarind_ffi_abi_version(void) { return 7; }

void* tamarind_ffi_alloc(size_t size)
{
    std::lock_guard lock(state().mutex);
    auto& s = state();
    // Logged before the failure check, so a refused request still appears in the log.
    record("alloc(" + num(static_cast<long long>(size)) + ")");
    // The countdown stops at 0 and stays there: with 2 left, two calls succeed and the third and
    // all later ones return null until the limit is set again.
    if (s.allocsLeft == 0) {
        return nullptr;
    }
    if (s.allocsLeft > 0) {
        --s.allocsLeft;
    }
    // A request for 0 bytes gets one real byte, because malloc(0) may return null and would look
    // like a failure. The size noted below is still the 0 that was asked for, and free must name
    // that.
    void* p = std::malloc(size > 0 ? size : 1);
    // Fill with a pattern so a reader that trusts uninitialised bytes shows up.
    std::memset(p, 0xA5, size > 0 ? size : 1);
    s.blocks[p] = size;
    return p;
}

void tamarind_ffi_free(void* p, size_t size)
{
    std::lock_guard lock(state().mutex);
    auto& s = state();
    const auto it = s.blocks.find(p);
    // A pointer that was not handed out here is logged and left alone, because passing it to
    // std::free could corrupt the heap.
    if (it == s.blocks.end()) {
        record("free(" + num(static_cast<long long>(size)) + ") of an unknown block");
        return;
    }
    // A wrong size is only reported in the log. The block is freed and dropped from the live count
    // all the same, so a test for this mistake has to read the log.
    if (it->second != size) {
        record("free(" + num(static_cast<long long>(size)) + ") of a block of " +
               num(static_cast<long long>(it->second)));
    } else {
        record("free(" + num(static_cast<long long>(size)) + ")");
    }
    // malloc may hand out the same address again, so an entry left behind would make an unrelated
    // pointer look like a live block.
    s.blocks.erase(it);
    std::free(p);
}

int32_t tamarind_pptx_ffi_create_blank(tamarind_pptx** out)
{
    std::lock_guard lock(state().mutex);
    record("create_blank(" + block(out) + ")");
    int32_t rc = 0;
    // Made before the failure check so that a planned message has a handle to be stored in; the
    // caller can then read it through last_error.
    auto* h = new tamarind_pptx{};
    if (failing("create_blank", h, rc)) {
        *out = h; // a half-made handle that the caller must close
        return rc;
    }
    *out = state().blankReturnsNull ? nullptr : h;
    // This case reports success but hands over no handle, so the one just made is deleted here.
    // The switch stays on until it is turned off or the recorder is reset.
    if (state().blankReturnsNull) {
        delete h;
    }
    return 0;
}

void tamarind_pptx_ffi_close(tamarind_pptx* h)
{
    std::lock_guard lock(state().mutex);
    record("close");
    delete h;
}

const char* tamarind_pptx_ffi_last_error(tamarind_pptx* h)
{
    std::lock_guard lock(state().mutex);
    record("last_error");
    // An empty message is reported as null. The text belongs to the handle: the pointer ends with
    // close or when a later failure changes the message, so callers must copy it.
    return h == nullptr || h->lastError.empty() ? nullptr : h->lastError.c_str();
}

int32_t tamarind_pptx_ffi_save_mem(tamarind_pptx* h, uint8_t** outData, size_t* outLen)
{
    std::lock_guard lock(state().mutex);
    record("save_mem(" + block(outData) + ", " + block(outLen) + ")");
    int32_t rc = 0;
    if (failing("save_mem", h, rc)) {
        return rc;
    }
    // Success with no data, which is a different case from a planned failure: that one returns its
    // code and leaves both outputs unwritten.
    if (state().saveReturnsNull) {
        *outData = nullptr;
        *outLen = 0;
        return 0;
    }
    static const char bytes[] = "PK-recorded";
    // Comes from plain malloc and is not entered in the block map, so it does not count as a live
    // block and must go back through mem_free. sizeof counts the terminator, hence the minus one:
    // 12 becomes the 11 characters of the text.
    auto* data = static_cast<uint8_t*>(std::malloc(sizeof bytes - 1));
    std::memcpy(data, bytes, sizeof bytes - 1);
    *outData = data;
    *outLen = sizeof bytes - 1;
    return 0;
}

void tamarind_pptx_ffi_mem_free(void* data, size_t len)
{
    std::lock_guard lock(state().mutex);
    // The length is only logged, not compared with what save_mem gave out; a test has to look for
    // mem_free(11) itself.
    record("mem_free(" + num(static_cast<long long>(len)) + ")");
    std::free(data);
}

int32_t tamarind_pptx_ffi_set_slide_size(tamarind_pptx* h, int64_t cx, int64_t cy)
{
    std::lock_guard lock(state().mutex);
    record("set_slide_size(" + num(cx) + ", " + num(cy) + ")");
    int32_t rc = 0;
    // rc holds a planned code only when failing returns true. The other setters that keep no data
    // end in the same way.
    return failing("set_slide_size", h, rc) ? rc : 0;
}

size_t tamarind_pptx_ffi_slide_count(tamarind_pptx* h)
{
    std::lock_guard lock(state().mutex);
    record("slide_count");
    // The result is a bare count with no room for an error code, so planned failures are not
    // consulted here, nor in slide_shape_count.
    return h->slideIds.size();
}

int32_t tamarind_pptx_ffi_add_slide(tamarind_pptx* h, int layout, size_t* outIndex)
{
    std::lock_guard lock(state().mutex);
    record("add_slide(" + num(layout) + ", " + block(outIndex) + ")");
    int32_t rc = 0;
    if (failing("add_slide", h, rc)) {
        return rc;
    }
    // Reached only when no failure was planned, so a failed call adds no slide and uses up no id.
    // The first slide after a reset gets id 100 and index 0.
    h->slideIds.push_back(state().nextSlideId++);
    h->shapeCounts.push_back(0);
    *outIndex = h->slideIds.size() - 1;
    return 0;
}

int32_t tamarind_pptx_ffi_slide_id(tamarind_pptx* h, size_t index, uint32_t* outId)
{
    std::lock_guard lock(state().mutex);
    record("slide_id(" + num(static_cast<long long>(index)) + ", " + block(outId) + ")");
    int32_t rc = 0;
    if (failing("slide_id", h, rc)) {
        return rc;
    }
    // Gives the same code as an unknown id in slide_index_by_id, but sets no message, so
    // last_error still tells of whatever failed before.
    if (index >= h->slideIds.size()) {
        return -5;
    }
    *outId = h->slideIds[index];
    return 0;
}

int32_t tamarind_pptx_ffi_slide_index_by_id(tamarind_pptx* h, uint32_t id, size_t* outIndex)
{
    std::lock_guard lock(state().mutex);
    record("slide_index_by_id(" + num(id) + ", " + block(outIndex) + ")");
    int32_t rc = 0;
    if (failing("slide_index_by_id", h, rc)) {
        return rc;
    }
    // Ids are searched in slide order and the output is written only on a match; after a failure
    // the caller's variable keeps its old value.
    for (size_t i = 0; i < h->slideIds.size(); ++i) {
        if (h->slideIds[i] == id) {
            *outIndex = i;
            return 0;
        }
    }
    h->lastError = "no slide with id " + num(id);
    return -5;
}

size_t tamarind_pptx_ffi_slide_shape_count(tamarind_pptx* h, size_t slideIndex)
{
    std::lock_guard lock(state().mutex);
    record("slide_shape_count(" + num(static_cast<long long>(slideIndex)) + ")");
    // A slide index past the end gives 0, the same answer as for a slide without shapes.
    return slideIndex < h->shapeCounts.size() ? h->shapeCounts[slideIndex] : 0;
}

int32_t tamarind_pptx_ffi_add_textbox(tamarind_pptx* h, size_t slideIndex, int64_t x, int64_t y, int64_t cx,
                                      int64_t cy, const char* name, uint32_t* outShapeId)
{
    std::lock_guard lock(state().mutex);
    record("add_textbox(" + num(static_cast<long long>(slideIndex)) + ", " + num(x) + ", " + num(y) + ", " +
           num(cx) + ", " + num(cy) + ", " + str(name) + ", " + block(outShapeId) + ")");
    int32_t rc = 0;
    if (failing("add_textbox", h, rc)) {
        return rc;
    }
    // Counted after the failure check, so a failed call leaves the count and the next shape id as
    // they were. Text boxes and pictures draw their ids from the same counter, across all slides.
    ++h->shapeCounts.at(slideIndex);
    *outShapeId = state().nextShapeId++;
    return 0;
}

int32_t tamarind_pptx_ffi_shape_add_run(tamarind_pptx* h, size_t slideIndex, uint32_t shapeId,
                                        const char* text, const char* font, double sizePt, uint32_t rgb,
                                        int bold, int italic, const char* extra)
{
    std::lock_guard lock(state().mutex);
    char size[32];
    // Numbers are given a fixed form so that tests can compare whole log lines: a size of 24 reads
    // 24.00 and the colour 0xFF reads 0000FF.
    std::snprintf(size, sizeof size, "%.2f", sizePt);
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06X", rgb);
    record("shape_add_run(" + num(static_cast<long long>(slideIndex)) + ", " + num(shapeId) + ", " +
           str(text) + ", " + str(font) + ", " + size + ", " + colour + ", " + num(bold) + ", " +
           num(italic) + ", " + str(extra) + ")");
    int32_t rc = 0;
    return failing("shape_add_run", h, rc) ? rc : 0;
}

int32_t tamarind_pptx_ffi_shape_set_text_align_by_id(tamarind_pptx* h, size_t slideIndex, uint32_t shapeId,
                                                     const char* align, const char* anchor)
{
    std::lock_guard lock(state().mutex);
    record("shape_set_text_align_by_id(" + num(static_cast<long long>(slideIndex)) + ", " + num(shapeId) +
           ", " + str(align) + ", " + str(anchor) + ")");
    int32_t rc = 0;
    return failing("shape_set_text_align_by_id", h, rc) ? rc : 0;
}

int32_t tamarind_pptx_ffi_add_image_mem(tamarind_pptx* h, size_t slideIndex, const void* data, size_t len,
                                        int64_t x, int64_t y, int64_t cx, int64_t cy, uint32_t* outShapeId)
{
    std::lock_guard lock(state().mutex);
    // The picture's bytes are not logged. The block size stands beside the length passed in, so a
    // length that does not fit its block can be seen by comparing the two.
    record("add_image_mem(" + num(static_cast<long long>(slideIndex)) + ", " + block(data) + ", " +
           num(static_cast<long long>(len)) + ", " + num(x) + ", " + num(y) + ", " + num(cx) + ", " +
           num(cy) + ", " + block(outShapeId) + ")");
    int32_t rc = 0;
    if (failing("add_image_mem", h, rc)) {
        return rc;
    }
    ++h->shapeCounts.at(slideIndex);
    *outShapeId = state().nextShapeId++;
    return 0;
}

int32_t tamarind_pptx_ffi_set_slide_bg_solid(tamarind_pptx* h, size_t slideIndex, uint32_t rgb)
{
    std::lock_guard lock(state().mutex);
    char colour[16];
    std::snprintf(colour, sizeof colour, "%06X", rgb);
    record("set_slide_bg_solid(" + num(static_cast<long long>(slideIndex)) + ", " + colour + ")");
    int32_t rc = 0;
    return failing("set_slide_bg_solid", h, rc) ? rc : 0;
}

int32_t tamarind_pptx_ffi_set_slide_bg_gradient_ex(tamarind_pptx* h, size_t slideIndex, int radial,
                                                   int reserved, int32_t angle, const int32_t* positions,
                                                   const uint32_t* rgbs, size_t count)
{
    std::lock_guard lock(state().mutex);
    std::string stops;
    // Both arrays must hold count entries. Two stops read as "0=FF0000 100=0000FF", and a count of
    // 0 touches neither array and leaves the list empty.
    for (size_t i = 0; i < count; ++i) {
        char colour[16];
        std::snprintf(colour, sizeof colour, "%06X", rgbs[i]);
        stops += (i ? " " : "") + num(positions[i]) + "=" + colour;
    }
    record("set_slide_bg_gradient_ex(" + num(static_cast<long long>(slideIndex)) + ", " + num(radial) + ", " +
           num(reserved) + ", " + num(angle) + ", " + block(positions) + ", " + block(rgbs) + ", " +
           num(static_cast<long long>(count)) + ": " + stops + ")");
    int32_t rc = 0;
    return failing("set_slide_bg_gradient_ex", h, rc) ? rc : 0;
}

int32_t tamarind_pptx_ffi_set_slide_bg_image(tamarind_pptx* h, size_t slideIndex, const void* data,
                                             size_t len, int a, int32_t b, int32_t c, int32_t d, int32_t e,
                                             int32_t f, int g, uint32_t k)
{
    std::lock_guard lock(state().mutex);
    // The eight numbers after the length are written without separators, so eight zeros read
    // 00000000.
    record("set_slide_bg_image(" + num(static_cast<long long>(slideIndex)) + ", " + block(data) + ", " +
           num(static_cast<long long>(len)) + ", " + num(a) + num(b) + num(c) + num(d) + num(e) + num(f) +
           num(g) + num(k) + ")");
    int32_t rc = 0;
    return failing("set_slide_bg_image", h, rc) ? rc : 0;
}

int32_t tamarind_pptx_ffi_set_notes(tamarind_pptx* h, size_t slideIndex, const char* text)
{
    std::lock_guard lock(state().mutex);
    record("set_notes(" + num(static_cast<long long>(slideIndex)) + ", " + str(text) + ")");
    int32_t rc = 0;
    return failing("set_notes", h, rc) ? rc : 0;
}

int32_t tamarind_pptx_ffi_set_transition_ex(tamarind_pptx* h, size_t slideIndex, int type, int speed,
                                            const char* options, int advanceOnClick,
                                            unsigned int advanceAfterMs)
{
    std::lock_guard lock(state().mutex);
    record("set_transition_ex(" + num(static_cast<long long>(slideIndex)) + ", " + num(type) + ", " +
           num(speed) + ", " + str(options) + ", " + num(advanceOnClick) + ", " + num(advanceAfterMs) + ")");
    int32_t rc = 0;
    return failing("set_transition_ex", h, rc) ? rc : 0;
}

// These closing functions accept any pointer, do nothing and leave no line in the log, so a test
// cannot tell from the log whether they were called.
void tamarind_docx_ffi_close(void*) {}
void tamarind_xlsx_ffi_close(void*) {}
void tamarind_ffi_io_close(void*) {}
void tamarind_docx_ffi_stream_close(void*) {}
void tamarind_docx_ffi_reader_close(void*) {}
void tamarind_xlsx_ffi_stream_close(void*) {}
void tamarind_xlsx_ffi_reader_close(void*) {}
void tamarind_pptx_ffi_stream_close(void*) {}
void tamarind_pptx_ffi_reader_close(void*) {}
void tamarind_ffi_free_ptr(void*) {}

} // extern "C"

// Control of the recorder from tests.

RECORDER_API const char* tamarind_recorder_log(void)
{
    std::lock_guard lock(state().mutex);
    auto& s = state();
    // The text is rebuilt on each call and the log itself is kept, so reading twice gives the
    // earlier lines again. The returned pointer holds only until the next call of this function;
    // copy the text before then.
    s.joined.clear();
    for (const auto& line : s.log) {
        s.joined += line;
        s.joined += '\n';
    }
    return s.joined.c_str();
}

// Leaves the block map alone, because those blocks still belong to callers who will free them.
// Live blocks from before a reset therefore go on being counted, and tests should compare with a
// count taken at their start.
RECORDER_API void tamarind_recorder_reset(void)
{
    std::lock_guard lock(state().mutex);
    auto& s = state();
    s.log.clear();
    s.failNext.clear();
    s.blankReturnsNull = false;
    s.saveReturnsNull = false;
    s.allocsLeft = -1;
    s.nextSlideId = 100;
    s.nextShapeId = 1;
}

/// The next call of the named function (without its "tamarind_pptx_ffi_" prefix) returns rc and
/// leaves message as the handle's last error.
RECORDER_API void tamarind_recorder_fail_next(const char* function, int32_t rc, const char* message)
{
    std::lock_guard lock(state().mutex);
    // A null message is stored as empty, which last_error then reports as null. The name must be
    // one that a function passes to failing; any other entry just waits until the reset.
    state().failNext[function] = Failure{rc, message == nullptr ? "" : message};
}

RECORDER_API void tamarind_recorder_blank_returns_null(int on)
{
    std::lock_guard lock(state().mutex);
    state().blankReturnsNull = on != 0;
}

RECORDER_API void tamarind_recorder_save_returns_null(int on)
{
    std::lock_guard lock(state().mutex);
    state().saveReturnsNull = on != 0;
}

/// tamarind_ffi_alloc returns null once n more blocks have been given out (-1: never).
RECORDER_API void tamarind_recorder_fail_alloc_after(long n)
{
    std::lock_guard lock(state().mutex);
    // With 0 the very next allocation fails. Blocks already given out are not affected and can
    // still be freed.
    state().allocsLeft = n;
}

RECORDER_API size_t tamarind_recorder_live_blocks(void)
{
    std::lock_guard lock(state().mutex);
    return state().blocks.size();
}
