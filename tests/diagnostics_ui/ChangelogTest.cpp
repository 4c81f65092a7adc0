/*
 * Checks the release notes from fetch to screen: the view that renders their markdown, the service
 * that fetches and caches them, and the dialog a button in the settings pane opens. View tests
 * give markdown straight to a ChangelogView, wait until it stops rendering and then walk the
 * blocks and fragments of its document. Service tests run against a local fake server, a temporary
 * folder and an in-memory preference store. The composition tests use the program-wide preference
 * store instead, so they take out what they put there. Work finishes through callbacks, hence the
 * waits before most checks.
 */
#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "diagnostics/ChangelogService.h"
#include "diagnostics/ui/ChangelogDialog.h"
#include "diagnostics/ui/SettingsPane.h"
#include "model/ExternalUrl.h"
#include "model/PreferenceStore.h"
#include "shell/StudioPanes.h"
#include "support/FakeHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vsp::diagnostics {
namespace {

using vsp::testing::FakeHttpServer;
using vsp::testing::FakeRequest;
using vsp::testing::FakeResponse;
using vsp::testing::waitUntil;

// Holds three headings, of levels 1, 2 and 3, and five links with different schemes, of which two
// are web addresses. The tests count both, so a change here changes the expected numbers.
const QString kFixture = QStringLiteral(
    "# Vesperline 2026.12\n\n"
    "## New\n\n"
    "- Sheet music pages follow the [hymn catalog](https://example.test/catalog).\n"
    "- Older notes stay [on the old site](http://example.test/old).\n"
    "- Questions? [Write to us](mailto:help@example.test).\n"
    "- A [script link](javascript:alert(1)) and a [local file](file:///etc/passwd) are not followed.\n\n"
    "> The presenter console now shows the `next slide` preview.\n\n"
    "### Fixes\n\n"
    "Plain text with **bold** words.\n");

// Walks each fragment of each block and gathers link targets in document order. A target is listed
// once, because one link can be split into several fragments when its format changes midway.
QStringList anchorsOf(const QTextDocument* doc)
{
    QStringList hrefs;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !hrefs.contains(format.anchorHref())) {
                hrefs << format.anchorHref();
            }
        }
    }
    return hrefs;
}

TEST(ChangelogView, RendersTheFixtureAndLinksOnlyWhatTheAddressOpenerOpens)
{
    QStringList opened;
    // The opener is shared by the whole program and this one captures a local list by reference,
    // so it is set back to an empty one at the end of the test, while the list still exists.
    setExternalUrlOpener([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    // The program's own opener, as the dialog passes it.
    ChangelogView view([](const QUrl& url) { return openExternalUrl(url); });
    view.setChangelog(kFixture);
    ASSERT_TRUE(waitUntil([&] { return !view.isRendering(); }));
    const QTextDocument* doc = view.document();
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("Vesperline 2026.12")));
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("##")))
        << "headings are rendered, not shown as text";
    int headings = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        headings += block.blockFormat().headingLevel() > 0 ? 1 : 0;
    }
    // One each from "# Vesperline 2026.12", "## New" and "### Fixes"; ordinary blocks have level 0
    // and add nothing.
    EXPECT_EQ(headings, 3);

    // Mail, script and file links stay readable text, not links that do nothing when clicked.
    EXPECT_EQ(anchorsOf(doc), (QStringList{QStringLiteral("https://example.test/catalog"),
                                           QStringLiteral("http://example.test/old")}));
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("Questions? Write to us.")));
    // Each address goes first through the view and then straight to the opener, and both must
    // agree. "https:no-host" begins with "http" but has an empty host, so the expected answer is
    // no, as it is for the mail, script and file addresses.
    for (const char* href :
         {"https://example.test/catalog", "http://example.test/old", "mailto:help@example.test",
          "javascript:alert(1)", "file:///etc/passwd", "https:no-host"}) {
        const QUrl url(QString::fromLatin1(href));
        opened.clear();
        view.follow(url);
        const bool followed = !opened.isEmpty();
        // Cleared again so that what the direct call below records is not mixed with what follow()
        // recorded.
        opened.clear();
        EXPECT_EQ(followed, openExternalUrl(url)) << href;
        EXPECT_EQ(followed,
                  QString::fromLatin1(href).startsWith(QLatin1String("http")) && !url.host().isEmpty())
            << href;
    }
    setExternalUrlOpener({});
}

