/*
 * Declares the glyph handle, the functions that draw it and a widget that shows it. An Icon is
 * only a pointer to a name, cheap to copy and compared by text; no file is touched until something
 * draws it or asks whether it exists. A constant from the icons namespace can go to renderIcon for
 * a pixmap, to makeQIcon for a QIcon with fixed colours, or to an IconView, which keeps a
 * ThemeColor and resolves it at each paint. Nothing here ties the constants to the files at
 * compile time, so a wrong name shows up only at run time.
 */
#pragma once

// Glyphs drawn with QtSvg from the studio's icon set (Bootstrap Icons, MIT, built into the binary
// from the Debian package). An Icon names one glyph; it is drawn in one colour at any pixel size.

#include "design/Theme.h"

#include <QIcon>
#include <QPixmap>
#include <QWidget>

namespace vsp::design {

// The struct holds a bare pointer and does not own the text, so the name must outlive every copy;
// string literals, as used below, do. It is an aggregate, which lets the constants be written as
// Icon{"search"} with no constructor.
struct Icon {
    /// The file name of the glyph in the icon set, without ".svg"; null for "no icon".
    const char* name = nullptr;

    // Tells only whether a name was given. A name without a matching file is not null here;
    // iconExists tests for that.
    bool isNull() const { return name == nullptr; }
    // Compares the text, not the address, so two literals with the same spelling in different
    // source files are equal.
    friend bool operator==(const Icon& a, const Icon& b);
};

/// The glyph drawn in `color` in a `px` x `px` square at `devicePixelRatio`; a null pixmap for a
/// null or unknown icon (an unknown one is logged once). Cached. UI thread.
QPixmap renderIcon(Icon icon, int px, const QColor& color, qreal devicePixelRatio = 1.0);

/// A QIcon of the glyph for menus and actions, drawn in `color` (disabled: at 40 %).
QIcon makeQIcon(Icon icon, const QColor& color);

/// True when the icon set holds the glyph.
bool iconExists(Icon icon);

/// Shows one glyph at a fixed size in a colour that follows the theme.
class IconView : public QWidget {
    Q_OBJECT
public:
    // The widget is fixed at px by px and lets mouse events through to what lies under it, so an
    // icon on a clickable parent does not swallow the click.
    explicit IconView(Icon icon, int px, ThemeColor color = ColorRole::Foreground, QWidget* parent = nullptr);

    // A null icon is allowed: the view keeps its size and paints nothing.
    void setIcon(Icon icon);
    Icon icon() const { return icon_; }
    // Stores the ThemeColor unresolved, so a theme role keeps following the theme. Setting an
    // equal colour does not repaint.
    void setColor(ThemeColor color);
    ThemeColor color() const { return color_; }
    // Unlike the other two setters, this one also changes the fixed size, so the layout around the
    // view may move.
    void setPixelSize(int px);
    int pixelSize() const { return px_; }

