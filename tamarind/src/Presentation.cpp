/*
 * Holds a presentation in memory and writes it as a .pptx package. The editing methods check or
 * clamp their input and store it in slides_ and media_; shapes and backgrounds refer to pictures
 * by index into media_. Saving goes in two steps: parts() turns the whole state into named XML
 * texts and pointers to picture bytes, then save() has libzip pack them into a growing memory
 * buffer. The append functions trust the checks made while editing and do not repeat them. Errors
 * are thrown as Failure and may come from any step.
 */
#include "Presentation.h"

#include "WholePicture.h"
#include "XmlText.h"
#include "tamarind.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <zip.h>

namespace tamarind {
namespace {

// The three namespace prefixes used by the root elements of the parts. It begins with a space
// because it is put straight after the element's name.
constexpr const char* nsDecl =
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
constexpr const char* xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* relBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
constexpr const char* ctBase = "application/vnd.openxmlformats-officedocument.";

// The single way out for errors in this file. Being noreturn, it lets functions such as indexOfId
// end on it without a return value.
[[noreturn]] void fail(int32_t code, std::string message) { throw Failure{code, std::move(message)}; }

// Six upper-case digits without a hash sign, as srgbClr wants them: 0x0000FF gives "0000FF". The
// mask keeps the result to six digits plus the terminator, which fits the buffer.
std::string hex6(uint32_t rgb)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%06X", rgb & 0xFFFFFFu);
    return buf;
}

std::string num(int64_t v) { return std::to_string(v); }

// DrawingML's range for offsets (ST_Coordinate) and sizes (ST_PositiveCoordinate), in EMU.
constexpr int64_t minCoordinate = -27273042329600;
// Serves as the upper limit for offsets and sizes alike.
constexpr int64_t maxCoordinate = 27273042316900;

// A position and size whose values are already within the limits above; clampedBox is what fills
// it.
struct BoxInRange {
    int64_t x, y, cx, cy;
};

// Callers hand over whatever their own arithmetic produced; the file always holds values every
// reader accepts.
BoxInRange clampedBox(int64_t x, int64_t y, int64_t cx, int64_t cy)
{
    // A negative size becomes 0 and is not mirrored: cx = -500 gives a width of 0 with x
    // unchanged. The explicit int64_t is needed for the sizes because a plain 0 is an int and
    // clamp wants one type.
    return {std::clamp(x, minCoordinate, maxCoordinate), std::clamp(y, minCoordinate, maxCoordinate),
            std::clamp<int64_t>(cx, 0, maxCoordinate), std::clamp<int64_t>(cy, 0, maxCoordinate)};
}

// Refuses a value with bits above the low 24, such as 0xFF112233 with an alpha byte. Without this,
// hex6 would silently drop those bits when saving.
void checkColour(uint32_t rgb)
{
    if (rgb > 0xFFFFFFu) {
        fail(TAMARIND_E_INVALID_ARGUMENT, "colour " + std::to_string(rgb) + " is not 0xRRGGBB");
    }
}

// The fixed head that a shape tree must begin with, ahead of its shapes. It takes drawing id 1 on
// each slide, master and layout, so shape ids on a slide must not be 1.
std::string groupStart()
{
    return "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
           "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
           "<a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";
}

// Writes the numbers as given, in EMU; boxes from callers have been through clampedBox by then.
std::string xfrm(int64_t x, int64_t y, int64_t cx, int64_t cy)
{
    return "<a:xfrm><a:off x=\"" + num(x) + "\" y=\"" + num(y) + "\"/><a:ext cx=\"" + num(cx) + "\" cy=\"" +
           num(cy) + "\"/></a:xfrm>";
}

// Maps the logical colours to the theme's slots, so tx1 means dk1 and bg1 means lt1. The slide
// master and the notes master both carry it, while slides and the layout refer back to their
// master's mapping.
const std::string clrMap = "<p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" "
                           "accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" "
                           "accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/>";

// Default formatting for one outline level. The size is in hundredths of a point, so 4400 is 44
// pt, and the "+mn-" typefaces stand for the theme's minor font, so the text follows the theme.
std::string levelStyle(const char* tag, int sizeHundredths)
{
    return std::string("<a:") + tag + " marL=\"0\" algn=\"l\" rtl=\"0\"><a:defRPr sz=\"" +
           std::to_string(sizeHundredths) +
           "\" kern=\"1200\"><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:latin "
           "typeface=\"+mn-lt\"/>"
           "<a:ea typeface=\"+mn-ea\"/><a:cs typeface=\"+mn-cs\"/></a:defRPr></a:" +
           tag + ">";
}

// One relationship of a part. The id has to be unique within that part's .rels file and equal to
// the r:id or r:embed used in its XML; the target is relative to the folder of the part.
struct Rel {
    std::string id;
    std::string type;
    std::string target;
};

// The fields are written without escaping, which holds as long as they are names and addresses
// built in this file. Text from callers must not go in here unescaped.
std::string relsXml(const std::vector<Rel>& rels)
{
    std::string x = xmlHead;
    x += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels) {
        x += "<Relationship Id=\"" + r.id + "\" Type=\"" + r.type + "\" Target=\"" + r.target + "\"/>";
    }
    x += "</Relationships>";
    return x;
}

// Numbers start at 1, so index 0 with a PNG gives "image1.png". The extension decides the content
// type through the Default entries in [Content_Types].xml, so a new picture format needs an entry
// there as well.
std::string mediaName(std::size_t index, const Media& m)
{
    return "image" + std::to_string(index + 1) + (m.png ? ".png" : ".jpeg");
}

