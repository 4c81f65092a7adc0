#pragma once

// "Slide Background & Wallpaper": the background of the effective style (solid colour with quick
// colours, gradient with type, angle or centre, colour stops and presets, picture address with fit
// and wallpaper presets) and, for a hymn shown as lyrics, colours from its title artwork. Every
// edit goes through the style sink. The controls are rebuilt when the structure changes (kind,
// gradient type, stops, chosen presets); slider positions, the gradient preview, the address field
// and the wallpaper marks are updated in place, so drags and typing go on undisturbed.
// UI thread only.

#include "editing/InspectorSection.h"

#include <QStringList>

class QLabel;
class QLineEdit;

namespace vsp::design {
class AppButton;
template <class T> class SegmentedToggle;
} // namespace vsp::design

namespace vsp::editing {

class ColorPickerWidget;
class PictureAddressField;
class InspectorSlider;
class ReorderColumn;

class BackgroundSection : public InspectorSection {
    Q_OBJECT
public:
    BackgroundSection(InspectorContext context, QWidget* parent);
    void setModel(const PropertiesPaneModel& model) override;

    // Controls as shown now (tests); null when not shown.
    design::AppButton* applyToAllButton() const { return applyAll_; }
    design::SegmentedToggle<BackgroundType>* kindToggle() const { return kind_; }
    InspectorSlider* angleSlider() const { return angle_; }
    ReorderColumn* stopList() const { return stopList_; }
    InspectorSlider* stopSlider(int index) const;
    /// The address field's line edit (hidden while a long or embedded address is described).
    QLineEdit* addressField() const;
    PictureAddressField* pictureAddress() const { return address_; }
    const QStringList& paletteCandidates() const { return candidates_; }

    // The edits, as the controls make them.
    void addStop();
    void removeStop(int index);
    void reorderStops(int from, int to);
    void setStopPosition(int index, double position);
    void pickPaletteColor(const QString& candidate);

private:
    struct Structure {
        bool hasItem = false;
        BackgroundType bgType = BackgroundType::solid;
        GradientType gradientType = GradientType::linear;
        int anglePreset = -1;
        QString radialAlignment{};
        QStringList stopColors{};
        QString imageFit{};
        QStringList candidates{};
        QString selectedCandidate{};
        bool operator==(const Structure&) const = default;
    };
    Structure structureOf(const PropertiesPaneModel& model) const;
    void build();
    void refreshValues();
    void buildSolid(QWidget* body);
    void buildGradient(QWidget* body);
    void buildImage(QWidget* body);
    void buildPalette(QWidget* body);

    Structure shown_;
    bool built_ = false;
    QStringList candidates_;
    /// The address field's own text (the picture-address buffer); seeded from the service style.
    QString addressBuffer_;
    QString lastGlobalAddress_;
    bool addressSeeded_ = false;
    int draggedStop_ = -1;

    design::AppButton* applyAll_ = nullptr;
    design::SegmentedToggle<BackgroundType>* kind_ = nullptr;
    ColorPickerWidget* solidColor_ = nullptr;
    InspectorSlider* angle_ = nullptr;
    QLabel* angleBadge_ = nullptr;
    QWidget* preview_ = nullptr;
    ReorderColumn* stopList_ = nullptr;
    std::vector<InspectorSlider*> stopSliders_;
    std::vector<QLabel*> stopPercents_;
    PictureAddressField* address_ = nullptr;
    std::vector<QWidget*> wallpaperTiles_;
};

} // namespace vsp::editing
