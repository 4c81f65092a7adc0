// The native library itself (CTest points TAMARIND_LIB_PATH at the built libtamarind.so),
// driven through the object layer: the package it writes, what it refuses, and its text handling.
#include "export/PptxFile.h"
#include "model/RegularFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QMap>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

namespace {

// Opens a file below VSP_TEST_DATA_DIR, a path fixed at compile time because it is joined to the
// literal. A file that cannot be opened records a failure with its name but does not stop the
// test; the caller then goes on with an empty array.
QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(VSP_TEST_DATA_DIR "/") + QString::fromUtf8(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// The entries of a ZIP archive in stored order.
QList<QPair<QString, QByteArray>> unzip(const QByteArray& bytes)
{
    QList<QPair<QString, QByteArray>> out;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the buffer: the bytes stay with the caller and have to
    // outlive the archive, which holds here because the archive is closed before the function
    // returns.
    zip_source_t* src =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    // ZIP_CHECKCONS makes libzip compare its headers with the central directory, so opening the
    // archive is itself a check on how the package was written.
    zip_t* archive = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    EXPECT_NE(archive, nullptr) << zip_error_strerror(&error);
    if (archive == nullptr) {
        // A failed open leaves the source with the caller, so it is released here. After a
        // successful open the archive owns it, and zip_close releases it together with the
        // archive.
        zip_source_free(src);
        return out;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
        // The array may start uninitialized because the read below has to fill exactly st.size
        // bytes, and a shorter read is reported as a failure.
        QByteArray data(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        EXPECT_EQ(zip_fread(f, data.data(), st.size), static_cast<zip_int64_t>(st.size));
        zip_fclose(f);
        out.append({QString::fromUtf8(st.name), data});
    }
    zip_close(archive);
    return out;
}

// Indexes the entries by name for lookups. The map sorts by name, so a check on the stored order
// has to use unzip instead. An archive that does not open gives an empty map.
QMap<QString, QByteArray> parts(const QByteArray& bytes)
{
    QMap<QString, QByteArray> map;
    for (const auto& [name, data] : unzip(bytes)) {
        map.insert(name, data);
    }
    return map;
}

// Reads token by token until the end. QXmlStreamReader also reports the end after an error, so the
// loop stops at the first broken spot and hasError tells the two cases apart. Empty input, such as
// a part looked up under a name the package does not have, counts as an error too.
bool wellFormed(const QByteArray& xml, QString* error = nullptr)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        reader.readNext();
    }
    if (error) {
        *error = reader.errorString();
    }
    return !reader.hasError();
}

// Gives each test a blank presentation of its own, built when the fixture object is constructed,
// and closes it in TearDown while open is still set.
class TamarindLibraryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        if (open) {
            file.close();
        }
    }
    // Demands the exact code and the exact message. A call that returns normally is reported by
    // ADD_FAILURE; an exception of another type is not caught here and reaches the test framework,
    // which fails the test.
    void expectThrows(const std::function<void()>& call, int code, const QString& message)
    {
        try {
            call();
            ADD_FAILURE() << "no exception, expected " << message.toStdString();
        } catch (const TamarindException& e) {
            EXPECT_EQ(e.code(), code) << e.what();
            EXPECT_EQ(e.message(), message);
        }
    }
    PptxFile file = PptxFile::blank();
    bool open = true;
};