// Builds a small complete theme. It is used twice, once for the slide master and once for the
// notes master.
std::string themeXml()
{
    auto sys = [](const char* name, const char* rgb) {
        return std::string("<a:") + name + "><a:srgbClr val=\"" + rgb + "\"/></a:" + name + ">";
    };
    auto fontSet = [](const char* tag, const char* latin) {
        return std::string("<a:") + tag + "><a:latin typeface=\"" + latin +
               "\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/></a:" + tag + ">";
    };
    std::string x = xmlHead;
    x += "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Tamarind\">"
         "<a:themeElements><a:clrScheme name=\"Tamarind\">";
    // The schema fixes both the set and the order of these twelve slots, so none can be left out
    // or moved.
    x += sys("dk1", "000000") + sys("lt1", "FFFFFF") + sys("dk2", "1F2937") + sys("lt2", "E5E7EB") +
         sys("accent1", "2563EB") + sys("accent2", "DC2626") + sys("accent3", "16A34A") +
         sys("accent4", "D97706") + sys("accent5", "7C3AED") + sys("accent6", "0891B2") +
         sys("hlink", "1D4ED8") + sys("folHlink", "6D28D9");
    x += "</a:clrScheme><a:fontScheme name=\"Tamarind\">" + fontSet("majorFont", "Calibri") +
         fontSet("minorFont", "Calibri") + "</a:fontScheme><a:fmtScheme name=\"Tamarind\"><a:fillStyleLst>";
    // phClr is a placeholder that takes the colour of whatever refers to the style.
    const std::string solid = "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
    // Each list of the format scheme needs at least three entries; this is why the same fill is
    // repeated here and three empty effect styles follow below.
    x += solid + solid + solid;
    x += "</a:fillStyleLst><a:lnStyleLst>";
    // Line widths in EMU at 12700 per point: 0.5, 1 and 1.5 pt.
    for (const char* w : {"6350", "12700", "19050"}) {
        x += std::string("<a:ln w=\"") + w + "\" cap=\"flat\" cmpd=\"sng\" algn=\"ctr\">" + solid +
             "<a:prstDash val=\"solid\"/><a:miter lim=\"800000\"/></a:ln>";
    }
    x += "</a:lnStyleLst><a:effectStyleLst>";
    for (int i = 0; i < 3; ++i) {
        x += "<a:effectStyle><a:effectLst/></a:effectStyle>";
    }
    x += "</a:effectStyleLst><a:bgFillStyleLst>" + solid + solid + solid +
         "</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/>"
         "</a:theme>";
    return x;
}

// The master gives slides their white background and default text styles. Its rId1 must match the
// layout entry in slideMaster1.xml.rels, and the layout id must differ from the master id
// 2147483648 in presentation.xml, since the two share one range.
std::string slideMasterXml()
{
    std::string x = xmlHead;
    x +=
        std::string("<p:sldMaster") + nsDecl +
        "><p:cSld><p:bg><p:bgPr><a:solidFill><a:srgbClr val=\"FFFFFF\"/></a:solidFill><a:effectLst/></p:bgPr>"
        "</p:bg><p:spTree>" +
        groupStart() + "</p:spTree></p:cSld>" + clrMap +
        "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst><p:txStyles>"
        "<p:titleStyle>" +
        levelStyle("lvl1pPr", 4400) + "</p:titleStyle><p:bodyStyle>" + levelStyle("lvl1pPr", 2800) +
        "</p:bodyStyle><p:otherStyle>" + levelStyle("lvl1pPr", 1800) +
        "</p:otherStyle></p:txStyles></p:sldMaster>";
    return x;
}

// The one layout that all slides use. It holds no placeholders, so what a slide shows comes from
// its own shapes and background.
std::string slideLayoutXml()
{
    std::string x = xmlHead;
    x += std::string("<p:sldLayout") + nsDecl +
         " type=\"blank\" preserve=\"1\"><p:cSld name=\"Blank\"><p:spTree>" + groupStart() +
         "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
    return x;
}

// Describes the notes page: a slide image above a text area. The boxes are centred on the page
// width of 6858000 set in presentation.xml, as 381000 + 6096000 + 381000 and 685800 + 5486400 +
// 685800 both give that sum.
std::string notesMasterXml()
{
    std::string x = xmlHead;
    // Background index 1001 picks the first entry of the theme's background fills, here painted
    // with bg1, which the colour map resolves to white.
    x += std::string("<p:notesMaster") + nsDecl +
         "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>" +
         groupStart() +
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr><a:spLocks "
         "noGrp=\"1\" "
         "noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldImg\" idx=\"2\"/></p:nvPr>"
         "</p:nvSpPr><p:spPr>" +
         xfrm(381000, 685800, 6096000, 3429000) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:ln w=\"12700\"><a:solidFill>"
         "<a:srgbClr val=\"000000\"/></a:solidFill></a:ln></p:spPr></p:sp>"
         "<p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/>"
         "</p:cNvSpPr><p:nvPr><p:ph type=\"body\" sz=\"quarter\" idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr>" +
         xfrm(685800, 4400550, 5486400, 3600450) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>"
         "<a:p><a:endParaRPr lang=\"en-US\"/></a:p></p:txBody></p:sp></p:spTree></p:cSld>" +
         clrMap + "<p:notesStyle>" + levelStyle("lvl1pPr", 1200) + "</p:notesStyle></p:notesMaster>";
    return x;
}

// Writes the properties of a run, or with a null run those of a paragraph's end mark, which carry
// just a size. The size is a parameter of its own because the end mark has no run to take it from.
void appendRunProps(std::string& x, const char* tag, int size, const Run* run)
{
    x += std::string("<a:") + tag + " lang=\"en-US\" sz=\"" + std::to_string(size) + "\"";
    if (run == nullptr) {
        x += " dirty=\"0\"/>";
        return;
    }
    // The order inside is fixed by the schema: fill first, then latin, ea and cs.
    x += std::string(" b=\"") + (run->bold ? "1" : "0") + "\" i=\"" + (run->italic ? "1" : "0") +
         "\" dirty=\"0\"><a:solidFill><a:srgbClr val=\"" + hex6(run->rgb) + "\"/></a:solidFill>";
    // The font is set for Latin, East Asian and complex scripts alike, so that mixed text does not
    // fall back to another face. With no font the inherited theme font applies.
    if (!run->font.empty()) {
        std::string face = escaped(run->font);
        x += "<a:latin typeface=\"" + face + "\"/><a:ea typeface=\"" + face + "\"/><a:cs typeface=\"" + face +
             "\"/>";
    }
    x += std::string("</a:") + tag + ">";
}

