/*
 * Builds the dialog that turns a picture address and an optional caption into a ServiceImageItem.
 * Typing in either field restarts a timer, and when it runs out updatePreview compiles a throwaway
 * item into a slide for the preview; tapping a preset tile fills the address field and previews at
 * once. The frame's add button reads the two fields again through buildImageSlideItem, so what is
 * added does not depend on how far the preview has got. The services' studio pointer must be set,
 * because the constructor already draws a first preview from it.
 */
#include "editing/AddImageSlideDialog.h"

#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/FormFieldGroup.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "editing/AddItemDialogFrame.h"
#include "model/Clock.h"
#include "render/PictureProvider.h"
#include "studio/ServiceItemBuilders.h"
#include "studio/StudioState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vsp::editing {

// Trimming comes before the empty test, so an address of spaces alone gives no item, and the frame
// then keeps the dialog open. The caption may be empty.
std::optional<ServiceImageItem> buildImageSlideItem(const QString& address, const QString& caption,
                                                    const ServiceItemTransition& transition)
{
    const QString url = address.trimmed();
    if (url.isEmpty()) {
        return std::nullopt;
    }
    ServiceImageItem item{
        {.uniqueId = ids::make(QStringLiteral("image")), .label = QStringLiteral("Image Wallpaper")},
        url,
        caption.trimmed()};
    return std::get<ServiceImageItem>(withItemTransition(item, transition));
}

PresetImageTile::PresetImageTile(const QString& name, const QString& url, std::function<void()> onTap,
                                 QWidget* parent)
    : QWidget(parent)
    , name_(name)
    , url_(url)
    , onTap_(std::move(onTap))
{
    setFixedSize(100, 72);
    setCursor(Qt::PointingHandCursor);
    // Loaded by the picture provider, which refuses addresses the painter would refuse.
    QPointer<PresetImageTile> self(this);
    // The picture arrives later, possibly after the dialog has closed, so the callback tests the
    // guarded pointer before touching the tile. Until then the tile paints its muted fill.
    pictureProvider().load(url_).then(this, [self](const QImage& image) {
        if (self) {
            self->picture_ = image;
            self->update();
        }
    });
}

void PresetImageTile::setChosen(bool chosen)
{
    if (chosen != chosen_) {
        chosen_ = chosen;
        update();
    }
}

void PresetImageTile::paintEvent(QPaintEvent*)
{
    const design::Theme& t = design::currentTheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath clip;
    clip.addRoundedRect(box, 6, 6);
    p.save();
    p.setClipPath(clip);
    p.fillRect(box, t.muted);
    if (!picture_.isNull()) {
        // Scales the picture to cover the box and centres it, letting the clip cut the overhang. A
        // 160 by 90 picture shrinks by 70/90 to about 124 by 70, so about 13 pixels are lost on
        // the left and on the right.
        const QSizeF scaled = QSizeF(picture_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                            scaled.width(), scaled.height());
        p.drawImage(target, picture_);
    }
    const QRectF band(box.left(), box.bottom() - 20, box.width(), 20);
    p.fillRect(band, QColor(0, 0, 0, 150));
    p.setPen(Qt::white);
    p.setFont(design::uiFont(10, 700));
    p.drawText(band.adjusted(4, 0, -4, 0), Qt::AlignCenter,
               design::elidedLine(p.fontMetrics(), name_, int(band.width()) - 8));
    // Ends the rounded clip, which would otherwise cut away the outer half of the border.
    p.restore();
    p.setPen(QPen(chosen_ ? QColor(0x3B, 0x82, 0xF6) : QColor(Qt::transparent), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, 6, 6);
}

void PresetImageTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Acts on release inside the tile, so sliding off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_) {
        design::reportInteraction(QStringLiteral("add_item_dialogs.set_dialog_state.click"));
        onTap_();
    }
}

