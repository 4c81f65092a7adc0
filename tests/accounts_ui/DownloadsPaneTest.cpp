// The downloads pane over the studio's catalogue: filters, their counts and the search, with a
// 120-hymn catalogue.

#include "accounts/ui/DownloadsPane.h"

#include "AccountsUiTestSupport.h"
#include "database/AppDatabase.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppToast.h"
#include "design/AppToastCard.h"
#include "design/ElidedLabel.h"
#include "design/EmptyStateView.h"
#include "design/FilterChipPill.h"
#include "hymns/HymnObjectBuilder.h"
#include "net/HttpClient.h"
#include "shell/StudioPanes.h"
#include "studio/StudioState.h"
#include "support/FloodHttpServer.h"
#include "support/PipeWatch.h"

#include <QFile>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QTest>

namespace vsp {
namespace {

using namespace vsp::testing;
using namespace vsp::accounts_ui;

// Fills the studio state and the hymn cache with known numbers: 120 catalogue hymns and 4 custom
// ones, of which hymns 1 to 30 are cached. The counts the tests expect follow from that: 124 in
// all, 4 custom and 124 - 30 = 94 not cached.
class DownloadsPaneTest : public AccountsUiFixture {
protected:
    DownloadsPaneTest()
    {
        std::vector<HymnMetadata> entries(catalogue->begin(), catalogue->end());
        for (int i = 1; i <= 4; ++i) {
            entries.push_back({.id = QStringLiteral("custom_%1").arg(i),
                               .number = QString(),
                               .hymnalId = QStringLiteral("custom"),
                               .title = QStringLiteral("Our Own Song %1").arg(i),
                               .isCustom = true});
        }
        studioState().hymnCatalog.set(entries);
        // The pane reads the cached ids back from the hymn cache when it opens: the cache holds
        // hymns 1 to 30 and nothing else.
        QFuture<QStringList> ids = appDatabase().hymnsCache().selectIds();
        EXPECT_TRUE(testing::waitUntil([&] { return ids.isFinished(); }));
        for (const QString& id : ids.result()) {
            // Each delete is finished before the inserts start, so no row left by an earlier test
            // can survive among the thirty or remove one of them later. The destructor does not
            // empty the cache table; this loop does it for the next test.
            appDatabase().hymnsCache().deleteById(id).waitForFinished();
        }
        QSet<QString> cached;
        for (int i = 1; i <= 30; ++i) {
            cached.insert(QString::number(i));
            // The bytes are no hymn record: the counts and the cached flags need only the ids. A
            // test that needs a readable record for a hymn writes its own over this one.
            appDatabase()
                .hymnsCache()
                .insert({.id = QString::number(i), .flatbufferBytes = QByteArray("cached record")})
                .waitForFinished();
        }
        // The set is written by hand to match the rows just inserted. If the two differed, a pane
        // that reads the ids back from the cache would show other counts than the tests expect.
        studioState().cachedHymnIds.set(cached);
    }
    // The studio state lives longer than the fixture, so both values go back to empty; otherwise
    // the next test could start with this catalogue and these cached ids.
    ~DownloadsPaneTest() override
    {
        studioState().hymnCatalog.set({});
        studioState().cachedHymnIds.set({});
    }
    // Reads the ids in row order through the model, so one comparison checks which hymns the
    // filter lets through and the order they are shown in.
    static QStringList ids(const DownloadsPane& pane)
    {
        QStringList result;
        for (int row = 0; row < pane.model()->rowCount(); ++row) {
            result << pane.model()->index(row).data(HymnCatalogModel::HymnIdRole).toString();
        }
        return result;
    }
};

// One pane lives through the whole test and is never rebuilt. The later counts and rows can
// therefore only be right if the pane follows changes to the accounts and to the studio state.
TEST_F(DownloadsPaneTest, FiltersCountAndNarrowTheListAndFollowPurchasesAndTheCache)
{
    DownloadsPane pane;
    EXPECT_EQ(pane.catalogBadge(), QStringLiteral("124"));
    EXPECT_EQ(pane.chipLabels(), (QStringList{QStringLiteral("All"), QStringLiteral("Cached (30)"),
                                              QStringLiteral("Purchased (0)"), QStringLiteral("Custom (4)"),
                                              QStringLiteral("Not Cached (94)")}));
    EXPECT_EQ(pane.model()->rowCount(), 124);

    struct Case {
        DownloadsFilter filter;
        int rows;
    };
    // The sequence passes through "purchased", which has no rows yet, so the list must also come
    // back from empty. It ends on "all", which shows the full 124 again.
    for (const Case& c : {Case{DownloadsFilter::cached, 30}, Case{DownloadsFilter::purchased, 0},
                          Case{DownloadsFilter::custom, 4}, Case{DownloadsFilter::available, 94},
                          Case{DownloadsFilter::all, 124}}) {
        pane.setFilter(c.filter);
        EXPECT_EQ(pane.model()->rowCount(), c.rows) << static_cast<int>(c.filter);
    }

    // A purchase sync and a new download reach the counts and the rows at once.
    state.publishAccounts(
        {{.id = QStringLiteral("tlm_1"),
          .providerType = HymnProviderType::tlm,
          .purchasedIds = {QStringLiteral("7"), QStringLiteral("50"), QStringLiteral("51")}}});
    // Hymn 7 was cached from the start, 50 is added here and 51 stays out. The cached count
    // therefore goes from 30 to 31, while all three count as purchased.
    studioState().cachedHymnIds.update([](QSet<QString>& ids) { ids.insert(QStringLiteral("50")); });
    EXPECT_EQ(pane.chipLabels()[1], QStringLiteral("Cached (31)"));
    EXPECT_EQ(pane.chipLabels()[2], QStringLiteral("Purchased (3)"));
    pane.setFilter(DownloadsFilter::purchased);
    EXPECT_EQ(ids(pane), (QStringList{QStringLiteral("7"), QStringLiteral("50"), QStringLiteral("51")}));
    // Row 1 is hymn 50, the second of the three ids just compared. It is both purchased and newly
    // cached, so both flags and the row's text must show it.
    const QModelIndex fifty = pane.model()->index(1);
    EXPECT_TRUE(fifty.data(HymnCatalogModel::CachedRole).toBool());
    EXPECT_TRUE(fifty.data(HymnCatalogModel::PurchasedRole).toBool());
    EXPECT_TRUE(fifty.data(Qt::DisplayRole).toString().contains(QStringLiteral("Cached")));

    // The search combines with the filter.
    pane.setFilter(DownloadsFilter::custom);
    // The outer spaces and the capitals must not matter: the title to be found is "Our Own Song
    // 3". The search may return further rows, so only the first one is checked, here and for "115"
    // below.
    pane.setQuery(QStringLiteral("  OWN SONG 3 "));
    ASSERT_GE(pane.model()->rowCount(), 1);
    EXPECT_EQ(ids(pane).front(), QStringLiteral("custom_3"));
    // The query is cleared before the filter changes, and the next search starts from the full
    // list again. Left on "custom", the filter would hide hymn 115.
    pane.setQuery(QString());
    pane.setFilter(DownloadsFilter::all);
    pane.setQuery(QStringLiteral("115"));
    ASSERT_GE(pane.model()->rowCount(), 1);
    EXPECT_EQ(ids(pane).front(), QStringLiteral("115"));
}

// A catalogue entry with a megabyte title, number and hymnal (a catalogue sync or a file from
// outside): its row's text is a line's worth of each, and the list draws it.
TEST_F(DownloadsPaneTest, ARowOfAMegabyteTitleIsCutToALineBeforeItIsMeasured)
{
    // 1,048,576 characters, used for the number, the hymnal and the title alike, so that leaving
    // any one of the three uncut breaks the length check below.
    const QString huge(1024 * 1024, QLatin1Char('T'));
    std::vector<HymnMetadata> entries{
        {.id = QStringLiteral("huge"), .number = huge, .hymnalId = huge, .title = huge}};
    studioState().hymnCatalog.set(entries);
    DownloadsPane pane;
    pane.resize(420, 700);
    pane.show();
    QApplication::processEvents();
    ASSERT_EQ(pane.model()->rowCount(), 1);
    const QString text = pane.model()->index(0).data().toString();
    // The row's text is made of three fields, each cut to the line limit, hence three times the
    // limit. The 20 characters on top leave room for what the row adds around them.
    EXPECT_LE(text.size(), 3 * design::kMaxShownLineChars + 20) << "the whole title reached the view";
    // The other side of the length check: a full line's worth of the title must survive, so a row
    // that dropped the text altogether would fail here.
    EXPECT_TRUE(text.contains(QString(design::kMaxShownLineChars, QLatin1Char('T'))));
    // grab() renders the list into a pixmap, which forces the row to be measured and painted, not
    // just its text to be built.
    EXPECT_FALSE(pane.list()->grab().isNull());
}

// The set holds three cached ids and the catalogue two entries, so a plain subtraction would give
// 2 - 3 = -1. The ids "x" and "y" are cached without being listed in the catalogue.
TEST(DownloadsCountsOf, NotCachedNeverGoesBelowZero)
{
    const QList<HymnMetadata> two{{.id = QStringLiteral("a")}, {.id = QStringLiteral("b")}};
    EXPECT_EQ(
        downloadsCounts(two, {QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("y")}, {}).available,
        0);
}

TEST_F(DownloadsPaneTest, EveryFilterChipFitsThePaneAtItsNarrowestAndDefaultWidths)
{
    // Four-digit counts, as a large catalogue has them.
    std::vector<HymnMetadata> entries = studioState().hymnCatalog.peek();
    // 124 entries and 1200 more make 1324, of which 30 are cached, so the last chip has to fit
    // "Not Cached (1294)". The numbers start at 2000 and do not collide with hymns 1 to 120.
    for (int i = 0; i < 1200; ++i) {
        entries.push_back({.id = QStringLiteral("extra_%1").arg(i), .number = QString::number(2000 + i)});
    }
    studioState().hymnCatalog.set(entries);
    QWidget window;
    // The pane is a child of the local window, which deletes it at the end of the test.
    auto* pane = new DownloadsPane(&window);
    window.show();
    for (const int width : {300, 360}) {
        window.resize(width, 700);
        // The window has no layout that would pass its size on, so the pane is resized by hand
        // along with it.
        pane->resize(width, 700);
        // Layout work is posted as events. Without this call the chips could still have the
        // geometry of the previous width when they are measured.
        QCoreApplication::processEvents();
        const QList<design::FilterChipPill*> chips = pane->findChildren<design::FilterChipPill*>();
        ASSERT_EQ(chips.size(), 5);
        for (design::FilterChipPill* chip : chips) {
            // A chip's own position is relative to its parent, which need not be the pane. mapTo()
            // brings its corner into the pane's coordinates, so the rectangle can be compared with
            // pane->rect().
            const QRect inPane(chip->mapTo(pane, QPoint(0, 0)), chip->size());
            EXPECT_TRUE(chip->isVisible() && pane->rect().contains(inPane))
                << chip->label().toStdString() << " at " << width << " px";
            // Nothing between the chip and the pane cuts it off.
            EXPECT_EQ(chip->visibleRegion().boundingRect(), chip->rect()) << chip->label().toStdString();
        }
    }
}

// The builder returns a plain QWidget, so the pane is recognised by its object name. The 124 rows
// show that it reads the same studio state that the fixture filled.
TEST_F(DownloadsPaneTest, TheStudiosDownloadsTabIsThisPane)
{
    std::unique_ptr<QWidget> pane(shell::buildStudioLeftPane(QStringLiteral("downloads")));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->objectName(), QStringLiteral("downloadsPane"));
    EXPECT_EQ(pane->findChild<QListView*>()->model()->rowCount(), 124);
}

// A custom hymn record as a ".hymn" file holds it.
QByteArray customHymnFile(const QString& title)
{
    HymnPartObjectBuilder part{
        .type = HymnPartype::Verse1, .label = QStringLiteral("Verse 1"), .content = QStringLiteral("words")};
    // No id is set in the record. Tests therefore look for an imported hymn by its title, or read
    // its id from the model once it is there.
    return HymnObjectBuilder{.title = title, .parts = QList<HymnPartObjectBuilder>{part}}.toBytes();
}

// Puts a pane into the fixture's window, replaces the file dialog with the list in `chosen` and
// collects the toasts. A test sets `chosen`, calls pressImport() and then reads toasts(). Toasts
// add up over a test, so a second import is judged by the last one.
class DownloadsImportTest : public DownloadsPaneTest {
protected:
    DownloadsImportTest()
    {
        pane = new DownloadsPane(&window);
        pane->resize(360, 600);
        pane->show();
        // The services are read, changed in one field and set again, so the accounts and the
        // catalogue installed by the base fixture stay in place.
        accounts_ui::AccountsUiServices services = accounts_ui::accountsUiServices();
        // Reads `chosen` when the dialog would open, so a test can assign other files between two
        // presses without installing the services again.
        services.chooseHymnFiles = [this](QWidget*) { return chosen; };
        accounts_ui::setAccountsUiServices(services);
        // A toast closes by itself after its few seconds, on a busy machine before the test has
        // looked: the closed ones are kept here.
        design::ToastHost* host = design::ToastHost::of(&window);
        keepClosedToasts =
            QObject::connect(host, &design::ToastHost::toastClosed, host,
                             [this](design::AppToastCard* card) { closedToasts << textOf(card); });
    }
    ~DownloadsImportTest() override
    {
        // The connection's context is the host, not this fixture, so Qt does not cut it when the
        // fixture goes. The window is a member of the base class and outlives closedToasts; a
        // toast closing during teardown would otherwise write to a destroyed list.
        QObject::disconnect(keepClosedToasts);
        // Deleted here, while the services are still installed. Left to its parent window, the
        // pane would go only after the base destructor had withdrawn them.
        delete pane;
    }

