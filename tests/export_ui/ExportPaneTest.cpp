/*
 * Drives the export card through its own buttons while the test plays the exporter, so no slide is
 * rendered and no export file written. A click hands a job to the fixture's runExporter, which
 * records it and returns the future of an open promise; the test then calls the job's callbacks
 * and closes the run with endRun. Outcomes are read from the card's lifecycle state, the studio's
 * mirrored values and the token in the shared cancellation object. Service items must be set
 * before a click, since an empty service leaves the export buttons disabled. The transition table
 * is tested on its own, without widgets.
 */
#include "export/ui/ExportPane.h"

#include "design/AppButton.h"
#include "design/FocusRing.h"
#include "design/InlineBanner.h"
#include "design/StatusBadge.h"
#include "design/Theme.h"
#include "model/Scheduler.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QLabel>
#include <QPromise>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace vsp::exportui {
namespace {

// Visibility is asked relative to the pane, because many tests never show it and isVisible() would
// then be false throughout. Callers compare whole lists, so the order of the buttons counts as
// well.
QStringList buttonLabels(QWidget* pane, bool visibleOnly)
{
    QStringList out;
    for (auto* button : pane->findChildren<design::AppButton*>()) {
        if (!visibleOnly || button->isVisibleTo(pane)) {
            out << button->label();
        }
    }
    return out;
}

// Gives null for a button that is hidden as well as for one that does not exist, so callers can
// use it to prove that a button is on offer.
design::AppButton* buttonNamed(QWidget* pane, const QString& label)
{
    for (auto* button : pane->findChildren<design::AppButton*>()) {
        if (button->label() == label && button->isVisibleTo(pane)) {
            return button;
        }
    }
    return nullptr;
}

// Matches the whole text of a label, not a part of it.
bool showsText(QWidget* pane, const QString& text)
{
    for (auto* label : pane->findChildren<QLabel*>()) {
        if (label->isVisibleTo(pane) && label->text() == text) {
            return true;
        }
    }
    return false;
}

ServiceItem textItem(const QString& id) { return ServiceTextItem{{.uniqueId = id, .label = id}, "Hello"}; }

// The unique id and the hymn's own id differ: "bought" gives "h_bought" and "bought". The
// purchased set in the banner test holds the second form.
ServiceItem hymnItem(const QString& hymnId)
{
    ServiceHymnItem item{{.uniqueId = "h_" + hymnId}};
    item.metadata = {.id = hymnId, .number = "1", .title = "Hymn"};
    return item;
}

// Holds what the pane's services refer to. The lambdas capture the fixture, so a pane must not
// call them after the fixture has gone; the tests keep their panes local to the test body.
class ExportPaneTest : public ::testing::Test {
protected:
    ExportPaneTest()
        : studio([this] {
            StudioServices s;
            s.scheduler = &scheduler;
            return s;
        }())
    {
        // The theme manager is shared by the whole process, so each test starts from a known mode.
        design::themeManager().setMode(design::ThemeMode::Dark);
    }

    ExportPaneServices services()
    {
        return ExportPaneServices{
            .studio = &studio,
            .runExporter =
                [this](const ExportPaneJob& job) {
                    // Recorded before the possible throw, so a run that fails to start also counts
                    // in jobs.
                    jobs.push_back(job);
                    if (throwOnStart) {
                        throw std::runtime_error("exporter broke");
                    }
                    // Each run gets a new promise. The fixture keeps it, because a QPromise
                    // destroyed before it is finished cancels its future.
                    promise = std::make_shared<QPromise<std::optional<QString>>>();
                    promise->start();
                    return promise->future();
                },
            .activeExport = &active,
            .compileSlides =
                [](const std::vector<ServiceItem>& items, const SlideStyle&) {
                    // One slide per item that is not blank: a single text item gives one slide, a
                    // single blank item none. The second case reaches the empty-service path
                    // although the service has an item.
                    std::vector<CompiledSlide> slides;
                    for (const ServiceItem& item : items) {
                        if (!std::holds_alternative<ServiceBlankItem>(item)) {
                            slides.push_back(CompiledSlide{.uniqueId = "s"});
                        }
                    }
                    return slides;
                },
            .isPurchased = [this](const QString& id) { return purchased.get().contains(id); },
            .isPdfEnabled = [this] { return pdf; },
        };
    }

