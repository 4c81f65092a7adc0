/*
 * Builds the window's header strip and keeps its changing parts in step with the studio's state
 * machines. Reactive effects read a machine's state signal and hand the state to a show method,
 * which changes the widgets. Clicks go the other way, to StudioCommands or to the owner's
 * callbacks, which are tested before the call because they may be empty. The drop-down menus are
 * built anew for each opening and delete themselves on closing, and their handlers reach the
 * header through a guarded pointer.
 */
#include "shell/HeaderBar.h"

#include "design/AppButton.h"
#include "design/AppIconButton.h"
#include "design/DesignTelemetry.h"
#include "design/Icon.h"
#include "design/Spinner.h"
#include "design/Surface.h"
#include "design/Tooltip.h"
#include "design/Typography.h"
#include "model/Overloaded.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/ShellMenuStyle.h"
#include "studio/StudioState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

namespace vsp::shell {

namespace {

// Fixed colours, used as they are in light and dark themes, unlike the ones read from
// design::Theme.
const QColor kDestructiveRed(0xEF, 0x44, 0x44);
const QColor kSavedGreen(0x10, 0xB9, 0x81);

// Adds an entry whose trigger goes through design::reportAndRun with its interaction id. The menu
// is the context of the connection, so the handler and the action it holds go away with the menu.
QAction* addItem(QMenu* menu, design::Icon icon, const QString& label, const QString& interactionId,
                 std::function<void()> action, const QColor& iconColor)
{
    QAction* item = menu->addAction(design::makeQIcon(icon, iconColor), menuActionText(label));
    QObject::connect(item, &QAction::triggered, menu, [interactionId, action = std::move(action)] {
        design::reportAndRun(interactionId, action);
    });
    return item;
}

} // namespace

// Save badge.

SaveBadge::SaveBadge(StudioState& studio, std::function<void()> onOpenHistory, QWidget* parent)
    : QWidget(parent)
    , onOpenHistory_(std::move(onOpenHistory))
{
    setObjectName(QStringLiteral("saveBadge"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 3, 7, 3);
    row->setSpacing(4);
    icon_ = new design::IconView(design::icons::CloudCheck, 11, kSavedGreen, this);
    label_ = new QLabel(this);
    label_->setFont(design::uiFont(10, 600));
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    design::bindTheme(this, [this](const design::Theme& t) {
        design::setTextColor(label_, t.secondaryForeground);
        update();
    });
    StudioState* state = &studio;
    // Set up after the icon and the label, since showState writes to both. The lambda holds plain
    // pointers to the badge and the studio, so the studio must outlive the badge.
    effect_ =
        reactive::effect([this, state] { showState(state->documentPersistenceMachine.stateSignal().get()); });
}

// Each branch sets icon, colour, text and tooltip together, so nothing of the previous state stays
// behind. The last branch takes in the states that are not named before it.
void SaveBadge::showState(const DocumentPersistenceState& state)
{
    // A change waiting for its autosave is not saved yet: it reads as saving, never as saved.
    if (std::holds_alternative<DocumentSaving>(state) ||
        std::holds_alternative<DocumentDirtyPending>(state)) {
        icon_->setIcon(design::icons::Refresh);
        icon_->setColor(design::ColorRole::Primary);
        label_->setText(QStringLiteral("Saving..."));
        design::setTooltip(this, QStringLiteral("Saving..."));
    } else if (const auto* error = std::get_if<DocumentError>(&state)) {
        // A failed save must not read as saved.
        icon_->setIcon(design::icons::ErrorCircle);
        icon_->setColor(design::ColorRole::DestructiveText);
        label_->setText(QStringLiteral("Save failed"));
        design::setTooltip(this, QStringLiteral("Save failed: ") + error->message);
    } else {
        icon_->setIcon(design::icons::CloudCheck);
        icon_->setColor(kSavedGreen);
        label_->setText(QStringLiteral("Auto-saved"));
        design::setTooltip(this, QStringLiteral("Auto-saved (Click to open checkpoints)"));
    }
    // The texts differ in width and the size policy is fixed, so the badge resizes itself and then
    // tells the header's layout to make room.
    adjustSize();
    updateGeometry();
}

QString SaveBadge::text() const { return label_->text(); }

QString SaveBadge::tooltip() const { return design::tooltipText(this); }

// The icon may hold a theme role instead of a plain colour; resolving it against the current theme
// gives the concrete colour.
QColor SaveBadge::iconColor() const { return icon_->color().resolve(design::currentTheme()); }

// Acts on the press, not on the release, and for the left button only. The other buttons are
// accepted as well, so a press on the badge does not travel on to the header.
void SaveBadge::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        design::reportAndRun(QStringLiteral("header_bar.call.click"), [this] {
            if (onOpenHistory_) {
                onOpenHistory_();
            }
        });
    }
    event->accept();
}