AddImageSlideDialog::AddImageSlideDialog(ServiceEditingServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(QStringLiteral("addImageSlideDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    address_ = new QLineEdit(defaultBackgroundImageUrl());
    // Setting a text leaves the caret at its end, which would show the tail of a long address;
    // position 0 shows its start.
    address_->setCursorPosition(0);
    address_->setObjectName(QStringLiteral("imageAddress"));
    address_->setPlaceholderText(QStringLiteral("https://images.example.com/photo-…"));
    column->addWidget(new design::FormFieldGroup(
        design::FormFieldGroupOptions{.label = QStringLiteral("Image URL"), .child = address_}, this));

    auto* presetsLabel = new QLabel(QStringLiteral("Wallpaper Presets"), this);
    presetsLabel->setFont(design::uiFont(12, 600));
    column->addWidget(presetsLabel);
    // The tiles scroll sideways when the dialog is narrower than the strip.
    auto* stripScroll = new QScrollArea(this);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setWidgetResizable(true);
    stripScroll->setFixedHeight(72 + stripScroll->horizontalScrollBar()->sizeHint().height());
    // Ignoring the strip's width hint keeps a long row of tiles from widening the dialog; the
    // scroll area takes what width it gets.
    stripScroll->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    stripScroll->viewport()->setAutoFillBackground(false);
    auto* strip = new QWidget(stripScroll);
    strip->setFixedHeight(72);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const PresetImage& preset : presetImages()) {
        const QString url = preset.url;
        auto* tile = new PresetImageTile(
            preset.name, url,
            [this, url] {
                // Changing the text restarts the preview timer through textChanged. The
                // updatePreview call below stops it again, so the same address is not previewed a
                // second time 400 ms later.
                address_->setText(url);
                address_->setCursorPosition(0);
                // A chosen preset is a finished address: no need to wait for more typing.
                updatePreview();
            },
            strip);
        tiles_.push_back(tile);
        row->addWidget(tile);
    }
    row->addStretch(1);
    stripScroll->setWidget(strip);
    column->addWidget(stripScroll);

    caption_ = new QLineEdit();
    caption_->setObjectName(QStringLiteral("imageCaption"));
    caption_->setPlaceholderText(QStringLiteral("Optional caption text..."));
    column->addWidget(new design::FormFieldGroup(
        design::FormFieldGroupOptions{.label = QStringLiteral("Caption / Overlay Subtitle (Optional)"),
                                      .child = caption_},
        this));

    preview_ = new ScaledSlidePreview(this);
    preview_->setFixedHeight(180);
    column->addWidget(preview_);

    previewTimer_ = new QTimer(this);
    previewTimer_->setSingleShot(true);
    previewTimer_->setInterval(kPreviewDelayMs);
    connect(previewTimer_, &QTimer::timeout, this, &AddImageSlideDialog::updatePreview);
    // Connected after the address field got its starting text, so that text triggers nothing here;
    // the two calls at the end of the constructor do the first marking and preview instead.
    connect(address_, &QLineEdit::textChanged, this, [this] {
        markChosenTile();
        schedulePreview();
    });
    connect(caption_, &QLineEdit::textChanged, this, &AddImageSlideDialog::schedulePreview);
    markChosenTile();
    updatePreview();
}

void AddImageSlideDialog::markChosenTile()
{
    for (PresetImageTile* t : tiles_) {
        t->setChosen(t->url() == address_->text());
    }
}

// Starting a running timer begins its wait again: edits at 0, 300 and 500 ms give one preview, at
// 900 ms.
void AddImageSlideDialog::schedulePreview() { previewTimer_->start(); }

// Runs from the timer, from a preset tap and once from the constructor. It works on a temporary
// item with a fixed id that is not put in the service, so no new id is drawn for a preview.
void AddImageSlideDialog::updatePreview()
{
    previewTimer_->stop();
    const QString address = address_->text().trimmed();
    previewAddress_ = address;
    StudioState& studio = *services_.studio;
    const ServiceImageItem item{
        {.uniqueId = QStringLiteral("image_preview"), .label = QStringLiteral("Image Wallpaper")},
        address,
        caption_->text().trimmed()};
    // The styles are read with peek inside untracked, so a reactive effect that happens to be
    // running does not come to depend on what the preview reads.
    reactive::untracked([&] {
        const std::vector<CompiledSlide> slides =
            services_.compileSlides ? services_.compileSlides({item}, studio.slideStyle.peek())
                                    : std::vector<CompiledSlide>{};
        // Without a compiler, or with no slide compiled, the preview keeps its last content, since
        // front() needs a non-empty list.
        if (!slides.empty()) {
            preview_->setContent(ScaledSlideContent{.slide = slides.front(),
                                                    .slideStyle = studio.slideStyle.peek(),
                                                    .sheetMusicStyle = studio.sheetMusicStyle.peek(),
                                                    .isWidescreen = studio.isWidescreen.peek()});
        }
    });
}

// The body starts without a parent and passes to the frame, which deletes it when there is no
// context. The transition defaults are read when the add button is pressed, so a change made while
// the dialog is open counts. The studio must therefore outlive the dialog.
design::AppDialog* showAddImageSlideDialog(QWidget* context, const ServiceEditingServices& services,
                                           std::function<void(const ServiceItem&)> onAdd)
{
    auto* body = new AddImageSlideDialog(services);
    QPointer<AddImageSlideDialog> fields(body);
    StudioState* studio = services.studio;
    return openAddItemDialog(context, AddItemDialogFrame{
                                          .title = QStringLiteral("Add Image Wallpaper Slide"),
                                          .icon = design::icons::Image,
                                          .maxWidth = 540,
                                          .body = body,
                                          .buildItem = [fields, studio]() -> std::optional<ServiceItem> {
                                              if (!fields) {
                                                  return std::nullopt;
                                              }
                                              std::optional<ServiceImageItem> item =
                                                  buildImageSlideItem(fields->addressField()->text(),
                                                                      fields->captionField()->text(),
                                                                      studioTransitionDefaults(*studio));
                                              if (!item) {
                                                  return std::nullopt;
                                              }
                                              return ServiceItem(*item);
                                          },
                                          .addInteractionId = QStringLiteral("add_item_dialogs.trim.click"),
                                          .onAdd = std::move(onAdd),
                                      });
}

} // namespace vsp::editing
