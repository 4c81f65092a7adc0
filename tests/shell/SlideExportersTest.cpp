/*
 * Runs the slide exporters and the slide importer on temporary folders and checks the files,
 * toasts and state they leave. Some tests give the fixture's commands exporters that write into
 * the test's own folder. Others use the process-wide studio state and commands with HOME
 * redirected, and empty that state again before they end. An export is started, its busy flag is
 * read at once, and its end is awaited through the event loop before files and toasts are looked
 * at.
 */
#include "shell/SlideExporters.h"

#include "CommandsTestSupport.h"
#include "design/AppButton.h"
#include "design/AppToastCard.h"
#include "shell/CommandSurfaces.h"
#include "studio/StudioState.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QPdfDocument>
#include <QTemporaryDir>

namespace vsp::shell {
namespace {

using namespace test;

/// HOME (and with it the downloads and settings folders) in a temporary folder while it lives.
struct RedirectedHome {
    // Member order matters: the folder is made and both old values are read before the constructor
    // body changes the environment. On the way out the destructor body restores the variables
    // first, and only then is the folder removed.
    QTemporaryDir dir;
    QByteArray oldHome = qgetenv("HOME");
    QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");

    RedirectedHome()
    {
        qputenv("HOME", QFile::encodeName(dir.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(".config")));
    }
    ~RedirectedHome()
    {
        qputenv("HOME", oldHome);
        // qgetenv gives a null array for a variable that was not set, which differs from an empty
        // one. Such a variable is removed again and not left behind as empty.
        if (oldConfig.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", oldConfig);
        }
    }
    // A copy would put the environment back a second time, at the end of its own life.
    RedirectedHome(const RedirectedHome&) = delete;
    RedirectedHome& operator=(const RedirectedHome&) = delete;
};

class SlideExportersTest : public CommandsFixture {
protected:
    // Replaces the service with count text items, ids t0, t1 and so on. The closing slide comes on
    // top, so three items export as four pages.
    void addTexts(int count)
    {
        std::vector<ServiceItem> items;
        for (int i = 0; i < count; ++i) {
            items.push_back(ServiceTextItem{
                {.uniqueId = QStringLiteral("t%1").arg(i), .label = QStringLiteral("t%1").arg(i)},
                QStringLiteral("Welcome %1").arg(i)});
        }
        studio.serviceItems.set(std::move(items));
    }
    QTemporaryDir out;
};

TEST_F(SlideExportersTest, TheExportMenuWritesAPdfAndSaysWhere)
{
    StudioCommandServices services = commandServices();
    // The exporters must be in the services before the commands are built from them; the fixture's
    // own commands are replaced.
    services.exporters = slideExporters(out.path());
    commands = std::make_unique<StudioCommands>(services);
    addTexts(3);

    QFuture<void> running = commands->directExport(&window, ExportType::pdf);
    // The flag is up as soon as the call returns, before the event loop runs again. Despite its
    // name it covers the PDF and ZIP exports too.
    EXPECT_TRUE(studio.isExportingPptx.peek());
    ASSERT_TRUE(waitFor([&] { return running.isFinished(); }, 60000));
    settle();
    // Hidden files are listed as well, so a leftover partial file with a dot name would spoil the
    // count of one.
    const QStringList files = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("vespra_presentation_") && files[0].endsWith(".pdf"));
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(QDir(out.path()).filePath(files[0])), QPdfDocument::Error::None);
    EXPECT_EQ(pdf.pageCount(), 4) << "three text slides and the closing slide";
    EXPECT_FALSE(studio.isExportingPptx.peek());
    EXPECT_EQ(studio.exportProgressText.peek(), QString());
    EXPECT_EQ(toastTitles(), QStringList{"PDF presentation exported!"});
}

TEST_F(SlideExportersTest, CancelExportStopsTheZipAndLeavesNoFile)
{
    StudioCommandServices services = commandServices();
    services.exporters = slideExporters(out.path());
    commands = std::make_unique<StudioCommands>(services);
    // Thirty slides leave the ZIP unfinished when the cancel comes directly after the start.
    addTexts(30);

    QFuture<void> running = commands->directExport(&window, ExportType::zip);
    ASSERT_TRUE(studio.isExportingPptx.peek());
    EXPECT_TRUE(commands->cancelExport());
    ASSERT_TRUE(waitFor([&] { return running.isFinished(); }, 60000));
    settle();
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(toastTitles(), QStringList{"Export cancelled"});
    EXPECT_FALSE(studio.isExportingPptx.peek());
}

TEST_F(SlideExportersTest, TheStudiosOwnCommandsExportIntoTheDownloadsFolder)
{
    // The commands main builds, with the home folder redirected.
    const RedirectedHome home;
    StudioState& state = studioState();
    state.serviceItems.set({ServiceTextItem{{.uniqueId = "w", .label = "w"}, "Welcome"}});

    QFuture<void> running = studioCommands().directExport(&window, ExportType::zip);
    const bool finished = waitFor([&] { return running.isFinished(); }, 60000);
    settle();
    // The state is shared with other tests in the process, so it is emptied before the ASSERT,
    // which would otherwise leave the item behind on failure.
    state.serviceItems.set({});
    ASSERT_TRUE(finished);
    const QStringList files =
        QDir(home.dir.filePath("Downloads")).entryList({"vespra_slides_*.zip"}, QDir::Files);
    EXPECT_EQ(files.size(), 1);
    EXPECT_EQ(toastTitles(), QStringList{"Slide images ZIP exported!"});
}