void SaveBadge::paintEvent(QPaintEvent*)
{
    const design::Theme& t = design::currentTheme();
    QPainter painter(this);
    design::paintSurface(painter, QRectF(rect()), 4, t.secondary, design::withOpacity(t.border, 0.6), 0.75);
}

// Header bar.

HeaderBar::HeaderBar(StudioCommands& commands, HeaderBarActions actions, QWidget* parent)
    : QWidget(parent)
    , commands_(commands)
    , actions_(std::move(actions))
{
    setObjectName(QStringLiteral("headerBar"));
    setFixedHeight(kHeight);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(0);

    fileButton_ = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                         .size = design::AppButtonSize::Sm,
                                         .label = QStringLiteral("File"),
                                         .leadingIcon = design::icons::FolderOpen,
                                         .trailingIcon = design::icons::ChevronDown,
                                         .interactionId = QStringLiteral("header_bar.show_file_menu.click"),
                                         .tooltip = QStringLiteral("File")},
                                        this);
    fileButton_->setObjectName(QStringLiteral("headerFileButton"));
    // The menu is built at each press and so takes the colours of the theme in force. It opens 4
    // px below the button, aligned with its left edge.
    fileButton_->setOnPressed([this] {
        QMenu* menu = buildFileMenu();
        menu->popup(fileButton_->mapToGlobal(QPoint(0, fileButton_->height() + 4)));
    });
    row->addWidget(fileButton_, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    // The badge receives its own copy of the history callback; actions_ keeps one for the History
    // entry of the file menu.
    saveBadge_ = new SaveBadge(commands_.studio(), actions_.onOpenHistory, this);
    row->addWidget(saveBadge_, 0, Qt::AlignVCenter);
    row->addSpacing(12);

    searchBar_ = new HeaderOmniboxSearchBar(commands_, actions_.onExecuteScript, this);
    // The stretch gives this cell the spare width of the row, while the centre alignment holds the
    // bar to its size hint inside the cell instead of letting it fill the space.
    row->addWidget(searchBar_, 1, Qt::AlignCenter);
    row->addSpacing(24);

    exportButton_ =
        new design::AppIconButton({.icon = design::icons::Export,
                                   .iconPx = 15,
                                   .onPressed =
                                       [this] {
                                           if (actions_.onOpenExport) {
                                               actions_.onOpenExport();
                                           }
                                       },
                                   .variant = design::AppButtonVariant::Outline,
                                   .size = design::AppButtonSize::Sm,
                                   .tooltip = QStringLiteral("Export"),
                                   .interactionId = QStringLiteral("header_bar.outline_button.click")},
                                  this);
    exportButton_->setObjectName(QStringLiteral("headerExportButton"));
    row->addWidget(exportButton_, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    // A lasting place in the row for Present or End. The buttons are swapped inside it, so the
    // header's own layout keeps its order and spacing.
    presentSlot_ = new QWidget(this);
    auto* slot = new QHBoxLayout(presentSlot_);
    slot->setContentsMargins(0, 0, 0, 0);
    row->addWidget(presentSlot_, 0, Qt::AlignVCenter);

    design::bindTheme(this, [this](const design::Theme&) { update(); });
    StudioState* studio = &commands_.studio();
    // The effects come after the widgets they change: showExportState needs exportButton_ and
    // showPresentButton needs presentSlot_. Both read the studio through a plain pointer, so it
    // must outlive the header.
    exportEffect_ =
        reactive::effect([this, studio] { showExportState(studio->exportMachine.stateSignal().get()); });
    // Reduces the presentation state to live or not; a state other than PresentationActive counts
    // as not live.
    presentEffect_ = reactive::effect([this, studio] {
        showPresentButton(std::holds_alternative<PresentationActive>(
            studio->presentationSessionMachine.stateSignal().get()));
    });
}

HeaderBar::~HeaderBar() = default;

ExpertEntryField* HeaderBar::searchField() const { return searchBar_->field(); }

void HeaderBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), design::currentTheme().card);
}