    // A file of the same name is replaced, since opening with WriteOnly truncates it. The QFile
    // closes when the method returns, so the bytes are written out before the path is used.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Presses "Import .hymn File(s)" as a user would and waits for the toast it ends with.
    void pressImport()
    {
        // The button's text sits in a QLabel child, so the button is found through that label. A
        // button without a label is passed over before its text is asked for.
        design::AppButton* button = nullptr;
        for (design::AppButton* b : pane->findChildren<design::AppButton*>()) {
            if (b->findChild<QLabel*>() &&
                b->findChild<QLabel*>()->text() == QStringLiteral("Import .hymn File(s)")) {
                button = b;
            }
        }
        // In a helper this returns only from the helper, not from the test that called it. The
        // test records a failure but goes on with its next line.
        ASSERT_NE(button, nullptr);
        // Counted before the click, so a toast from an earlier import in the same test does not
        // end the wait at once.
        const qsizetype before = toasts().size();
        QTest::mouseClick(button, Qt::LeftButton);
        // An empty list plays the cancelled dialog, after which no toast is expected. Waiting for
        // one would use up the full minute and then fail.
        if (!chosen.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return toasts().size() > before; }, 60'000));
        }
    }
    // Title and texts of each toast shown, closed or open, the oldest first.
    QStringList toasts() const
    {
        QStringList result = closedToasts;
        if (design::ToastHost* host = design::ToastHost::find(&window)) {
            for (design::AppToastCard* card : host->toasts()) {
                result << textOf(card);
            }
        }
        return result;
    }
    // The title comes first and each part is set off by "|". A test can thus check the whole title
    // with a prefix such as "Import Error|" and the message with contains().
    static QString textOf(const design::AppToastCard* card)
    {
        QStringList texts{card->title()};
        for (const QLabel* label : card->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts.join(QLatin1Char('|'));
    }
    // The title must match in full and the entry must be custom. "Psalm Setting" is not found when
    // the catalogue holds only "Psalm Setting (revised)", nor does a hymnal entry with the same
    // title count.
    bool inCatalogue(const QString& title) const
    {
        const auto& entries = studioState().hymnCatalog.peek();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const HymnMetadata& h) { return h.title == title && h.isCustom; });
    }

    QTemporaryDir dir;
    QStringList chosen;
    DownloadsPane* pane = nullptr;
    QStringList closedToasts;
    QMetaObject::Connection keepClosedToasts;
};

