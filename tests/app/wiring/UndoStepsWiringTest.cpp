// Undo in the program's own main window, driven as a volunteer drives it: every command that
// changes the service, made after another edit, is one step of its own, so one Ctrl+Z takes back
// that command and leaves the edit before it. And an addition the service refuses is told as
// refused, never as added.

#include "WiringSupport.h"
#include "app/MainWindow.h"
#include "app/ProgramServices.h"
#include "app/ProgramViews.h"
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppIconButton.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/SegmentedToggle.h"
#include "documents/FileDialogs.h"
#include "documents/ServiceOrderPersistence.h"
#include "editing/AddHymnModal.h"
#include "editing/HymnGroupCard.h"
#include "editing/PresentationOptionsPane.h"
#include "editing/PropertiesPane.h"
#include "editing/ServiceItemRow.h"
#include "editing/ServiceSequencePane.h"
#include "editing/SlideTextField.h"
#include "editing/TemplatesPane.h"
#include "shell/DesktopMenuBar.h"
#include "shell/ExpertEntryField.h"
#include "shell/HeaderOmniboxSearchBar.h"
#include "shell/ProgramStudio.h"
#include "shell/SpeakerNotesPanel.h"
#include "shell/VesperlineHome.h"
#include "studio/StudioState.h"
#include "support/WidgetInput.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vsp {
namespace {

using namespace wiring;
using testing::menuAction;
using testing::sendMouse;

/// The saved document as it is now, without the time it was made: what undo must bring back.
ServiceOrderDocument savedNow(const StudioState& state)
{
    ServiceOrderDocument document = state.createCurrentDocument();
    // The time differs between two snapshots of an unchanged service, so it is reset to a default
    // value; otherwise every comparison of documents here would report a change.
    document.savedAt = DateTime();
    return document;
}

// Keeps the order of the items, so a moved row shows up as a different list and a failed check
// prints readable names instead of a whole document.
QStringList labelsOf(const std::vector<ServiceItem>& items)
{
    QStringList labels;
    for (const ServiceItem& item : items) {
        labels << itemLabel(item);
    }
    return labels;
}

/// A hymn of the built-in catalogue with one verse, shown as sheet music.
ServiceHymnItem catalogueHymn()
{
    ServiceHymnItem item{
        {.uniqueId = QStringLiteral("undo_hymn"), .label = QStringLiteral("2 • White Leaves")}};
    item.metadata = HymnMetadata{.id = QStringLiteral("cs1908_002"),
                                 .number = QStringLiteral("2"),
                                 .hymnalId = QStringLiteral("cs1908"),
                                 .title = QStringLiteral("White Leaves")};
    const PortionItem verse{.uniqueId = QStringLiteral("undo_hymn_v1"),
                            .label = QStringLiteral("Verse 1"),
                            .content = QStringLiteral("White leaves\nfalling")};
    // The hymn supports one verse and shows that same verse, so the two lists start out equal.
    item.supportedPortions = {verse};
    item.portions = {verse};
    // The view mode case presses the row's mode button from this starting value, so it has a known
    // mode to leave.
    item.viewMode = QStringLiteral("images");
    return item;
}

/// Welcome (a text slide), blanks A to D, a hymn and an empty hymn slot.
ServiceOrderDocument startingService()
{
    // The cases find their rows by the ids given here, so renaming one means changing the cases
    // that look it up. Loading the same ids and labels each time also lets one case's result leave
    // no trace in the next.
    ServiceOrderDocument document;
    document.items.push_back(
        ServiceTextItem{{.uniqueId = QStringLiteral("undo_welcome"), .label = QStringLiteral("Welcome")},
                        QStringLiteral("Welcome to worship")});
    // The letter serves as id suffix, label and text: "C" becomes the row undo_blank_C with the
    // label C.
    for (const char* name : {"A", "B", "C", "D"}) {
        document.items.push_back(
            ServiceBlankItem{{.uniqueId = QStringLiteral("undo_blank_") + QString::fromLatin1(name),
                              .label = QString::fromLatin1(name)},
                             QString::fromLatin1(name)});
    }
    document.items.push_back(catalogueHymn());
    document.items.push_back(ServicePlaceholderHymnItem{
        {.uniqueId = QStringLiteral("undo_slot"), .label = QStringLiteral("Hymn Slot")},
        QStringLiteral("Closing Hymn")});
    return document;
}

/// The service files a user picks in the open dialog.
struct OpenDialog : FileDialogs {
    // Returned as it stands by chooseFileToOpen, without any window being shown. It is empty until
    // a test sets it, so the path must be set before the Open command is sent.
    std::optional<QString> openFrom{};
    std::optional<QString> chooseSaveLocation(const QString&, const QString&, const FileTypeGroup&) override
    {
        // Answers a request for a save location with no choice; the tests here only open files.
        return std::nullopt;
    }
    std::optional<QString> chooseFileToOpen(const FileTypeGroup&) override { return openFrom; }
};

/// The program's main window over the process-wide studio, shown and active.
class StudioWindow {
public:
    StudioWindow()
        : state_(studioState())
    {
        // Making the commands needs the views of the other areas, so both installs come before the
        // window is built.
        app::installProgramServices();
        app::installProgramViews();
        home_.reset(app::buildMainWindow(studio_));
        home_->resize(1440, 900);
        home_->show();
        QApplication::setActiveWindow(home_.get());
        // Keys are sent to the widget that has the focus, and Qt reports one only while a window
        // of the program is active. Without this wait the first shortcut could go to the wrong
        // widget.
        EXPECT_TRUE(QTest::qWaitForWindowActive(home_.get()));
        // The window starts the studio's loading; an autosave of an earlier test comes back first
        // and must not land in the middle of a case.
        waitForAutosaveRestore(state_);
        // Loading brings in the hymn catalogue, which the picker cases search, and it must not
        // change the state between two snapshots.
        waitForStudioLoading(state_);
    }

