/*
 * Wraps the native presentation library in file, slide and shape objects. A PptxFile holds a
 * shared OoBox, and slides and shapes keep copies of that PptxFile, so all of them act on one
 * native presentation. Each native call runs in a lambda given to a helper together with the box;
 * the lambda receives the raw handle and, where needed, a scope that prepares strings and arrays.
 * The library addresses slides by position while these objects remember ids, so slide and shape
 * methods turn the id into a position first, in the same lambda as the call that uses it.
 */
#include "export/PptxFile.h"

#include <stdexcept>

namespace {

constexpr int blankLayout = 5;

// Gives the present position of the slide with this id. The result goes stale once slides are
// added, moved or removed, so callers use it at once and do not store it. The box is needed for
// the error text when the lookup fails.
std::size_t positionOf(tamarind_pptx* handle, const OoBox& box, uint32_t slideId)
{
    TamarindRawBindings& raw = Tamarind::raw();
    return ooResolveIdxById(
        handle, slideId,
        [&raw](tamarind_pptx* h, uint32_t id, size_t* cell) {
            return raw.tamarind_pptx_ffi_slide_index_by_id(h, id, cell);
        },
        [&box] { return box.err(); });
}

} // namespace

PptxFile::PptxFile(std::shared_ptr<OoBox> box)
    : box_(std::move(box))
{
}

PptxFile PptxFile::blank() { return PptxFile(ooPptxBox()); }

void PptxFile::setSlideSize(std::int64_t cx, std::int64_t cy)
{
    ooSt(*box_, [&](tamarind_pptx* h, OoScope&) {
        return Tamarind::raw().tamarind_pptx_ffi_set_slide_size(h, cx, cy);
    });
}

std::size_t PptxFile::slideCount() const
{
    return ooSz(*box_,
                [](tamarind_pptx* h, OoScope&) { return Tamarind::raw().tamarind_pptx_ffi_slide_count(h); });
}

PptxSlide PptxFile::slide(std::int64_t index) const
{
    // The index stays signed up to the range check, so -1 is compared as -1 and does not wrap to a
    // huge unsigned position. The count is read in the same step as the id, so the check matches
    // the presentation being asked.
    const OoBox& box = *box_;
    const uint32_t id = withOo(box, [&](tamarind_pptx* h, OoScope&) {
        TamarindRawBindings& raw = Tamarind::raw();
        const std::size_t count = raw.tamarind_pptx_ffi_slide_count(h);
        return ooQueryIdByIdx(
            h, index, count,
            [&raw](tamarind_pptx* handle, size_t i, uint32_t* cell) {
                return raw.tamarind_pptx_ffi_slide_id(handle, i, cell);
            },
            [&box] { return box.err(); });
    });
    return PptxSlide(*this, id);
}

PptxSlide PptxFile::addSlide()
{
    const OoBox& box = *box_;
    // The library reports where the new slide landed, but a PptxSlide needs an id. The second step
    // trades that position for the id, and it has to come before anything else changes the slide
    // order.
    const std::size_t position = ooOutSz(box, [](tamarind_pptx* h, OoScope&, size_t* cell) {
        return Tamarind::raw().tamarind_pptx_ffi_add_slide(h, blankLayout, cell);
    });
    const uint32_t id = withOo(box, [&](tamarind_pptx* h, OoScope&) {
        return callOutU32(
            QStringLiteral("slideId"),
            [&](uint32_t* cell) { return Tamarind::raw().tamarind_pptx_ffi_slide_id(h, position, cell); },
            [&box] { return box.err(); });
    });
    return PptxSlide(*this, id);
}

QByteArray PptxFile::toBytes() const { return ooToBytes(*box_); }

// Closes the box itself, not this object's share in it, so the effect reaches every copy of the
// file, including those inside slides and shapes.
void PptxFile::close() { box_->close(); }

PptxSlide::PptxSlide(PptxFile file, uint32_t id)
    : file_(std::move(file))
    , id_(id)
{
}

std::size_t PptxSlide::shapeCount() const
{
    const OoBox& box = file_.box();
    return ooSz(box, [&](tamarind_pptx* h, OoScope&) {
        const std::size_t position = positionOf(h, box, id_);
        return Tamarind::raw().tamarind_pptx_ffi_slide_shape_count(h, position);
    });
}

// Takes no text: PptxShape::addRun adds it afterwards, together with its font, colour and size.
// The returned shape keeps both the slide id and the shape id, since later calls need the pair.
PptxShape PptxSlide::addTextbox(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy)
{
    const OoBox& box = file_.box();
    const uint32_t shapeId = ooOutU32(box, [&](tamarind_pptx* h, OoScope& scope, uint32_t* cell) {
        const std::size_t position = positionOf(h, box, id_);
        return Tamarind::raw().tamarind_pptx_ffi_add_textbox(h, position, x, y, cx, cy, scope.str(QString()),
                                                             cell);
    });
    return PptxShape(file_, id_, shapeId);
}