// Builds three slides that differ in background, content and transition, saves them, and checks
// the package from the outside in: which parts exist, whether they refer to each other correctly,
// and last the XML that each call should have produced.
TEST_F(TamarindLibraryTest, APresentationIsACompleteConsistentPackage)
{
    file.setSlideSize(9144000, 5143500);
    PptxSlide first = file.addSlide();
    first.setBgSolid(0x1E3A8A);
    PptxShape title = first.addTextbox(548640, 308610, 8046720, 4526280);
    // The newline has to split this run into two paragraphs, and the size in points is written in
    // hundredths: 18.9 becomes sz="1890".
    title.addRun(QStringLiteral("Be thou my vision\nO Lord of my heart"), QStringLiteral("Inter"), 0xFFFFFF,
                 true, false, 18.9);
    title.setTextAlign(QStringLiteral("ctr"), QStringLiteral("ctr"));
    first.setNotes(QStringLiteral("Verse 1"));
    // Type 4 at speed 2 becomes a split with spd="slow". With advance on click left on and a time
    // of 0, neither advClick nor advTm is written, which the exact match on the opening tag
    // further down relies on.
    first.setTransitionEx(4, 2, QStringLiteral("horz:in"), true, 0);

    PptxSlide second = file.addSlide();
    // Media are numbered across formats in the order they are first used: the background becomes
    // image1.png, the picture image2.png and the JPEG image3.jpeg. The repeated picture must reuse
    // image2.png, so an image4.png would mean it was stored again.
    second.setBgImage(fixture("background.png"));
    second.addImageMem(fixture("picture.png"), 365760, 205740, 8412480, 4732020);
    second.addImageMem(fixture("picture.jpg"), 0, 0, 914400, 514350);
    second.addImageMem(fixture("picture.png"), 914400, 0, 914400, 514350); // stored once
    // Speed 0 is written as "fast". Turning the click off gives advClick="0", and the 2500 passes
    // unchanged into advTm, which counts in milliseconds.
    second.setTransitionEx(5, 0, std::nullopt, false, 2500);

    PptxSlide third = file.addSlide();
    // The first argument selects the circular path looked for below. Stop positions are in
    // thousandths of a percent, so 0 and 100000 are the two ends, and each colour belongs to the
    // stop at the same index.
    third.setBgGradientEx(true, 90, {0, 100000}, {0xFF0000, 0x0000FF});
    third.addTextbox(0, 0, 914400, 914400); // left empty
    EXPECT_EQ(file.slideCount(), 3u);
    // Three placed pictures count as three shapes although two of them share one stored file; the
    // background is not a shape.
    EXPECT_EQ(second.shapeCount(), 3u);

    const auto p = parts(file.toBytes());
    ASSERT_FALSE(p.isEmpty());
    // Saves a second time, because the map above has lost the stored order. Saving therefore must
    // not use up the presentation.
    EXPECT_EQ(unzip(file.toBytes()).front().first, QStringLiteral("[Content_Types].xml"));
    for (const char* name :
         {"_rels/.rels", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
          "ppt/slideMasters/slideMaster1.xml", "ppt/slideLayouts/slideLayout1.xml", "ppt/theme/theme1.xml",
          "ppt/notesMasters/notesMaster1.xml", "ppt/slides/slide1.xml", "ppt/slides/slide2.xml",
          "ppt/slides/slide3.xml", "ppt/notesSlides/notesSlide1.xml", "ppt/media/image1.png",
          "ppt/media/image2.png", "ppt/media/image3.jpeg"}) {
        EXPECT_TRUE(p.contains(QString::fromUtf8(name))) << name;
    }
    EXPECT_FALSE(p.contains(QStringLiteral("ppt/media/image4.png")));
    EXPECT_FALSE(p.contains(QStringLiteral("ppt/notesSlides/notesSlide2.xml")));
    EXPECT_EQ(p.value(QStringLiteral("ppt/media/image1.png")), fixture("background.png"));

    // Every XML part parses, every relationship points at a part of the package, and every part
    // but the relationships has a content type.
    const QByteArray types = p.value(QStringLiteral("[Content_Types].xml"));
    for (auto it = p.cbegin(); it != p.cend(); ++it) {
        const QString& name = it.key();
        if (name.endsWith(u".xml") || name.endsWith(u".rels")) {
            QString error;
            EXPECT_TRUE(wellFormed(it.value(), &error)) << name.toStdString() << ": " << error.toStdString();
        }
        if (name.endsWith(u".xml") && name != u"[Content_Types].xml") {
            // The leading slash and the closing quote make this an exact match: slide1.xml cannot
            // be satisfied by an entry whose name merely contains it.
            EXPECT_TRUE(types.contains(("PartName=\"/" + name + "\"").toUtf8())) << name.toStdString();
        }
        if (!name.endsWith(u".rels")) {
            continue;
        }
        // Finds the folder that relative targets start from. For ppt/slides/_rels/slide1.xml.rels,
        // removing "_rels/" and the five characters of ".rels" leaves ppt/slides/slide1.xml, whose
        // folder is ppt/slides. For _rels/.rels nothing is left, which means the package root.
        const QString folder = QFileInfo(QString(name).remove(QStringLiteral("_rels/")).chopped(5)).path();
        QXmlStreamReader rels(it.value());
        // readNextStartElement returns false at every end tag, not just at the end of the
        // document, so the second condition keeps the loop going. The current token may then be an
        // end tag, hence the isStartElement test inside.
        while (rels.readNextStartElement() || !rels.atEnd()) {
            if (rels.isStartElement() && rels.name() == u"Relationship") {
                const QString target = rels.attributes().value(QLatin1String("Target")).toString();
                // cleanPath resolves the steps upwards: from ppt/slides, a target
                // ../media/image1.png becomes ppt/media/image1.png, the form in which the map
                // holds its names.
                const QString resolved =
                    QDir::cleanPath(folder.isEmpty() || folder == u"." ? target : folder + u'/' + target);
                EXPECT_TRUE(p.contains(resolved)) << name.toStdString() << " -> " << resolved.toStdString();
            }
            if (rels.atEnd()) {
                break;
            }
        }
    }

    const QByteArray pres = p.value(QStringLiteral("ppt/presentation.xml"));
    EXPECT_TRUE(pres.contains("<p:sldSz cx=\"9144000\" cy=\"5143500\"/>"));
    const QByteArray s1 = p.value(QStringLiteral("ppt/slides/slide1.xml"));
    EXPECT_TRUE(s1.contains("<a:solidFill><a:srgbClr val=\"1E3A8A\"/></a:solidFill>"));
    EXPECT_TRUE(s1.contains("sz=\"1890\" b=\"1\" i=\"0\""));
    EXPECT_TRUE(s1.contains("<a:t>Be thou my vision</a:t>"));
    EXPECT_TRUE(s1.contains("<a:t>O Lord of my heart</a:t>")); // a line break starts a new paragraph
    EXPECT_TRUE(s1.contains("anchor=\"ctr\""));
    EXPECT_TRUE(s1.contains("<a:pPr algn=\"ctr\"/>"));
    EXPECT_TRUE(
        s1.contains("<p:transition spd=\"slow\"><p:split orient=\"horz\" dir=\"in\"/></p:transition>"));
    EXPECT_TRUE(p.value(QStringLiteral("ppt/notesSlides/notesSlide1.xml")).contains("<a:t>Verse 1</a:t>"));
    const QByteArray s2 = p.value(QStringLiteral("ppt/slides/slide2.xml"));
    EXPECT_TRUE(s2.contains("<p:bg><p:bgPr><a:blipFill"));
    // Two of these three pictures refer to the same media part. The background image sits in p:bg
    // as a blipFill and adds no p:pic.
    EXPECT_EQ(s2.count("<p:pic>"), 3);
    EXPECT_TRUE(
        s2.contains("<p:transition spd=\"fast\" advClick=\"0\" advTm=\"2500\"><p:cut/></p:transition>"));
    const QByteArray s3 = p.value(QStringLiteral("ppt/slides/slide3.xml"));
    EXPECT_TRUE(s3.contains("<a:gs pos=\"100000\"><a:srgbClr val=\"0000FF\"/></a:gs>"));
    EXPECT_TRUE(s3.contains("<a:path path=\"circle\">"));
    EXPECT_TRUE(s3.contains("<a:lstStyle/><a:p>")); // even an empty text box has a paragraph
}