    /// The exporter ends its run as the real ones do: no longer exporting, empty progress, result.
    void endRun(std::optional<QString> path)
    {
        // Works on the latest job and promise, so a run must have started. A path means success,
        // an empty string a failure without text, and nullopt is what a cancelled run returns.
        jobs.back().onExportingChanged(false);
        jobs.back().onProgressChanged(QString());
        promise->addResult(std::move(path));
        promise->finish();
        // Lets whatever the finished future has queued run before the test looks at the state.
        QCoreApplication::processEvents();
    }

    // Declared before studio, whose initializer takes its address; members are built in this
    // order.
    ManualScheduler scheduler;
    StudioState studio;
    // The pane puts the running job's token here, and cancelCurrent() stands for the menu's way of
    // cancelling.
    ActiveExportCancellation active;
    std::vector<ExportPaneJob> jobs;
    std::shared_ptr<QPromise<std::optional<QString>>> promise;
    // Changed while a pane exists, this must update the hint without building the pane again.
    reactive::Value<QSet<QString>> purchased{QSet<QString>{}};
    // The service lambda reads this when it is called, but the tests set it before building the
    // pane.
    bool pdf = false;
    bool throwOnStart = false;
};

TEST(ExportLifecycle, TransitionTable)
{
    using S = ExportLifecycleState;
    using E = ExportEvent;
    constexpr auto zip = SlideExportFormat::zip;
    constexpr auto pdf = SlideExportFormat::pdf;
    struct Case {
        const char* name;
        S from;
        E event;
        S to;
    };
    // Each row is independent of the others. A start takes its format from the event: preparing
    // zip and starting pdf gives a pdf run. That run's progress begins empty, whatever text the
    // start event carries ("x" in the table).
    const std::vector<Case> cases{
        {"idle requests", ExportIdle{}, ExportRequested{zip}, ExportPreparing{zip}},
        {"a result requests again", ExportSucceeded{zip, "/a.zip"}, ExportRequested{pdf},
         ExportPreparing{pdf}},
        {"resting starts", ExportCancelled{zip}, ExportStarted{pdf, "x"}, ExportInProgress{pdf, ""}},
        {"preparing starts with the event's type", ExportPreparing{zip}, ExportStarted{pdf, "x"},
         ExportInProgress{pdf, ""}},
        {"empty service", ExportPreparing{zip}, ExportEmptyService{}, ExportIdle{}},
        {"cancel while preparing", ExportPreparing{zip}, ExportCancelRequested{}, ExportCancelled{zip}},
        {"fail while preparing", ExportPreparing{zip}, ExportFailedEvent{"bad"}, ExportFailed{zip, "bad"}},
        {"progress", ExportInProgress{zip, "a"}, ExportProgressUpdated{"b"}, ExportInProgress{zip, "b"}},
        {"completed", ExportInProgress{zip, "a"}, ExportCompleted{"/p.zip"}, ExportSucceeded{zip, "/p.zip"}},
        {"cancelled", ExportInProgress{zip, "a"}, ExportCancelRequested{}, ExportCancelled{zip}},
        {"failed without text", ExportInProgress{zip, "a"}, ExportFailedEvent{},
         ExportFailed{zip, std::nullopt}},
        // Unhandled events leave the state as it is (the machine refuses them).
        {"request while preparing", ExportPreparing{zip}, ExportRequested{pdf}, ExportPreparing{zip}},
        {"request while running", ExportInProgress{zip, "a"}, ExportRequested{pdf},
         ExportInProgress{zip, "a"}},
        {"start while running", ExportInProgress{zip, "a"}, ExportStarted{pdf, ""},
         ExportInProgress{zip, "a"}},
        {"progress while idle", ExportIdle{}, ExportProgressUpdated{"b"}, ExportIdle{}},
        {"cancel while idle", ExportIdle{}, ExportCancelRequested{}, ExportIdle{}},
        {"complete while preparing", ExportPreparing{zip}, ExportCompleted{"/p"}, ExportPreparing{zip}},
    };
    for (const Case& c : cases) {
        // The row's name is printed on failure, since the loop would otherwise not say which case
        // broke.
        EXPECT_EQ(transitionExportLifecycle(c.from, c.event), c.to) << c.name;
    }
}

TEST_F(ExportPaneTest, RunsAnExportShowingItsProgressAndMirroringItIntoTheStudio)
{
    // A pane name other than the export one yields no widget.
    EXPECT_EQ(buildExportPane("present", services()), nullptr);
    std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
    ASSERT_TRUE(pane);
    pane->resize(380, 900);
    EXPECT_EQ(buttonLabels(pane.get(), true),
              QStringList({"Export to PowerPoint (.pptx)", "Export Slide Images (.zip)"}));
    for (auto* button : pane->findChildren<design::AppButton*>()) {
        // Only the combination is refused: a hidden button may be enabled, and a visible one must
        // be disabled.
        EXPECT_FALSE(button->isEnabled() && button->isVisibleTo(pane.get()))
            << "an empty service exports nothing";
    }
    // Set after the pane was built, so the badges and buttons below prove that it follows the
    // service live.
    studio.serviceItems.set({textItem("a")});
    QStringList badges;
    for (auto* badge : pane->findChildren<design::StatusBadge*>()) {
        badges << badge->label();
    }
    EXPECT_TRUE(badges.contains("1 items"));
    EXPECT_TRUE(badges.contains("16:9 Widescreen"));

    design::AppButton* zip = buttonNamed(pane.get(), "Export Slide Images (.zip)");
    ASSERT_TRUE(zip && zip->isEnabled());
    EXPECT_EQ(zip->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << "reachable with the keyboard";
    zip->click();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].format, SlideExportFormat::zip);
    // One text item compiles to one slide in the fixture.
    EXPECT_EQ(jobs[0].slides.size(), 1u);
    // The job and the shared object hold the same token, so cancelling through either reaches this
    // run.
    EXPECT_EQ(active.current(), jobs[0].token);
    // The click alone brings the card to the running state, with empty progress, before the
    // exporter has reported anything.
    EXPECT_EQ(exportPaneState(pane.get()),
              ExportLifecycleState(ExportInProgress{SlideExportFormat::zip, ""}));
    // The studio's flag is raised for a ZIP export too, despite its name.
    EXPECT_TRUE(studio.isExportingPptx.peek());