// Writes a text box with its paragraphs and runs. align and anchor go in unescaped, which relies
// on setTextAlign letting through nothing but its few known words; name, font and text come from
// callers and are escaped.
void appendTextBox(std::string& x, const Shape& s, const TextBox& t)
{
    // An unnamed box is called after its id less one, because id 1 belongs to the group head: id 2
    // becomes "TextBox 1".
    x += "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(s.id) + "\" name=\"" +
         (s.name.empty() ? "TextBox " + std::to_string(s.id - 1) : escaped(s.name)) +
         "\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/></p:nvSpPr><p:spPr>" + xfrm(s.x, s.y, s.cx, s.cy) +
         "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody>"
         "<a:bodyPr wrap=\"square\" lIns=\"91440\" tIns=\"45720\" rIns=\"91440\" bIns=\"45720\" rtlCol=\"0\" "
         "anchor=\"" +
         t.anchor + "\"><a:noAutofit/></a:bodyPr><a:lstStyle/>";
    for (const auto& p : t.paragraphs) {
        x += "<a:p><a:pPr algn=\"" + t.align + "\"/>";
        for (const auto& r : p.runs) {
            x += "<a:r>";
            appendRunProps(x, "rPr", r.sizeHundredths, &r);
            x += "<a:t>";
            appendEscaped(x, r.text);
            x += "</a:t></a:r>";
        }
        // The end mark gives an empty paragraph its height, so a blank line keeps the size of the
        // text it was added with.
        appendRunProps(x, "endParaRPr", p.endSizeHundredths, nullptr);
        x += "</a:p>";
    }
    if (t.paragraphs.empty()) {
        x += "<a:p><a:pPr algn=\"" + t.align + "\"/>";
        appendRunProps(x, "endParaRPr", 1800, nullptr);
        x += "</a:p>"; // a text body holds at least one paragraph
    }
    x += "</p:txBody></p:sp>";
}

// relId must be an image relationship of the same slide; parts() gets it from relFor. The picture
// is stretched to fill its box, so a box with other proportions distorts it.
void appendPicture(std::string& x, const Shape& s, const std::string& relId)
{
    x += "<p:pic><p:nvPicPr><p:cNvPr id=\"" + std::to_string(s.id) + "\" name=\"Picture " +
         std::to_string(s.id - 1) +
         "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr><p:blipFill>"
         "<a:blip r:embed=\"" +
         relId + "\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill><p:spPr>" +
         xfrm(s.x, s.y, s.cx, s.cy) + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
}

// Has to be called before the shape tree is written, since the background comes first in cSld.
// relId is used for pictures alone and may be empty otherwise.
void appendBackground(std::string& x, const Background& bg, const std::string& relId)
{
    using K = Background::Kind;
    // Nothing is written for an inherited background, which lets the master's white fill show.
    if (bg.kind == K::inherited) {
        return;
    }
    x += "<p:bg><p:bgPr>";
    switch (bg.kind) {
    case K::solid:
        x += "<a:solidFill><a:srgbClr val=\"" + hex6(bg.rgb) + "\"/></a:solidFill>";
        break;
    case K::gradient: {
        x += "<a:gradFill rotWithShape=\"1\"><a:gsLst>";
        for (const auto& s : bg.stops) {
            x += "<a:gs pos=\"" + std::to_string(s.position) + "\"><a:srgbClr val=\"" + hex6(s.rgb) +
                 "\"/></a:gs>";
        }
        x += "</a:gsLst>";
        if (bg.radial) {
            // The inner rectangle is 50% from each side and so shrinks to the centre point, from
            // which the circle spreads. The angle plays no part in a radial gradient.
            x += "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" "
                 "b=\"50000\"/></a:path>";
        } else {
            // The studio's angles run as in CSS (90 = left to right); DrawingML counts clockwise
            // from left to right in 60000ths of a degree.
            const int64_t deg = ((static_cast<int64_t>(bg.angle) - 90) % 360 + 360) % 360;
            // 90 becomes 0, 180 becomes 90 and is written as 5400000, and 0 becomes 270 and is
            // written as 16200000. Adding 360 before the second remainder brings negative angles
            // into 0..359, and the 64-bit type keeps the subtraction from overflowing.
            x += "<a:lin ang=\"" + num(deg * 60000) + "\" scaled=\"0\"/>";
        }
        x += "</a:gradFill>";
        break;
    }
    case K::picture:
        x += "<a:blipFill dpi=\"0\" rotWithShape=\"1\"><a:blip r:embed=\"" + relId +
             "\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></a:blipFill>";
        break;
    // Not reached because of the return above; it is here so that the switch names every kind.
    case K::inherited:
        break;
    }
    x += "<a:effectLst/></p:bgPr></p:bg>";
}

// The element name for a type number, or null for a number with no transition, such as 6, 7 or 9.
// setTransition uses the null to refuse the type, so appendTransition can use the name without a
// check.
const char* transitionElement(int type)
{
    switch (type) {
    case 1:
        return "fade";
    case 2:
        return "push";
    case 3:
        return "wipe";
    case 4:
        return "split";
    case 5:
        return "cut";
    case 8:
        return "zoom";
    case 10:
        return "blinds";
    case 11:
        return "checker";
    case 12:
        return "circle";
    case 13:
        return "dissolve";
    case 14:
        return "newsflash";
    case 15:
        return "plus";
    case 16:
        return "random";
    case 17:
        return "wedge";
    case 18:
        return "diamond";
    default:
        return nullptr;
    }
}

// The attributes of a transition's element for its options; a failure for options that the type
// does not take.
std::string transitionAttributes(int type, std::string_view o)
{
    // Declared to return a string so that it fits into the conditional expressions below, though
    // it always throws.
    auto bad = [&]() -> std::string {
        fail(TAMARIND_E_INVALID_ARGUMENT,
             "transition " + std::to_string(type) + " does not take the options \"" + escaped(o) + "\"");
    };
    // Empty options are valid for all types and give no attributes, which leaves the choice to the
    // format's defaults. A type added to transitionElement needs a case here if it takes options;
    // the default case refuses them.
    switch (type) {
    case 1:
    case 5:
        if (o.empty()) {
            return {};
        }
        return o == "thruBlk" ? " thruBlk=\"1\"" : bad();
    case 2:
    case 3:
        if (o.empty()) {
            return {};
        }
        return (o == "l" || o == "r" || o == "u" || o == "d") ? " dir=\"" + std::string(o) + "\"" : bad();
    case 4: {
        if (o.empty()) {
            return {};
        }
        // Splits "horz:in" into orient "horz" and dir "in". With no colon, substr takes the whole
        // text as orient and dir stays empty, so "vert" alone is valid, while "horz:" is refused
        // because a colon must be followed by in or out.
        const auto colon = o.find(':');
        const auto orient = o.substr(0, colon);
        const auto dir = colon == std::string_view::npos ? std::string_view{} : o.substr(colon + 1);
        if ((orient != "horz" && orient != "vert") ||
            (colon != std::string_view::npos && dir != "in" && dir != "out")) {
            return bad();
        }
        std::string a = " orient=\"" + std::string(orient) + "\"";
        if (!dir.empty()) {
            a += " dir=\"" + std::string(dir) + "\"";
        }
        return a;
    }
    case 8:
        if (o.empty()) {
            return {};
        }
        return (o == "in" || o == "out") ? " dir=\"" + std::string(o) + "\"" : bad();
    case 10:
    case 11:
        if (o.empty()) {
            return {};
        }
        // For blinds and checker the dir attribute holds an orientation and not a side.
        return (o == "horz" || o == "vert") ? " dir=\"" + std::string(o) + "\"" : bad();
    default:
        return o.empty() ? std::string{} : bad();
    }
}