TEST_F(DownloadsImportTest, ImportedFilesJoinTheCatalogueAndTheToastCountsThem)
{
    chosen = {writeFile(QStringLiteral("evening_hymn.hymn"), customHymnFile(QStringLiteral("Evening Hymn"))),
              writeFile(QStringLiteral("morning_hymn.hymn"), customHymnFile(QStringLiteral("Morning Hymn")))};
    pressImport();
    ASSERT_FALSE(toasts().isEmpty());
    EXPECT_TRUE(toasts().back().startsWith(QStringLiteral("Custom Hymn Import|")))
        << toasts().back().toStdString();
    EXPECT_TRUE(toasts().back().contains(QStringLiteral("Successfully imported 2 .hymn file(s).")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("Evening Hymn")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("Morning Hymn")));
    // The pane was open during the import, so finding the hymn through its filter and search shows
    // that the new entries reached the list and not only the studio state.
    pane->setFilter(DownloadsFilter::custom);
    pane->setQuery(QStringLiteral("morning"));
    ASSERT_GE(pane->model()->rowCount(), 1);
    EXPECT_TRUE(
        pane->model()->index(0).data(Qt::DisplayRole).toString().contains(QStringLiteral("Morning Hymn")));
}

TEST_F(DownloadsImportTest, ABadFileStopsTheImportWithAClearErrorAndNeverASuccess)
{
    // The first file is imported, the second is not a hymn record, the third is never reached.
    chosen = {writeFile(QStringLiteral("first.hymn"), customHymnFile(QStringLiteral("First Song"))),
              writeFile(QStringLiteral("broken.hymn"), QByteArray("this is not a hymn record")),
              writeFile(QStringLiteral("third.hymn"), customHymnFile(QStringLiteral("Third Song")))};
    pressImport();
    // Exactly one toast: the first file was imported before the stop, and that must not add a
    // success message next to the error.
    ASSERT_EQ(toasts().size(), 1) << toasts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Import Error|")));
    EXPECT_TRUE(toasts().front().contains(QStringLiteral("Failed to import .hymn file: ")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("First Song")));
    EXPECT_FALSE(inCatalogue(QStringLiteral("Third Song")));

    // A file that cannot be read is an error too.
    chosen = {dir.filePath(QStringLiteral("missing.hymn"))};
    pressImport();
    // toasts() still holds the first error, so the total is two and the new one is at the back.
    ASSERT_EQ(toasts().size(), 2);
    EXPECT_TRUE(toasts().back().startsWith(QStringLiteral("Import Error|")));
    EXPECT_TRUE(toasts().back().contains(QStringLiteral("missing.hymn")));
}