    StudioState& state() { return state_; }
    shell::VesperlineHome& home() { return *home_; }

    /// The starting service, loaded as a file is (no step of its own), with the sidebar shown.
    void start()
    {
        // A case that failed halfway can leave its dialog open. It would take the next case's
        // keys, and pickHymn, which waits until no dialog is open, would never finish.
        for (design::AppDialog* open : design::AppDialog::openDialogs(home_.get())) {
            open->finish();
        }
        settle();
        dismissToasts();
        // With recordUndo false the load cannot be what a later Ctrl+Z takes back, so the steps
        // that count in a case are its own edit and its command.
        state_.loadFromDocument(startingService(), {.file = std::nullopt, .recordUndo = false});
        keys(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1)); // Service Order
        // Selects Welcome, the row that the Alt+Down of the first test acts on, and brings the
        // pointer and focus back from wherever the last case left them.
        click(row(QStringLiteral("undo_welcome")));
    }

    /// `keys` to the widget that has the focus (the window when none has), as a keyboard sends them.
    void keys(const QKeySequence& keys)
    {
        // Looked up on each call, because the keys before may have opened a dialog or moved the
        // focus to another field.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : home_.get();
        QTest::keySequence(target, keys);
        settle();
    }
    void type(QWidget* field, const QString& text)
    {
        // The click gives the field the focus and places the caret at the middle of it, so text
        // lands wherever that point falls in existing content. The checks compare whole documents
        // and do not depend on the position.
        QTest::mouseClick(field, Qt::LeftButton, Qt::NoModifier,
                          QPoint(field->width() / 2, field->height() / 2));
        QTest::keyClicks(field, text);
        settle();
    }
    void click(QWidget* widget)
    {
        // A failed ASSERT returns from this helper only: the failure is recorded and the caller
        // carries on with its next line. The same holds for the ASSERTs inside the case lambdas
        // below.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible());
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier,
                          QPoint(widget->width() / 2, widget->height() / 2));
        settle();
    }

    editing::ServiceSequencePane* sidebar() const
    {
        return home_->findChild<editing::ServiceSequencePane*>();
    }
    editing::ServiceRowCard* row(const QString& id) const
    {
        // Gives null both when the pane is not built and when it has no row for the id; click()
        // turns that null into a test failure.
        editing::ServiceSequencePane* pane = sidebar();
        return pane != nullptr ? pane->rowFor(id) : nullptr;
    }
    template <class T> T* pane() const { return home_->findChild<T*>(); }
    QAction* menuItem(const QString& path) const
    {
        auto* bar = home_->findChild<shell::DesktopMenuBar*>();
        return bar != nullptr ? bar->item(path) : nullptr;
    }
    QAction* aspectItem(const QString& containing) const
    {
        auto* bar = home_->findChild<shell::DesktopMenuBar*>();
        QMenu* menu = bar != nullptr ? bar->menu(QStringLiteral("View/Aspect Ratio")) : nullptr;
        for (QAction* action : menu != nullptr ? menu->actions() : QList<QAction*>{}) {
            // Matches part of the text, so the caller can pass just "4:3" whatever else the menu
            // entry says. The first match wins.
            if (action->text().contains(containing)) {
                return action;
            }
        }
        return nullptr;
    }
    design::AppButton* button(QWidget* within, const QString& label) const
    {
        for (design::AppButton* b : within->findChildren<design::AppButton*>()) {
            // Hidden buttons with the same label are passed over, since a click on one would fail
            // in click().
            if (b->label() == label && b->isVisible()) {
                return b;
            }
        }
        return nullptr;
    }

    /// Picks the first hymn the open picker finds for `query`, by keys.
    void pickHymn(const QString& query)
    {
        const QList<design::AppDialog*> open = design::AppDialog::openDialogs(home_.get());
        ASSERT_FALSE(open.isEmpty()) << "the hymn picker is open";
        // Takes the last dialog in the list as the picker, so this must be called right after the
        // command that opens it.
        auto* picker = open.last()->shell()->findChild<editing::AddHymnModal*>();
        ASSERT_NE(picker, nullptr);
        QTest::keyClicks(picker->queryField(), query);
        QTest::keyClick(picker->queryField(), Qt::Key_Return);
        // An empty list of dialogs is the sign that the choice was taken, which works only if the
        // picker was the sole dialog open; start() sees to that.
        ASSERT_TRUE(waitFor([&] { return design::AppDialog::openDialogs(home_.get()).isEmpty(); }))
            << "the picker closes once the hymn is in";
        settle();
    }

    QStringList toastTitles() const
    {
        QStringList titles;
        // Without a toast host the list is simply empty, so a caller expecting a toast fails on
        // the titles and not on a null pointer.
        if (auto* host = design::ToastHost::find(home_.get())) {
            for (design::AppToastCard* card : host->toasts()) {
                titles << card->title();
            }
        }
        return titles;
    }
    void dismissToasts()
    {
        if (auto* host = design::ToastHost::find(home_.get())) {
            for (design::AppToastCard* card : host->toasts()) {
                host->dismiss(card);
            }
        }
        settle();
    }

