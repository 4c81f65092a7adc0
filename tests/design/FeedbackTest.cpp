/*
 * Drives dialogs, toasts and inline banners as real widgets with simulated clicks and keys, then
 * reads back their state. A test that shows a dialog or toast makes a TestWindow first and passes
 * it as the host; the toast tests then reach the cards through ToastHost::find on that same
 * window. Where reported ids matter, an InteractionRecorder has to be alive before the click,
 * because it collects ids only while its hook is set. Answers and toast actions arrive through
 * lambdas that write to local variables of the test. The colour tests call plain functions with a
 * Theme and need no window.
 */
#include "DesignTestSupport.h"

#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppIconButton.h"
#include "design/AppToast.h"
#include "design/InlineBanner.h"
#include "model/Logger.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QScrollArea>
#include <QShortcut>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>

#include <functional>
#include <optional>

using namespace vsp::design;
using vsp::design::test::InteractionRecorder;
using vsp::design::test::TestWindow;

namespace {

// Leaves the cancel label and the icon colour unset, and LooksAsTheQuestionAsks depends on that:
// it expects "Cancel" and the theme's destructive text colour. The prefix is the stem of the
// reported ids, so "header_bar.new_service" becomes "header_bar.new_service.confirm.click".
AppConfirmDialogOptions newServiceQuestion()
{
    return {.title = "New Service",
            .message = "Clear the current service and start a new one?",
            .confirmLabel = "Clear & Start New",
            .icon = icons::Warning,
            .interactionPrefix = "header_bar.new_service"};
}

// One way to end the dialog, with the answer and the ids it must give. The function receives both
// objects because the buttons belong to the shell, while Escape, a click beside it and deletion
// act on the dialog around it.
struct CloseCase {
    const char* name;
    std::function<void(AppDialog*, AppConfirmDialog*)> close;
    bool expected;
    QStringList ids;
};

} // namespace

// Every case gets its own window, recorder and dialog, so no answer or id carries over. The
// callback must run exactly once however the dialog ends, even when it is deleted unanswered.
TEST(ConfirmDialogTest, OnlyTheConfirmButtonGivesTrue)
{
    // Confirm and cancel build their ids from the prefix, while the close button has an id of the
    // shell's own. The last three ways report nothing, hence their empty lists.
    const CloseCase cases[] = {
        {"confirm", [](AppDialog*, AppConfirmDialog* d) { QTest::mouseClick(d->confirmButton(), Qt::LeftButton); },
         true, {"header_bar.new_service.confirm.click"}},
        {"cancel", [](AppDialog*, AppConfirmDialog* d) { QTest::mouseClick(d->cancelButton(), Qt::LeftButton); },
         false, {"header_bar.new_service.cancel.click"}},
        {"close button", [](AppDialog*, AppConfirmDialog* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); },
         false, {"app_dialog_shell.of.click"}},
        {"escape", [](AppDialog* dialog, AppConfirmDialog*) { QTest::keyClick(dialog, Qt::Key_Escape); }, false, {}},
        {"click beside it", [](AppDialog* dialog, AppConfirmDialog*) { QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5)); },
         false, {}},
        {"window closes", [](AppDialog* dialog, AppConfirmDialog*) { delete dialog; }, false, {}},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window;
        InteractionRecorder recorder;
        int calls = 0;
        // Stays empty until the callback runs. An empty optional is not equal to false, so a
        // missing answer cannot pass for a "no".
        std::optional<bool> result;
        AppDialog* dialog = showAppConfirmDialog(&window, newServiceQuestion(), [&](bool confirmed) {
            ++calls;
            result = confirmed;
        });
        ASSERT_NE(dialog, nullptr);
        auto* shell = qobject_cast<AppConfirmDialog*>(dialog->shell());
        ASSERT_NE(shell, nullptr);
        // Opening returns at once instead of blocking until the user answers; the callback must
        // not have run yet.
        EXPECT_EQ(calls, 0);
        // The dialog may be gone after this call, as the last case deletes it outright. The checks
        // below therefore use only the locals, the recorder and the window, not dialog or shell.
        c.close(dialog, shell);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(recorder.ids, c.ids);
        EXPECT_TRUE(AppDialog::openDialogs(&window).isEmpty());
        // Runs events still queued by the closing while the window, the recorder and the captured
        // locals exist.
        QApplication::processEvents();
    }
}