// Relies on setTransition having checked everything: speed indexes a table of three entries, and a
// null element name would be undefined behaviour in the string addition.
void appendTransition(std::string& x, const Transition& t)
{
    static const char* speeds[] = {"fast", "med", "slow"};
    x += std::string("<p:transition spd=\"") + speeds[t.speed] + "\"";
    // Advancing on click is the format's default, so only the opposite is written.
    if (!t.advanceOnClick) {
        x += " advClick=\"0\"";
    }
    // A delay of 0 means no timed advance at all; the attribute is left out and the slide waits.
    if (t.advanceAfterMs > 0) {
        x += " advTm=\"" + std::to_string(t.advanceAfterMs) + "\"";
    }
    x += std::string("><p:") + transitionElement(t.type) + transitionAttributes(t.type, t.options) +
         "/></p:transition>";
}

// One paragraph per line of the notes. A blank line gives a paragraph without a run, which keeps
// the gap between blocks of text.
void appendParagraphs(std::string& x, std::string_view text)
{
    forEachLine(text, [&](std::string_view line) {
        x += "<a:p>";
        if (!line.empty()) {
            x += "<a:r><a:rPr lang=\"en-US\" dirty=\"0\"/><a:t>";
            appendEscaped(x, line);
            x += "</a:t></a:r>";
        }
        x += "<a:endParaRPr lang=\"en-US\" dirty=\"0\"/></a:p>";
    });
}

// The notes page of one slide. The type and idx of its two placeholders repeat those in
// notesMasterXml, which is how they are tied to the master's formatting; change them in both
// places.
std::string notesSlideXml(const std::string& text)
{
    std::string x = xmlHead;
    x += std::string("<p:notes") + nsDecl + "><p:cSld><p:spTree>" + groupStart() +
         "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Slide Image Placeholder 1\"/><p:cNvSpPr><a:spLocks "
         "noGrp=\"1\" "
         "noRot=\"1\" noChangeAspect=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"sldImg\" idx=\"2\"/></p:nvPr>"
         "</p:nvSpPr><p:spPr>" +
         xfrm(381000, 685800, 6096000, 3429000) +
         "</p:spPr></p:sp><p:sp><p:nvSpPr><p:cNvPr id=\"3\" name=\"Notes Placeholder 2\"/><p:cNvSpPr>"
         "<a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr><p:ph type=\"body\" "
         "idx=\"1\"/></p:nvPr></p:nvSpPr><p:spPr>" +
         xfrm(685800, 4400550, 5486400, 3600450) + "</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/>";
    appendParagraphs(x, text);
    x += "</p:txBody></p:sp></p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:notes>";
    return x;
}

} // namespace

void Presentation::setSlideSize(int64_t cx, int64_t cy)
{
    // The range PresentationML allows for a slide's sides: 1 to 56 inches.
    if (cx < 914400 || cy < 914400 || cx > 51206400 || cy > 51206400) {
        // Both limits are themselves allowed. Unlike shape boxes, a bad size is refused and not
        // clamped, and the old size stays.
        fail(TAMARIND_E_INVALID_ARGUMENT, "slide size " + num(cx) + " x " + num(cy) + " out of range");
    }
    cx_ = cx;
    cy_ = cy;
}

std::size_t Presentation::addSlide()
{
    // The format keeps slide ids below 2147483648, where the ids of masters and layouts begin.
    // Running past this would make the two collide.
    if (nextSlideId_ > 2147483647u) {
        fail(TAMARIND_E_INVALID_ARGUMENT, "too many slides");
    }
    // Ids only count up, so an id keeps naming the same slide, whereas the returned value is its
    // position in the list.
    slides_.push_back(Slide{.id = nextSlideId_++});
    return slides_.size() - 1;
}

// The bounds check shared by the editing methods. They call it before changing anything, so a bad
// index leaves the presentation untouched.
Slide& Presentation::slide(std::size_t index)
{
    if (index >= slides_.size()) {
        fail(TAMARIND_E_NOT_FOUND, "slide " + std::to_string(index) + " out of range (" +
                                       std::to_string(slides_.size()) + " slides)");
    }
    return slides_[index];
}

// A linear search through the slides, ending in TAMARIND_E_NOT_FOUND when no slide has the id.
std::size_t Presentation::indexOfId(uint32_t id) const
{
    for (std::size_t i = 0; i < slides_.size(); ++i) {
        if (slides_[i].id == id) {
            return i;
        }
    }
    fail(TAMARIND_E_NOT_FOUND, "no slide with id " + std::to_string(id));
}

uint32_t Presentation::addTextBox(std::size_t index, int64_t x, int64_t y, int64_t cx, int64_t cy,
                                  std::string_view name)
{
    Slide& s = slide(index);
    const BoxInRange box = clampedBox(x, y, cx, cy);
    Shape shape{
        .id = s.nextShapeId, .name = std::string(name), .x = box.x, .y = box.y, .cx = box.cx, .cy = box.cy};
    shape.body = TextBox{};
    s.shapes.push_back(std::move(shape));
    // The counter moves on after the shape is stored, so a failed allocation does not use up an
    // id. The value returned is the one the shape was given.
    return s.nextShapeId++;
}