private:
    // A reference to the process-wide state: the service, its history and saved templates outlive
    // this window and are still there for the next test, which is why start() reloads the service.
    StudioState& state_;
    // Declared before home_, so it is destroyed after it: the window was built over this object
    // and must go first.
    shell::ProgramStudio studio_;
    std::unique_ptr<shell::VesperlineHome> home_;
};

TEST(UndoStepsWiring, EveryCommandThatChangesTheServiceIsOneStepOfItsOwn)
{
    StudioWindow w;
    StudioState& state = w.state();
    // The saved template case applies the first entry of the list, so one template has to exist
    // before the cases run.
    state.saveAsTemplate(QStringLiteral("Evening Prayer"));

    struct Case {
        const char* command;
        std::function<void()> run;
    };
    // Each lambda runs on a freshly loaded service after Welcome was moved down once, so it sees
    // the order A, Welcome, B, C, D, hymn, slot. A new case has to change the saved document, or
    // the loop below stops at it.
    const std::vector<Case> cases{
        // The menu bar and its keys.
        {"Ctrl+T, a custom slide",
         [&] {
             w.keys(QKeySequence(Qt::CTRL | Qt::Key_T));
             // The shortcut has put the focus in the field for the new slide, so the text goes
             // there without a click; Ctrl+Return then confirms it.
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Reading"));
             w.keys(QKeySequence(Qt::CTRL | Qt::Key_Return));
         }},
        {"Ctrl+Shift+N, a blank slide",
         [&] {
             w.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
             QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Offering"));
             w.keys(QKeySequence(Qt::Key_Return));
         }},
        {"Ctrl+H, a hymn from the picker",
         [&] {
             w.keys(QKeySequence(Qt::CTRL | Qt::Key_H));
             w.pickHymn(QStringLiteral("Barabbas"));
         }},
        {"Service Order > Add Placeholder Hymn Slot",
         [&] { w.menuItem(QStringLiteral("Service Order/Add Placeholder Hymn Slot"))->trigger(); }},
        {"View > Aspect Ratio > 4:3", [&] { w.aspectItem(QStringLiteral("4:3"))->trigger(); }},
        // The sidebar's rows.
        {"Alt+Up on the selected row",
         [&] {
             // Welcome is still selected from start(), so C is clicked first. Alt+Up then gives A,
             // Welcome, C, B, D.
             w.click(w.row(QStringLiteral("undo_blank_C")));
             w.keys(QKeySequence(Qt::ALT | Qt::Key_Up));
         }},
        {"dragging a row to the top",
         [&] {
             QWidget* handle = w.row(QStringLiteral("undo_blank_D"))->handle();
             QWidget* top = w.row(QStringLiteral("undo_welcome"));
             const QPoint start = handle->rect().center();
             // The drop point is 2 px below the upper edge of the Welcome row. It is mapped
             // through the sidebar into the handle's own coordinates, because all three mouse
             // events are sent to the handle, as they are while a button is held.
             const QPoint above = handle->mapFrom(w.sidebar(), top->mapTo(w.sidebar(), QPoint(10, 2)));
             sendMouse(handle, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
             // In a move event no button caused the event but the left one is still down, hence
             // NoButton followed by LeftButton; the release below has it the other way round.
             sendMouse(handle, QEvent::MouseMove, above, Qt::NoButton, Qt::LeftButton);
             sendMouse(handle, QEvent::MouseButtonRelease, above, Qt::LeftButton, Qt::NoButton);
             settle();
         }},
        {"Duplicate Slide from a row's menu",
         [&] {
             // Built without a parent, so the unique_ptr owns it. The action is triggered directly
             // and the menu is never shown.
             std::unique_ptr<QMenu> menu(w.row(QStringLiteral("undo_blank_B"))->buildContextMenu(nullptr));
             menuAction(menu.get(), QStringLiteral("Duplicate Slide"))->trigger();
             settle();
         }},
        {"a row's trash icon",
         [&] {
             // rowFor gives the common row type, and the trash button belongs to ServiceItemRow.
             // Hymns are drawn by HymnGroupCard instead, hence the other cast in the hymn cases.
             auto* row = qobject_cast<editing::ServiceItemRow*>(w.row(QStringLiteral("undo_blank_C")));
             ASSERT_NE(row, nullptr);
             w.click(row->deleteButton());
         }},
        {"Select Hymn on a hymn slot",
         [&] {
             auto* slot = qobject_cast<editing::ServiceItemRow*>(w.row(QStringLiteral("undo_slot")));
             ASSERT_NE(slot, nullptr);
             w.click(slot->selectHymnButton());
             w.pickHymn(QStringLiteral("Wanderer"));
         }},
        {"a hymn row's change button",
         [&] {
             auto* card = qobject_cast<editing::HymnGroupCard*>(w.row(QStringLiteral("undo_hymn")));
             ASSERT_NE(card, nullptr);
             w.click(card->changeButton());
             // Must find a hymn other than White Leaves, which the row already holds, or the
             // document would not change.
             w.pickHymn(QStringLiteral("Barabbas"));
         }},
        {"a hymn row's view mode button",
         [&] {
             auto* card = qobject_cast<editing::HymnGroupCard*>(w.row(QStringLiteral("undo_hymn")));
             ASSERT_NE(card, nullptr);
             w.click(card->modeButton());
         }},
        // Slide Properties.
        {"typing into Slide Content",
         [&] {
             w.click(w.row(QStringLiteral("undo_welcome")));
             w.keys(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_7));
             auto* properties = w.pane<editing::PropertiesPane>();
             ASSERT_NE(properties, nullptr);
             QPlainTextEdit* content = properties->contentField();
             ASSERT_NE(content, nullptr);
             // The viewport is the part of a text edit that receives mouse clicks, and keys it
             // does not handle pass on to the edit. The eleven characters typed must come back
             // with one Ctrl+Z.
             w.type(content->viewport(), QStringLiteral(" and praise"));
             // Focus leaves the field, so that Ctrl+Z is the studio's, not the field's own.
             w.click(w.row(QStringLiteral("undo_welcome")));
         }},
        {"a quick palette colour",
         [&] {
             w.click(w.row(QStringLiteral("undo_welcome")));
             w.keys(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_7));
             auto* properties = w.pane<editing::PropertiesPane>();
             ASSERT_NE(properties, nullptr);
             // A colour leaves the labels as they are; only the comparison of whole saved
             // documents in the loop can see it change and come back.
             w.click(w.button(properties, QStringLiteral("Wine Red")));
         }},
        // The Presentation tab's defaults.
        {"the default transition",
         [&] {
             w.keys(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_8));
             auto* options = w.pane<editing::PresentationOptionsPane>();
             ASSERT_NE(options, nullptr);
             // This sets a default of the service, not a property of one slide, so it also tests
             // that undo covers the document beyond its items.
             w.click(options->typeButton(QStringLiteral("fade")));
         }},
        // Templates.
        {"a built-in template",
         [&] {
             w.menuItem(QStringLiteral("View/Inspector Views/Templates"))->trigger();
             settle();
             auto* templates = w.pane<editing::TemplatesPane>();
             ASSERT_NE(templates, nullptr);
             w.click(templates->presetButton(QStringLiteral("evening")));
         }},
        {"a saved template",
         [&] {
             w.menuItem(QStringLiteral("View/Inspector Views/Templates"))->trigger();
             settle();
             auto* templates = w.pane<editing::TemplatesPane>();
             ASSERT_NE(templates, nullptr);
             w.click(templates->applyButton(0));
         }},
        // The header field's expert entry, and the speaker notes.
        {"B:Offering; in the header field",
         [&] {
             auto* search = w.home().findChild<shell::HeaderOmniboxSearchBar*>();
             ASSERT_NE(search, nullptr);
             w.type(search->field(), QStringLiteral("B:Offering;"));
             QTest::keyClick(search->field(), Qt::Key_Return);
             settle();
             w.click(w.row(QStringLiteral("undo_welcome")));
         }},
        {"typing speaker notes",
         [&] {
             w.click(w.row(QStringLiteral("undo_welcome")));
             auto* notes = w.home().speakerNotes();
             // An earlier step may have left the panel showing, and then the shortcut is not
             // pressed. After pressing it the pointer is fetched again, because there may have
             // been no panel before.
             if (notes == nullptr || !notes->isVisible()) {
                 w.keys(QKeySequence(Qt::CTRL | Qt::Key_J));
                 notes = w.home().speakerNotes();
             }
             ASSERT_NE(notes, nullptr);
             ASSERT_NE(notes->editor(), nullptr);
             w.type(notes->editor()->viewport(), QStringLiteral("Stand for the reading"));
             // Moves the focus out of the notes, so the Ctrl+Z that follows goes to the studio and
             // has to take back the whole sentence as one step.
             w.click(w.row(QStringLiteral("undo_welcome")));
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        w.start();
        // The edit before: Alt+Down on the selected row moves Welcome below A.
        w.keys(QKeySequence(Qt::ALT | Qt::Key_Down));
        // Confirms the edit before the command really happened. Without it a lost Alt+Down would
        // leave nothing to tell one undone step from two.
        ASSERT_EQ(labelsOf(state.serviceItems.peek()).mid(0, 2), (QStringList{"A", "Welcome"}));
        const ServiceOrderDocument afterEdit = savedNow(state);

        c.run();
        // Some commands finish after the event loop has settled once, so this polls for the
        // change. If none comes the ASSERT ends the whole test, and the remaining cases do not
        // run.
        ASSERT_TRUE(waitFor([&] { return savedNow(state) != afterEdit; }))
            << "the command changed the service";
        settle();
        // Taken after another settle, so that late parts of the command are included; redo is
        // measured against this snapshot.
        const ServiceOrderDocument afterCommand = savedNow(state);

        w.keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
        // Compares the labels first for a readable message; the full comparison after it also
        // covers styles, notes and defaults.
        EXPECT_EQ(labelsOf(state.serviceItems.peek()), labelsOf(afterEdit.items));
        EXPECT_TRUE(savedNow(state) == afterEdit)
            << "one Ctrl+Z takes back the command, and only the command";
        w.keys(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        EXPECT_TRUE(savedNow(state) == afterCommand) << "redo brings the command back";
    }
}

// The worst case: a file opened, a slide added, one Ctrl+Z. The window must go back to the
// opened service, not to the one before the Open.
TEST(UndoStepsWiring, AnAddAfterOpeningAFileIsUndoneAloneAndTheOpenedServiceStays)
{
    StudioWindow w;
    StudioState& state = w.state();
    auto dialogs = std::make_shared<OpenDialog>();
    // The persistence object is process-wide and shares ownership of the dialogs, while the test
    // keeps its own pointer to set the path later.
    serviceOrderPersistence().setFileDialogs(dialogs);

    ServiceOrderDocument eleven;
    for (int i = 1; i <= 11; ++i) {
        eleven.items.push_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("opened_%1").arg(i), .label = QStringLiteral("Opened %1").arg(i)},
            QStringLiteral("Line %1").arg(i)});
    }
    const QString file = QDir::homePath() + QStringLiteral("/Documents/Eleven.vsp");
    {
        // The inner scope closes the file, which flushes it to disk before Ctrl+O reads it.
        // Opening for writing does not create the Documents folder, so that has to exist already.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(serviceFileText(eleven));
    }

    w.start();
    const QStringList opened = labelsOf(eleven.items);
    dialogs->openFrom = file;
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_O));
    // Waits for the labels of all eleven items in order, so the slide below cannot be added to the
    // service that was there before.
    ASSERT_TRUE(waitFor([&] { return labelsOf(state.serviceItems.peek()) == opened; }));

    w.keys(QKeySequence(Qt::CTRL | Qt::Key_T));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Reading"));
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_Return));
    // Eleven opened items and the new one.
    ASSERT_EQ(state.serviceItems.peek().size(), 12U);

    w.keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(labelsOf(state.serviceItems.peek()), opened);
    // The Open made a step of its own, unlike the load in start(), so this second undo lands on
    // the starting service.
    w.keys(QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(labelsOf(state.serviceItems.peek()), labelsOf(startingService().items))
        << "a second Ctrl+Z goes back to the service before the Open";
}

