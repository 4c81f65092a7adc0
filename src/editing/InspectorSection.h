#pragma once

// The common part of the inspector's sections: what every section may call (the editor with its
// undo rules, the service colours for colour fields, the picture loader of wallpaper tiles), and
// a body whose content is replaced when the section's structure changes. Values that change while
// the user drags or types (slider positions, badges, field texts) are updated in place instead, so
// a drag or the caret is never interrupted. UI thread only.

#include "editing/PropertiesEditor.h"
#include "editing/PropertiesPaneModel.h"

#include <QImage>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vsp::editing {

/// Room each inspector section keeps around its content for the keyboard's focus ring (drawn
/// 3 px outside a control); the pane's padding is that much smaller, so content keeps its place.
inline constexpr int kFocusRingRoom = 3;

struct InspectorContext {
    PropertiesEditor* editor = nullptr;
    /// The colours the open service uses (for the colour dialog).
    std::function<QStringList()> serviceColors{};
    /// Asks for the picture at an address; `ready` runs on the UI thread once it is there. Empty:
    /// the wallpaper tiles show their names only (tests, and no picture loading).
    std::function<void(const QString& address, QObject* context, std::function<void(const QImage&)> ready)>
        loadPicture{};
    /// Opens the hymn picker with a title and the item it replaces; `picked` gets the new hymn
    /// item and says whether the service took it. Empty: the hymn buttons are disabled.
    std::function<void(QWidget* context, const QString& title, const ServiceItem& existing,
                       std::function<bool(const ServiceItem&)> picked)>
        pickHymn{};
    /// Whether the user may show the hymn's sheet music.
    std::function<bool(const QString& hymnId)> isPurchased{};
};

class InspectorSection : public QWidget {
    Q_OBJECT
public:
    InspectorSection(InspectorContext context, QWidget* parent);

    /// Shows the section for `model`; only called while the section is shown.
    virtual void setModel(const PropertiesPaneModel& model) = 0;

protected:
    /// A new, empty content widget in place of the old one (hidden now, deleted from the main
    /// event loop: a handler of one of its controls may be running, in a loop of its own too).
    /// When the keyboard focus was on one of the old controls, it
    /// waits on the section itself until restoreFocus() puts it on that control's rebuilt twin.
    QWidget* freshContent();
    /// Call at the end of a rebuild: the focus taken off the old controls goes to the new control
    /// of the same kind, name and place (with its focus ring when the old one showed it); without
    /// one it stays on the section, where no key acts. Tab goes on from there in the order the
    /// controls stand (see design::keepVisualFocusOrder).
    void restoreFocus();
    /// The key of a field for undo grouping: "<item id or service>:<field>".
    QString fieldKey(const QString& field) const;
    /// The style sink: the effective style with the change, to the item or the service.
    void sinkStyle(const SlideStyle& style, const EditStep& step = EditStep::step());
    PropertiesEditor& editor() const { return *context_.editor; }

    InspectorContext context_;
    PropertiesPaneModel model_;
    QVBoxLayout* column_;
    QWidget* content_ = nullptr;

private:
    struct FocusPlace {
        QString key;
        int ordinal = 0;
        bool ringShown = false;
    };
    void dropRetiredLater(std::chrono::milliseconds delay = std::chrono::milliseconds(0));

    std::optional<FocusPlace> pendingFocus_;
    /// Old contents waiting to be deleted.
    std::vector<QWidget*> retired_;
    bool dropQueued_ = false;
};

} // namespace vsp::editing