PptxShape PptxSlide::addImageMem(const QByteArray& bytes, std::int64_t x, std::int64_t y, std::int64_t cx,
                                 std::int64_t cy)
{
    const OoBox& box = file_.box();
    const uint32_t shapeId = ooOutU32(box, [&](tamarind_pptx* h, OoScope& scope, uint32_t* cell) {
        const std::size_t position = positionOf(h, box, id_);
        // Pointer and length must come from the same array, as the library gets them as two
        // separate arguments. The picture format is not examined here; the caller chooses what it
        // passes.
        return Tamarind::raw().tamarind_pptx_ffi_add_image_mem(
            h, position, scope.bytesPtr(bytes), static_cast<size_t>(bytes.size()), x, y, cx, cy, cell);
    });
    return PptxShape(file_, id_, shapeId);
}

void PptxSlide::setBgSolid(uint32_t rgb)
{
    const OoBox& box = file_.box();
    ooSt(box, [&](tamarind_pptx* h, OoScope&) {
        return Tamarind::raw().tamarind_pptx_ffi_set_slide_bg_solid(h, positionOf(h, box, id_), rgb);
    });
}

void PptxSlide::setBgImage(const QByteArray& bytes)
{
    const OoBox& box = file_.box();
    ooSt(box, [&](tamarind_pptx* h, OoScope& scope) {
        const std::size_t position = positionOf(h, box, id_);
        return Tamarind::raw().tamarind_pptx_ffi_set_slide_bg_image(
            h, position, scope.bytesPtr(bytes), static_cast<size_t>(bytes.size()), 0, 0, 0, 0, 0, 0, 0, 0);
    });
}

void PptxSlide::setBgGradientEx(bool radial, int32_t angle, const std::vector<int32_t>& positions,
                                const std::vector<uint32_t>& rgbs)
{
    // The native call takes one count for both arrays, namely positions.size(). With three
    // positions and two colours it would be told to read a third colour that does not exist.
    if (positions.size() != rgbs.size()) {
        throw TamarindException(3, QStringLiteral("stopPositions/stopRgbs length mismatch"));
    }
    const OoBox& box = file_.box();
    ooSt(box, [&](tamarind_pptx* h, OoScope& scope) {
        const std::size_t position = positionOf(h, box, id_);
        // This array comes from a plain allocation that the scope does not own, so it has to be
        // freed by hand on both the normal and the throwing path. scope.u32Arr runs after it and
        // may throw, which is why it sits inside the try.
        int32_t* stops = ooAllocI32Arr(positions);
        // freeRaw needs the size in bytes: four per stop, with room for at least one. Three stops
        // give 12, and an empty list gives 4, not 0.
        const std::size_t stopsSize = 4 * std::max<std::size_t>(positions.size(), 1);
        try {
            const uint32_t* colours = scope.u32Arr(rgbs);
            const int32_t rc = Tamarind::raw().tamarind_pptx_ffi_set_slide_bg_gradient_ex(
                h, position, radial ? 1 : 0, 0, angle, stops, colours, positions.size());
            freeRaw(stops, static_cast<std::int64_t>(stopsSize));
            return rc;
        } catch (...) {
            freeRaw(stops, static_cast<std::int64_t>(stopsSize));
            throw;
        }
    });
}

void PptxSlide::setNotes(const QString& text)
{
    const OoBox& box = file_.box();
    ooSt(box, [&](tamarind_pptx* h, OoScope& scope) {
        const std::size_t position = positionOf(h, box, id_);
        return Tamarind::raw().tamarind_pptx_ffi_set_notes(h, position, scope.str(text));
    });
}

void PptxSlide::setTransitionEx(int type, int speed, const std::optional<QString>& options,
                                bool advanceOnClick, uint32_t advanceAfterMs)
{
    const OoBox& box = file_.box();
    ooSt(box, [&](tamarind_pptx* h, OoScope& scope) {
        const std::size_t position = positionOf(h, box, id_);
        // Type, speed and options go through unchecked; transitionFor in PptxPopulation.cpp picks
        // combinations that belong together.
        return Tamarind::raw().tamarind_pptx_ffi_set_transition_ex(
            h, position, type, speed, scope.opt(options), advanceOnClick ? 1 : 0, advanceAfterMs);
    });
}

PptxShape::PptxShape(PptxFile file, uint32_t slideId, uint32_t shapeId)
    : file_(std::move(file))
    , slideId_(slideId)
    , shapeId_(shapeId)
{
}

void PptxShape::addRun(const QString& text, const QString& fontFamily, uint32_t rgb, bool bold, bool italic,
                       double sizePt)
{
    const OoBox& box = file_.box();
    ooSt(box, [&](tamarind_pptx* h, OoScope& scope) {
        const std::size_t position = positionOf(h, box, slideId_);
        const char* t = scope.str(text);
        const char* font = scope.str(fontFamily);
        // The size is in points, not hundredths, and stands before the colour here, unlike in this
        // method's own parameter list.
        return Tamarind::raw().tamarind_pptx_ffi_shape_add_run(h, position, shapeId_, t, font, sizePt, rgb,
                                                               bold ? 1 : 0, italic ? 1 : 0, nullptr);
    });
}

void PptxShape::setTextAlign(const QString& align, const QString& anchor)
{
    const OoBox& box = file_.box();
    ooSt(box, [&](tamarind_pptx* h, OoScope& scope) {
        const std::size_t position = positionOf(h, box, slideId_);
        const char* a = scope.str(align);
        const char* v = scope.str(anchor);
        return Tamarind::raw().tamarind_pptx_ffi_shape_set_text_align_by_id(h, position, shapeId_, a, v);
    });
}