    jobs[0].onExportingChanged(true);
    jobs[0].onProgressChanged("Rendering slide image 1 of 2...");
    EXPECT_EQ(studio.exportProgressText.peek(), "Rendering slide image 1 of 2...");
    EXPECT_TRUE(showsText(pane.get(), "Rendering slide image 1 of 2..."));
    EXPECT_TRUE(buttonLabels(pane.get(), true).contains("Cancel"));
    EXPECT_FALSE(buttonNamed(pane.get(), "Export to PowerPoint (.pptx)")->isEnabled());
    // Pictures are saved only when the variable names a folder; otherwise the test leaves none.
    if (const QString look = qEnvironmentVariable("VSP_EXPORT_LOOK_DIR"); !look.isEmpty()) {
        pane->grab().save(look + "/export_pane.png");
    }

    // A second press while it runs does nothing.
    buttonNamed(pane.get(), "Export to PowerPoint (.pptx)")->click();
    // Still the one job from the first click; the PowerPoint press added none.
    EXPECT_EQ(jobs.size(), 1u);

    endRun(QStringLiteral("/tmp/vespra_slides_1.zip"));
    EXPECT_EQ(exportPaneState(pane.get()),
              ExportLifecycleState(ExportSucceeded{SlideExportFormat::zip, "/tmp/vespra_slides_1.zip"}));
    // The token is released with the run, so a later cancel from the menu finds nothing to stop.
    EXPECT_FALSE(active.current());
    EXPECT_FALSE(studio.isExportingPptx.peek());
    EXPECT_EQ(studio.exportProgressText.peek(), "");
    EXPECT_FALSE(buttonLabels(pane.get(), true).contains("Cancel"));
    EXPECT_TRUE(buttonNamed(pane.get(), "Export Slide Images (.zip)")->isEnabled());
}

TEST_F(ExportPaneTest, CancelFromTheCardOrTheMenuEndsTheRunAtOnce)
{
    // Both rounds share the fixture, so jobs grows from one to the next and the current run is
    // always the last entry.
    for (const bool fromMenu : {false, true}) {
        std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
        studio.serviceItems.set({textItem("a")});
        buttonNamed(pane.get(), "Export Slide Images (.zip)")->click();
        ExportPaneJob& job = jobs.back();
        job.onProgressChanged("Rendering slide image 1 of 9...");
        if (fromMenu) {
            // True reports that there was a run to cancel.
            EXPECT_TRUE(active.cancelCurrent());
        } else {
            buttonNamed(pane.get(), "Cancel")->click();
        }
        // These checks come before endRun: the card and the studio are free again at once, while
        // the exporter has not yet returned.
        EXPECT_TRUE(job.token->isCancelled());
        EXPECT_EQ(exportPaneState(pane.get()), ExportLifecycleState(ExportCancelled{SlideExportFormat::zip}));
        EXPECT_FALSE(studio.isExportingPptx.peek());
        EXPECT_TRUE(buttonNamed(pane.get(), "Export Slide Images (.zip)")->isEnabled());
        // Reports of the cancelled run change nothing.
        job.onProgressChanged("Rendering slide image 2 of 9...");
        EXPECT_EQ(studio.exportProgressText.peek(), "");
        // The late return of the cancelled exporter must not move the card out of its cancelled
        // state.
        endRun(std::nullopt);
        EXPECT_EQ(exportPaneState(pane.get()), ExportLifecycleState(ExportCancelled{SlideExportFormat::zip}));
        EXPECT_FALSE(active.current());
    }
}