    QSize sizeHint() const override { return {px_, px_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Icon icon_;
    int px_;
    // May hold no colour of its own; paintEvent then falls back to ColorRole::Foreground through
    // orElse.
    ThemeColor color_;
};

/// The studio's icon vocabulary. Each constant names a file of the icon set that the build embeds
/// (icons/IconNames.cmake lists them).
namespace icons {
// A new constant needs its file in the embedded set as well; a misspelt name compiles, then draws
// nothing and logs a warning at first use. Being inline constexpr, each constant is one object
// shared by all translation units.
inline constexpr Icon Search{"search"};
// x-lg is the bare cross and check-lg the bare tick; the ringed forms are XCircle and CheckCircle.
inline constexpr Icon Close{"x-lg"};
inline constexpr Icon Check{"check-lg"};
inline constexpr Icon CheckCircle{"check-circle"};
inline constexpr Icon Warning{"exclamation-triangle"};
inline constexpr Icon ErrorCircle{"exclamation-circle"};
inline constexpr Icon Info{"info-circle"};
inline constexpr Icon XCircle{"x-circle"};
inline constexpr Icon QuestionCircle{"question-circle"};
inline constexpr Icon ChevronDown{"chevron-down"};
inline constexpr Icon ChevronUp{"chevron-up"};
inline constexpr Icon ChevronLeft{"chevron-left"};
inline constexpr Icon ChevronRight{"chevron-right"};
inline constexpr Icon ChevronDoubleLeft{"chevron-double-left"};
inline constexpr Icon ChevronDoubleRight{"chevron-double-right"};
inline constexpr Icon ArrowLeft{"arrow-left"};
inline constexpr Icon ArrowRight{"arrow-right"};
// The box-arrow files differ only in their suffix: up-right here, up for Export, right for SignOut
// and in-right for SignIn.
inline constexpr Icon ArrowUpRight{"box-arrow-up-right"};
inline constexpr Icon Plus{"plus-lg"};
inline constexpr Icon Minus{"dash-lg"};
inline constexpr Icon Trash{"trash3"};
inline constexpr Icon Pencil{"pencil"};
inline constexpr Icon PencilSquare{"pencil-square"};
inline constexpr Icon Gear{"gear"};
inline constexpr Icon Sliders{"sliders"};
inline constexpr Icon File{"file-earmark"};
inline constexpr Icon FileText{"file-earmark-text"};
inline constexpr Icon FilePlus{"file-earmark-plus"};
inline constexpr Icon FileMusic{"file-earmark-music"};
inline constexpr Icon FilePdf{"file-earmark-pdf"};
inline constexpr Icon FileZip{"file-earmark-zip"};
inline constexpr Icon FileSlides{"file-earmark-slides"};
inline constexpr Icon FilePpt{"file-earmark-ppt"};
inline constexpr Icon FileArrowDown{"file-earmark-arrow-down"};
inline constexpr Icon FileArrowUp{"file-earmark-arrow-up"};
inline constexpr Icon Folder{"folder"};
inline constexpr Icon FolderOpen{"folder2-open"};
inline constexpr Icon Save{"save"};
inline constexpr Icon Download{"download"};
inline constexpr Icon Upload{"upload"};
inline constexpr Icon Export{"box-arrow-up"};
inline constexpr Icon CloudDownload{"cloud-arrow-down"};
inline constexpr Icon CloudUpload{"cloud-arrow-up"};
inline constexpr Icon CloudCheck{"cloud-check"};
inline constexpr Icon Cloud{"cloud"};
inline constexpr Icon History{"clock-history"};
inline constexpr Icon Clock{"clock"};
inline constexpr Icon Hourglass{"hourglass-split"};
// The five playback glyphs from here to SkipBackward use the filled "-fill" files; the other
// constants name no such variant.
inline constexpr Icon Play{"play-fill"};
inline constexpr Icon Pause{"pause-fill"};
inline constexpr Icon Stop{"stop-fill"};
inline constexpr Icon SkipForward{"skip-forward-fill"};
inline constexpr Icon SkipBackward{"skip-backward-fill"};
inline constexpr Icon Display{"display"};
inline constexpr Icon Projector{"projector"};
inline constexpr Icon Easel{"easel"};
inline constexpr Icon Cast{"cast"};
inline constexpr Icon Fullscreen{"fullscreen"};
inline constexpr Icon FullscreenExit{"fullscreen-exit"};
inline constexpr Icon Layers{"layers"};
inline constexpr Icon ListUl{"list-ul"};
inline constexpr Icon List{"list"};
inline constexpr Icon Grid{"grid"};
inline constexpr Icon Collection{"collection"};
inline constexpr Icon CollectionPlay{"collection-play"};
inline constexpr Icon Music{"music-note-beamed"};
inline constexpr Icon MusicList{"music-note-list"};
inline constexpr Icon Book{"book"};
inline constexpr Icon Journal{"journal-text"};
inline constexpr Icon JournalBookmark{"journal-bookmark"};
inline constexpr Icon Person{"person"};
inline constexpr Icon PersonCircle{"person-circle"};
inline constexpr Icon PersonPlus{"person-plus"};
inline constexpr Icon People{"people"};
inline constexpr Icon Key{"key"};
inline constexpr Icon Lock{"lock"};
inline constexpr Icon Unlock{"unlock"};
inline constexpr Icon ShieldCheck{"shield-check"};
inline constexpr Icon Broadcast{"broadcast"};
inline constexpr Icon Wifi{"wifi"};
inline constexpr Icon Phone{"phone"};
inline constexpr Icon QrCode{"qr-code"};
inline constexpr Icon Router{"router"};
inline constexpr Icon Plug{"plug"};
inline constexpr Icon Image{"image"};
inline constexpr Icon Images{"images"};
inline constexpr Icon Type{"type"};
inline constexpr Icon Fonts{"fonts"};
inline constexpr Icon Palette{"palette"};
inline constexpr Icon Stars{"stars"};
inline constexpr Icon Star{"star"};
inline constexpr Icon Magic{"magic"};
inline constexpr Icon LayoutTemplate{"layout-text-window"};
inline constexpr Icon LayoutSidebar{"layout-sidebar"};
inline constexpr Icon LayoutSidebarReverse{"layout-sidebar-reverse"};
inline constexpr Icon LayoutSplit{"layout-split"};
inline constexpr Icon AspectRatio{"aspect-ratio"};
inline constexpr Icon Window{"window"};
inline constexpr Icon WindowStack{"window-stack"};
inline constexpr Icon CardText{"card-text"};
inline constexpr Icon CardImage{"card-image"};
inline constexpr Icon BarChart{"bar-chart"};
inline constexpr Icon GraphUp{"graph-up"};
inline constexpr Icon ClipboardData{"clipboard-data"};
inline constexpr Icon Clipboard{"clipboard"};
inline constexpr Icon ClipboardCheck{"clipboard-check"};
inline constexpr Icon Files{"files"};
inline constexpr Icon Eye{"eye"};
inline constexpr Icon EyeSlash{"eye-slash"};
// Undo, Redo and Refresh map to three file names that are easy to swap: counterclockwise,
// clockwise and repeat.
inline constexpr Icon Undo{"arrow-counterclockwise"};
inline constexpr Icon Redo{"arrow-clockwise"};
inline constexpr Icon Refresh{"arrow-repeat"};
inline constexpr Icon Keyboard{"keyboard"};
inline constexpr Icon Command{"command"};
inline constexpr Icon Sun{"sun"};
inline constexpr Icon Moon{"moon-stars"};
inline constexpr Icon CircleHalf{"circle-half"};
inline constexpr Icon Bell{"bell"};
inline constexpr Icon Funnel{"funnel"};
inline constexpr Icon ThreeDots{"three-dots"};
inline constexpr Icon Link{"link-45deg"};
inline constexpr Icon Square{"square"};
inline constexpr Icon SquareHalf{"square-half"};
inline constexpr Icon SlashCircle{"slash-circle"};
inline constexpr Icon Hash{"hash"};
inline constexpr Icon Quote{"quote"};
inline constexpr Icon Bookmark{"bookmark"};
inline constexpr Icon Database{"database"};
inline constexpr Icon Terminal{"terminal"};
inline constexpr Icon Globe{"globe"};
inline constexpr Icon Send{"send"};
inline constexpr Icon Bug{"bug"};
inline constexpr Icon ChatText{"chat-left-text"};
inline constexpr Icon Megaphone{"megaphone"};
inline constexpr Icon Lightning{"lightning-charge"};
inline constexpr Icon Inbox{"inbox"};
inline constexpr Icon GripVertical{"grip-vertical"};
inline constexpr Icon Cursor{"cursor"};
// Where constant and file name differ, the file name is what gets loaded: Pin is pin-angle,
// Speedometer is speedometer2, Link is link-45deg.
inline constexpr Icon Pin{"pin-angle"};
inline constexpr Icon Speedometer{"speedometer2"};
inline constexpr Icon SignOut{"box-arrow-right"};
inline constexpr Icon SignIn{"box-arrow-in-right"};
inline constexpr Icon Mic{"mic"};
inline constexpr Icon ArrowUp{"arrow-up"};
inline constexpr Icon ArrowDown{"arrow-down"};
inline constexpr Icon TypeBold{"type-bold"};
inline constexpr Icon TypeItalic{"type-italic"};
inline constexpr Icon TextLeft{"text-left"};
inline constexpr Icon TextCenter{"text-center"};
inline constexpr Icon TextRight{"text-right"};
} // namespace icons

} // namespace vsp::design