// Sends awkward text along four paths: the text of a run, a font name that ends up inside an
// attribute, the notes, and raw bytes handed to the C interface.
TEST_F(TamarindLibraryTest, TextIsEscapedAndCharactersXmlForbidsAreDropped)
{
    PptxSlide slide = file.addSlide();
    PptxShape box = slide.addTextbox(0, 0, 914400, 914400);
    // The control characters and U+FFFE are outside the characters XML 1.0 allows even when
    // escaped, so they can only be left out; the tab is allowed and has to survive. The quote in
    // the font name would end the typeface attribute if it were written as it is.
    box.addRun(QStringLiteral("a<b & \"c\" 'd'>\x01\x0b\x1f\uFFFE e\tf"), QStringLiteral("Font\" onload=\"x"),
               0x000000, false, false, 12);
    slide.setNotes(QStringLiteral("</p:notes><evil/>\x02"));
    // Malformed UTF-8 can only come through the C interface itself.
    TamarindRawBindings& raw = Tamarind::raw();
    const int32_t rc = withOo(file.box(), [&](tamarind_pptx* h, OoScope&) {
        return raw.tamarind_pptx_ffi_shape_add_run(h, 0, box.shapeId(), "bad \xC3\x28 \xED\xA0\x80 end", "",
                                                   12, 0, 0, 0, nullptr);
    });
    ASSERT_EQ(rc, 0);

    const auto p = parts(file.toBytes());
    const QByteArray slideXml = p.value(QStringLiteral("ppt/slides/slide1.xml"));
    QString error;
    // Parsing comes first because the substring checks below could succeed in a document that no
    // XML reader accepts.
    ASSERT_TRUE(wellFormed(slideXml, &error)) << error.toStdString();
    EXPECT_TRUE(slideXml.contains("<a:t>a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt; e\tf</a:t>"));
    EXPECT_TRUE(slideXml.contains("typeface=\"Font&quot; onload=&quot;x\""));
    // EF BF BD is the replacement character in UTF-8. C3 announces a continuation byte but is
    // followed by "(", so C3 alone is replaced and the bracket stays. ED A0 80 would encode a
    // surrogate, which UTF-8 forbids, and each of its three bytes is replaced separately.
    EXPECT_TRUE(slideXml.contains("<a:t>bad \xEF\xBF\xBD( \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end</a:t>"));
    const QByteArray notes = p.value(QStringLiteral("ppt/notesSlides/notesSlide1.xml"));
    ASSERT_TRUE(wellFormed(notes, &error)) << error.toStdString();
    EXPECT_TRUE(notes.contains("<a:t>&lt;/p:notes&gt;&lt;evil/&gt;</a:t>"));
}

