/*
 * Builds the main window and keeps it in step with the studio's state. Control runs one way:
 * rails, menus and keys dispatch to the panel state or call the studio, and reactive effects then
 * update the panes, rails and stage from what they read. The four content areas sit in guarded
 * slots, and the effects catch exceptions from reading the state, so a failing view is reported
 * while the rest stays usable. Work that must not add dependencies to an effect runs untracked.
 * The effects capture the window and are disposed first in the destructor.
 */
#include "shell/VesperlineHome.h"

#include "design/AppDialog.h"
#include "design/AppLocalizations.h"
#include "design/DesignTelemetry.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "diagnostics/VspFlag.h"
#include "model/Logger.h"
#include "shell/ActivityRail.h"
#include "shell/CenterStage.h"
#include "shell/PaneInfo.h"
#include "shell/PaneLayout.h"
#include "shell/ShortcutLayer.h"
#include "shell/SpeakerNotesPanel.h"
#include "shell/ViewGuard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

namespace vsp::shell {

namespace {

const QColor kIndicatorGreen(0x10, 0xB9, 0x81);

log::Logger appLog() { return log::Logger::get(QStringLiteral("vsp.app")); }

// The interaction id is put together from side and tab: "left_rail" and "slides" give
// "main.left_rail.slides.click". Renaming a tab id therefore also changes the id its clicks are
// reported under.
RailEntry railEntry(const PaneInfo& info, const QString& side, std::optional<QColor> indicator = std::nullopt)
{
    return RailEntry{.label = info.title,
                     .tabId = info.tabId,
                     .interactionId = QStringLiteral("main.") + side + QLatin1Char('.') + info.tabId +
                                      QStringLiteral(".click"),
                     .icon = info.icon,
                     .indicator = indicator};
}

// The product's mark: a small rounded square in the studio's indigo-to-violet with a glyph.
class ProductMark : public QWidget {
public:
    explicit ProductMark(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(24, 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, QColor(0x63, 0x66, 0xF1));
        fill.setColorAt(1, QColor(0xA8, 0x55, 0xF7));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 6, 6);
        // Rendered for the screen's pixel ratio so the glyph stays sharp. Its 14 units in the
        // 24-unit square leave 5 on each side, hence the target rectangle below.
        const QPixmap glyph = design::renderIcon(design::icons::Music, 14, Qt::white, devicePixelRatioF());
        p.drawPixmap(QRect(5, 5, 14, 14), glyph);
    }
};

// The header slot's content until the header bar is put in: the product's mark and name.
class DefaultHeader : public QWidget {
public:
    explicit DefaultHeader(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 0, 16, 0);
        row->setSpacing(10);
        row->addWidget(new ProductMark(this));
        auto* name = new QLabel(QStringLiteral("Vesperline"), this);
        name->setFont(design::uiFont(14, 700, -0.2));
        design::bindTheme(name, [name](const design::Theme& t) { design::setTextColor(name, t.foreground); });
        row->addWidget(name);
        row->addStretch(1);
        // The card colour is read while painting, so a theme change needs only a repaint.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), design::currentTheme().card); }
};

} // namespace