// On a service at its item bound, shorthand typed into the header field adds nothing: the window
// shows the refusal and no toast that reads as added.
TEST(UndoStepsWiring, ARefusedLineInTheHeaderFieldShowsOnlyTheRefusal)
{
    StudioWindow w;
    StudioState& state = w.state();
    w.start();
    ServiceOrderDocument full;
    // 10'000 items fill the service exactly, so a single further item is already too many. The
    // items carry only an id, which keeps building them cheap.
    for (int i = 0; i < 10'000; ++i) {
        full.items.push_back(ServiceBlankItem{{.uniqueId = QStringLiteral("full_%1").arg(i)}});
    }
    state.loadFromDocument(full, {.file = std::nullopt, .recordUndo = false});
    settle();
    // Clears earlier messages, since the check below compares the complete list of titles.
    w.dismissToasts();

    auto* search = w.home().findChild<shell::HeaderOmniboxSearchBar*>();
    ASSERT_NE(search, nullptr);
    w.type(search->field(), QStringLiteral("B:one more;"));
    QTest::keyClick(search->field(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return w.toastTitles().contains(QStringLiteral("Change not made")); }));
    // Gives a second toast time to appear after the refusal; the exact comparison that follows
    // would then fail.
    settle();
    EXPECT_EQ(w.toastTitles(), QStringList{QStringLiteral("Change not made")});
    EXPECT_EQ(state.serviceItems.peek().size(), 10'000U);
    // Puts a small service back into the process-wide state, so later tests do not start with ten
    // thousand items.
    state.loadFromDocument(startingService(), {.file = std::nullopt, .recordUndo = false});
}

} // namespace
} // namespace vsp