TEST_F(DownloadsImportTest, AFileOverTheSizeLimitIsRefusedBeforeItIsRead)
{
    // One byte over 64 MiB, sparse on disk: refused by its size, named in the error.
    const QString path = dir.filePath(QStringLiteral("enormous.hymn"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing the file by resize() sets its length to 67,108,865 bytes without writing them,
        // so the test needs no buffer of that size.
        ASSERT_TRUE(file.resize(qint64(64) * 1024 * 1024 + 1));
    }
    chosen = {path, writeFile(QStringLiteral("after.hymn"), customHymnFile(QStringLiteral("After Song")))};
    pressImport();
    ASSERT_EQ(toasts().size(), 1) << toasts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Import Error|")));
    EXPECT_TRUE(toasts().front().contains(
        QStringLiteral("Failed to import .hymn file: enormous.hymn is larger than 64 MiB")))
        << toasts().front().toStdString();
    // A refusal by size ends the run just as a broken file does: the valid file after it is not
    // imported.
    EXPECT_FALSE(inCatalogue(QStringLiteral("After Song")));

    // Exactly 64 MiB is read (and then refused as no hymn record).
    QFile file(path);
    // ReadWrite keeps the contents where WriteOnly would truncate them, so the resize below only
    // takes one byte off, down to 67,108,864.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(qint64(64) * 1024 * 1024));
    file.close();
    chosen = {path};
    pressImport();
    ASSERT_EQ(toasts().size(), 2);
    EXPECT_TRUE(toasts().back().startsWith(QStringLiteral("Import Error|")));
    // The import must still fail, but for another reason than the size. This pins the limit as
    // inclusive: 64 MiB is accepted for reading and one byte more is not.
    EXPECT_FALSE(toasts().back().contains(QStringLiteral("larger than"))) << toasts().back().toStdString();
}

// A pipe named like a hymn file is refused before it is opened: a read blocked on it would hold
// the pool thread the studio waits for when it quits.
TEST_F(DownloadsImportTest, APipeIsRefusedAtOnceWithAReason)
{
    const vsp::test::PipeWatch pipe(dir.filePath(QStringLiteral("evening.hymn")));
    ASSERT_TRUE(pipe.made());
    chosen = {pipe.path(),
              writeFile(QStringLiteral("after.hymn"), customHymnFile(QStringLiteral("After Song")))};
    pressImport();
    // The error toast alone would not prove this, because a pipe that was opened first and refused
    // afterwards could give the same message. The pipe is therefore asked whether a reader ever
    // came.
    EXPECT_FALSE(pipe.openedByAReader()) << "the pipe was opened for reading";
    ASSERT_EQ(toasts().size(), 1) << toasts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Import Error|")));
    EXPECT_TRUE(toasts().front().contains(
        QStringLiteral("Failed to import .hymn file: evening.hymn could not be read: not a regular file")))
        << toasts().front().toStdString();
    EXPECT_FALSE(inCatalogue(QStringLiteral("After Song")));
}

TEST_F(DownloadsImportTest, CancellingTheFileDialogChangesNothing)
{
    const std::size_t before = studioState().hymnCatalog.peek().size();
    chosen = {};
    pressImport();
    // No signal tells that nothing happened, so the event loop runs for 50 ms to give an unwanted
    // toast or catalogue change the time to appear.
    QTest::qWait(50);
    EXPECT_TRUE(toasts().isEmpty());
    EXPECT_EQ(studioState().hymnCatalog.peek().size(), before);
}

// Works the buttons inside the list rows. They are not looked up as widgets: hymnRowActions()
// returns pairs of an action and its rectangle for a row, and a click goes to the list's viewport
// at the centre of that rectangle. The same call with a made-up rectangle tells which actions a
// row offers.
class DownloadsRowTest : public DownloadsImportTest {
protected:
    // Looks only at the rows shown now: a hymn hidden by the filter or the search gives an invalid
    // index. Rows can move when the state changes, so tests ask again instead of keeping an index.
    QModelIndex rowOf(const QString& id) const
    {
        for (int row = 0; row < pane->model()->rowCount(); ++row) {
            if (pane->model()->index(row).data(HymnCatalogModel::HymnIdRole).toString() == id) {
                return pane->model()->index(row);
            }
        }
        return {};
    }
    // Clicks the row's action button as a user would; false when the row does not show it.
    bool clickAction(const QString& id, HymnRowAction expected)
    {
        const QModelIndex index = rowOf(id);
        // The row has to be scrolled into view before its rectangle is taken. A hymn far down the
        // list, such as 77, would otherwise lie outside the viewport, where a click cannot hit it.
        pane->list()->scrollTo(index);
        for (const auto& [action, rect] : hymnRowActions(index, pane->list()->visualRect(index))) {
            if (action == expected) {
                QTest::mouseClick(pane->list()->viewport(), Qt::LeftButton, {}, rect.center());
                return true;
            }
        }
        return false;
    }
    static QList<HymnRowAction> actionsOf(const QModelIndex& index)
    {
        QList<HymnRowAction> result;
        // The rectangle only has to be a plausible row, since the positions are thrown away and
        // just the actions and their order are kept.
        for (const auto& [action, rect] : hymnRowActions(index, {0, 0, 300, 46})) {
            result << action;
        }
        return result;
    }
};

TEST_F(DownloadsRowTest, RemovingADownloadAsksFirstThenLeavesTheCache)
{
    // Replaces the fixture's placeholder bytes for hymn 5 with a real record. The refresh that
    // follows reloads the cached ids from the cache, so the test starts from what is stored there
    // and not from the set the fixture wrote by hand.
    QFuture<void> put = appDatabase().hymnsCache().insertOrUpdate(
        {.id = QStringLiteral("5"), .flatbufferBytes = customHymnFile(QStringLiteral("Hymn 5"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return put.isFinished(); }, 60'000));
    QFuture<void> refresh = studioState().refreshCachedHymns();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refresh.isFinished(); }, 60'000));
    ASSERT_TRUE(studioState().cachedHymnIds.peek().contains(QStringLiteral("5")));
    ASSERT_TRUE(rowOf(QStringLiteral("custom_1")).isValid());
    EXPECT_EQ(actionsOf(rowOf(QStringLiteral("custom_1"))),
              (QList{HymnRowAction::updateCustom, HymnRowAction::deleteCustom}))
        << "a custom hymn offers no download button";
    EXPECT_EQ(actionsOf(rowOf(QStringLiteral("5"))),
              (QList{HymnRowAction::updateDownload, HymnRowAction::removeDownload}));

    // Cancel keeps the download.
    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::removeDownload));
    // The click returns while the dialog is still open, so the test can find it and press its
    // buttons from here. Exactly one dialog may have opened.
    auto dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    // Gives a removal that was started in spite of Cancel the time to show itself before the
    // checks.
    QTest::qWait(50);
    EXPECT_TRUE(studioState().cachedHymnIds.peek().contains(QStringLiteral("5")));
    EXPECT_TRUE(toasts().isEmpty());

    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::removeDownload));
    dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().isEmpty(); }, 60'000));
    EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Download Removed|")));
    EXPECT_FALSE(studioState().cachedHymnIds.peek().contains(QStringLiteral("5")));
    // The row is looked up again after the removal. Its first action is now the download, as for a
    // hymn that was never cached.
    EXPECT_EQ(hymnRowActions(rowOf(QStringLiteral("5")), {0, 0, 300, 28}).front().first,
              HymnRowAction::download);
}

TEST_F(DownloadsRowTest, ADownloadShowsItsRowBusyAndIsNotStartedTwice)
{
    // No download host is configured here: the hymn is not delivered, so it stays uncached and
    // the toast says why.
    ASSERT_TRUE(clickAction(QStringLiteral("77"), HymnRowAction::download));
    EXPECT_TRUE(pane->isDownloading(QStringLiteral("77")));
    EXPECT_TRUE(rowOf(QStringLiteral("77")).data(HymnCatalogModel::DownloadingRole).toBool());
    // A busy row offers no actions, so a second click would have nothing to hit. That is why the
    // second start below calls downloadHymn() directly: it tests the pane's own guard, not just
    // the hidden buttons.
    EXPECT_TRUE(hymnRowActions(rowOf(QStringLiteral("77")), {0, 0, 300, 28}).isEmpty());
    pane->downloadHymn(pane->model()->hymnAt(rowOf(QStringLiteral("77")).row()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(QStringLiteral("77")); }, 60'000));
    EXPECT_FALSE(studioState().cachedHymnIds.peek().contains(QStringLiteral("77")));
    ASSERT_EQ(toasts().size(), 1) << "one download ran, one error";
    EXPECT_TRUE(toasts().front().startsWith(QStringLiteral("Download Error|")));
    EXPECT_TRUE(toasts().front().contains(
        QStringLiteral("Failed to download \"Hymn 77\": no catalogue host is configured in this build, so "
                       "hymns cannot be downloaded")))
        << toasts().front().toStdString();
    // Once the failed download is over the row offers its actions again, so the user can retry.
    EXPECT_FALSE(hymnRowActions(rowOf(QStringLiteral("77")), {0, 0, 300, 28}).isEmpty());
}

} // namespace
} // namespace vsp

