// Renders the frame at one point of every transition between two test slides into PNG files, for
// looking at: "transition_frames --out DIR [--progress T]". T is the eased progress (default 0.5).
// Also writes "contact_sheet.png" with every frame side by side.

#include "model/TransitionOption.h"
#include "presentation/TransitionFrame.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>
#include <cstdio>
#include <vector>

namespace {

// The cells of the contact sheet share this 16:9 shape; change both together or the thumbnails are
// stretched.
const QSize slideSize(1920, 1080);

// Draws a full-size slide with a large letter, so that in a blended or clipped frame it is plain
// which slide each part comes from.
QImage testSlide(const QString& title, const QString& subtitle, QColor top, QColor bottom, QColor text)
{
    QImage image(slideSize, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 0, slideSize.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    p.fillRect(image.rect(), gradient);
    p.setRenderHint(QPainter::Antialiasing);
    // A frame and a grid of dots show where the slide's edges and middle are.
    p.setPen(QPen(text, 12));
    // The pen is 12 wide and centred on its path, so an inset of 6 puts the outer edge of the
    // frame exactly on the edge of the image. Any shift or clipping at the border then shows.
    p.drawRect(QRectF(image.rect()).adjusted(6, 6, -6, -6));
    p.setPen(Qt::NoPen);
    p.setBrush(text);
    // Gives 8 columns (120 to 1800) and 6 rows (90 to 990). The margins are half a step on each
    // side, so the grid is symmetric and the slide's middle falls between dots.
    for (int x = 120; x < slideSize.width(); x += 240) {
        for (int y = 90; y < slideSize.height(); y += 180) {
            p.drawEllipse(QPointF(x, y), 10, 10);
        }
    }
    p.setPen(text);
    QFont font;
    // Sizes are in pixels, not points, so the text does not change with the screen's resolution
    // setting.
    font.setPixelSize(260);
    font.setBold(true);
    p.setFont(font);
    p.drawText(QRect(0, 180, slideSize.width(), 420), Qt::AlignCenter, title);
    font.setPixelSize(72);
    font.setBold(false);
    p.setFont(font);
    p.drawText(QRect(0, 640, slideSize.width(), 160), Qt::AlignCenter, subtitle);
    return image;
}

// One frame to render. The name has no extension: it serves both as the PNG's base name and as the
// label on the contact sheet.
struct Variant {
    QString fileName;
    vsp::TransitionFrameSettings settings;
};

// Lists each transition type once with the default settings, then the variations that differ from
// them: six for push and wipe directions and six more below, twelve in addition to the types.
// Names must be unique, since a repeated one would overwrite the earlier file.
std::vector<Variant> variants()
{
    std::vector<Variant> out;
    auto add = [&](const QString& name, const QString& type, const QString& direction = "left",
                   const QString& orientation = "horizontal", const QString& inOut = "out",
                   bool black = false) {
        out.push_back({name,
                       {.transitionType = type,
                        .transitionDirection = direction,
                        .transitionOrientation = orientation,
                        .transitionInOut = inOut,
                        .transitionThroughBlack = black}});
    };
    for (const QString& type : vsp::getTransitionTypes()) {
        add(type, type);
    }
    // "left" is missing because it is the default and so already covered by the plain entry of
    // each type; the same goes for a horizontal "out" split.
    for (const char* d : {"right", "up", "down"}) {
        add("push-" + QString(d), "push", d);
        add("wipe-" + QString(d), "wipe", d);
    }
    add("split-horizontal-in", "split", "left", "horizontal", "in");
    add("split-vertical-out", "split", "left", "vertical", "out");
    add("split-vertical-in", "split", "left", "vertical", "in");
    add("blinds-vertical", "blinds", "left", "vertical");
    add("zoom-in", "zoom", "left", "horizontal", "in");
    add("fade-through-black", "fade", "left", "horizontal", "out", true);
    return out;
}

} // namespace

// Returns 2 when no output directory is given and 1 when the directory or a picture cannot be
// written.
int main(int argc, char** argv)
{
    // Has to come before the application object, which picks its platform when it is constructed.
    // A platform chosen by the caller is kept; otherwise no display is needed.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    QString outDir;
    double progress = 0.5;
    // Reads the arguments as option and value pairs. An unknown option is skipped together with
    // its value, and an option without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--out") {
            outDir = args[i + 1];
        } else if (args[i] == "--progress") {
            // Text that is not a number gives 0, which renders the start of the transition.
            progress = args[i + 1].toDouble();
        }
    }
    if (outDir.isEmpty()) {
        std::fprintf(stderr, "usage: transition_frames --out DIR [--progress T]\n");
        return 2;
    }
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }

    const vsp::SlidePicture outgoing(testSlide("A", "outgoing slide", QColor(0x1E, 0x1B, 0x4B),
                                               QColor(0x31, 0x2E, 0x81), QColor(0xE0, 0xE7, 0xFF)));
    const vsp::SlidePicture incoming(testSlide("B", "incoming slide", QColor(0xFD, 0xE6, 0x8A),
                                               QColor(0xF5, 0x9E, 0x0B), QColor(0x45, 0x1A, 0x03)));

    const std::vector<Variant> all = variants();
    const int columns = 5;
    // A fifth of the slide in each direction, so scaling a frame into a cell keeps its shape even
    // though the aspect ratio is ignored.
    const QSize cell(384, 216);
    const int labelHeight = 28;
    // The row count is rounded up so that a partly filled last row still fits: 23 frames in 5
    // columns give (23 + 4) / 5 = 5 rows, and a sheet of 1920 by 5 * 244 = 1220 pixels.
    QImage sheet(QSize(columns * cell.width(), ((static_cast<int>(all.size()) + columns - 1) / columns) *
                                                   (cell.height() + labelHeight)),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(0x33, 0x33, 0x33));
    QPainter sheetPainter(&sheet);
    sheetPainter.setPen(Qt::white);

    for (std::size_t i = 0; i < all.size(); ++i) {
        QImage frame(slideSize, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::magenta); // anything left unpainted would show
        {
            // The inner block ends the painter before the frame is saved and scaled, so that all
            // drawing has reached the image.
            QPainter painter(&frame);
            vsp::paintTransitionFrame(painter, QRectF(QPointF(0, 0), slideSize), outgoing, incoming,
                                      all[i].settings, progress);
        }
        const QString path = QDir(outDir).filePath(all[i].fileName + ".png");
        if (!frame.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        // Fills the sheet row by row. Frame 7, for example, lands in column 2 of row 1, with its
        // top left corner at 768, 244.
        const int col = static_cast<int>(i) % columns;
        const int row = static_cast<int>(i) / columns;
        const QRect target(col * cell.width(), row * (cell.height() + labelHeight), cell.width(),
                           cell.height());
        sheetPainter.drawImage(target, frame.scaled(cell, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        sheetPainter.drawText(QRect(target.left(), target.bottom(), cell.width(), labelHeight),
                              Qt::AlignCenter, all[i].fileName);
    }
    // Ended by hand because this painter lives until the end of main(), while the sheet is saved
    // before that.
    sheetPainter.end();
    const QString sheetPath = QDir(outDir).filePath("contact_sheet.png");
    if (!sheet.save(sheetPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(sheetPath));
        return 1;
    }
    std::printf("wrote %zu frames at progress %.3f to %s\n", all.size(), progress, qPrintable(outDir));
    return 0;
}
