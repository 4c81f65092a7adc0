#pragma once

// "Add Image Wallpaper Slide": a picture address (starting at the default picture), the preset
// pictures as tiles, an optional caption, and a preview of the slide. The preview loads the
// picture through the slide views' resources, under the painter's address rules (web, data and
// local-file addresses only), and only once typing has paused, so a half-typed address is never
// fetched. UI thread only.

#include "editing/ScaledSlidePreview.h"
#include "editing/ServiceEditingServices.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QTimer;

namespace vsp::design {
class AppDialog;
}

namespace vsp::editing {

/// The picture item of an address and a caption (both trimmed); none for an empty address.
std::optional<ServiceImageItem> buildImageSlideItem(const QString& address, const QString& caption,
                                                    const ServiceItemTransition& transition);

class PresetImageTile;

class AddImageSlideDialog : public QWidget {
    Q_OBJECT
public:
    /// The pause after the last edit of the address before the preview loads it.
    static constexpr int kPreviewDelayMs = 400;

    explicit AddImageSlideDialog(ServiceEditingServices services, QWidget* parent = nullptr);

    QLineEdit* addressField() const { return address_; }
    QLineEdit* captionField() const { return caption_; }
    ScaledSlidePreview* preview() const { return preview_; }
    /// The address the preview shows (it lags behind the field while typing).
    const QString& previewAddress() const { return previewAddress_; }
    const std::vector<PresetImageTile*>& tiles() const { return tiles_; }

private:
    /// Outlines the preset whose address is in the address field, if any.
    void markChosenTile();
    void schedulePreview();
    void updatePreview();

    ServiceEditingServices services_;
    QLineEdit* address_;
    QLineEdit* caption_;
    ScaledSlidePreview* preview_;
    QTimer* previewTimer_;
    QString previewAddress_;
    std::vector<PresetImageTile*> tiles_;
};

/// One preset picture: the picture covering the tile, its name on a dark band, a blue border
/// while the address field holds its address exactly.
class PresetImageTile : public QWidget {
    Q_OBJECT
public:
    PresetImageTile(const QString& name, const QString& url, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    const QString& url() const { return url_; }
    void setChosen(bool chosen);
    bool isChosen() const { return chosen_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString name_;
    QString url_;
    std::function<void()> onTap_;
    QImage picture_;
    bool chosen_ = false;
};

design::AppDialog* showAddImageSlideDialog(QWidget* context, const ServiceEditingServices& services,
                                           std::function<void(const ServiceItem&)> onAdd);

} // namespace vsp::editing