namespace vsp {
namespace {

using namespace vsp::testing;
using namespace vsp::accounts_ui;

// transitionDownloadsState() takes a state and an event and returns the next state, leaving its
// argument as it was. An event that does not apply gives back an equal state, which is how the
// refusals below are checked.
TEST(DownloadsStateMachine, SingleDownloadsAndTheBatchFollowTheirRules)
{
    const QString a = QStringLiteral("a");
    const DownloadsState idle = DownloadsIdle{};
    // Only a different filter is a change.
    EXPECT_EQ(transitionDownloadsState(idle, DownloadsFilterChanged{DownloadsFilter::all}), idle);
    // One download per hymn id; the kind follows the set.
    const DownloadsState one = transitionDownloadsState(idle, SingleHymnDownloadStarted{a});
    EXPECT_EQ(one, DownloadsState(DownloadsItemDownloading{.base = {.activeHymnIds = {a}}}));
    EXPECT_EQ(transitionDownloadsState(one, SingleHymnDownloadStarted{a}), one);
    // Removing the last active id leads back to idle; there is no "downloading" state with an
    // empty set.
    EXPECT_EQ(transitionDownloadsState(one, SingleHymnDownloadFinished{a}), idle);
    // A batch needs a hymn and runs once; progress is clamped; a single download inside it
    // keeps the batch.
    EXPECT_EQ(transitionDownloadsState(idle, DownloadsBatchStarted{0}), idle);
    // The batch starts while "a" is still downloading, so its id is carried over into the batch
    // state. A second start with 5 hymns then changes nothing, and the total stays 3.
    const DownloadsState batch = transitionDownloadsState(one, DownloadsBatchStarted{3});
    EXPECT_EQ(batch, DownloadsState(DownloadsBatchDownloading{.base = {.activeHymnIds = {a}}, .total = 3}));
    EXPECT_EQ(transitionDownloadsState(batch, DownloadsBatchStarted{5}), batch);
    const DownloadsState far = transitionDownloadsState(batch, DownloadsBatchProgressed{9});
    // Progress 9 of a batch of 3 is held at 3.
    EXPECT_EQ(std::get<DownloadsBatchDownloading>(far).completed, 3);
    const DownloadsState ended = transitionDownloadsState(far, SingleHymnDownloadFinished{a});
    // Ending the single download takes its id out of the set but leaves the batch and its progress
    // of 3 out of 3 alone.
    EXPECT_EQ(ended, DownloadsState(DownloadsBatchDownloading{.completed = 3, .total = 3}));
    // Failure and success are both tried from the same state `ended`. A failed batch keeps the
    // message and how far it came, a completed one keeps the total.
    EXPECT_EQ(
        transitionDownloadsState(ended, DownloadsBatchErrored{QStringLiteral("x")}),
        DownloadsState(DownloadsBatchFailed{.message = QStringLiteral("x"), .completed = 3, .total = 3}));
    EXPECT_EQ(transitionDownloadsState(ended, DownloadsBatchSucceeded{}),
              DownloadsState(DownloadsBatchCompleted{.total = 3}));
    // Finishing or failing needs a running batch.
    EXPECT_EQ(transitionDownloadsState(idle, DownloadsBatchSucceeded{}), idle);
    const DownloadsState done = DownloadsBatchCompleted{.total = 2};
    // The result of a finished batch stays on show while a single hymn downloads: the id joins the
    // set, but the kind of state does not change to a single download.
    EXPECT_EQ(transitionDownloadsState(done, SingleHymnDownloadStarted{a}),
              DownloadsState(DownloadsBatchCompleted{.base = {.activeHymnIds = {a}}, .total = 2}));
    EXPECT_EQ(downloadsFilterText(DownloadsFilter::available), QStringLiteral("DownloadsFilter.available"));
}

// A complete downloaded hymn: lyrics and one page of sheet music.
QByteArray catalogueRecord(const QString& id, const QString& title)
{
    HymnPartObjectBuilder verse{
        .type = HymnPartype::Verse1, .label = QStringLiteral("Verse 1"), .content = QStringLiteral("words")};
    // `assets` is an optional list: emplace() creates it and emplaceBack() adds the one page. The
    // bytes are no real picture. They contain the title, so two prints of the same hymn differ in
    // their page as well.
    verse.assets.emplace().emplaceBack().data = QByteArray("\x89PNG page of ") + title.toUtf8();
    return HymnObjectBuilder{.id = id, .title = title, .parts = QList<HymnPartObjectBuilder>{verse}}
        .toBytes();
}

// The pane against a fake of the catalogue's download host on 127.0.0.1, which serves the
// records in `records` and answers 404 for the rest.
class DownloadsCatalogueTest : public DownloadsRowTest {
protected:
    DownloadsCatalogueTest()
    {
        // Looks into `records` at the time of each request, so a test can add or replace a record
        // after the server has started. The whole target must match: id "5" is served only at
        // "/hymns/5/hymn.fb".
        catalogueHost.setHandler([this](const FakeRequest& r) {
            for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
                if (r.target == "/hymns/" + it.key().toUtf8() + "/hymn.fb") {
                    return FakeResponse{.status = 200, .body = it.value()};
                }
            }
            return FakeResponse{.status = 404};
        });
        goOnline();
    }
    ~DownloadsCatalogueTest() override
    {
        // The client is reached through a global function and outlives catalogueHost, so the
        // address of a server that is about to stop must not stay behind for the next test.
        net::httpClient().setBaseUrl(net::Host::CatalogDownload, QString());
        net::httpClient().setBaseUrl(net::Host::CatalogApi, QString());
    }
    void goOnline()
    {
        net::httpClient().setBaseUrl(net::Host::CatalogDownload, catalogueHost.baseUrl());
        net::httpClient().setBaseUrl(net::Host::CatalogApi, catalogueHost.baseUrl());
    }
    // Nothing listens on port 1: every request is refused at once.
    static void goOffline()
    {
        net::httpClient().setBaseUrl(net::Host::CatalogDownload, QStringLiteral("http://127.0.0.1:1"));
        net::httpClient().setBaseUrl(net::Host::CatalogApi, QStringLiteral("http://127.0.0.1:1"));
    }
    // Asks the cache table itself, not cachedHymnIds, so a test sees the bytes that were really
    // stored. A hymn without a row gives nullopt.
    static std::optional<QByteArray> cachedRecord(const QString& id)
    {
        QFuture<std::optional<HymnsCacheData>> row = appDatabase().hymnsCache().selectById(id);
        EXPECT_TRUE(testing::waitUntil([&] { return row.isFinished(); }));
        return row.result() ? std::optional(row.result()->flatbufferBytes) : std::nullopt;
    }
    // The toast has that title and shows that text.
    static ::testing::AssertionResult toastIs(const QString& toast, const QString& title, const QString& text)
    {
        // The title is compared together with the "|" after it, so "Download Error" must be the
        // complete title and not just the start of a longer one.
        if (toast.startsWith(title + QLatin1Char('|')) && toast.contains(text)) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << toast.toStdString();
    }
    // Waits for a toast whose title and texts contain `text`; the toasts shown when none does.
    QString waitForToast(const QString& text)
    {
        // Goes through the closed toasts too and keeps the last match. A toast from an earlier
        // step that contains the text ends the wait at once, so callers need a text that is new at
        // that point.
        QString found;
        (void)QTest::qWaitFor(
            [&] {
                for (const QString& toast : toasts()) {
                    if (toast.contains(text)) {
                        found = toast;
                    }
                }
                return !found.isEmpty();
            },
            // A guard against a hung test: the sanitized build on a busy machine is slow.
            60'000);
        // The "(none)" prefix makes toastIs() fail on its title check, and the failure message
        // then prints the toasts that did appear.
        return found.isEmpty() ? QStringLiteral("(none) ") + toasts().join(QLatin1Char('\n')) : found;
    }

    FakeHttpServer catalogueHost;
    QHash<QString, QByteArray> records;
};

TEST_F(DownloadsCatalogueTest, UpdateDownloadKeepsTheOfflineCopyUntilAValidRecordArrives)
{
    // Kept as bytes, so that the later comparisons show the stored record to be untouched, not
    // merely that some record is still there.
    const QByteArray old = catalogueRecord(QStringLiteral("5"), QStringLiteral("Hymn 5 (first print)"));
    appDatabase()
        .hymnsCache()
        .insertOrUpdate({.id = QStringLiteral("5"), .flatbufferBytes = old})
        .waitForFinished();

    // Offline: the update fails, says so, and the cached record stays.
    goOffline();
    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::updateDownload));
    EXPECT_TRUE(pane->isDownloading(QStringLiteral("5")));
    EXPECT_TRUE(
        toastIs(waitForToast(QStringLiteral("could not be reached")), QStringLiteral("Download Error"),
                QStringLiteral("Failed to download \"Hymn 5\": the catalogue could not be reached; the "
                               "offline copy was kept")));
    EXPECT_EQ(cachedRecord(QStringLiteral("5")), old);
    // The toast may appear before the row is released. A busy row has no buttons, so the next
    // click must wait for the download to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(QStringLiteral("5")); }, 60'000));
    EXPECT_TRUE(rowOf(QStringLiteral("5")).data(HymnCatalogModel::CachedRole).toBool());

