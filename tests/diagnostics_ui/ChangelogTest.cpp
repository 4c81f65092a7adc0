#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "diagnostics/ChangelogService.h"
#include "diagnostics/ui/ChangelogDialog.h"
#include "diagnostics/ui/SettingsPane.h"
#include "model/PreferenceStore.h"
#include "shell/StudioPanes.h"
#include "support/FakeHttpServer.h"

#include <QApplication>
#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace vsp::diagnostics {
namespace {

using vsp::testing::FakeHttpServer;
using vsp::testing::FakeRequest;
using vsp::testing::FakeResponse;
using vsp::testing::waitUntil;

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

TEST(ChangelogView, RendersTheFixtureAndFollowsOnlyWebAndMailLinks)
{
    QStringList opened;
    ChangelogView view([&](const QUrl& url) {
        opened << url.toString();
        return true;
    });
    view.setChangelog(kFixture);
    const QTextDocument* doc = view.document();
    EXPECT_TRUE(doc->toPlainText().contains(QStringLiteral("Vesperline 2026.12")));
    EXPECT_FALSE(doc->toPlainText().contains(QStringLiteral("##")))
        << "headings are rendered, not shown as text";
    int headings = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        headings += block.blockFormat().headingLevel() > 0 ? 1 : 0;
    }
    EXPECT_EQ(headings, 3);

    const QStringList hrefs = anchorsOf(doc);
    ASSERT_EQ(hrefs.size(), 5) << hrefs.join(QLatin1Char(' ')).toStdString();
    for (const QString& href : hrefs) {
        view.follow(QUrl(href));
    }
    EXPECT_EQ(opened, (QStringList{QStringLiteral("https://example.test/catalog"),
                                   QStringLiteral("http://example.test/old"),
                                   QStringLiteral("mailto:help@example.test")}));
}

class ChangelogServiceTest : public ::testing::Test {
protected:
    ChangelogService::Options options()
    {
        return {.http = &http,
                .preferences = [this] { return &store; },
                .runningVersion = QStringLiteral("1.2.3")};
    }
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
    FakeHttpServer server;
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

    for (const auto& [status, body] :
         {std::pair{200, QByteArray(" \n\t\n")}, std::pair{503, QByteArray("# Down")}}) {
        SCOPED_TRACE(status);
        answer(status, body);
        done = false;
        changelog.fetchAndCache([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_EQ(changelog.cached(), QStringLiteral("# Notes\n\n- one\n"));
    }
}

TEST_F(ChangelogServiceTest, LoadPrefersTheCacheAndFetchesWhenItIsBlank)
{
    ChangelogService changelog(options());
    store.setString(QStringLiteral("cached_changelog_markdown"), QStringLiteral("\n   \n"));
    answer(200, "# Fresh\n");
    EXPECT_EQ(load(changelog), QStringLiteral("# Fresh\n")) << "a blank cache counts as empty";
    ASSERT_TRUE(waitUntil([&] { return changelog.cached() == QStringLiteral("# Fresh\n"); }));

    answer(200, "# Newer\n");
    EXPECT_EQ(load(changelog), QStringLiteral("# Fresh\n")) << "the cache shows at once";
    ASSERT_TRUE(waitUntil([&] { return changelog.cached() == QStringLiteral("# Newer\n"); }))
        << "and is refreshed behind it";

    store.remove(QStringLiteral("cached_changelog_markdown"));
    answer(200, "   ");
    EXPECT_EQ(load(changelog), QString());
    answer(500, "# Error page");
    EXPECT_EQ(load(changelog), QString());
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
    pane->setParent(&window);
    window.show();
    pane->findChild<design::AppButton*>(QStringLiteral("show_changelog"))->click();
    const QList<design::AppDialog*> dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* view = dialogs.front()->findChild<ChangelogView*>(QStringLiteral("changelog_view"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }));
    EXPECT_TRUE(view->document()->toPlainText().contains(QStringLiteral("The studio grew.")));
    EXPECT_FALSE(dialogs.front()->findChild<QLabel*>(QStringLiteral("changelog_status"))->isVisible());
    preferenceStore().remove(QStringLiteral("cached_changelog_markdown"));
}

TEST(ChangelogDialog, SaysSoWhenThereAreNoNotes)
{
    net::HttpClient unconfigured(net::BaseUrls{});
    MemoryPreferenceStore store;
    ChangelogService changelog({.http = &unconfigured, .preferences = [&] { return &store; }});
    QWidget window;
    window.resize(1000, 800);
    window.show();
    design::AppDialog* dialog = showChangelogDialog(&window, {.changelog = &changelog});
    ASSERT_NE(dialog, nullptr);
    auto* status = dialog->findChild<QLabel*>(QStringLiteral("changelog_status"));
    EXPECT_EQ(status->text(), QStringLiteral("Loading release notes..."));
    ASSERT_TRUE(waitUntil([&] { return status->text() == QStringLiteral("Unable to load release notes."); }));
}

} // namespace
} // namespace vsp::diagnostics