TEST_F(ExportPaneTest, AReturnRightAfterCancellingWithTheKeyboardStartsNoNewExport)
{
    // A shown, active window is needed here, because keyboard focus and focusWidget() depend on
    // it. The layout makes the window the pane's owner, hence the plain pointer.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    QWidget* pane = buildExportPane("export", services());
    layout->addWidget(pane);
    window.resize(380, 900);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    studio.serviceItems.set({textItem("a")});

    design::AppButton* zip = buttonNamed(pane, "Export Slide Images (.zip)");
    zip->setFocus(Qt::TabFocusReason);
    // The key goes to whatever has the focus, as a real key press would, not straight to the
    // button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(jobs.size(), 1u);
    design::AppButton* cancel = buttonNamed(pane, "Cancel");
    ASSERT_TRUE(cancel);
    cancel->setFocus(Qt::TabFocusReason);
    // Cancelling hides the button that has the focus. Qt would then pass the focus on to a
    // neighbour, and if that were an export button, the next Return would start a new export.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(exportPaneState(pane), ExportLifecycleState(ExportCancelled{SlideExportFormat::zip}));

    // The focus stays in the card, on nothing that exports.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(pane->isAncestorOf(focus));
    // Null means that the focused widget is no AppButton, so Return has nothing to press.
    EXPECT_EQ(qobject_cast<design::AppButton*>(focus), nullptr);
    QTest::keyClick(focus, Qt::Key_Return);
    EXPECT_EQ(jobs.size(), 1u) << "a second Return starts no export";
    endRun(std::nullopt);

    // Tab still reaches the card's export button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Parking the focus must not take the card out of the tab order: one Tab leads back to the
    // export button.
    EXPECT_EQ(QApplication::focusWidget(), buttonNamed(pane, "Export Slide Images (.zip)"));
}

TEST_F(ExportPaneTest, LeavingThePaneCancelsItsExport)
{
    std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
    studio.serviceItems.set({textItem("a")});
    buttonNamed(pane.get(), "Export to PowerPoint (.pptx)")->click();
    jobs.back().onProgressChanged("Rendering slide 1 of 3 for PowerPoint...");
    // The token is held separately, so it can be asked after the pane is destroyed.
    const auto token = jobs.back().token;
    // Destroying the pane is what leaving it means here; it has to cancel the run, release the
    // token and clear both studio values.
    pane.reset();
    EXPECT_TRUE(token->isCancelled());
    EXPECT_FALSE(active.current());
    EXPECT_FALSE(studio.isExportingPptx.peek());
    EXPECT_EQ(studio.exportProgressText.peek(), "");
    endRun(std::nullopt); // the exporter returns after the pane has gone: nothing breaks
    EXPECT_FALSE(studio.isExportingPptx.peek());
}

TEST_F(ExportPaneTest, EmptyPresentationsAndFailuresEndTheRun)
{
    std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
    // Items that compile to no slides: no exporter, no token.
    studio.serviceItems.set({ServiceBlankItem{{.uniqueId = "b"}}});
    buttonNamed(pane.get(), "Export Slide Images (.zip)")->click();
    EXPECT_TRUE(jobs.empty());
    EXPECT_FALSE(active.current());
    EXPECT_EQ(exportPaneState(pane.get()), ExportLifecycleState(ExportIdle{}));

    studio.serviceItems.set({textItem("a")});
    buttonNamed(pane.get(), "Export Slide Images (.zip)")->click();
    // An empty path is a failure without a message, unlike the missing path of a cancelled run.
    endRun(QString());
    EXPECT_EQ(exportPaneState(pane.get()),
              ExportLifecycleState(ExportFailed{SlideExportFormat::zip, std::nullopt}));

    // The exception leaves runExporter before any future exists. The card must catch it and show
    // its text as the reason for the failure.
    throwOnStart = true;
    buttonNamed(pane.get(), "Export Slide Images (.zip)")->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(exportPaneState(pane.get()),
              ExportLifecycleState(ExportFailed{SlideExportFormat::zip, QStringLiteral("exporter broke")}));
    EXPECT_FALSE(active.current()) << "an exporter that throws never leaves its token behind";
    EXPECT_FALSE(studio.isExportingPptx.peek());
}