// Finds a text box by shape id. A wrong id is TAMARIND_E_NOT_FOUND, while the id of a picture is
// TAMARIND_E_INVALID_ARGUMENT, so callers can tell the two apart.
TextBox& Presentation::textBox(std::size_t index, uint32_t shapeId)
{
    Slide& s = slide(index);
    for (auto& shape : s.shapes) {
        if (shape.id == shapeId) {
            if (auto* t = std::get_if<TextBox>(&shape.body)) {
                return *t;
            }
            fail(TAMARIND_E_INVALID_ARGUMENT, "shape " + std::to_string(shapeId) + " is not a text box");
        }
    }
    fail(TAMARIND_E_NOT_FOUND,
         "no shape with id " + std::to_string(shapeId) + " on slide " + std::to_string(index));
}

void Presentation::addRun(std::size_t index, uint32_t shapeId, std::string_view text, std::string_view font,
                          double sizePt, uint32_t rgb, bool bold, bool italic)
{
    TextBox& box = textBox(index, shapeId);
    // NaN and infinity have to be caught before the clamp and lround below, which give no usable
    // result for NaN.
    if (!std::isfinite(sizePt) || sizePt <= 0) {
        fail(TAMARIND_E_INVALID_ARGUMENT, "font size must be a positive number of points");
    }
    checkColour(rgb);
    // DrawingML sizes are hundredths of a point from 1 to 4000 points.
    const int size = static_cast<int>(std::lround(std::clamp(sizePt, 1.0, 4000.0) * 100.0));
    // A template with the formatting and no text; each line of the text gets its own copy.
    Run run{.text = {},
            .font = std::string(font),
            .sizeHundredths = size,
            .rgb = rgb,
            .bold = bold,
            .italic = italic};
    bool first = true;
    forEachLine(text, [&](std::string_view line) {
        // The first line continues the last paragraph and each later one opens a new one. On an
        // empty box "a\nb" gives two paragraphs, and a further run "c" then joins "b" in the
        // second.
        if (!first || box.paragraphs.empty()) {
            // The end size is set when the paragraph is made and is not changed by runs that join
            // it later.
            box.paragraphs.push_back(Paragraph{.runs = {}, .endSizeHundredths = size});
        }
        first = false;
        // A blank line still makes its paragraph but no run.
        if (!line.empty()) {
            Run piece = run;
            piece.text = std::string(line);
            box.paragraphs.back().runs.push_back(std::move(piece));
        }
    });
}

void Presentation::setTextAlign(std::size_t index, uint32_t shapeId, std::string_view align,
                                std::string_view anchor)
{
    // Both words are checked before either is stored, so a bad anchor does not leave a new
    // alignment behind. The accepted words go into the XML as they are, which is why nothing else
    // may pass.
    TextBox& box = textBox(index, shapeId);
    if (align != "l" && align != "ctr" && align != "r" && align != "just") {
        fail(TAMARIND_E_INVALID_ARGUMENT, "unknown alignment \"" + escaped(align) + "\"");
    }
    if (anchor != "t" && anchor != "ctr" && anchor != "b") {
        fail(TAMARIND_E_INVALID_ARGUMENT, "unknown anchor \"" + escaped(anchor) + "\"");
    }
    box.align = std::string(align);
    box.anchor = std::string(anchor);
}

// Checks and stores picture bytes and returns their index in media_. Shapes and backgrounds keep
// that index and nothing here removes an entry; code that did so would have to renumber them all.
std::size_t Presentation::addMedia(std::string_view bytes)
{
    // A picture cut short or damaged would be embedded as it is and fail in every program that
    // opens the presentation.
    const PictureKind kind = wholePictureKind(bytes);
    if (kind == PictureKind::none) {
        fail(TAMARIND_E_BAD_PICTURE, "the picture is not a whole PNG or JPEG file");
    }
    const bool png = kind == PictureKind::png;
    // The same picture on several slides is stored once.
    for (std::size_t i = 0; i < media_.size(); ++i) {
        // Comparing the sizes first spares most byte comparisons.
        if (media_[i].bytes.size() == bytes.size() && media_[i].bytes == bytes) {
            return i;
        }
    }
    media_.push_back(Media{.bytes = std::string(bytes), .png = png});
    return media_.size() - 1;
}

uint32_t Presentation::addPicture(std::size_t index, std::string_view bytes, int64_t x, int64_t y, int64_t cx,
                                  int64_t cy)
{
    Slide& s = slide(index);
    const BoxInRange box = clampedBox(x, y, cx, cy);
    // Comes after the slide lookup, so that a bad index does not leave a picture stored. If the
    // picture is refused, the slide gains no shape.
    const std::size_t media = addMedia(bytes);
    Shape shape{.id = s.nextShapeId, .name = {}, .x = box.x, .y = box.y, .cx = box.cx, .cy = box.cy};
    shape.body = Picture{media};
    s.shapes.push_back(std::move(shape));
    return s.nextShapeId++;
}

void Presentation::setBackgroundSolid(std::size_t index, uint32_t rgb)
{
    Slide& s = slide(index);
    checkColour(rgb);
    // The whole background is replaced, so stops or a picture index from an earlier kind do not
    // linger.
    s.background = Background{.kind = Background::Kind::solid, .rgb = rgb};
}

void Presentation::setBackgroundGradient(std::size_t index, bool radial, int32_t angle,
                                         std::vector<GradientStop> stops)
{
    Slide& s = slide(index);
    if (stops.empty()) {
        fail(TAMARIND_E_INVALID_ARGUMENT, "a gradient needs at least one stop");
    }
    // All stops are checked before the background is touched, so a bad one leaves the old
    // background in place. Positions are in thousandths of a percent, so 50000 is the middle;
    // their order is kept as given.
    for (const auto& stop : stops) {
        checkColour(stop.rgb);
        if (stop.position < 0 || stop.position > 100000) {
            fail(TAMARIND_E_INVALID_ARGUMENT, "gradient stop position out of range");
        }
    }
    // A gradient list needs two stops at least. A single one is repeated at the end with the same
    // colour, which shows as an even fill.
    if (stops.size() == 1) {
        stops.push_back(GradientStop{.position = 100000, .rgb = stops.front().rgb});
    }
    s.background = Background{
        .kind = Background::Kind::gradient, .radial = radial, .angle = angle, .stops = std::move(stops)};
}

void Presentation::setBackgroundPicture(std::size_t index, std::string_view bytes)
{
    Slide& s = slide(index);
    const std::size_t media = addMedia(bytes);
    s.background = Background{.kind = Background::Kind::picture, .media = media};
}