    // A damaged record is refused the same way.
    goOnline();
    records.insert(QStringLiteral("5"), QByteArray("garbage in place of a hymn"));
    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::updateDownload));
    EXPECT_TRUE(toastIs(waitForToast(QStringLiteral("incomplete or damaged record")),
                        QStringLiteral("Download Error"), QStringLiteral("")));
    EXPECT_EQ(cachedRecord(QStringLiteral("5")), old);
    // Goes over the toasts of both failed attempts: neither the unreachable host nor the damaged
    // record may have been reported as an update.
    for (const QString& toast : toasts()) {
        EXPECT_FALSE(toast.startsWith(QStringLiteral("Hymn Updated"))) << toast.toStdString();
    }

    // A valid record replaces it.
    const QByteArray fresh = catalogueRecord(QStringLiteral("5"), QStringLiteral("Hymn 5 (new print)"));
    records.insert(QStringLiteral("5"), fresh);
    // The same wait as above, for the attempt with the damaged record: without it the click could
    // meet a busy row and return false.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(QStringLiteral("5")); }, 60'000));
    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::updateDownload));
    EXPECT_TRUE(toastIs(waitForToast(QStringLiteral("Hymn Updated")), QStringLiteral("Hymn Updated"),
                        QStringLiteral("Updated \"Hymn 5\" download cache.")));
    EXPECT_EQ(cachedRecord(QStringLiteral("5")), fresh);
}