TEST(ConfirmDialogTest, LooksAsTheQuestionAsks)
{
    TestWindow window(ThemeMode::Light);
    AppDialog* dialog = showAppConfirmDialog(&window, newServiceQuestion(), [](bool) {});
    auto* shell = qobject_cast<AppConfirmDialog*>(dialog->shell());
    EXPECT_EQ(shell->width(), 420);
    EXPECT_EQ(shell->confirmButton()->variant(), AppButtonVariant::Destructive);
    EXPECT_EQ(shell->cancelButton()->variant(), AppButtonVariant::Outline);
    EXPECT_EQ(shell->cancelButton()->label(), "Cancel");
    EXPECT_EQ(shell->confirmButton()->label(), "Clear & Start New");
    // Without an icon colour the icon takes the destructive colour; a plain shell is blue.
    EXPECT_EQ(shell->iconColor(), currentTheme().destructiveText);
    AppDialogShell plain({.title = "Settings", .child = new QLabel("body")});
    EXPECT_EQ(plain.iconColor(), QColor("#60A5FA"));
    EXPECT_EQ(plain.footer(), nullptr) << "no actions, no footer";
    dialog->finish();
}

// Presses the same key once without a dialog and once with one open; the second press must not
// raise the count.
TEST(ConfirmDialogTest, ShortcutsOfTheWindowDoNotActBehindIt)
{
    TestWindow window;
    auto* behind = new QLineEdit(&window);
    behind->show();
    int fired = 0;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &window);
    QObject::connect(shortcut, &QShortcut::activated, [&] { ++fired; });
    // A QShortcut with the default context acts only while its parent's window is active, so the
    // window is activated before the key is sent.
    QApplication::setActiveWindow(&window);
    behind->setFocus();
    QTest::keyClick(behind, Qt::Key_K, Qt::ControlModifier);
    const int before = fired;

    AppDialog* dialog = showAppConfirmDialog(&window, newServiceQuestion(), [](bool) {});
    // isAncestorOf is false for the widget itself, so focus on the dialog is accepted by a
    // separate comparison. The key then goes to the widget that really holds the focus.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_TRUE(focus == dialog || dialog->isAncestorOf(focus));
    QTest::keyClick(focus, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(fired, before);
    // Tab goes round the dialog's own buttons.
    for (int i = 0; i < 5; ++i) {
        // Five presses outnumber the confirm, cancel and close buttons, so the focus has to wrap
        // round. It is read anew each time because the key before has moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    }
    dialog->finish();
}

// The shell may take at most 85% of the window's height: in a window 600 high that is 510 pixels,
// far less than the body's 2000, so the body has to scroll.
TEST(DialogShellTest, ATallBodyScrollsWhileHeaderAndFooterStay)
{
    TestWindow window;
    window.resize(900, 600);
    auto* body = new QWidget();
    body->setMinimumHeight(2000);
    auto* shell = new AppDialogShell({.title = "Long", .child = body, .actions = {new QLabel("ok")}, .maxWidth = 500});
    AppDialog* dialog = AppDialog::open(&window, shell);
    // Layout is finished while events are handled; heights and the scroll bar's range are read
    // only after that.
    QApplication::processEvents();
    EXPECT_LE(shell->height(), int(600 * 0.85));
    EXPECT_GT(shell->bodyScrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_TRUE(shell->footer()->isVisible());
    EXPECT_EQ(shell->width(), 500);
    dialog->finish();
}

// The order shows in the number of open toasts seen by the action: -1 means it never ran, 1 that
// the card was still listed, and 0 that the card had already left.
TEST(ToastTest, TheActionClosesTheToastFirstAndThenRuns)
{
    TestWindow window;
    InteractionRecorder recorder;
    int openWhenActionRan = -1;
    showAppToast(&window, "Update available",
                 {.variant = AppToastVariant::Info, .actionLabel = "Install", .onAction = [&] {
                      openWhenActionRan = int(ToastHost::find(&window)->toasts().size());
                  }});
    ToastHost* host = ToastHost::find(&window);
    ASSERT_NE(host, nullptr);
    ASSERT_EQ(host->toasts().size(), 1);
    AppToastCard* card = host->toasts().first();
    ASSERT_NE(card->actionButton(), nullptr);
    QTest::mouseClick(card->actionButton(), Qt::LeftButton);
    EXPECT_EQ(openWhenActionRan, 0);
    EXPECT_EQ(recorder.ids, QStringList{"app_toast.action.click"});
}

// The list runs from oldest to newest. After "four" arrives "one" is gone, so index 0 holds "two"
// and index 2 holds "four".
TEST(ToastTest, AtMostThreeAreShownAndAFourthClosesTheOldest)
{
    TestWindow window;
    for (const char* title : {"one", "two", "three", "four"}) {
        showAppToast(&window, title);
    }
    const QList<AppToastCard*> open = ToastHost::find(&window)->toasts();
    ASSERT_EQ(open.size(), ToastHost::kMaxVisible);
    EXPECT_EQ(open.at(0)->title(), "two");
    EXPECT_EQ(open.at(2)->title(), "four");
    // Cards stay inside the window, at its bottom-right corner.
    const QRect front = open.at(2)->geometry().translated(open.at(2)->parentWidget()->pos());
    // A card's geometry is relative to its parent; adding the parent's position above made it
    // comparable with the window's rectangle.
    EXPECT_TRUE(window.rect().contains(front));
    EXPECT_GT(front.center().x(), window.width() / 2);
    EXPECT_GT(front.center().y(), window.height() / 2);
}

// "Saved" brings its own id for the close button and "Plain" does not, so both the given and the
// default id are seen. An action label without a function to run gives no button.
TEST(ToastTest, CloseButtonTimerAndIds)
{
    TestWindow window;
    InteractionRecorder recorder;
    showAppToast(&window, "Saved", {.interactionId = "header_bar.close.click"});
    showAppToast(&window, "Plain", {.actionLabel = "Label without action"});
    ToastHost* host = ToastHost::find(&window);
    const QList<AppToastCard*> open = host->toasts();
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open.at(1)->actionButton(), nullptr);

    // No duration was given, so this card shows the default: one shot after 5000 milliseconds.
    QTimer* timer = host->autoCloseTimer(open.at(1));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_TRUE(timer->isSingleShot());
    EXPECT_EQ(timer->interval(), 5000);

    QTest::mouseClick(open.at(0)->closeButton(), Qt::LeftButton);
    EXPECT_EQ(host->toasts().size(), 1);
    EXPECT_EQ(recorder.ids, QStringList{"header_bar.close.click"});
    // Takes the remaining card from a fresh list, since open still holds the pointer of the card
    // just closed.
    host->toasts().first()->closeButton()->click();
    EXPECT_TRUE(host->toasts().isEmpty());
    EXPECT_EQ(recorder.ids.last(), "app_toast.dismiss.click");
}

TEST(ToastTest, ClosesByItselfWhenItsTimeIsUp)
{
    TestWindow window;
    showAppToast(&window, "Brief", {.showDuration = std::chrono::milliseconds(1)});
    ToastHost* host = ToastHost::find(&window);
    // A timer fires only when the event loop runs, and that first happens in wait() below, so a
    // spy made after the toast still catches the signal. The minute is only an upper limit: wait()
    // returns as soon as the signal comes.
    QSignalSpy closed(host, &ToastHost::toastClosed);
    EXPECT_TRUE(closed.wait(60'000));
    EXPECT_TRUE(host->toasts().isEmpty());
}

TEST(ToastTest, WithoutAWindowItLogsAndShowsNothing)
{
    QStringList lines;
    // The expected record has level Fine, so the root level is lowered for this test and put back
    // to Info at the end. The listener filters by logger name and level to keep other records out
    // of the comparison.
    vsp::log::setRootLevel(vsp::log::Level::Fine);
    auto remove = vsp::log::addRecordListener([&](const vsp::log::LogRecord& r) {
        if (r.loggerName == "vsp.app" && r.level == vsp::log::Level::Fine) {
            lines.append(r.message);
        }
    });
    showAppToast(nullptr, "Saved");
    // The listener refers to the local list and must be removed before the test returns.
    remove();
    vsp::log::setRootLevel(vsp::log::Level::Info);
    EXPECT_EQ(lines, QStringList{"Unable to show toast without mounted ToastLayer"});
}

// Neutral borrows the theme's foreground, whereas the other variants have fixed accents that may
// differ by theme: Info is #22D3EE on dark and #0891B2 on light.
TEST(ToastTest, GlyphColourFollowsTheVariant)
{
    const Theme dark = Theme::dark();
    const Theme light = Theme::light();
    EXPECT_EQ(toastAccentColor(AppToastVariant::Neutral, dark), dark.foreground);
    EXPECT_EQ(toastAccentColor(AppToastVariant::Info, dark), QColor("#22D3EE"));
    EXPECT_EQ(toastAccentColor(AppToastVariant::Info, light), QColor("#0891B2"));
    EXPECT_EQ(toastAccentColor(AppToastVariant::Warning, dark), QColor("#FBBF24"));
    EXPECT_EQ(toastAccentColor(AppToastVariant::Success, light), QColor("#059669"));
}

TEST(InlineBannerTest, ChildAloneHasNoRowAndMessageWithChildAlignsToTheTop)
{
    auto* child = new QLabel("only the child");
    InlineBanner alone({.variant = InlineBannerVariant::Info, .child = child});
    EXPECT_EQ(alone.messageLabel(), nullptr);
    EXPECT_EQ(alone.glyph(), nullptr);
    // The child is placed straight into the banner, without a row around it, which is why the
    // layout counts a single item.
    EXPECT_EQ(child->parentWidget(), &alone);
    EXPECT_EQ(alone.layout()->count(), 1);

    InlineBanner both({.variant = InlineBannerVariant::Warning, .icon = icons::Warning, .message = "Sheet music access required",
                       .child = new QLabel("details")});
    both.resize(500, both.sizeHint().height());
    both.show();
    QApplication::processEvents();
    ASSERT_NE(both.glyph(), nullptr);
    // Both tops are mapped into the banner's coordinates because glyph and label need not share a
    // parent. Up to 4 pixels of difference count as aligned.
    EXPECT_LE(std::abs(both.glyph()->mapTo(&both, QPoint()).y() - both.messageLabel()->mapTo(&both, QPoint()).y()), 4);
}

// Fill and border are translucent: Info's fill is its accent at 10%, and Pro's border is the
// theme's own primary at 25%.
TEST(InlineBannerTest, ColoursByVariantAndTheme)
{
    const Theme dark = Theme::dark();
    const Theme light = Theme::light();
    EXPECT_EQ(inlineBannerColors(InlineBannerVariant::Warning, dark).text, QColor("#FDE68A"));
    EXPECT_EQ(inlineBannerColors(InlineBannerVariant::Warning, light).text, QColor("#92400E"));
    EXPECT_EQ(inlineBannerColors(InlineBannerVariant::Info, light).fill, withOpacity(QColor("#06B6D4"), 0.10));
    EXPECT_EQ(inlineBannerColors(InlineBannerVariant::Success, dark).glyph, QColor("#34D399"));
    EXPECT_EQ(inlineBannerColors(InlineBannerVariant::Pro, dark).border, withOpacity(dark.primary, 0.25));
}
