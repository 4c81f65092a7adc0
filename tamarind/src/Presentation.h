// The in-memory presentation behind a tamarind_pptx handle and its Office Open XML package.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tamarind {

// A failure that the C interface turns into a return code and the handle's last error.
struct Failure {
    int32_t code = 0;
    std::string message;
};

struct Run {
    std::string text; // UTF-8 as given; escaped when written
    std::string font;
    int sizeHundredths = 1800;
    uint32_t rgb = 0;
    bool bold = false;
    bool italic = false;
};

struct Paragraph {
    std::vector<Run> runs = {};
    int endSizeHundredths = 1800;
};

struct TextBox {
    std::vector<Paragraph> paragraphs = {};
    std::string align = "l";
    std::string anchor = "t";
};

struct Picture {
    std::size_t media = 0;
};

struct Shape {
    uint32_t id = 0;
    std::string name = {};
    int64_t x = 0, y = 0, cx = 0, cy = 0;
    std::variant<TextBox, Picture> body = TextBox{};
};

struct GradientStop {
    int32_t position = 0; // 0..100000
    uint32_t rgb = 0;
};

struct Background {
    enum class Kind { inherited, solid, gradient, picture };
    Kind kind = Kind::inherited;
    uint32_t rgb = 0;
    bool radial = false;
    int32_t angle = 0;
    std::vector<GradientStop> stops = {};
    std::size_t media = 0;
};

struct Transition {
    int type = 0;
    int speed = 1;
    std::string options;
    bool advanceOnClick = true;
    uint32_t advanceAfterMs = 0;
};

struct Slide {
    uint32_t id = 0;
    uint32_t nextShapeId = 2; // 1 is the slide's shape tree
    std::vector<Shape> shapes = {};
    Background background = {};
    std::optional<Transition> transition = {};
    std::optional<std::string> notes = {};
};

struct Media {
    std::string bytes;
    bool png = true;
};

class Presentation {
public:
    void setSlideSize(int64_t cx, int64_t cy);
    std::size_t slideCount() const { return slides_.size(); }
    std::size_t addSlide();
    Slide& slide(std::size_t index);
    std::size_t indexOfId(uint32_t id) const;

    uint32_t addTextBox(std::size_t slide, int64_t x, int64_t y, int64_t cx, int64_t cy,
                        std::string_view name);
    void addRun(std::size_t slide, uint32_t shapeId, std::string_view text, std::string_view font,
                double sizePt, uint32_t rgb, bool bold, bool italic);
    void setTextAlign(std::size_t slide, uint32_t shapeId, std::string_view align, std::string_view anchor);
    uint32_t addPicture(std::size_t slide, std::string_view bytes, int64_t x, int64_t y, int64_t cx,
                        int64_t cy);

    void setBackgroundSolid(std::size_t slide, uint32_t rgb);
    void setBackgroundGradient(std::size_t slide, bool radial, int32_t angle,
                               std::vector<GradientStop> stops);
    void setBackgroundPicture(std::size_t slide, std::string_view bytes);
    void setNotes(std::size_t slide, std::string_view text);
    void setTransition(std::size_t slide, int type, int speed, std::string_view options, bool advanceOnClick,
                       uint32_t advanceAfterMs);

    // The whole package as a ZIP archive in a buffer from malloc; the caller frees it.
    void save(uint8_t** data, std::size_t* len) const;

    // The package's parts in the order they are stored, names first; for save() and for tests.
    struct Part {
        std::string name = {};
        std::string text;             // XML parts
        const Media* media = nullptr; // pictures, stored as they came
    };
    std::vector<Part> parts() const;

private:
    std::size_t addMedia(std::string_view bytes);
    TextBox& textBox(std::size_t slide, uint32_t shapeId);

    int64_t cx_ = 9144000;
    int64_t cy_ = 6858000;
    uint32_t nextSlideId_ = 256;
    std::vector<Slide> slides_;
    std::vector<Media> media_;
};

} // namespace tamarind