// The order of the steps matters: the rails, slots and pane layouts must exist before the effects
// that use them are made, and the studio starts loading only after the effects are in place to
// follow it.
VesperlineHome::VesperlineHome(ShellStudio& studio, PaneBuilders panes, QWidget* parent)
    : QMainWindow(parent)
    , studio_(studio)
    , shortcuts_(new ShortcutLayer(this))
    , leftBuilder_(std::move(panes.left))
    , rightBuilder_(std::move(panes.right))
{
    // The builders were moved into the members already, so the members are tested, not the emptied
    // parameter. Failing here keeps the window from coming up with side panes that could never be
    // filled.
    if (!leftBuilder_ || !rightBuilder_) {
        throw std::invalid_argument("the main window needs the builders of both side panes");
    }
    setObjectName(QStringLiteral("vesperlineHome"));
    setWindowTitle(QStringLiteral("Vesperline"));

    // 1. The panel state as it is now decides which panes start shown.
    const WorkspacePanelsState panels = studio_.workspacePanels().state();

    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("homeRoot"));
    // Lets the root widget hold the keyboard focus, which the end of the constructor gives it. Key
    // presses it does not use travel up to keyPressEvent of the window.
    central->setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    headerSlot_ = new QWidget(central);
    headerSlot_->setObjectName(QStringLiteral("headerSlot"));
    headerSlot_->setFixedHeight(kHeaderHeight);
    auto* headerColumn = new QVBoxLayout(headerSlot_);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    header_ = new DefaultHeader(headerSlot_);
    headerColumn->addWidget(header_);
    column->addWidget(headerSlot_);
    column->addWidget(new design::Divider(Qt::Horizontal, design::ColorRole::Border, central));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A rail reports only the id of the clicked tab. Its highlight is set by updateRails from the
    // panel state, so a click that the state turns down cannot leave the wrong tab marked.
    leftRail_ =
        new ActivityRail([this](const QString& tab) { selectLeftTab(leftSidebarTabFromId(tab)); }, central);
    rightRail_ = new ActivityRail(
        [this](const QString& tab) { selectRightTab(rightInspectorTabFromId(tab)); }, central);

    // 2. The panes with their sizes, limits and shown flags.
    leftSlot_ = new GuardedSlot(QStringLiteral("left panel"));
    rightSlot_ = new GuardedSlot(QStringLiteral("right panel"));
    centerSlot_ = new GuardedSlot(QStringLiteral("centre stage"));
    bottomSlot_ = new GuardedSlot(QStringLiteral("speaker notes"));
    // The stage and the notes are built here because their type never changes; later updates only
    // hand them new data. The side slots stay empty until their effects know which tab to build.
    centerSlot_->rebuild([this] { return makeCenterStage(); });
    bottomSlot_->rebuild([this] { return makeSpeakerNotes(); });
    centerPanes_ =
        new PaneLayout(Qt::Vertical, {
                                         PaneSpec{.name = QStringLiteral("center"), .content = centerSlot_},
                                         PaneSpec{.name = QStringLiteral("bottom"),
                                                  .content = bottomSlot_,
                                                  .size = kBottomSize,
                                                  .minimum = kBottomMin,
                                                  .maximum = kBottomMax,
                                                  .shown = panels.bottomVisible,
                                                  .dividerName = QStringLiteral("Resize Speaker Notes")},
                                     });
    // The vertical layout is the middle pane of this horizontal one, so the speaker notes take
    // height from the stage alone and the side panes keep the full height.
    rootPanes_ =
        new PaneLayout(Qt::Horizontal,
                       {
                           PaneSpec{.name = QStringLiteral("left"),
                                    .content = leftSlot_,
                                    .size = kLeftSize,
                                    .minimum = kLeftMin,
                                    .maximum = kLeftMax,
                                    .shown = panels.leftVisible,
                                    .dividerName = QStringLiteral("Resize Left Sidebar")},
                           PaneSpec{.name = QStringLiteral("centerContainer"), .content = centerPanes_},
                           PaneSpec{.name = QStringLiteral("right"),
                                    .content = rightSlot_,
                                    .size = kRightSize,
                                    .minimum = kRightMin,
                                    .maximum = kRightMax,
                                    .shown = panels.rightVisible,
                                    .dividerName = QStringLiteral("Resize Right Inspector")},
                       },
                       central);
    row->addWidget(leftRail_);
    row->addWidget(new design::Divider(Qt::Vertical, design::ColorRole::Border, central));
    // Only the panes stretch; the rails keep their own width whatever the size of the window.
    row->addWidget(rootPanes_, 1);
    row->addWidget(new design::Divider(Qt::Vertical, design::ColorRole::Border, central));
    row->addWidget(rightRail_);
    column->addLayout(row, 1);
    setCentralWidget(central);
    design::bindTheme(this, [this](const design::Theme&) { update(); });

    bindKeys();

    // 3. Follow the panel state; the layout is never read back.
    panelsEffect_ = reactive::effect([this] {
        try {
            const WorkspacePanelsState panels = studio_.workspacePanels().stateSignal().get();
            syncPanels(panels);
            // Kept as a member because rebuild and setTextItemEditorBuilder also pass it to the
            // stage, at times when the panel state has not changed.
            notesShown_ = panels.bottomVisible;
            // Untracked, so that whatever the stage reads while it updates does not become a
            // reason to run the pane layout again.
            reactive::untracked([this] {
                if (CenterStage* stage = centerStage()) {
                    stage->setSpeakerNotesShown(notesShown_);
                }
            });
        } catch (...) {
            reportViewFailure(QStringLiteral("pane layout"), std::current_exception());
        }
    });
    // One effect for each part, so each runs again only for the state its own function reads.
    // Merged into one, a new active slide would also go through the rails and both side panes.
    railsEffect_ = reactive::effect([this] { updateRails(); });
    leftContentEffect_ = reactive::effect([this] { updateLeftContent(); });
    rightContentEffect_ = reactive::effect([this] { updateRightContent(); });
    rootEffect_ = reactive::effect([this] { rebuild(); });

    // 4. A changed flag context (an account connected or removed) asks for a new evaluation.
    flagContextEffect_ = reactive::effect([this] {
        try {
            const FeatureFlagContext context = studio_.desktopFlagContext();
            const QByteArray text = context.toEvaluateText();
            // The first run only records the context as the baseline. Later runs compare its text
            // form, so a signal that fires without altering the context asks for no new
            // evaluation.
            if (!lastFlagContext_) {
                lastFlagContext_ = text;
                return;
            }
            if (text != *lastFlagContext_) {
                lastFlagContext_ = text;
                // The new text is stored before this call, so a run set off by the refresh itself
                // finds no difference and stops.
                reactive::untracked([&] { studio_.refreshFeatureFlags(context); });
            }
        } catch (...) {
            appLog().warning(QStringLiteral("Could not build the feature flag context"),
                             log::ErrorInfo::from(std::current_exception()));
        }
    });

    // 5. The studio fills in while the window is already there.
    try {
        // A failure to start loading is logged and goes no further, because an exception leaving
        // the constructor would take the whole window down.
        reactive::untracked([this] { studio_.startLoading(); });
    } catch (...) {
        appLog().shout(QStringLiteral("Uncaught zone error"), log::ErrorInfo::from(std::current_exception()));
    }

    // With the focus on the root and not in a text field, bare keys such as Escape reach the
    // window from the start.
    central->setFocus(Qt::OtherFocusReason);
}