// "Update Download" must not put another hymn's record in this hymn's place, however valid.
TEST_F(DownloadsCatalogueTest, UpdateDownloadRefusesTheRecordOfAnotherHymn)
{
    const QByteArray old = catalogueRecord(QStringLiteral("5"), QStringLiteral("Hymn 5 (first print)"));
    appDatabase()
        .hymnsCache()
        .insertOrUpdate({.id = QStringLiteral("5"), .flatbufferBytes = old})
        .waitForFinished();
    // The host answers the path of hymn 5 with a well-formed record whose own id is "6". Parsing
    // alone cannot reject it; the id in the record has to be compared with the id asked for.
    records.insert(QStringLiteral("5"), catalogueRecord(QStringLiteral("6"), QStringLiteral("Hymn 6")));
    ASSERT_TRUE(clickAction(QStringLiteral("5"), HymnRowAction::updateDownload));
    EXPECT_TRUE(toastIs(waitForToast(QStringLiteral("Download Error")), QStringLiteral("Download Error"),
                        QStringLiteral("Failed to download \"Hymn 5\": the catalogue sent the record of "
                                       "another hymn; the offline copy was kept")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(QStringLiteral("5")); }, 60'000));
    EXPECT_EQ(cachedRecord(QStringLiteral("5")), old);
    for (const QString& toast : toasts()) {
        EXPECT_FALSE(toast.startsWith(QStringLiteral("Hymn Updated"))) << toast.toStdString();
    }

    // A first download of it is refused the same way: the row does not turn offline.
    records.insert(QStringLiteral("67"), catalogueRecord(QStringLiteral("68"), QStringLiteral("Hymn 68")));
    // Hymn 67 is outside the cached 1 to 30, so there is no earlier copy to keep. The expected
    // message leaves out that part, and afterwards the cache must have no row for it.
    ASSERT_TRUE(clickAction(QStringLiteral("67"), HymnRowAction::download));
    EXPECT_TRUE(toastIs(waitForToast(QStringLiteral("\"Hymn 67\"")), QStringLiteral("Download Error"),
                        QStringLiteral("Failed to download \"Hymn 67\": the catalogue sent the record of "
                                       "another hymn")));
    EXPECT_FALSE(cachedRecord(QStringLiteral("67")).has_value());
}

// A single download that fails says why; where trying again cannot help (no catalogue host in
// this build, the studio offline) it says so instead of asking for another try.
TEST_F(DownloadsCatalogueTest, ASingleFailedDownloadSaysWhy)
{
    // The record announces its size, so the cap refuses it by that size at once: read up to the
    // cap instead, it raced the downloads' time-outs on a busy machine. That an unannounced body
    // stops at the cap is the network layer's own test.
    testing::FloodHttpServer flood(net::kMaxDownloadBytes + 8 * 1024 * 1024,
                                   testing::FloodHttpServer::Framing::Announced);
    // One failure each: `arrange` brings it about after goOnline() has run, and `why` is the
    // reason expected after the hymn's title. Every case uses its own hymn, so its toast can be
    // told from the earlier ones.
    struct Case {
        const char* id;
        std::function<void()> arrange;
        QString why;
    };
    // The cases run in this order: the catalogue's answer, then the hosts themselves change.
    const std::vector<Case> cases{
        {"62", [this] { records.insert(QStringLiteral("62"), QByteArray("garbage in place of a hymn")); },
         QStringLiteral("the catalogue sent an incomplete or damaged record")},
        {"61",
         [this] {
             catalogueHost.setHandler(
                 [](const FakeRequest&) { return FakeResponse{.status = 503, .body = "busy"}; });
         },
         QStringLiteral("the catalogue answered with status 503")},
        {"63",
         [&flood] {
             // Both addresses change together, so no request of this case can reach catalogueHost,
             // which by now answers 503.
             net::httpClient().setBaseUrl(net::Host::CatalogDownload, flood.baseUrl());
             net::httpClient().setBaseUrl(net::Host::CatalogApi, flood.baseUrl());
         },
         QStringLiteral("the catalogue sent a record larger than the 48 MiB a download may take")},
        {"64", [] { goOffline(); }, QStringLiteral("the catalogue could not be reached")},
        {"65",
         [] {
             net::httpClient().setBaseUrl(net::Host::CatalogDownload, QString());
             net::httpClient().setBaseUrl(net::Host::CatalogApi, QString());
         },
         QStringLiteral("no catalogue host is configured in this build, so hymns cannot be downloaded")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Undoes the address changes of the case before, but not the handler that case 61 puts in.
        // Case 62 needs the records served by the first handler and must therefore run ahead of
        // it.
        goOnline();
        c.arrange();
        const QString id = QString::fromLatin1(c.id);
        ASSERT_TRUE(clickAction(id, HymnRowAction::download));
        // The quoted title, such as "Hymn 62" with its quotation marks, appears in no toast of
        // another case, so waitForToast() cannot stop at an old one.
        const QString title = QStringLiteral("\"Hymn %1\"").arg(id);
        EXPECT_TRUE(toastIs(waitForToast(title), QStringLiteral("Download Error"),
                            QStringLiteral("Failed to download %1: %2").arg(title, c.why)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(id); }, 30'000));
        EXPECT_FALSE(cachedRecord(id).has_value());
        for (const QString& toast : toasts()) {
            EXPECT_FALSE(toast.contains(QStringLiteral("try again"))) << toast.toStdString();
        }
    }
}

TEST_F(DownloadsCatalogueTest, BatchShowsItsProgressRowByRowThenTheButtonsOrWhereItStopped)
{
    // Without an account the card offers the sign-in instead of the batch buttons.
    EXPECT_FALSE(!pane->signInPrompt()->isVisibleTo(pane));
    EXPECT_TRUE(!pane->downloadAllButton()->isVisibleTo(pane));

    // Hymns 40 to 43 get a record. 44 and 45 are left out on purpose: the host answers 404 for
    // them, which the second batch below relies on.
    for (const char* id : {"40", "41", "42", "43"}) {
        records.insert(QString::fromLatin1(id),
                       catalogueRecord(QString::fromLatin1(id), QStringLiteral("Hymn %1").arg(id)));
    }
    state.publishAccounts(
        {{.id = QStringLiteral("tlm_1"),
          .providerType = HymnProviderType::tlm,
          .purchasedIds = {QStringLiteral("40"), QStringLiteral("41"), QStringLiteral("42")}}});
    EXPECT_TRUE(!pane->signInPrompt()->isVisibleTo(pane));
    ASSERT_FALSE(!pane->downloadPurchasedButton()->isVisibleTo(pane));
    ASSERT_TRUE(pane->downloadPurchasedButton()->isEnabled());

    struct Seen {
        QString text;
        int bar = 0;
        QString busyRow;
        bool rowShowsBusy = false;
    };
    // The progress text and the busy row exist only while the batch runs, so they are noted inside
    // the listener and compared after it has finished.
    std::vector<Seen> seen;
    pane->machine().addListener([&](const DownloadsState& s) {
        // The batch starts in a state with 0 completed, which is skipped here. Three hymns then
        // leave three entries, one for each step.
        if (std::holds_alternative<DownloadsBatchDownloading>(s) &&
            std::get<DownloadsBatchDownloading>(s).completed > 0) {
            const QString id = pane->batchHymnId();
            seen.push_back({pane->batchProgressText(), pane->batchProgressBar()->value(), id,
                            rowOf(id).data(HymnCatalogModel::DownloadingRole).toBool()});
        }
    });
    QTest::mouseClick(pane->downloadPurchasedButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::holds_alternative<DownloadsBatchCompleted>(pane->downloadsState()); }, 60'000));
    // Must be an ASSERT: the loop below reads seen[0] to seen[2] and would run past the end of a
    // shorter list.
    ASSERT_EQ(seen.size(), 3u);
    // The percentage is cut to a whole number, not rounded: 2 of 3 is 66.7 and shows as 66.
    const QStringList texts{QStringLiteral("Downloading 1 of 3 (33%)"),
                            QStringLiteral("Downloading 2 of 3 (66%)"),
                            QStringLiteral("Downloading 3 of 3 (100%)")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].text, texts[i]);
        // The bar counts hymns, not percent: at the second step (i = 1) it stands at 2 and the
        // busy row is hymn 41. The steps thus follow the order of the purchases.
        EXPECT_EQ(seen[i].bar, i + 1);
        EXPECT_EQ(seen[i].busyRow, QString::number(40 + i));
        EXPECT_TRUE(seen[i].rowShowsBusy);
    }
    for (const char* id : {"40", "41", "42"}) {
        EXPECT_TRUE(studioState().cachedHymnIds.peek().contains(QString::fromLatin1(id)));
        EXPECT_TRUE(cachedRecord(QString::fromLatin1(id)).has_value());
    }
    EXPECT_EQ(pane->batchProgressText(), QString());
    EXPECT_FALSE(!pane->downloadAllButton()->isVisibleTo(pane));
    EXPECT_EQ(pane->batchFailureText(), QString());

    // A hymn no host has stops the batch; the card names it and the hymns before it stay.
    state.publishAccounts(
        {{.id = QStringLiteral("tlm_1"),
          .providerType = HymnProviderType::tlm,
          .purchasedIds = {QStringLiteral("43"), QStringLiteral("44"), QStringLiteral("45")}}});
    // Started directly instead of through the button. With `true` the batch takes the purchased
    // hymns, now 43, 44 and 45, hence the "of 3" in the failure text.
    pane->batchDownload(true);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::holds_alternative<DownloadsBatchFailed>(pane->downloadsState()); }, 60'000));
    // Hymn 43 arrives and 44 is the second in line, so the text says 2 of 3. The batch does not go
    // on to 45, which is why the cache has no record of it either.
    EXPECT_EQ(pane->batchFailureText(),
              QStringLiteral("Stopped at 2 of 3: \"Hymn 44\" could not be downloaded: the catalogue answered "
                             "with status 404."));
    EXPECT_TRUE(cachedRecord(QStringLiteral("43")).has_value());
    EXPECT_FALSE(cachedRecord(QStringLiteral("44")).has_value());
    EXPECT_FALSE(cachedRecord(QStringLiteral("45")).has_value());
    EXPECT_FALSE(!pane->downloadAllButton()->isVisibleTo(pane)) << "the buttons are back to try again";
    EXPECT_TRUE(pane->batchHymnId().isEmpty());
    EXPECT_FALSE(rowOf(QStringLiteral("44")).data(HymnCatalogModel::DownloadingRole).toBool());
    // Hymn 43 came before the failure: the chips count it without the pane being opened again.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pane->chipLabels()[1] == QStringLiteral("Cached (34)"); }, 60'000))
        << pane->chipLabels().join(QLatin1Char(',')).toStdString();
    // The count of 34 is made up of the fixture's 30, the three hymns of the first batch and hymn
    // 43. Its row must agree with the chip.
    EXPECT_TRUE(rowOf(QStringLiteral("43")).data(HymnCatalogModel::CachedRole).toBool());
    state.publishAccounts({});
}

