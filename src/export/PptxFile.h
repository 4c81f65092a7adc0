#pragma once

// The PowerPoint object layer over the native document library: one native call per method (two
// where a slide's position is looked up first). Every method throws TamarindException on failure;
// a closed file refuses every call with code 3. A file, its slides and its shapes belong to the
// thread that made the file.

#include "export/TamarindBindings.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class PptxSlide;
class PptxShape;

class PptxFile {
public:
    /// A new empty presentation; the first call on a thread loads the library.
    static PptxFile blank();

    void setSlideSize(std::int64_t cx, std::int64_t cy);
    std::size_t slideCount() const;
    /// Code 3 "slide <index> out of bounds (<count>)" when there is no slide there.
    PptxSlide slide(std::int64_t index) const;
    PptxSlide addSlide();
    /// The whole .pptx file.
    QByteArray toBytes() const;
    /// Releases the presentation; later calls on it, its slides and shapes throw code 3.
    void close();

    const OoBox& box() const { return *box_; }

private:
    explicit PptxFile(std::shared_ptr<OoBox> box);
    std::shared_ptr<OoBox> box_;
};

/// A slide, addressed by its id: every call looks its current position up afresh.
class PptxSlide {
public:
    PptxSlide(PptxFile file, uint32_t id);

    uint32_t id() const { return id_; }
    std::size_t shapeCount() const;
    PptxShape addTextbox(std::int64_t x, std::int64_t y, std::int64_t cx, std::int64_t cy);
    PptxShape addImageMem(const QByteArray& bytes, std::int64_t x, std::int64_t y, std::int64_t cx,
                          std::int64_t cy);
    void setBgSolid(uint32_t rgb);
    void setBgImage(const QByteArray& bytes);
    /// Code 3 "stopPositions/stopRgbs length mismatch" before any native call when the lists differ.
    void setBgGradientEx(bool radial, int32_t angle, const std::vector<int32_t>& positions,
                         const std::vector<uint32_t>& rgbs);
    void setNotes(const QString& text);
    void setTransitionEx(int type, int speed, const std::optional<QString>& options, bool advanceOnClick,
                         uint32_t advanceAfterMs);

private:
    PptxFile file_;
    uint32_t id_ = 0;
};

class PptxShape {
public:
    PptxShape(PptxFile file, uint32_t slideId, uint32_t shapeId);

    uint32_t slideId() const { return slideId_; }
    uint32_t shapeId() const { return shapeId_; }
    void addRun(const QString& text, const QString& fontFamily, uint32_t rgb, bool bold, bool italic,
                double sizePt);
    void setTextAlign(const QString& align, const QString& anchor);

private:
    PptxFile file_;
    uint32_t slideId_ = 0;
    uint32_t shapeId_ = 0;
};