// A paragraph that changes format thousands of times is written by no person, and laying it out
// whole would hold the UI thread: its start is shown as plain text; the notes around it keep
// their formats.
TEST(ChangelogView, AParagraphOfEndlessFormatChangesIsShownShortAndPlain)
{
    ChangelogView view([](const QUrl&) { return true; });
    // The middle paragraph is 5 * 1024 repeats of two marks, so 10,240 characters of nothing but
    // emphasis openers. A heading stands before it and a paragraph with bold text after it, to
    // show that the cut stays local.
    view.setChangelog(QStringLiteral("## Vesperline 2026.12\n\n") + QStringLiteral("*_").repeated(5 * 1024) +
                      QStringLiteral("\n\nPlain text with **bold** words.\n"));
    ASSERT_TRUE(waitUntil([&] { return !view.isRendering(); }, 60'000));
    const QTextDocument* doc = view.document();
    // Heading, long paragraph and closing paragraph. The checks below find them by position, so a
    // different count has to stop the test here.
    ASSERT_EQ(doc->blockCount(), 3);
    const QTextBlock hostile = doc->begin().next();
    // QTextBlock::length() counts the paragraph separator as well as the text, and the text ends
    // with a space and an ellipsis, so the limit has to leave a little room beyond the characters
    // kept.
    EXPECT_LE(hostile.length(), 610);
    EXPECT_TRUE(hostile.text().endsWith(QStringLiteral(" \u2026")));
    int fragments = 0;
    for (auto it = hostile.begin(); !it.atEnd(); ++it) {
        ++fragments;
    }
    // A fragment is a run of text in one format, so a single fragment means no format change is
    // left in the paragraph.
    EXPECT_EQ(fragments, 1) << "one plain format";
    EXPECT_EQ(doc->begin().blockFormat().headingLevel(), 2);
    bool bold = false;
    for (auto it = doc->lastBlock().begin(); !it.atEnd(); ++it) {
        bold = bold || it.fragment().charFormat().fontWeight() >= QFont::Bold;
    }
    EXPECT_TRUE(bold) << "the next paragraph keeps its formats";
}

// Opening the pipe's writing end succeeds only while something holds the reading end, which is
// what a reader blocked on the pipe does; it then lets that reader go on with an empty file, so
// a fault shows as a failed check instead of a test that never ends.
class PipeWatch {
public:
    explicit PipeWatch(QString path)
        : path_(std::move(path))
        , thread_([this] {
            while (!stop_) {
                // With O_NONBLOCK, opening a pipe for writing fails at once when nobody holds the
                // reading end. Without it the call would block here, and the destructor would then
                // wait for this thread without end.
                const int fd = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    // Set once and not cleared, so a reader that has come and gone by the time of
                    // the check still counts.
                    opened_ = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        })
    {
    }
    ~PipeWatch()
    {
        // The flag has to be set before the join, since the loop ends on nothing else. The wait is
        // then about one sleep of 5 ms.
        stop_ = true;
        thread_.join();
    }
    bool openedByAReader() const { return opened_; }

private:
    QString path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    // Declared last because members are initialised in this order: the thread starts running in
    // the constructor and reads the path and both flags straight away.
    std::thread thread_;
};

// The notes name a pipe by a relative path, by a file address and in raw HTML, next to a real
// picture and a remote one. Reading the pipe would block the reader and be noticed by the
// PipeWatch, while a picture that had been loaded would show up as an image format in the
// document.
TEST(ChangelogView, PicturesAreShownAsTheirTextAndNothingIsReadFromDisk)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile plain(dir.filePath(QStringLiteral("plain.png")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    // A valid picture, so that if it were missing from the document this could not be put down to
    // a file that failed to decode.
    QImage(4, 4, QImage::Format_RGB32).save(&plain, "PNG");
    plain.close();
    // Relative addresses were resolved against the working folder.
    const QString previousFolder = QDir::currentPath();
    // The working folder belongs to the whole process. It is put back at the end, before the
    // temporary folder is removed, so that later tests do not run in a folder that is gone.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));

    const QString markdown =
        QStringLiteral("# Notes\n\n![the new console](fifo.png) and ![a chart](%1) and "
                       "![a photo](plain.png) and ![remote](https://example.test/a.png)\n\n"
                       "<img src=\"fifo.png\" alt=\"raw picture\">\n")
            .arg(QUrl::fromLocalFile(fifo).toString());
    {
        // Declared before the window, so it is destroyed after it: a view that blocked on the pipe
        // while closing would still be let go. The block ends before the folder with the pipe is
        // removed.
        PipeWatch watch(fifo);
        QWidget window;
        window.resize(600, 400);
        auto* view = new ChangelogView([](const QUrl&) { return true; }, &window);
        view->resize(600, 400);
        window.show();
        view->setChangelog(markdown);
        ASSERT_TRUE(waitUntil([&] { return !view->isRendering(); }));
        // Painting into a pixmap forces layout and drawing, the point at which a text document
        // asks for its pictures. Without it the check on the pipe could pass simply because
        // nothing had been drawn yet.
        view->grab();
        QApplication::processEvents();
        EXPECT_FALSE(watch.openedByAReader()) << "the view opened the pipe the notes named";

        const QTextDocument* doc = view->document();
        for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                EXPECT_FALSE(it.fragment().charFormat().isImageFormat()) << "no picture is left";
            }
        }
        const QString text = doc->toPlainText();
        for (const char* alt : {"the new console", "a chart", "a photo", "remote"}) {
            EXPECT_TRUE(text.contains(QString::fromLatin1(alt))) << alt << " in " << text.toStdString();
        }
    }
    QDir::setCurrent(previousFolder);
}

// Gives each test a fresh folder, server and store. The service itself is a local of each test, so
// it is destroyed before the client and store it holds pointers to.
class ChangelogServiceTest : public ::testing::Test {
protected:
    ChangelogService::Options options()
    {
        return {.http = &http,
                .preferences = [this] { return &store; },
                .runningVersion = QStringLiteral("1.2.3"),
                .cacheFile = cacheFile()};
    }
    // Replaces the answer for all later requests. Status and body are captured by value, so the
    // handler does not depend on the caller's arguments.
    void answer(int status, const QByteArray& body)
    {
        server.setHandler(
            [status, body](const FakeRequest&) { return FakeResponse{.status = status, .body = body}; });
    }
    QString load(ChangelogService& changelog)
    {
        std::optional<QString> text;
        changelog.load([&](const QString& markdown) { text = markdown; });
        EXPECT_TRUE(waitUntil([&] { return text.has_value(); }));
        return text.value_or(QStringLiteral("<none>"));
    }
    // Lies in a "data" folder that does not exist at first, so a test that skips writeCache() also
    // relies on the service to create it.
    QString cacheFile() const { return folder.path() + QStringLiteral("/data/changelog.md"); }
    // The file is closed, and so flushed, when this returns; a service reading the cache right
    // afterwards sees all the bytes.
    void writeCache(const QByteArray& bytes) const
    {
        QDir().mkpath(folder.path() + QStringLiteral("/data"));
        QFile file(cacheFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir folder;
    FakeHttpServer server;
    // Comes after the server because its address is read here. Just the maker service gets an
    // address, the one the changelog is requested from.
    net::HttpClient http{net::BaseUrls{
        .makerService = server.baseUrl(), .catalogApi = {}, .catalogDownload = {}, .catalogWeb = {}}};
    MemoryPreferenceStore store;
};

TEST_F(ChangelogServiceTest, CachesWhatItFetchesAndKeepsTheCacheOnFailures)
{
    ChangelogService changelog(options());
    answer(200, "# Notes\n\n- one\n");
    bool done = false;
    changelog.fetchAndCache([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(changelog.cached(), QStringLiteral("# Notes\n\n- one\n")) << "stored exactly as received";
    EXPECT_EQ(store.getString(QStringLiteral("cached_changelog_version")), QStringLiteral("1.2.3"));
    EXPECT_EQ(server.requests().at(0).target, "/changelog");
    EXPECT_EQ(server.requests().at(0).headers.value("accept"), "text/markdown");

    // Two ways to get nothing useful: a success whose body is only white space, and an error whose
    // body looks like real notes. Neither may replace the good cache, so both the status and the
    // text have to be judged before storing.
    for (const auto& [status, body] :
         {std::pair{200, QByteArray(" \n\t\n")}, std::pair{503, QByteArray("# Down")}}) {
        SCOPED_TRACE(status);
        answer(status, body);
        // Without this reset the flag would still be true from the previous fetch, and the wait
        // would end before the new answer arrived.
        done = false;
        changelog.fetchAndCache([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(changelog.cached(), QStringLiteral("# Notes\n\n- one\n"));
    }
}

TEST_F(ChangelogServiceTest, LoadPrefersTheCacheAndFetchesWhenItIsBlank)
{
    ChangelogService changelog(options());
    writeCache("\n   \n");
    answer(200, "# Fresh\n");
    EXPECT_EQ(load(changelog), QStringLiteral("# Fresh\n")) << "a blank cache counts as empty";
    // Waited for rather than checked directly, since load() may hand over the text before the
    // cache has been written.
    ASSERT_TRUE(waitUntil([&] { return changelog.cached() == QStringLiteral("# Fresh\n"); }));

    answer(200, "# Newer\n");
    // Load answers with the old text although the server already has a newer one; the new text
    // reaches the cache later and would be shown by the next load.
    EXPECT_EQ(load(changelog), QStringLiteral("# Fresh\n")) << "the cache shows at once";
    ASSERT_TRUE(waitUntil([&] { return changelog.cached() == QStringLiteral("# Newer\n"); }))
        << "and is refreshed behind it";

    // With the file gone there is nothing to fall back on. A blank answer and a failed one both
    // end in an empty string, so the caller is told in either case and does not wait for good.
    QFile::remove(cacheFile());
    answer(200, "   ");
    EXPECT_EQ(load(changelog), QString());
    answer(500, "# Error page");
    EXPECT_EQ(load(changelog), QString());
}

// A long document costs every "What's New" and every start: only its newest part, up to the
// bound, is kept, in a file of its own; the settings never hold it.
TEST_F(ChangelogServiceTest, KeepsOnlyTheNewestPartOfALongDocumentInAFileOfItsOwn)
{
    // Sixteen times the bound: long enough to be cut, short enough that fetching it never races
    // the fetch's time-out on a busy machine.
    QByteArray huge = "# Vesperline 2026.12\n\n- the newest release\n";
    while (huge.size() < 16 * ChangelogService::maxKeptBytes) {
        huge += "- an older change, one of very many\n";
    }
    answer(200, huge);
    ChangelogService changelog(options());
    bool done = false;
    changelog.fetchAndCache([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 30'000));

    const std::optional<QString> kept = changelog.cached();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->startsWith(QStringLiteral("# Vesperline 2026.12\n\n- the newest release\n")));
    EXPECT_TRUE(kept->endsWith(ChangelogService::cutNote()));
    // The bound applies to the kept notes in UTF-8 bytes; the closing note is added on top of it.
    EXPECT_LE(kept->toUtf8().size(), ChangelogService::maxKeptBytes + ChangelogService::cutNote().size());
    // Takes the closing note off and looks at the text before it. All the filler lines end in
    // "many", so a cut in the middle of a line would leave some other ending.
    EXPECT_TRUE(kept->chopped(ChangelogService::cutNote().size()).endsWith(QStringLiteral("many\n")))
        << "cut at a line end";
    EXPECT_LE(QFileInfo(cacheFile()).size(), ChangelogService::maxKeptBytes + 1024);
    EXPECT_FALSE(store.contains(QStringLiteral("cached_changelog_markdown"))) << "the settings stay small";
    EXPECT_EQ(store.getString(QStringLiteral("cached_changelog_version")), QStringLiteral("1.2.3"));
}

// Earlier versions kept the whole document in the settings: it moves to the file, cut to the
// bound, and the settings key goes, so the settings file shrinks.
TEST_F(ChangelogServiceTest, MovesAnEarlierCacheOutOfTheSettings)
{
    QString old = QStringLiteral("# Vesperline 2026.11\n\n");
    // Grows to at least 4,194,304 characters in lines of 11, far more than is kept, so the move
    // has to cut the text too.
    while (old.size() < 4 * 1024 * 1024) {
        old += QStringLiteral("- a change\n");
    }
    store.setString(QStringLiteral("cached_changelog_markdown"), old);
    ChangelogService changelog(options());
    const std::optional<QString> kept = changelog.cached();
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(kept->startsWith(QStringLiteral("# Vesperline 2026.11\n\n- a change\n")));
    EXPECT_TRUE(kept->endsWith(ChangelogService::cutNote()));
    EXPECT_FALSE(store.contains(QStringLiteral("cached_changelog_markdown")));
    EXPECT_TRUE(QFileInfo::exists(cacheFile()));
    // The settings key is gone by now, so a second call cannot get the text from there and must
    // still give the same result.
    EXPECT_EQ(changelog.cached(), kept) << "read back from the file";
}

TEST(ChangelogComposition, WhatsNewButtonOpensTheCachedNotesFromThePreferenceStore)
{
    // No maker address in this build: the dialog still shows what an earlier run cached.
    preferenceStore().setString(
        QStringLiteral("cached_changelog_markdown"),
        QStringLiteral("# Vesperline\n\n## New\n\nThe [studio](https://example.test) grew.\n"));
    QWidget window;
    window.resize(1000, 800);
    QWidget* pane = shell::buildStudioLeftPane(QStringLiteral("settings"));
    // Given its parent before the window is shown and the button clicked, so that the dialog opens
    // in this window, where openDialogs() looks for it.
    pane->setParent(&window);
    window.show();
    pane->findChild<design::AppButton*>(QStringLiteral("show_changelog"))->click();
    const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* view = dialogs.front()->findChild<ChangelogView*>(QStringLiteral("changelog_view"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    // The link's label runs on in the sentence as plain text, while its address stays in the
    // format.
    EXPECT_TRUE(view->document()->toPlainText().contains(QStringLiteral("The studio grew.")));
    EXPECT_FALSE(dialogs.front()->findChild<QLabel*>(QStringLiteral("changelog_status"))->isVisible());
    // The store outlives this test, so the key is removed to keep it from reaching the next one.
    preferenceStore().remove(QStringLiteral("cached_changelog_markdown"));
    dialogs.front()->close();
}

// "What's New" through the settings pane as a user opens it, with a cache an earlier version
// left in the settings: the text moves to "changelog.md" in the application's data folder, the
// settings key goes, and the dialog opens at the top, where the newest release is.
TEST(ChangelogComposition, WhatsNewOpensAtTheNewestReleaseFromItsOwnFile)
{
    // Newest first, from release 40 down to 1 with 12 changes each: 480 list lines, many more than
    // fit in a window 800 high.
    QString notes;
    for (int release = 40; release > 0; --release) {
        notes += QStringLiteral("## Vesperline 2026.%1\n\n").arg(release);
        for (int i = 0; i < 12; ++i) {
            notes += QStringLiteral("- change %1 of release %2\n").arg(i).arg(release);
        }
        notes += QLatin1Char('\n');
    }
    preferenceStore().setString(QStringLiteral("cached_changelog_markdown"), notes);
    const QString file =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/changelog.md");
    // A file left by an earlier test or run could be used in place of the text in the settings, so
    // it is deleted before the pane is built.
    QFile::remove(file);

    QWidget window;
    window.resize(1000, 800);
    QWidget* pane = shell::buildStudioLeftPane(QStringLiteral("settings"));
    pane->setParent(&window);
    window.show();
    QTest::mouseClick(pane->findChild<design::AppButton*>(QStringLiteral("show_changelog")), Qt::LeftButton);
    const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* view = dialogs.front()->findChild<ChangelogView*>(QStringLiteral("changelog_view"));
    ASSERT_NE(view, nullptr);
    // Being visible is not enough: the scroll range and the block under a point are settled only
    // once the text has been rendered and laid out.
    ASSERT_TRUE(waitUntil([&] { return view->isVisible() && !view->isRendering(); }));
    QApplication::processEvents();

    // Guards the next check, because a view that cannot scroll is at position 0 whatever the
    // dialog does.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0) << "the notes are longer than the view";
    EXPECT_EQ(view->verticalScrollBar()->value(), 0) << "opened at the newest release";
    EXPECT_EQ(view->cursorForPosition(QPoint(10, 10)).block().text(), QStringLiteral("Vesperline 2026.40"));
    EXPECT_FALSE(preferenceStore().contains(QStringLiteral("cached_changelog_markdown")));
    QFile cached(file);
    ASSERT_TRUE(cached.open(QIODevice::ReadOnly));
    // These notes are short enough to be kept whole, so the file must match to the character, with
    // no closing note.
    EXPECT_EQ(QString::fromUtf8(cached.readAll()), notes);
    dialogs.front()->close();
    cached.close();
    QFile::remove(file);
}

TEST(ChangelogDialog, SaysSoWhenThereAreNoNotes)
{
    net::HttpClient unconfigured(net::BaseUrls{});
    MemoryPreferenceStore store;
    // Neither an address to fetch from nor a cached text exists, so load() has no source at all.
    ChangelogService changelog({.http = &unconfigured, .preferences = [&] { return &store; }});
    // Declared after the service, so the window is destroyed first and the service is still there
    // while it closes.
    QWidget window;
    window.resize(1000, 800);
    window.show();
    design::AppDialog* dialog = showChangelogDialog(&window, {.changelog = &changelog});
    ASSERT_NE(dialog, nullptr);
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("changelog_status"));
    // Read before any events are processed, so this is the text the dialog opens with. It is
    // replaced once the load has reported back.
    EXPECT_EQ(status->text(), QStringLiteral("Loading release notes..."));
    ASSERT_TRUE(waitUntil([&] { return status->text() == QStringLiteral("Unable to load release notes."); }));
}

} // namespace
} // namespace vsp::diagnostics