TEST_F(DownloadsCatalogueTest, ASingleDownloadNoHostDeliversSaysWhy)
{
    // The host answers 404 for hymn 44: the download ends on the built-in sample, which is not
    // an offline copy of it.
    ASSERT_TRUE(clickAction(QStringLiteral("44"), HymnRowAction::download));
    EXPECT_TRUE(
        toastIs(waitForToast(QStringLiteral("Download Error")), QStringLiteral("Download Error"),
                QStringLiteral("Failed to download \"Hymn 44\": the catalogue answered with status 404")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(QStringLiteral("44")); }, 60'000));
    // The cache table and the row are checked separately: nothing may have been stored, and the
    // list may not mark the hymn as offline.
    EXPECT_FALSE(cachedRecord(QStringLiteral("44")).has_value());
    EXPECT_FALSE(rowOf(QStringLiteral("44")).data(HymnCatalogModel::CachedRole).toBool());
}

TEST_F(DownloadsCatalogueTest, CustomHymnsAreReplacedFromAFileAndDeletedAfterConfirmation)
{
    chosen = {writeFile(QStringLiteral("psalm.hymn"), customHymnFile(QStringLiteral("Psalm Setting")))};
    pressImport();
    pane->setFilter(DownloadsFilter::custom);
    // Narrows the list to the imported hymn, so that it can be read from row 0. Filter and query
    // stay set until the end of the test, and the later row lookups depend on them.
    pane->setQuery(QStringLiteral("psalm"));
    ASSERT_GE(pane->model()->rowCount(), 1);
    // A copy, because the model changes under the steps that follow. Its id stays the same through
    // the update and is what finds the row each time.
    const HymnMetadata psalm = pane->model()->hymnAt(0);
    ASSERT_EQ(psalm.title, QStringLiteral("Psalm Setting"));

    // "Update Custom Hymn" takes one file; the hymn with that id is replaced.
    QString single =
        writeFile(QStringLiteral("psalm.hymn"), customHymnFile(QStringLiteral("Psalm Setting (revised)")));
    accounts_ui::AccountsUiServices services = accounts_ui::accountsUiServices();
    // Captures `single` by reference, so the next step can offer the broken file just by assigning
    // another path. This is the chooser for one file; the import above uses chooseHymnFiles.
    services.chooseHymnFile = [&](QWidget*) { return single; };
    accounts_ui::setAccountsUiServices(services);
    ASSERT_TRUE(clickAction(psalm.id, HymnRowAction::updateCustom));
    EXPECT_TRUE(toastIs(waitForToast(QStringLiteral("Custom Hymn Updated")),
                        QStringLiteral("Custom Hymn Updated"),
                        QStringLiteral("Updated \"Psalm Setting (revised)\".")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("Psalm Setting (revised)")));
    // The old title must be gone, which shows that the entry was replaced and not added beside the
    // first one.
    EXPECT_FALSE(inCatalogue(QStringLiteral("Psalm Setting")));

    // A file that is not a hymn changes nothing and says why.
    single = writeFile(QStringLiteral("broken.hymn"), QByteArray("not a record"));
    ASSERT_TRUE(clickAction(psalm.id, HymnRowAction::updateCustom));
    EXPECT_TRUE(toastIs(waitForToast(QStringLiteral("Update Error")), QStringLiteral("Update Error"),
                        QStringLiteral("Failed to update custom hymn: ")));
    EXPECT_TRUE(inCatalogue(QStringLiteral("Psalm Setting (revised)")));

    // Delete asks first; Cancel keeps it.
    ASSERT_TRUE(clickAction(psalm.id, HymnRowAction::deleteCustom));
    auto dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->cancelButton(), Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(inCatalogue(QStringLiteral("Psalm Setting (revised)")));

    ASSERT_TRUE(clickAction(psalm.id, HymnRowAction::deleteCustom));
    dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(toastIs(waitForToast(QStringLiteral("Custom Hymn Deleted")),
                        QStringLiteral("Custom Hymn Deleted"),
                        QStringLiteral("Removed \"Psalm Setting (revised)\".")));
    EXPECT_FALSE(inCatalogue(QStringLiteral("Psalm Setting (revised)")));
    // Deleting has to reach the cache table too, not only the catalogue entry; otherwise the
    // record would stay behind without a hymn.
    EXPECT_FALSE(cachedRecord(psalm.id).has_value());
    // The custom filter and the query "psalm" are still set, and none of the fixture's four "Our
    // Own Song" entries matches, so no row is left.
    EXPECT_EQ(pane->model()->rowCount(), 0);
    EXPECT_TRUE(pane->emptyView()->isVisibleTo(pane)) << "the empty state shows in place of the list";
}

} // namespace
} // namespace vsp

namespace vsp {
namespace {

using namespace vsp::testing;
using namespace vsp::accounts_ui;

TEST_F(DownloadsRowTest, TheKeyboardReachesTheRowActions)
{
    // Hymn 3 is cached: Delete asks, then removes its download.
    pane->list()->setFocus();
    // The keys act on the current row, so it is set first. The list also needs the focus, as it
    // would have it when a user types.
    pane->list()->setCurrentIndex(rowOf(QStringLiteral("3")));
    QTest::keyClick(pane->list(), Qt::Key_Delete);
    auto dialogs = design::AppDialog::openDialogs(&window);
    ASSERT_EQ(dialogs.size(), 1);
    auto* confirm = qobject_cast<design::AppConfirmDialog*>(dialogs.front()->shell());
    ASSERT_TRUE(confirm);
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !toasts().isEmpty(); }, 60'000));
    EXPECT_TRUE(toasts().back().contains(QStringLiteral("Removed \"Hymn 3\" from offline downloads.")))
        << toasts().back().toStdString();

    // Hymn 77 is not: Enter downloads it, and Delete has nothing to remove.
    pane->list()->setCurrentIndex(rowOf(QStringLiteral("77")));
    QTest::keyClick(pane->list(), Qt::Key_Delete);
    // Delete on a hymn that is not cached must not even ask, so no dialog may be open before Enter
    // is pressed.
    EXPECT_TRUE(design::AppDialog::openDialogs(&window).empty());
    QTest::keyClick(pane->list(), Qt::Key_Return);
    EXPECT_TRUE(pane->isDownloading(QStringLiteral("77")));
    // Waits for the download to end, so that it does not run on into the teardown of the pane and
    // the services.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pane->isDownloading(QStringLiteral("77")); }, 60'000));
}

} // namespace
} // namespace vsp