void HeaderBar::showExportState(const StudioExportState& state)
{
    // A property that was never set reads as false, so the first running state installs the
    // spinner. Later progress updates find vspRunning set and change the tooltip alone, which
    // keeps the same spinner turning instead of replacing it at each step.
    if (const auto* running = std::get_if<StudioExportRunning>(&state)) {
        if (exportButton_->property("vspRunning").toBool() == false) {
            exportButton_->setIconWidget(new design::Spinner(14, design::ColorRole::Foreground));
            exportButton_->setProperty("vspRunning", true);
        }
        exportButton_->setTooltip(running->progressText.isEmpty() ? QStringLiteral("Exporting PPTX...")
                                                                  : running->progressText);
        return;
    }
    // A state other than running restores the plain icon and clears the flag; without that, the
    // next export would find the flag set and show no spinner.
    exportButton_->setIconWidget(nullptr);
    exportButton_->setProperty("vspRunning", false);
    exportButton_->setTooltip(QStringLiteral("Export"));
}

// After a call one of presentButton_ and endButton_ is set and the other is null; the accessors in
// the header rely on that.
void HeaderBar::showPresentButton(bool live)
{
    // Leaves the button alone when the answer has not changed. The second half of the test lets
    // the very first call through: with live false and both pointers null, false == false holds,
    // yet no button has been built.
    if (live == (endButton_ != nullptr) && (presentButton_ != nullptr || endButton_ != nullptr)) {
        return;
    }
    // The button pressed (Present's menu, End) may have brought this change about and still be
    // running its handler: the old ones go from the event loop.
    for (QWidget* old : {static_cast<QWidget*>(std::exchange(presentButton_, nullptr)),
                         static_cast<QWidget*>(std::exchange(endButton_, nullptr))}) {
        if (old != nullptr) {
            presentSlot_->layout()->removeWidget(old);
            // Hidden at once, because deleteLater leaves the widget in the slot until the event
            // loop runs, and it would show beside its successor.
            old->hide();
            old->deleteLater();
        }
    }
    if (live) {
        endButton_ = new design::AppIconButton(
            {.icon = design::icons::Stop,
             .iconPx = 16,
             .onPressed =
                 [this] {
                     if (actions_.onEndPresentation) {
                         actions_.onEndPresentation();
                     }
                 },
             .variant = design::AppButtonVariant::Destructive,
             .size = design::AppButtonSize::Sm,
             .tooltip = QStringLiteral("End"),
             .interactionId = QStringLiteral("header_bar.destructive_button.click")},
            presentSlot_);
        endButton_->setObjectName(QStringLiteral("headerEndButton"));
        presentSlot_->layout()->addWidget(endButton_);
        return;
    }
    presentButton_ =
        new design::AppButton({.variant = design::AppButtonVariant::Primary,
                               .size = design::AppButtonSize::Sm,
                               .label = QStringLiteral("Present"),
                               .leadingIcon = design::icons::Easel,
                               .trailingIcon = design::icons::ChevronDown,
                               .interactionId = QStringLiteral("header_bar.present_options.click"),
                               .tooltip = QStringLiteral("Present Options")},
                              presentSlot_);
    presentButton_->setObjectName(QStringLiteral("headerPresentButton"));
    presentButton_->setFont(design::uiFont(13, 600));
    presentButton_->setOnPressed([this] {
        QMenu* menu = buildPresentationMenu();
        const QPoint below =
            presentButton_->mapToGlobal(QPoint(presentButton_->width(), presentButton_->height() + 4));
        // Lines up the right edges of menu and button. With the button's right edge at x = 1200
        // and a menu 260 wide, the menu starts at x = 940.
        menu->popup(QPoint(below.x() - menu->sizeHint().width(), below.y()));
    });
    presentSlot_->layout()->addWidget(presentButton_);
}