void Presentation::setNotes(std::size_t index, std::string_view text)
{
    // Replaces earlier notes. An empty text still counts as having notes, so the slide gets a
    // notes page when saved.
    slide(index).notes = std::string(text);
}

void Presentation::setTransition(std::size_t index, int type, int speed, std::string_view options,
                                 bool advanceOnClick, uint32_t advanceAfterMs)
{
    Slide& s = slide(index);
    if (transitionElement(type) == nullptr) {
        fail(TAMARIND_E_INVALID_ARGUMENT, "unknown transition type " + std::to_string(type));
    }
    if (speed < 0 || speed > 2) {
        fail(TAMARIND_E_INVALID_ARGUMENT, "unknown transition speed " + std::to_string(speed));
    }
    // Called for its exception alone; the attributes are built again from the stored options when
    // saving.
    transitionAttributes(type, options); // rejects options the type does not take
    s.transition = Transition{.type = type,
                              .speed = speed,
                              .options = std::string(options),
                              .advanceOnClick = advanceOnClick,
                              .advanceAfterMs = advanceAfterMs};
}

// Lists the whole package in the order it is written. Three places have to agree for each part:
// its name here, its content type in [Content_Types].xml and the relationships that point to it.
// Media parts point into media_, so the list is valid only while the presentation is neither
// changed nor destroyed.
std::vector<Presentation::Part> Presentation::parts() const
{
    std::vector<Part> out;
    const std::string pml = ctBase + std::string("presentationml.");
    std::size_t notesCount = 0;
    for (const auto& s : slides_) {
        notesCount += s.notes.has_value() ? 1 : 0;
    }

    std::string types = xmlHead;
    types += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Default Extension=\"png\" ContentType=\"image/png\"/>"
             "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
    // Part names in the content types begin with a slash, while the names of the zip entries do
    // not.
    auto override = [&](const std::string& part, const std::string& type) {
        types += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
    };
    override("ppt/presentation.xml", pml + "presentation.main+xml");
    override("ppt/slideMasters/slideMaster1.xml", pml + "slideMaster+xml");
    override("ppt/slideLayouts/slideLayout1.xml", pml + "slideLayout+xml");
    override("ppt/notesMasters/notesMaster1.xml", pml + "notesMaster+xml");
    override("ppt/theme/theme1.xml", ctBase + std::string("theme+xml"));
    override("ppt/theme/theme2.xml", ctBase + std::string("theme+xml"));
    override("ppt/presProps.xml", pml + "presProps+xml");
    override("ppt/viewProps.xml", pml + "viewProps+xml");
    override("ppt/tableStyles.xml", pml + "tableStyles+xml");
    // Files are numbered by position from 1, not by slide id. Notes take the number of their
    // slide, so if only the third slide has notes, the file is notesSlide3.xml.
    for (std::size_t i = 0; i < slides_.size(); ++i) {
        override("ppt/slides/slide" + std::to_string(i + 1) + ".xml", pml + "slide+xml");
        if (slides_[i].notes) {
            override("ppt/notesSlides/notesSlide" + std::to_string(i + 1) + ".xml", pml + "notesSlide+xml");
        }
    }
    override("docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    override("docProps/app.xml", ctBase + std::string("extended-properties+xml"));
    types += "</Types>";
    out.push_back({"[Content_Types].xml", std::move(types)});

    // The entry point of the package: readers follow this relationship to find presentation.xml.
    out.push_back(
        {"_rels/.rels",
         relsXml({{"rId1", relBase + std::string("officeDocument"), "ppt/presentation.xml"},
                  {"rId2",
                   "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                   "docProps/core.xml"},
                  {"rId3", relBase + std::string("extended-properties"), "docProps/app.xml"}})});

    out.push_back(
        {"docProps/core.xml",
         std::string(xmlHead) +
             "<cp:coreProperties "
             "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
             "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
             "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
             "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Presentation</dc:title>"
             "</cp:coreProperties>"});
    out.push_back({"docProps/app.xml",
                   std::string(xmlHead) +
                       "<Properties "
                       "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                       "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                       "<Application>tamarind</Application><Slides>" +
                       std::to_string(slides_.size()) + "</Slides><Notes>" + std::to_string(notesCount) +
                       "</Notes></Properties>"});

    // presentation.xml: rId1 master, rId2 notes master, rId3 theme, rId4-6 properties, then slides.
    std::string pres = xmlHead;
    pres += std::string("<p:presentation") + nsDecl +
            " saveSubsetFonts=\"1\"><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>"
            "</p:sldMasterIdLst><p:notesMasterIdLst><p:notesMasterId r:id=\"rId2\"/></p:notesMasterIdLst>";
    std::vector<Rel> presRels = {
        {"rId1", relBase + std::string("slideMaster"), "slideMasters/slideMaster1.xml"},
        {"rId2", relBase + std::string("notesMaster"), "notesMasters/notesMaster1.xml"},
        {"rId3", relBase + std::string("theme"), "theme/theme1.xml"},
        {"rId4", relBase + std::string("presProps"), "presProps.xml"},
        {"rId5", relBase + std::string("viewProps"), "viewProps.xml"},
        {"rId6", relBase + std::string("tableStyles"), "tableStyles.xml"},
    };
    // The list is left out altogether for a presentation without slides.
    if (!slides_.empty()) {
        pres += "<p:sldIdLst>";
        for (std::size_t i = 0; i < slides_.size(); ++i) {
            // Starts after the six fixed relationships above, so the first slide is rId7. Adding a
            // fixed one means moving this 7 as well, or two entries would share an id.
            const std::string rid = "rId" + std::to_string(7 + i);
            pres += "<p:sldId id=\"" + std::to_string(slides_[i].id) + "\" r:id=\"" + rid + "\"/>";
            presRels.push_back(
                {rid, relBase + std::string("slide"), "slides/slide" + std::to_string(i + 1) + ".xml"});
        }
        pres += "</p:sldIdLst>";
    }
    // The order of these elements is set by the schema: the id lists, then the slide size, notes
    // size and default text style.
    pres += "<p:sldSz cx=\"" + num(cx_) + "\" cy=\"" + num(cy_) +
            "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/><p:defaultTextStyle>" +
            levelStyle("lvl1pPr", 1800) + "</p:defaultTextStyle></p:presentation>";
    out.push_back({"ppt/presentation.xml", std::move(pres)});
    out.push_back({"ppt/_rels/presentation.xml.rels", relsXml(presRels)});

    out.push_back({"ppt/presProps.xml", std::string(xmlHead) + "<p:presentationPr" + nsDecl + "/>"});
    out.push_back({"ppt/viewProps.xml",
                   std::string(xmlHead) + "<p:viewPr" + nsDecl +
                       "><p:normalViewPr><p:restoredLeft sz=\"15620\"/><p:restoredTop sz=\"94660\"/>"
                       "</p:normalViewPr><p:gridSpacing cx=\"76200\" cy=\"76200\"/></p:viewPr>"});
    out.push_back({"ppt/tableStyles.xml",
                   std::string(xmlHead) +
                       "<a:tblStyleLst xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
                       "def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>"});

    out.push_back({"ppt/theme/theme1.xml", themeXml()});
    // Each master points to a theme part of its own: theme1 serves the slide master and theme2,
    // with the same content, the notes master.
    out.push_back({"ppt/theme/theme2.xml", themeXml()});
    out.push_back({"ppt/slideMasters/slideMaster1.xml", slideMasterXml()});
    out.push_back(
        {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
         relsXml({{"rId1", relBase + std::string("slideLayout"), "../slideLayouts/slideLayout1.xml"},
                  {"rId2", relBase + std::string("theme"), "../theme/theme1.xml"}})});
    out.push_back({"ppt/slideLayouts/slideLayout1.xml", slideLayoutXml()});
    out.push_back(
        {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
         relsXml({{"rId1", relBase + std::string("slideMaster"), "../slideMasters/slideMaster1.xml"}})});
    out.push_back({"ppt/notesMasters/notesMaster1.xml", notesMasterXml()});
    out.push_back({"ppt/notesMasters/_rels/notesMaster1.xml.rels",
                   relsXml({{"rId1", relBase + std::string("theme"), "../theme/theme2.xml"}})});

    for (std::size_t i = 0; i < slides_.size(); ++i) {
        const Slide& s = slides_[i];
        const std::string n = std::to_string(i + 1);
        // The layout is always rId1; pictures and the notes page take the numbers after it.
        std::vector<Rel> rels = {
            {"rId1", relBase + std::string("slideLayout"), "../slideLayouts/slideLayout1.xml"}};
        std::vector<std::pair<std::size_t, std::string>> mediaRels; // media index to relationship id
        // Gives the slide's relationship id for a picture, adding the relationship at first use.
        // If the background and a shape both use picture 0, they share rId2, and another picture
        // gets rId3. It changes rels, so relsXml must run after the last call.
        auto relFor = [&](std::size_t media) {
            for (const auto& [m, id] : mediaRels) {
                if (m == media) {
                    return id;
                }
            }
            std::string id = "rId" + std::to_string(rels.size() + 1);
            rels.push_back(
                {id, relBase + std::string("image"), "../media/" + mediaName(media, media_[media])});
            mediaRels.emplace_back(media, id);
            return id;
        };
        std::string x = xmlHead;
        x += std::string("<p:sld") + nsDecl + "><p:cSld>";
        appendBackground(x, s.background,
                         s.background.kind == Background::Kind::picture ? relFor(s.background.media) : "");
        x += "<p:spTree>" + groupStart();
        for (const auto& shape : s.shapes) {
            if (const auto* t = std::get_if<TextBox>(&shape.body)) {
                appendTextBox(x, shape, *t);
            } else {
                // A shape that is not a text box is taken to be a picture; std::get would throw
                // for a further kind.
                appendPicture(x, shape, relFor(std::get<Picture>(shape.body).media));
            }
        }
        // The colour mapping has to come before the transition in the slide's XML.
        x += "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>";
        if (s.transition) {
            appendTransition(x, *s.transition);
        }
        x += "</p:sld>";
        if (s.notes) {
            rels.push_back({"rId" + std::to_string(rels.size() + 1), relBase + std::string("notesSlide"),
                            "../notesSlides/notesSlide" + n + ".xml"});
        }
        out.push_back({"ppt/slides/slide" + n + ".xml", std::move(x)});
        out.push_back({"ppt/slides/_rels/slide" + n + ".xml.rels", relsXml(rels)});
        // The slide and its notes page point to each other: the slide's relationships name the
        // notes page, and rId2 here names the slide.
        if (s.notes) {
            out.push_back({"ppt/notesSlides/notesSlide" + n + ".xml", notesSlideXml(*s.notes)});
            out.push_back(
                {"ppt/notesSlides/_rels/notesSlide" + n + ".xml.rels",
                 relsXml({{"rId1", relBase + std::string("notesMaster"), "../notesMasters/notesMaster1.xml"},
                          {"rId2", relBase + std::string("slide"), "../slides/slide" + n + ".xml"}})});
        }
    }
    // The text is left empty and the pointer set, which tells save() to take the bytes from media_
    // without a copy.
    for (std::size_t i = 0; i < media_.size(); ++i) {
        out.push_back({"ppt/media/" + mediaName(i, media_[i]), {}, &media_[i]});
    }
    return out;
}

namespace {

// Where libzip writes the archive: one malloc'd buffer that becomes the caller's at the end, so
// the package is not copied once more after it is written.
struct MemorySink {
    uint8_t* data = nullptr;
    std::size_t size = 0; // bytes written so far (the archive's end)
    std::size_t capacity = 0;
    std::size_t position = 0;
    bool committed = false;
    zip_error_t error{};

    ~MemorySink() { std::free(data); }

    // Makes room for needed bytes in total, not for that many more. It grows by at least half to
    // keep repeated small writes cheap: from 1000, a need of 1001 gives 1500 and a need of 4000
    // gives 4000.
    bool reserve(std::size_t needed)
    {
        if (needed <= capacity) {
            return true;
        }
        const std::size_t grown = std::max(needed, capacity + capacity / 2);
        auto* bigger = static_cast<uint8_t*>(std::realloc(data, grown));
        // A failed realloc leaves the old block alive and still held by data, so the destructor
        // can free it.
        if (bigger == nullptr) {
            zip_error_set(&error, ZIP_ER_MEMORY, 0);
            return false;
        }
        data = bigger;
        capacity = grown;
        return true;
    }

    // Hands the buffer over and leaves null behind, so the destructor has nothing to free.
    uint8_t* release() { return std::exchange(data, nullptr); }
};

// The libzip source over a MemorySink, one command per call. A failing command stores its reason
// in sink.error and returns -1; libzip then fetches the reason with ZIP_SOURCE_ERROR.
zip_int64_t sinkCallback(void* userdata, void* buffer, zip_uint64_t length, zip_source_cmd_t command)
{
    auto& sink = *static_cast<MemorySink*>(userdata);
    switch (command) {
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
            ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE,
            ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
            ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT:
        // Nothing to read before the archive is written: libzip takes a read error "no such
        // file" as a new archive.
        zip_error_set(&sink.error, ZIP_ER_READ, ENOENT);
        return -1;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&sink.error, buffer, length);
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    // Nothing is freed here, because the sink lives on the stack of save() and outlasts the
    // source.
    case ZIP_SOURCE_FREE:
    case ZIP_SOURCE_REMOVE:
        return 0;
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
        zip_error_set(&sink.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    case ZIP_SOURCE_TELL:
        return 0;
    // Starting and rolling back both forget what was written but keep the buffer, so the space
    // reserved by save() is still there.
    case ZIP_SOURCE_BEGIN_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
        sink.size = sink.position = 0;
        sink.committed = false;
        return 0;
    case ZIP_SOURCE_COMMIT_WRITE:
        sink.committed = true;
        return 0;
    case ZIP_SOURCE_WRITE: {
        const std::size_t end = sink.position + static_cast<std::size_t>(length);
        // The first test catches the sum wrapping round, which would otherwise pass as a small
        // size and write outside the buffer.
        if (end < sink.position || !sink.reserve(end)) {
            zip_error_set(&sink.error, ZIP_ER_MEMORY, 0);
            return -1;
        }
        std::memcpy(sink.data + sink.position, buffer, static_cast<std::size_t>(length));
        sink.position = end;
        // libzip goes back to fill in headers, so a write may end before the archive's end. With
        // size 1000, writing 20 bytes at 100 moves position to 120 and leaves size at 1000.
        sink.size = std::max(sink.size, end);
        return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        // Works out the target from the start, the current position or the end, and fails for one
        // outside the bytes written so far.
        const zip_int64_t offset =
            zip_source_seek_compute_offset(sink.position, sink.size, buffer, length, &sink.error);
        if (offset < 0) {
            return -1;
        }
        sink.position = static_cast<std::size_t>(offset);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return static_cast<zip_int64_t>(sink.position);
    default:
        zip_error_set(&sink.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// Turns libzip's codes into a Failure. Running out of memory keeps its own return code; the rest
// become TAMARIND_E_ZIP with libzip's text in the message.
[[noreturn]] void zipFailure(const char* what, int zipCode, int systemCode)
{
    zip_error_t error;
    zip_error_init_with_code(&error, zipCode);
    error.sys_err = systemCode;
    // Copied before zip_error_fini, because the text from zip_error_strerror may belong to the
    // error object.
    std::string message = std::string("could not ") + what + ": " + zip_error_strerror(&error);
    zip_error_fini(&error);
    fail(zipCode == ZIP_ER_MEMORY ? TAMARIND_E_NO_MEMORY : TAMARIND_E_ZIP, std::move(message));
}

[[noreturn]] void zipFailure(const char* what, zip_error_t* error)
{
    const int zipCode = zip_error_code_zip(error);
    const int systemCode = zip_error_code_system(error);
    zipFailure(what, zipCode, systemCode);
}

} // namespace

// Packs the parts into one malloc'd buffer that passes to the caller. Both outputs are set at the
// very end, so they are untouched when this throws.
void Presentation::save(uint8_t** data, std::size_t* len) const
{
    // Has to live until zip_close: libzip is given pointers into these texts and reads them only
    // then.
    const std::vector<Part> all = parts();

    MemorySink sink;
    zip_error_init(&sink.error);
    std::size_t estimate = 64 * 1024; // central directory and headers
    for (const auto& part : all) {
        // A name is stored twice, in the entry's own header and in the central directory. A text
        // of 1000 bytes with a name of 20 adds 1000 + 40 + 128 = 1168. A low estimate does no
        // harm, as the sink grows when needed.
        estimate += (part.media ? part.media->bytes.size() : part.text.size()) + 2 * part.name.size() + 128;
    }
    if (!sink.reserve(estimate)) {
        fail(TAMARIND_E_NO_MEMORY, "out of memory for the package");
    }

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_function_create(sinkCallback, &sink, &error);
    if (target == nullptr) {
        zipFailure("start the package", &error);
    }
    zip_t* archive = zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        // The archive owns the source once opening succeeds; only after a failure is it still ours
        // to free.
        zip_source_free(target);
        zipFailure("start the package", &error);
    }
    // Ends a failed save by throwing. The codes are read first because zip_discard frees the
    // archive together with its error, and discarding also releases the sources already added.
    auto abandon = [&](const char* what) {
        const int zipCode = zip_error_code_zip(zip_get_error(archive));
        const int systemCode = zip_error_code_system(zip_get_error(archive));
        zip_discard(archive);
        zipFailure(what, zipCode, systemCode);
    };
    for (const auto& part : all) {
        const void* bytes = part.media ? part.media->bytes.data() : part.text.data();
        const std::size_t size = part.media ? part.media->bytes.size() : part.text.size();
        // The last argument 0 means that libzip neither copies nor frees the bytes.
        zip_source_t* src = zip_source_buffer(archive, bytes, size, 0);
        if (src == nullptr) {
            abandon("add a part");
        }
        const zip_int64_t index = zip_file_add(archive, part.name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // zip_file_add takes over the source only on success, so it is freed here before
            // giving up.
            zip_source_free(src);
            abandon("add a part");
        }
        // Pictures are compressed already; deflating them again costs time and saves nothing.
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                     part.media ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0) < 0) {
            abandon("set a part's compression");
        }
    }
    // This is where the parts are compressed and written to the sink. A failed close leaves the
    // archive open, so abandon still has to discard it.
    if (zip_close(archive) < 0) {
        abandon("write the package");
    }
    // Without the commit the buffer does not hold a finished archive, so it is not handed out even
    // though the close succeeded.
    if (!sink.committed) {
        zipFailure("write the package", ZIP_ER_INTERNAL, 0);
    }
    *len = sink.size;
    *data = sink.release();
}

} // namespace tamarind