// A picture in a format it was written with, made here so that each damage below has a fresh copy.
QByteArray encoded(const char* format, bool progressive = false)
{
    // Neither side is a multiple of 8, so the JPEG encoder has incomplete blocks at the right and
    // bottom edges. The pixel formula keeps every channel within a byte: at most 192 for red and
    // 200 for green, with blue reduced modulo 256.
    QImage image(97, 41, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x * 2, y * 5, (x * y) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // Selects progressive instead of baseline JPEG; for a format without progressive writing Qt
    // ignores the flag.
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// Each damaged input goes through both ways a picture can enter, as a shape and as a background,
// and must get the same code and message from both. Whole pictures follow on the same slide, so
// the refusals must not have spoiled it either.
TEST_F(TamarindLibraryTest, OnlyWholePngAndJpegPicturesAreEmbedded)
{
    PptxSlide slide = file.addSlide();
    const QString refused = QStringLiteral("tamarind: the picture is not a whole PNG or JPEG file");
    const QByteArray png = fixture("picture.png");
    const QByteArray jpeg = fixture("picture.jpg");
    QByteArray badCrc = png;
    // Four type bytes follow the found position, so +10 is the seventh byte of the chunk's data.
    // Flipping one bit there leaves all lengths and markers intact, and the mismatch shows up
    // against the stored CRC.
    badCrc[badCrc.indexOf("IDAT") + 10] = char(badCrc[badCrc.indexOf("IDAT") + 10] ^ 0x40);
    QByteArray lateHeader = png; // a chunk before the header chunk
    // Offset 8 is directly behind the PNG signature, where the header chunk has to stand. The
    // inserted chunk has a length of zero, so it consists of length, type and CRC alone.
    lateHeader.insert(8, QByteArray::fromHex("00000000") + "teXt" + QByteArray::fromHex("a3c7b8a7"));
    // The first 33 bytes are the 8-byte signature and the header chunk: 4 for the length, 4 for
    // the type, 13 of data and 4 for the CRC. The last 12 are the IEND chunk, which has no data.
    QByteArray noData = png.left(33) + png.right(12); // header and IEND only
    QByteArray jpegBadLength = jpeg;
    // Bytes 0 and 1 are the start marker, 2 and 3 the first segment's marker, and 4 the high byte
    // of its length. With 0xFF there the segment claims at least 65280 bytes.
    jpegBadLength[4] = char(0xFF); // the first segment claims more bytes than the file has
    QByteArray jpegStrayByte = jpeg;
    // FF DB opens a quantization table, so the extra byte lands right behind the end of the
    // segment before it.
    jpegStrayByte.insert(jpeg.indexOf("\xFF\xDB"), 'x'); // no marker where one must start
    const std::pair<const char*, QByteArray> notPictures[] = {
        {"nothing", QByteArray()},
        {"GIF", QByteArray("GIF89a........................................")},
        {"PNG header alone", png.left(33)},
        {"PNG cut before IEND", png.left(png.size() - 12)},
        {"PNG cut in its data", png.left(png.size() / 2)},
        {"PNG with a bad CRC", badCrc},
        {"PNG without its header first", lateHeader},
        {"PNG without data", noData},
        {"JPEG start alone", QByteArray("\xFF\xD8\xFF\xE0")},
        {"JPEG cut before EOI", jpeg.left(jpeg.size() - 2)},
        {"JPEG cut in its scan", jpeg.left(jpeg.size() * 2 / 3)},
        {"JPEG segment too long", jpegBadLength},
        {"JPEG stray byte", jpegStrayByte},
        {"SVG", QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>")},
        {"shell script", QByteArray("#!/bin/sh\necho planted\n")},
    };
    for (const auto& [what, bytes] : notPictures) {
        SCOPED_TRACE(what);
        expectThrows([&] { slide.addImageMem(bytes, 0, 0, 10, 10); }, TAMARIND_E_BAD_PICTURE, refused);
        expectThrows([&] { slide.setBgImage(bytes); }, TAMARIND_E_BAD_PICTURE, refused);
    }
    // A refusal must neither leave a shape behind nor let the bytes into the saved package as an
    // unused media part.
    EXPECT_EQ(slide.shapeCount(), 0u);
    EXPECT_FALSE(parts(file.toBytes()).contains(QStringLiteral("ppt/media/image1.png")));

    // Whole pictures as encoders write them, trailing bytes after the end marker included.
    const std::pair<const char*, QByteArray> pictures[] = {
        {"PNG", png},
        {"JPEG", jpeg},
        {"PNG from Qt", encoded("png")},
        {"baseline JPEG from Qt", encoded("jpeg")},
        {"progressive JPEG from Qt", encoded("jpeg", true)},
        {"PNG with bytes after IEND", png + "trailer"},
    };
    for (const auto& [what, bytes] : pictures) {
        SCOPED_TRACE(what);
        EXPECT_NO_THROW(slide.addImageMem(bytes, 0, 0, 10, 10));
    }
    EXPECT_EQ(slide.shapeCount(), std::size(pictures));
}

// Positions and sizes outside what DrawingML can hold are clamped into its range: ST_Coordinate
// for offsets, ST_PositiveCoordinate for sizes.
TEST_F(TamarindLibraryTest, BoxesAreClampedToTheRangeDrawingMlAllows)
{
    constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
    constexpr int64_t highest = std::numeric_limits<int64_t>::max();
    // The box to request and the exact XML expected for it. The same text has to appear for a text
    // box and for a picture.
    struct Case {
        int64_t x, y, cx, cy;
        const char* written;
    };
    // Covers the extremes of the integer type, values exactly on the limits, values one step
    // beyond, and an ordinary box with a negative offset. One step beyond, -27273042329601 is
    // raised to -27273042329600 and a width of 27273042316901 lowered to 27273042316900, while a
    // size of -1 becomes 0.
    const Case cases[] = {
        // std::llabs(INT64_MIN) has no value: this offset once passed a range check as it was.
        {lowest, 0, 914400, 914400, R"(<a:off x="-27273042329600" y="0"/><a:ext cx="914400" cy="914400"/>)"},
        {lowest, lowest, lowest, lowest,
         R"(<a:off x="-27273042329600" y="-27273042329600"/><a:ext cx="0" cy="0"/>)"},
        {highest, highest, highest, highest,
         R"(<a:off x="27273042316900" y="27273042316900"/><a:ext cx="27273042316900" cy="27273042316900"/>)"},
        {-27273042329600, 27273042316900, 27273042316900, 0,
         R"(<a:off x="-27273042329600" y="27273042316900"/><a:ext cx="27273042316900" cy="0"/>)"},
        {-27273042329601, 27273042316901, 27273042316901, -1,
         R"(<a:off x="-27273042329600" y="27273042316900"/><a:ext cx="27273042316900" cy="0"/>)"},
        {-914400, 457200, 914400, 1, R"(<a:off x="-914400" y="457200"/><a:ext cx="914400" cy="1"/>)"},
    };
    const QByteArray png = fixture("picture.png");
    for (const Case& c : cases) {
        // One slide per case, added in table order, so that the loop below finds case n in slide
        // n, counted from 1.
        PptxSlide slide = file.addSlide();
        slide.addTextbox(c.x, c.y, c.cx, c.cy);
        slide.addImageMem(png, c.x, c.y, c.cx, c.cy);
    }
    const auto p = parts(file.toBytes());
    int n = 0;
    for (const Case& c : cases) {
        const QByteArray xml = p.value(QStringLiteral("ppt/slides/slide%1.xml").arg(++n));
        // Two matches mean that the text box and the picture were clamped alike.
        EXPECT_EQ(xml.count(c.written), 2) << c.written << "\n" << xml.toStdString();
    }
}

TEST_F(TamarindLibraryTest, ArgumentsOutsideTheFormatAreRefusedWithAMessage)
{
    PptxSlide slide = file.addSlide();
    PptxShape box = slide.addTextbox(0, 0, 10, 10);
    const int invalid = TAMARIND_E_INVALID_ARGUMENT;
    expectThrows([&] { file.setSlideSize(100, 100); }, invalid,
                 QStringLiteral("tamarind: slide size 100 x 100 out of range"));
    expectThrows([&] { slide.setTransitionEx(6, 1, std::nullopt, true, 0); }, invalid,
                 QStringLiteral("tamarind: unknown transition type 6"));
    // The option tries to close its attribute and add another. The message repeats it with the
    // quotes escaped as &quot;, so the expected text contains entities rather than the characters
    // passed in.
    expectThrows([&] { slide.setTransitionEx(2, 1, QStringLiteral("l\" x=\"1"), true, 0); }, invalid,
                 QStringLiteral("tamarind: transition 2 does not take the options \"l&quot; x=&quot;1\""));
    expectThrows([&] { slide.setTransitionEx(1, 3, std::nullopt, true, 0); }, invalid,
                 QStringLiteral("tamarind: unknown transition speed 3"));
    expectThrows([&] { box.setTextAlign(QStringLiteral("middle"), QStringLiteral("ctr")); }, invalid,
                 QStringLiteral("tamarind: unknown alignment \"middle\""));
    // 0x1000000 is one above the largest colour, 0xFFFFFF; the message gives it in decimal as
    // 16777216.
    expectThrows([&] { box.addRun(QStringLiteral("x"), QString(), 0x1000000, false, false, 12); }, invalid,
                 QStringLiteral("tamarind: colour 16777216 is not 0xRRGGBB"));
    expectThrows([&] { slide.setBgGradientEx(false, 0, {}, {}); }, invalid,
                 QStringLiteral("tamarind: a gradient needs at least one stop"));
    // Nothing refused left a trace: the presentation still saves.
    const auto p = parts(file.toBytes());
    // Three transitions were refused above, and none of them may have left a partly set one on the
    // slide.
    EXPECT_FALSE(p.value(QStringLiteral("ppt/slides/slide1.xml")).contains("<p:transition"));
}

TEST_F(TamarindLibraryTest, EverySupportedTransitionWritesItsElement)
{
    // A null options pointer means that no options are passed at all. Where one option string
    // carries two values, as in "vert:out", the colon separates the orientation from the
    // direction.
    struct Case {
        int type;
        const char* options;
        const char* element;
    };
    const Case cases[] = {
        {1, "thruBlk", "<p:fade thruBlk=\"1\"/>"},
        {2, "u", "<p:push dir=\"u\"/>"},
        {3, "r", "<p:wipe dir=\"r\"/>"},
        {4, "vert:out", "<p:split orient=\"vert\" dir=\"out\"/>"},
        {5, nullptr, "<p:cut/>"},
        {8, "in", "<p:zoom dir=\"in\"/>"},
        {10, "horz", "<p:blinds dir=\"horz\"/>"},
        {11, "vert", "<p:checker dir=\"vert\"/>"},
        {12, nullptr, "<p:circle/>"},
        {13, nullptr, "<p:dissolve/>"},
        {14, nullptr, "<p:newsflash/>"},
        {15, nullptr, "<p:plus/>"},
        {16, nullptr, "<p:random/>"},
        {17, nullptr, "<p:wedge/>"},
        {18, nullptr, "<p:diamond/>"},
    };
    for (const auto& c : cases) {
        // Speed 1 is written as "med". Advance on click with no time adds no attributes, so the
        // check below can match the whole transition from its opening to its closing tag.
        file.addSlide().setTransitionEx(
            c.type, 1, c.options ? std::optional(QString::fromUtf8(c.options)) : std::nullopt, true, 0);
    }
    const auto p = parts(file.toBytes());
    int n = 0;
    for (const auto& c : cases) {
        const QByteArray xml = p.value(QStringLiteral("ppt/slides/slide%1.xml").arg(++n));
        EXPECT_TRUE(xml.contains(QByteArray("<p:transition spd=\"med\">") + c.element + "</p:transition>"))
            << c.type << ": " << xml.toStdString();
    }
}

// Runs out of address space (in a child process): the library must answer with its code and a
// message instead of crashing.
[[noreturn]] void addPictureWithoutMemory()
{
    // The presentation and its slide exist before the limit is set, so that adding the picture is
    // the step that runs out of memory.
    PptxFile file = PptxFile::blank();
    file.addSlide();
    // A whole PNG of 256 MiB: its header, a private chunk of zeros, then its data and end.
    const QByteArray png = fixture("picture.png");
    QByteArray padding(256 << 20, '\0');
    const QByteArray type("vsPz");
    // A PNG chunk's CRC covers its type and its data but not its length, so it is computed in two
    // steps over the same running value.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(type.constData()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(padding.constData()), static_cast<uInt>(padding.size()));
    auto bigEndian = [](uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // The new chunk goes between the header, which must come first, and the rest of the original
    // file, so the picture stays valid and cannot be refused for its format before memory runs
    // out.
    QByteArray big = png.left(33) + bigEndian(uint32_t(padding.size())) + type;
    big += padding;
    // Releases the zeros before the address space is measured. Otherwise the limit would count a
    // second block of 256 MiB, whose later release would make room for the copy that is meant to
    // fail.
    padding = QByteArray();
    big += bigEndian(uint32_t(crc)) + png.mid(33);
    long pages = 0;
    // The first number in statm is the size of the whole address space in pages, the quantity that
    // RLIMIT_AS restricts. If it cannot be read, the limit is just 64 MiB, less than the picture
    // already occupies, and new mappings fail all the same.
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1) {
            pages = 0;
        }
        std::fclose(statm);
    }
    // Leaves 64 MiB above current use: room for small allocations such as the error text, but not
    // for another copy of a picture of 256 MiB.
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64 << 20);
    const rlimit rl{limit, limit};
    setrlimit(RLIMIT_AS, &rl);
    TamarindRawBindings& raw = Tamarind::raw();
    int32_t rc = 0;
    const char* text = nullptr;
    withOo(file.box(), [&](tamarind_pptx* h, OoScope&) {
        uint32_t shape = 0;
        // Calls the C function directly and keeps the code in rc, while the callback itself
        // returns 0, so that the result reaches the print and the exit status below.
        rc = raw.tamarind_pptx_ffi_add_image_mem(h, 0, big.constData(), static_cast<size_t>(big.size()), 0, 0,
                                                 10, 10, &shape);
        text = raw.tamarind_pptx_ffi_last_error(h);
        return 0;
    });
    std::fprintf(stderr, "rc %d text %s\n", rc, text ? text : "(null)");
    // Leaves without running destructors or exit handlers, which might need memory under the
    // limit. The message is already out, since stderr is not buffered.
    _exit(rc == TAMARIND_E_NO_MEMORY && text != nullptr && std::strcmp(text, "out of memory") == 0 ? 0 : 1);
}

TEST(TamarindLibraryMemoryTest, RunningOutOfMemoryIsACodeWithAMessage)
{
    // The "threadsafe" style starts the test binary afresh for the child instead of only forking,
    // and the limit set there dies with the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Needs both the exit status 0 and this text on the child's stderr; -2 is the value of
    // TAMARIND_E_NO_MEMORY.
    EXPECT_EXIT(addPictureWithoutMemory(), ::testing::ExitedWithCode(0), "rc -2 text out of memory");
}

TEST(WriteFileAtomicallyTest, ReplacesTheFileOnlyWhenTheWriteIsComplete)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.pptx"));
    vsp::writeFileAtomically(path, QByteArray("first version"));
    // The second content is shorter than the first, so writing over the old bytes without
    // replacing the file would leave the tail of "first version" visible.
    vsp::writeFileAtomically(path, QByteArray("second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
              QStringList{QStringLiteral("out.pptx")}); // no temporary left

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/out.pptx"));
    // Missing folders are not created: the write throws and nothing appears at the path.
    EXPECT_THROW(vsp::writeFileAtomically(missing, QByteArray("x")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