TEST_F(ExportPaneTest, UnpurchasedHymnsShowTheLyricsHint)
{
    std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
    pane->resize(380, 1100);
    // Looks the banner up anew at each call, so it answers for the pane's present state; a missing
    // banner counts as hidden.
    const auto banner = [&] {
        for (auto* b : pane->findChildren<design::InlineBanner*>()) {
            if (b->message() == "Unpurchased hymns will be exported with high-resolution lyrics slides.") {
                return b->isVisibleTo(pane.get());
            }
        }
        return false;
    };
    studio.serviceItems.set({textItem("a"), hymnItem("bought")});
    purchased.set({"bought"});
    // Text items need no purchase and the one hymn is in the set, so nothing calls for the hint.
    EXPECT_FALSE(banner());
    studio.serviceItems.set({textItem("a"), hymnItem("bought"), hymnItem("free")});
    // One hymn outside the set is enough: "free" is not purchased, though "bought" still is.
    EXPECT_TRUE(banner());
    if (const QString look = qEnvironmentVariable("VSP_EXPORT_LOOK_DIR"); !look.isEmpty()) {
        pane->grab().save(look + "/export_pane_banner.png");
    }
    purchased.set({"bought", "free"}); // a purchase sync: the hint goes
    EXPECT_FALSE(banner());
}

TEST_F(ExportPaneTest, PdfCardOnlyWithItsFlag)
{
    pdf = true;
    std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
    // The whole list is compared, so the PDF button must also stand between the other two.
    EXPECT_EQ(buttonLabels(pane.get(), true),
              QStringList({"Export to PowerPoint (.pptx)", "Export to PDF Document (.pdf)",
                           "Export Slide Images (.zip)"}));
}

TEST_F(ExportPaneTest, TheFirstLineNamesOnlyTheFormatsOffered)
{
    // The flag is set before each build, and each round gets a pane of its own.
    for (const bool flag : {false, true}) {
        pdf = flag;
        std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
        QString intro;
        for (const QLabel* label : pane->findChildren<QLabel*>()) {
            if (label->text().startsWith(QStringLiteral("Export your service slides"))) {
                intro = label->text();
            }
        }
        // Fails if no label has the expected beginning; otherwise the check without PDF would pass
        // on an empty text.
        ASSERT_FALSE(intro.isEmpty());
        // PDF must be named exactly when it is offered, while PowerPoint and PNG are named in both
        // rounds.
        EXPECT_EQ(intro.contains(QStringLiteral("PDF")), flag) << intro.toStdString();
        EXPECT_TRUE(intro.contains(QStringLiteral("PowerPoint")) && intro.contains(QStringLiteral("PNG")));
    }
}

TEST_F(ExportPaneTest, TheCancelButtonsFocusRingIsWhole)
{
    for (const design::ThemeMode mode : {design::ThemeMode::Dark, design::ThemeMode::Light}) {
        // Set before the pane is built, so each round checks a card made in that theme.
        design::themeManager().setMode(mode);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* pane = buildExportPane("export", services());
        layout->addWidget(pane);
        window.resize(380, 900);
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        studio.serviceItems.set({textItem("a")});
        buttonNamed(pane, "Export Slide Images (.zip)")->click();
        // Cancel is on the card only during a run, so a run is started and left open while the
        // ring is examined.
        jobs.back().onProgressChanged("Rendering slide image 1 of 9...");
        design::AppButton* cancel = buttonNamed(pane, "Cancel");
        ASSERT_TRUE(cancel);
        // The reason matters: a focus ring is meant for keyboard focus, so the focus is given as
        // if by Tab.
        cancel->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        // Asserted first, because asking whether the ring is whole means nothing while none is
        // drawn.
        ASSERT_TRUE(design::focusRingVisible(cancel));
        EXPECT_TRUE(design::focusRingWhole(cancel)) << "the ring of Cancel is cut off";
        if (const QString look = qEnvironmentVariable("VSP_EXPORT_LOOK_DIR"); !look.isEmpty()) {
            window.grab().save(look + (mode == design::ThemeMode::Dark ? "/export_cancel_ring_dark.png"
                                                                       : "/export_cancel_ring_light.png"));
        }
        // Closes the run before the window and its pane are destroyed at the end of the round.
        endRun(std::nullopt);
    }
    // Puts the shared theme back, since the last round left it light.
    design::themeManager().setMode(design::ThemeMode::Dark);
}

} // namespace
} // namespace vsp::exportui