QMenu* HeaderBar::buildFileMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("headerFileMenu"));
    // popup returns at once, so no caller waits to delete the menu; it deletes itself on closing.
    // A menu that is built but never shown stays a child of the header and goes with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString clearLabel = QStringLiteral("Clear & Start New");
    // The entry to be styled apart is named in the form menuActionText gives it, the same form
    // addItem puts on the action, so both texts change together.
    applyShellMenuStyle(menu, {menuActionText(clearLabel)});
    const QColor glyph = design::currentTheme().foreground;
    QPointer<HeaderBar> self(this);
    // Turns a function on the header into a callback without arguments. The guarded pointer
    // becomes null when the header is destroyed, and the callback then does nothing.
    auto run = [self](auto method) {
        return [self, method] {
            if (self) {
                method(*self);
            }
        };
    };
    addItem(menu, design::icons::FilePlus, QStringLiteral("New Service"),
            QStringLiteral("header_bar.new_service.click"),
            run([](HeaderBar& h) { h.commands_.newService(&h, CommandSurface::headerBar); }), glyph);
    addItem(menu, design::icons::FolderOpen, QStringLiteral("Open Service"),
            QStringLiteral("header_bar.open_service.click"),
            run([](HeaderBar& h) { h.commands_.openService(&h, CommandSurface::headerBar); }), glyph);
    addItem(menu, design::icons::Save, QStringLiteral("Save Service"),
            QStringLiteral("header_bar.save_service.click"),
            run([](HeaderBar& h) { h.commands_.saveService(&h, CommandSurface::headerBar); }), glyph);
    addItem(menu, design::icons::FileArrowDown, QStringLiteral("Save Service As..."),
            QStringLiteral("header_bar.save_as.click"),
            run([](HeaderBar& h) { h.commands_.saveServiceAs(&h, CommandSurface::headerBar); }), glyph);
    menu->addSeparator();
    addItem(menu, design::icons::Files, QStringLiteral("Duplicate Service"),
            QStringLiteral("header_bar.duplicate_current_service.click"),
            run([](HeaderBar& h) { h.commands_.studio().duplicateCurrentService(); }), glyph);
    // Shares callback and interaction id with the save badge, so both ways to the history are
    // reported alike.
    addItem(menu, design::icons::History, QStringLiteral("History"), QStringLiteral("header_bar.call.click"),
            run([](HeaderBar& h) {
                if (h.actions_.onOpenHistory) {
                    h.actions_.onOpenHistory();
                }
            }),
            glyph);
    menu->addSeparator();
    // Runs the same command under the same interaction id as New Service; the label, the icon and
    // the red colour set it apart.
    addItem(menu, design::icons::Trash, clearLabel, QStringLiteral("header_bar.new_service.click"),
            run([](HeaderBar& h) { h.commands_.newService(&h, CommandSurface::headerBar); }),
            kDestructiveRed);
    return menu;
}

QMenu* HeaderBar::buildPresentationMenu()
{
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("headerPresentMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    applyShellMenuStyle(menu);
    // One launch mode of the menu. keyHints adds the F5 texts to its two items; they are display
    // only, as no shortcut is set on the actions here.
    struct Entry {
        const char* label;
        QColor color;
        PresentationLaunchMode mode;
        bool keyHints;
    };
    const Entry entries[] = {
        {"Presenter View & Slide Preview", QColor(0x60, 0xA5, 0xFA), PresentationLaunchMode::dualSideBySide,
         true},
        {"Presenter View Only", QColor(0x34, 0xD3, 0x99), PresentationLaunchMode::presenterOnly, false},
        {"Slide Preview Only", QColor(0xA7, 0x8B, 0xFA), PresentationLaunchMode::previewOnly, false},
        {"Dual Display Fullscreen (Projector + Presenter)", QColor(0xFB, 0xBF, 0x24),
         PresentationLaunchMode::multiDisplayFullscreen, false},
    };
    // Asked anew for each menu, so the answer is as fresh as the opening.
    const bool severalDisplays = commands_.displayCount() > 1;
    // Paired with the entries by position. A mode that is added or moved in one array must be
    // added or moved in the other, and the loop bound of 4 has to follow.
    const design::Icon glyphs[] = {design::icons::Easel, design::icons::Display, design::icons::Projector,
                                   design::icons::WindowStack};
    QPointer<HeaderBar> self(this);
    for (int i = 0; i < 4; ++i) {
        const Entry& entry = entries[i];
        // With a single display the fullscreen mode is skipped before its separator is added, so
        // no separator is left at the end of the menu. With two displays both appear.
        if (entry.mode == PresentationLaunchMode::multiDisplayFullscreen) {
            if (!severalDisplays) {
                continue;
            }
            menu->addSeparator();
        }
        QMenu* sub = menu->addMenu(design::makeQIcon(glyphs[i], entry.color),
                                   menuActionText(QString::fromUtf8(entry.label)));
        applyShellMenuStyle(sub);
        for (const bool fromBeginning : {true, false}) {
            QString label =
                fromBeginning ? QStringLiteral("From Beginning") : QStringLiteral("From Current Slide");
            if (entry.keyHints) {
                // QMenu draws the text after the tab in its shortcut column, at the right of the
                // label.
                label += fromBeginning ? QStringLiteral("\tF5") : QStringLiteral("\t⇧F5");
            }
            QAction* item = sub->addAction(label);
            // Copied by value, since entry refers to an array local to this method, which is gone
            // by the time an item is triggered.
            const PresentationLaunchMode mode = entry.mode;
            connect(item, &QAction::triggered, this, [self, mode, fromBeginning] {
                design::reportInteraction(QStringLiteral("header_bar.open_presentati.click"));
                if (self && self->actions_.onPresent) {
                    self->actions_.onPresent(mode, fromBeginning);
                }
            });
        }
    }
    return menu;
}

} // namespace vsp::shell