// The effects capture this window and use its child widgets, which the base class destroys only
// after this body. Disposing them first keeps a late signal from running one on a half-destroyed
// window.
VesperlineHome::~VesperlineHome()
{
    flagContextEffect_.dispose();
    panelsEffect_.dispose();
    railsEffect_.dispose();
    leftContentEffect_.dispose();
    rightContentEffect_.dispose();
    rootEffect_.dispose();
}

bool VesperlineHome::event(QEvent* event)
{
    const bool result = QMainWindow::event(event);
    // The flag is set before the timer is queued, so the signal comes once however many paints
    // follow. The window is the timer's context object, so nothing fires if it is destroyed in
    // between.
    if (event->type() == QEvent::Paint && !firstFrameSeen_) {
        firstFrameSeen_ = true;
        // Queued, so that it runs once the whole frame has been painted and flushed.
        QTimer::singleShot(0, this, [this] { emit firstFrameDrawn(); });
    }
    return result;
}

void VesperlineHome::keyPressEvent(QKeyEvent* event)
{
    // Escape is not in the shortcut table: a table binding would take the key before an open
    // dialog or a focused field could. Here it arrives only when none of them used it.
    const bool bareEscape =
        event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Ends the presentation only when nothing nearer to the user has a claim on Escape: no popup,
    // no modal widget, no open dialog of this window and no focused widget that keeps bare keys.
    // The keypad modifier is ignored; with Shift or Ctrl held, the key goes to the base class.
    if (bareEscape && studio_.isPresenting() && QApplication::activePopupWidget() == nullptr &&
        QApplication::activeModalWidget() == nullptr && design::AppDialog::openDialogs(this).isEmpty() &&
        !ShortcutLayer::keepsBareKeys(QApplication::focusWidget())) {
        event->accept();
        studio_.closePresentationWindows();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

// On macOS Qt reports Command as CTRL and Control as META; elsewhere META is the Windows key.
// Undo, redo and search are bound with both, so either key works on macOS and Ctrl works on the
// other platforms.
void VesperlineHome::bindKeys()
{
    auto bind = [this](QKeySequence keys, const QString& name, std::function<void()> action) {
        shortcuts_->bind(keys, name, std::move(action), KeyScope::Anywhere);
    };
    bind(QKeySequence(Qt::META | Qt::Key_Z), QStringLiteral("Undo"), [this] { studio_.undo(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Z), QStringLiteral("Undo"), [this] { studio_.undo(); });
    bind(QKeySequence(Qt::META | Qt::SHIFT | Qt::Key_Z), QStringLiteral("Redo"), [this] { studio_.redo(); });
    bind(QKeySequence(Qt::META | Qt::ALT | Qt::Key_Z), QStringLiteral("Redo"), [this] { studio_.redo(); });
    bind(QKeySequence(Qt::META | Qt::Key_Y), QStringLiteral("Redo"), [this] { studio_.redo(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_Y), QStringLiteral("Redo"), [this] { studio_.redo(); });
    bind(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QStringLiteral("Redo"), [this] { studio_.redo(); });
    bind(QKeySequence(Qt::META | Qt::Key_K), QStringLiteral("Focus Search"), [this] { focusSearchField(); });
    bind(QKeySequence(Qt::CTRL | Qt::Key_K), QStringLiteral("Focus Search"), [this] { focusSearchField(); });
    // F5 and Shift+F5 open the same windows and differ only in whether the first slide becomes
    // active beforehand.
    bind(QKeySequence(Qt::Key_F5), QStringLiteral("Present from Beginning"),
         [this] { openFullScreenPresentation(PresentationLaunchMode::dualSideBySide, true); });
    bind(QKeySequence(Qt::SHIFT | Qt::Key_F5), QStringLiteral("Present from Current Slide"),
         [this] { openFullScreenPresentation(PresentationLaunchMode::dualSideBySide, false); });
}

// The window owns the header from here on and deletes it when another one replaces it. Null or the
// header already in place changes nothing, not even the search field. Deleting the old header also
// takes it out of the slot's layout, so the new one has the slot to itself.
void VesperlineHome::setHeaderBar(QWidget* header, QWidget* searchField)
{
    if (header == nullptr || header == header_) {
        return;
    }
    delete header_;
    header_ = header;
    header_->setParent(headerSlot_);
    headerSlot_->layout()->addWidget(header_);
    header_->show();
    searchField_ = searchField;
}

QWidget* VesperlineHome::headerBar() const { return header_; }

// The callbacks may be kept by a menu bar that outlives the window, so each one holds a guarded
// pointer and does nothing once the window is gone. Choosing a tab here forces its pane to show,
// while a rail click leaves that argument at its default.
MenuBarCallbacks VesperlineHome::menuBarCallbacks()
{
    QPointer<VesperlineHome> self(this);
    return MenuBarCallbacks{
        .onSelectLeftTab =
            [self](const QString& id) {
                if (self) {
                    self->selectLeftTab(leftSidebarTabFromId(id), true);
                }
            },
        .onSelectRightTab =
            [self](const QString& id) {
                if (self) {
                    self->selectRightTab(rightInspectorTabFromId(id), true);
                }
            },
        .onToggleLeftSidebar =
            [self] {
                if (self) {
                    self->toggleLeftSidebar();
                }
            },
        .onToggleRightInspector =
            [self] {
                if (self) {
                    self->toggleRightInspector();
                }
            },
        .onToggleSpeakerNotes =
            [self] {
                if (self) {
                    self->toggleSpeakerNotes();
                }
            },
        .onExecuteScript =
            [self](const QString& line) {
                if (self) {
                    self->executeScript(line);
                }
            },
    };
}

// Guarded in the same way as the menu bar's callbacks. Export and history are tabs of the right
// inspector, so opening them is a forced tab selection and not a new window.
HeaderBarCallbacks VesperlineHome::headerBarCallbacks()
{
    QPointer<VesperlineHome> self(this);
    return HeaderBarCallbacks{
        .onPresent =
            [self](PresentationLaunchMode mode, bool fromBeginning) {
                if (self) {
                    self->openFullScreenPresentation(mode, fromBeginning);
                }
            },
        .onEndPresentation =
            [self] {
                if (self) {
                    self->endPresentation();
                }
            },
        .onOpenExport =
            [self] {
                if (self) {
                    self->selectRightTab(RightInspectorTab::exportTab, true);
                }
            },
        .onOpenHistory =
            [self] {
                if (self) {
                    self->selectRightTab(RightInspectorTab::history, true);
                }
            },
        .onExecuteScript =
            [self](const QString& line) {
                if (self) {
                    self->executeScript(line);
                }
            },
    };
}

void VesperlineHome::setScriptRunner(std::function<void(const QString&)> runner)
{
    scriptRunner_ = std::move(runner);
}

// The stage receives the builder when it is made, so an existing stage has to be built again to
// use a new one. No studio state changes here and no effect runs for it, so the fresh stage is
// handed the last view model, banner and notes flag by hand.
void VesperlineHome::setTextItemEditorBuilder(
    std::function<QWidget*(const ServiceTextItem&, std::function<void(const ServiceItem&)>, bool)> builder)
{
    textEditorBuilder_ = std::move(builder);
    centerSlot_->rebuild([this] { return makeCenterStage(); });
    updateStage(banner_, notesShown_);
}

// Called for the first stage, after a failure and when the text editor builder changes. The stage
// knows nothing of the studio; its actions come back through these callbacks, and it shows the
// outcome once the state has changed and updateStage runs.
QWidget* VesperlineHome::makeCenterStage()
{
    return new CenterStage(CenterStageActions{
        .scrollToSlide = [this](int index) { scrollToSlide(index); },
        .toggleSpeakerNotes = [this] { toggleSpeakerNotes(); },
        .signIn = [this] { selectLeftTab(LeftSidebarTab::accounts); },
        .refreshAccounts =
            [this](const QStringList& ids) {
                for (const QString& id : ids) {
                    studio_.refreshAccount(id);
                }
            },
        .buildTextItemEditor = textEditorBuilder_,
        .onTextItemEdited = [this](const ServiceItem& edited) { onTextItemEdited(edited); },
    });
}

QWidget* VesperlineHome::makeSpeakerNotes()
{
    return new SpeakerNotesPanel(
        [this](const QString& itemId, const QString& notes) { onNotesChanged(itemId, notes); });
}

// Null while the slot holds something other than a stage, such as an error view, so callers must
// test the result.
CenterStage* VesperlineHome::centerStage() const { return qobject_cast<CenterStage*>(centerSlot_->view()); }

SpeakerNotesPanel* VesperlineHome::speakerNotes() const
{
    return qobject_cast<SpeakerNotesPanel*>(bottomSlot_->view());
}

// Only asks for the change. The panel state decides the outcome, and the effects then show or hide
// the pane, mark the rail and build the content.
void VesperlineHome::selectLeftTab(LeftSidebarTab tab, bool forceShow)
{
    studio_.workspacePanels().dispatch(SelectLeftTabRequested{.tab = tab, .forceShow = forceShow});
}

void VesperlineHome::selectRightTab(RightInspectorTab tab, bool forceShow)
{
    studio_.workspacePanels().dispatch(SelectRightTabRequested{.tab = tab, .forceShow = forceShow});
}

void VesperlineHome::toggleLeftSidebar() { studio_.workspacePanels().dispatch(ToggleLeftSidebarRequested{}); }

void VesperlineHome::toggleRightInspector()
{
    studio_.workspacePanels().dispatch(ToggleRightInspectorRequested{});
}

void VesperlineHome::toggleSpeakerNotes()
{
    studio_.workspacePanels().dispatch(ToggleBottomStripRequested{});
}

// The first slide is made active before the windows open, so they start on it. Without slides no
// window opens, though the index is still set to 0 when starting from the beginning.
void VesperlineHome::openFullScreenPresentation(PresentationLaunchMode mode, bool fromBeginning)
{
    // The first slide and the open windows are one change for the remote's phones.
    reactive::batch([&] {
        if (fromBeginning) {
            studio_.setActiveSlideIndex(0);
        }
        if (!studio_.currentSlides()->empty()) {
            studio_.spawnPresentationWindows(mode);
        }
    });
}

void VesperlineHome::endPresentation() { studio_.closePresentationWindows(); }

void VesperlineHome::executeScript(const QString& line)
{
    if (scriptRunner_) {
        scriptRunner_(line);
        return;
    }
    appLog().info(QStringLiteral("The window has no expert-entry runner; the line was ignored"));
}

// A negative index stands for "no slide found" in the searches below and must not reach the
// studio.
void VesperlineHome::scrollToSlide(int index)
{
    if (index < 0) {
        return;
    }
    studio_.setActiveSlideIndex(index);
}

// Selects the item first and then looks for its slide, so an item without slides still becomes
// selected while the active slide stays where it was.
void VesperlineHome::selectServiceItem(const ServiceItem& item, const CompiledSlideList& slides)
{
    // A copy: selecting rebuilds the panes, and `item` may live in one of them.
    const QString id = itemUniqueId(item);
    studio_.setSelectedServiceItemId(id);
    // Gives the lowest index whose slide belongs to the item, or -1. For slides of items A, A, B,
    // selecting B gives 2.
    auto firstSlideOf = [&id](const CompiledSlideList& list) -> int {
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].serviceItemId == id) {
                return static_cast<int>(i);
            }
        }
        return -1;
    };
    int index = firstSlideOf(slides);
    if (index < 0) {
        // The slides may predate the item (it was added a moment ago).
        index = firstSlideOf(*studio_.currentSlides());
    }
    if (index >= 0) {
        scrollToSlide(index);
    }
}

// Searches twice. The first pass wants a slide of this hymn that belongs to the portion, either by
// its portion id or by a slide id that begins with it. Each loop ends at its first hit, so a
// portion spread over several slides opens at its first one.
void VesperlineHome::selectHymnPortion(const ServiceHymnItem& hymnItem, const PortionItem& portion,
                                       const CompiledSlideList& slides)
{
    int index = -1;
    for (std::size_t i = 0; i < slides.size() && index < 0; ++i) {
        const CompiledSlide& slide = slides[i];
        if (slide.serviceItemId == hymnItem.uniqueId &&
            (slide.portionUniqueId == portion.uniqueId || slide.uniqueId.startsWith(portion.uniqueId))) {
            index = static_cast<int>(i);
        }
    }
    // Runs only when the portion has no slide of its own, and then settles for the hymn's first
    // slide. If the hymn has none either, the active slide stays as it is.
    for (std::size_t i = 0; i < slides.size() && index < 0; ++i) {
        if (slides[i].serviceItemId == hymnItem.uniqueId) {
            index = static_cast<int>(i);
        }
    }
    if (index >= 0) {
        scrollToSlide(index);
    }
}

// Does nothing without a search field, as with the default header. Selecting the old text lets the
// next typed character replace it.
void VesperlineHome::focusSearchField()
{
    if (!searchField_) {
        return;
    }
    searchField_->setFocus(Qt::ShortcutFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(searchField_.data())) {
        line->selectAll();
    }
}

// Each pane is compared first and touched only when its flag differs, so a state change that
// concerns one pane, or only a tab, leaves the others alone.
void VesperlineHome::syncPanels(const WorkspacePanelsState& panels)
{
    if (panels.leftVisible != rootPanes_->isPaneShown(QStringLiteral("left"))) {
        rootPanes_->setPaneShown(QStringLiteral("left"), panels.leftVisible);
    }
    if (panels.rightVisible != rootPanes_->isPaneShown(QStringLiteral("right"))) {
        rootPanes_->setPaneShown(QStringLiteral("right"), panels.rightVisible);
    }
    if (panels.bottomVisible != centerPanes_->isPaneShown(QStringLiteral("bottom"))) {
        centerPanes_->setPaneShown(QStringLiteral("bottom"), panels.bottomVisible);
    }
}

void VesperlineHome::updateRails()
{
    try {
        const WorkspacePanelsState& panels = studio_.workspacePanels().stateSignal().get();
        const bool remotes = studio_.isFlagEnabled(QString(VspFlag::lanRemoteServer));
        const bool analytics = studio_.isFlagEnabled(QString(VspFlag::ccliReportsPane));
        const bool accounts = studio_.hasAnyAccountLoggedIn();
        // With the flag off the server's state is not even read, so the rail neither shows it nor
        // runs again when it changes.
        const bool serverRunning = remotes && studio_.isRemoteServerRunning();

        std::vector<RailEntry> left;
        for (const char* id : {"service", "slides", "downloads"}) {
            left.push_back(railEntry(leftPaneInfo(QLatin1String(id)), QStringLiteral("left_rail")));
        }
        left.push_back(railEntry(leftPaneInfo(QStringLiteral("accounts")), QStringLiteral("left_rail"),
                                 accounts ? std::optional<QColor>(kIndicatorGreen) : std::nullopt));
        if (remotes) {
            left.push_back(railEntry(leftPaneInfo(QStringLiteral("remotes")), QStringLiteral("left_rail"),
                                     serverRunning ? std::optional<QColor>(kIndicatorGreen) : std::nullopt));
        }
        // Settings is passed apart from the list, as the rail takes it in an argument of its own.
        leftRail_->setEntries(
            left, railEntry(leftPaneInfo(QStringLiteral("settings")), QStringLiteral("left_rail")));
        // A hidden pane has no marked tab, even though the state still remembers which one was
        // chosen.
        leftRail_->setActiveTab(panels.leftVisible ? std::optional<QString>(tabId(panels.leftTab))
                                                   : std::nullopt);

        std::vector<RailEntry> right;
        for (const char* id : {"properties", "presentation", "export", "history", "templates"}) {
            right.push_back(railEntry(rightPaneInfo(QLatin1String(id)), QStringLiteral("right_rail")));
        }
        if (analytics) {
            right.push_back(
                railEntry(rightPaneInfo(QStringLiteral("analytics")), QStringLiteral("right_rail")));
        }
        rightRail_->setEntries(right);
        rightRail_->setActiveTab(panels.rightVisible ? std::optional<QString>(tabId(panels.rightTab))
                                                     : std::nullopt);
    } catch (...) {
        reportViewFailure(QStringLiteral("activity rails"), std::current_exception());
    }
}

void VesperlineHome::updateLeftContent()
{
    // This default is what gets shown if reading the panel state throws, so the pane has content
    // even then.
    QString tab = QStringLiteral("service");
    try {
        LeftSidebarTab selected = studio_.workspacePanels().stateSignal().get().leftTab;
        // Only the pane shown is replaced; the selection in the panel state stays. Since the flag
        // is read here, the effect runs again when it changes, and the remotes pane appears if it
        // is still selected.
        if (selected == LeftSidebarTab::remotes &&
            !studio_.isFlagEnabled(QString(VspFlag::lanRemoteServer))) {
            selected = LeftSidebarTab::service;
        }
        tab = tabId(selected);
    } catch (...) {
        reportViewFailure(QStringLiteral("left panel"), std::current_exception());
    }
    // The panel state also changes when panes are shown or hidden. Without this test each such
    // change would rebuild the pane and lose its scroll position and half-typed input. A failed
    // pane is let through, so it gets another try.
    if (leftShownTab_ == tab && !leftSlot_->failed()) {
        return;
    }
    leftShownTab_ = tab;
    // A builder may read any number of signals. Tracked, each of them would cause the whole pane
    // to be built again; untracked, the pane has to follow its own state.
    reactive::untracked([&] { leftSlot_->rebuild([this, tab] { return leftBuilder_(tab); }); });
}

void VesperlineHome::updateRightContent()
{
    QString tab = QStringLiteral("properties");
    try {
        RightInspectorTab selected = studio_.workspacePanels().stateSignal().get().rightTab;
        // Works like the left pane: with its flag off, analytics gives way to properties while the
        // selection itself is kept.
        if (selected == RightInspectorTab::analytics &&
            !studio_.isFlagEnabled(QString(VspFlag::ccliReportsPane))) {
            selected = RightInspectorTab::properties;
        }
        tab = tabId(selected);
    } catch (...) {
        reportViewFailure(QStringLiteral("right panel"), std::current_exception());
    }
    if (rightShownTab_ == tab && !rightSlot_->failed()) {
        return;
    }
    rightShownTab_ = tab;
    reactive::untracked([&] { rightSlot_->rebuild([this, tab] { return rightBuilder_(tab); }); });
}

// Reads everything the stage needs while tracked, stores it in members, and only then touches the
// widgets untracked. The stored copies let setTextItemEditorBuilder fill a new stage without
// asking the studio again.
void VesperlineHome::rebuild()
{
    try {
        viewModel_ = studio_.viewModel();
        banner_ = unpurchasedBannerFor(viewModel_.activeItem, studio_.hymnAccess(),
                                       design::AppLocalizations::of(this));
    } catch (...) {
        // Without a view model neither the stage nor the notes can show anything true.
        reportViewFailure(QStringLiteral("centre stage"), std::current_exception());
        centerSlot_->showErrorView();
        bottomSlot_->showErrorView();
        return;
    }
    reactive::untracked([this] {
        // A stage that failed before is built again once the studio gives a view model.
        if (centerSlot_->failed()) {
            centerSlot_->rebuild([this] { return makeCenterStage(); });
        }
        // The notes are recovered separately, so a notes panel that still works keeps its cursor
        // and text when only the stage had failed.
        if (bottomSlot_->failed()) {
            bottomSlot_->rebuild([this] { return makeSpeakerNotes(); });
        }
        updateStage(banner_, notesShown_);
    });
}

// The casts rely on updateView handing over the widget that makeCenterStage or makeSpeakerNotes
// built, and not an error view. Filling either slot with another type would break them.
void VesperlineHome::updateStage(const std::optional<UnpurchasedBanner>& banner, bool notesShown)
{
    centerSlot_->updateView(
        [&](QWidget* view) { static_cast<CenterStage*>(view)->setModel(viewModel_, notesShown, banner); });
    bottomSlot_->updateView(
        [&](QWidget* view) { static_cast<SpeakerNotesPanel*>(view)->setActiveItem(viewModel_.activeItem); });
}

void VesperlineHome::onNotesChanged(const QString& itemId, const QString& notes)
{
    // A changed copy in a new list: undo snapshots taken earlier keep the notes they had. The
    // keys typed into one item's notes are one undo step.
    bool found = false;
    std::vector<ServiceItem> items =
        replaceServiceItem(studio_.serviceItems(), itemId, [&](const ServiceItem& item) {
            found = true;
            return withItemNotes(item, notes);
        });
    // An item removed while its notes were being edited is not found; leaving then avoids an undo
    // step that changes nothing. The key ties the typing together by item: for the id "a1" it is
    // "a1:notes", so notes typed for another item start a new step.
    if (found) {
        studio_.setServiceItems(std::move(items), itemId + QStringLiteral(":notes"));
    }
}

void VesperlineHome::onTextItemEdited(const ServiceItem& edited)
{
    design::reportDebouncedInteraction(QStringLiteral("main.from.change"));
    bool found = false;
    // The edited item is found by its own id and replaced as a whole, so the editor has to hand
    // back a complete item, not just the changed fields.
    std::vector<ServiceItem> items =
        replaceServiceItem(studio_.serviceItems(), itemUniqueId(edited), [&](const ServiceItem&) {
            found = true;
            return edited;
        });
    if (found) {
        // A drag on the canvas holds its own undo step from press to release.
        studio_.setServiceItems(std::move(items), QString());
    }
}

} // namespace vsp::shell