TEST_F(SlideExportersTest, TheExportPaneOfTheStudioExportsAndTheMenuCancelsIt)
{
    // The pane with the services main gives it, the home folder redirected.
    const RedirectedHome home;
    StudioState& state = studioState();
    std::vector<ServiceItem> items;
    // The index and the current time in milliseconds make each slide's text differ from the others
    // and from those of an earlier run.
    for (int i = 0; i < 30; ++i) {
        items.push_back(ServiceTextItem{
            {.uniqueId = QStringLiteral("p%1").arg(i), .label = QStringLiteral("p%1").arg(i)},
            QStringLiteral("Pane export %1 %2").arg(i).arg(QDateTime::currentMSecsSinceEpoch())});
    }
    state.serviceItems.set(items);
    auto* pane = exportui::buildExportPane("export", exportPaneServices());
    ASSERT_TRUE(pane);
    pane->setParent(&window);
    pane->show();
    // Clicks the first button with this label that is visible and enabled. False means there was
    // none, so a disabled button fails the test and is not passed over in silence.
    const auto press = [pane](const QString& label) {
        for (auto* button : pane->findChildren<design::AppButton*>()) {
            if (button->label() == label && button->isVisible() && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        return false;
    };
    // The pattern has no ending, so a partly written archive under another suffix would be found
    // too.
    const auto zips = [&home] {
        return QDir(home.dir.filePath("Downloads"))
            .entryList({"vespra_slides_*"}, QDir::Files | QDir::Hidden);
    };

    EXPECT_TRUE(press("Export Slide Images (.zip)"));
    EXPECT_TRUE(state.isExportingPptx.peek());
    EXPECT_TRUE(studioCommands().cancelExport()); // the menu's Cancel Export
    // The flag falls with the cancel itself; the toast awaited next comes later.
    EXPECT_FALSE(state.isExportingPptx.peek());
    // Kept in a variable and checked at the end, so that a failure still reaches the lines that
    // delete the pane and empty the shared state.
    const bool cancelled = waitFor([&] { return toastTitles().contains("Export cancelled"); }, 60000);
    settle();
    const QStringList afterCancel = zips();

    // The export that runs to its end is a short one: thirty slides are there only so that the
    // cancel lands in the middle, and drawing them all took a busy machine past the wait.
    state.serviceItems.set({items.front()});
    EXPECT_TRUE(press("Export Slide Images (.zip)"));
    const bool exported =
        waitFor([&] { return toastTitles().contains("Slide images ZIP exported!"); }, 60000);
    settle();
    const QStringList afterExport = zips();
    // The pane goes before the state is emptied, so it is not there to react to that change.
    delete pane;
    state.serviceItems.set({});
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(afterCancel.isEmpty());
    ASSERT_TRUE(exported);
    EXPECT_EQ(afterExport.size(), 1);
    // No cancellation token may outlive its export, or a later cancel would find the finished one.
    EXPECT_FALSE(studioCommands().exportCancellation().current());
}

TEST_F(SlideExportersTest, ImportedPicturesBecomeSlidesAndARefusedArchiveSaysWhy)
{
    QImage picture(64, 36, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    const QString first = out.filePath("Slide_2.png");
    const QString second = out.filePath("Slide_10.png");
    ASSERT_TRUE(picture.save(first) && picture.save(second));

    // Passed as 10, then 2, which is also their order as plain text, because "1" sorts before "2".
    // The labels expected below, 2 then 10, need an order by number.
    QFuture<int> added = importSlideFiles(&window, &studio, {second, first}, out.filePath("imported"));
    ASSERT_TRUE(waitFor([&] { return added.isFinished(); }));
    settle();
    EXPECT_EQ(added.result(), 2);
    QStringList labels;
    for (const ServiceItem& item : studio.serviceItems.peek()) {
        if (const auto* image = std::get_if<ServiceImageItem>(&item)) {
            labels << image->label;
        }
    }
    EXPECT_EQ(labels, QStringList({"Slide 2", "Slide 10"}));
    EXPECT_EQ(toastTitles(), QStringList{"Imported 2 Slides"});
    EXPECT_EQ(toast("Imported 2 Slides")->variant(), design::AppToastVariant::Neutral);

    QFile notZip(out.filePath("deck.zip"));
    ASSERT_TRUE(notZip.open(QIODevice::WriteOnly));
    // The file is an archive by its ending only, so the import fails on reading the content.
    notZip.write("not an archive");
    notZip.close();
    QFuture<int> refused = importSlideFiles(&window, &studio, {notZip.fileName()}, out.filePath("imported"));
    ASSERT_TRUE(waitFor([&] { return refused.isFinished(); }));
    settle();
    // The refusal arrives as a count of 0 and a toast. An exception stored in the future would be
    // thrown again by result() here.
    EXPECT_EQ(refused.result(), 0);
    ASSERT_TRUE(toast("Import Failed"));
    EXPECT_EQ(toast("Import Failed")->variant(), design::AppToastVariant::Neutral);
}

TEST(SlideImportPicker, ReadsAsItsTypeGroupAndAdmitsEveryPictureKind)
{
    QFileDialog dialog;
    // Qt's own dialog is needed because the combo box and file model looked up below are widgets
    // and objects of that dialog, not of a native one.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
    dialog.setNameFilter(slideImportNameFilter());
    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_TRUE(types);
    ASSERT_EQ(types->count(), 1);
    EXPECT_EQ(types->itemText(0), QStringLiteral("Slide Images & ZIP Archives (*.zip, *.png, *.jpg, *.jpeg, *.webp)"));
    auto* files = dialog.findChild<QFileSystemModel*>();
    ASSERT_TRUE(files);
    // The model filters by seven patterns while the label names five: *.bmp and *.gif are accepted
    // but not listed in the text.
    EXPECT_EQ(files->nameFilters(), (QStringList{"*.zip", "*.png", "*.jpg", "*.jpeg", "*.webp", "*.bmp", "*.gif"}));
}

} // namespace
} // namespace vsp::shell
