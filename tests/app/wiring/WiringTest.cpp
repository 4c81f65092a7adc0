// The program's real composition under a temporary HOME: what main installs reaches the
// database, the autosave file and the pictures a user sees after a restart.

#include "app/ProgramServices.h"
#include "database/AppDatabase.h"
#include "documents/DatabaseAutosaveRowStore.h"
#include "documents/ServiceOrderPersistence.h"
#include "hymns/HymnObjectBuilder.h"
#include "studio/StudioState.h"
#include "WiringSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStandardPaths>
#include <QThread>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <type_traits>

namespace vsp {
namespace {

using wiring::waitFor;

// Runs the event loop through waitFor while the future is pending, so work that needs this thread
// can still finish. After 30 s the test is marked failed but goes on: the return below then blocks
// until the future ends. EXPECT is used because the ASSERT macros return without a value, which a
// function returning T cannot do.
template <class T> T await(QFuture<T> future)
{
    EXPECT_TRUE(waitFor([&] { return future.isFinished(); }));
    // QFuture<void> has no result() to return, so this branch must be discarded at compile time.
    // waitForFinished still rethrows an exception the work ended with, as result() does.
    if constexpr (std::is_void_v<T>) {
        future.waitForFinished();
    } else {
        return future.result();
    }
}

// Encodes a blank 120 by 160 page as PNG. The caller keeps these exact bytes and compares them
// with what comes back after the restart, so the picture is made once and never encoded a second
// time.
QByteArray pagePicture()
{
    QImage page(QSize(120, 160), QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save needs a device open for writing; the buffer then fills `bytes` directly.
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    return bytes;
}

// Follows one hymn and one text item from the studio's service to the database rows and the
// autosave file, then into a second StudioState. The hymn's page is put in the cache first,
// because the file leaves pictures out and the restored item must still have its page.
TEST(ProgramWiring, AnAutosaveReachesTheRowsAndTheFileAndComesBackWithItsPictures)
{
    app::installProgramServices();

    // A custom hymn with a sheet-music page, kept in the hymn cache as an import leaves it.
    const QString hymnId = QStringLiteral("custom_evening_hymn");
    const QByteArray page = pagePicture();
    // Awaited so that the hymn is stored before anything that follows can look it up.
    await(appDatabase().hymnsCache().insertOrUpdate(
        {.id = hymnId,
         .flatbufferBytes = HymnObjectBuilder{.id = hymnId,
                                              .title = QStringLiteral("Evening Hymn"),
                                              .parts = QList<HymnPartObjectBuilder>{HymnPartObjectBuilder{
                                                  .type = HymnPartype::Verse1,
                                                  .label = QStringLiteral("Verse 1"),
                                                  .content = QStringLiteral("Glory to thee"),
                                                  .assets = QList<AssetFileObjectBuilder>{{.data = page}}}}}
                                .toBytes()}));

    const PortionItem verse{.uniqueId = QStringLiteral("v1"),
                            .label = QStringLiteral("Verse 1"),
                            .content = QStringLiteral("Glory to thee"),
                            .assets = {page}};
    StudioState& studio = studioState();
    studio.addServiceItems({
        [&] {
            ServiceHymnItem item{
                {.uniqueId = QStringLiteral("hymn_1"), .label = QStringLiteral("Evening Hymn")}};
            // The id is the key the hymn was cached under, which ties this service item to the
            // cached page.
            item.metadata = HymnMetadata{.id = hymnId,
                                         .hymnalId = QStringLiteral("custom"),
                                         .title = QStringLiteral("Evening Hymn"),
                                         .isCustom = true};
            item.supportedPortions = {verse};
            item.portions = {verse};
            return item;
        }(),
        ServiceTextItem{{.uniqueId = QStringLiteral("text_1"), .label = QStringLiteral("Welcome")},
                        QStringLiteral("Welcome")},
    });
    // Both conditions are needed: the saved state must match the latest change, and no write may
    // still be under way when the rows and the file are read below.
    ASSERT_TRUE(waitFor([&] { return studio.isAutosaveCurrent() && !studio.isAutosaveRunning(); }));
    // Autosaving alone must not attach the service to a document of the user's.
    EXPECT_TRUE(std::holds_alternative<DocumentDetached>(studio.documentPersistenceMachine.state()));

    // The rows.
    const QList<SqlRow> sequences =
        await(appDatabase().customSelect(QStringLiteral("SELECT id FROM service_sequences")));
    ASSERT_EQ(sequences.size(), 1);
    EXPECT_EQ(sequences[0].text(QStringLiteral("id")), QStringLiteral("autosave"));
    const QList<SqlRow> items = await(appDatabase().customSelect(QStringLiteral(
        "SELECT id, item_type FROM service_items WHERE sequence_id = 'autosave' ORDER BY sort_order")));
    // ASSERT, since the lines below index into the list; ORDER BY sort_order makes those indexes
    // follow the service order.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].text(QStringLiteral("id")), QStringLiteral("hymn_1"));
    EXPECT_EQ(items[0].text(QStringLiteral("item_type")), QStringLiteral("hymn"));
    EXPECT_EQ(items[1].text(QStringLiteral("id")), QStringLiteral("text_1"));

    // The file, in the home's application data.
    const QString file = serviceOrderPersistence().getAutosaveFile();
    EXPECT_TRUE(file.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)));
    EXPECT_TRUE(file.startsWith(QDir::homePath()));
    QFile autosave(file);
    ASSERT_TRUE(autosave.open(QIODevice::ReadOnly));
    const ServiceOrderDocument written = serviceDocumentFromFileText(autosave.readAll());
    ASSERT_EQ(written.items.size(), 2U);
    const auto& writtenHymn = std::get<ServiceHymnItem>(written.items[0]);
    EXPECT_TRUE(writtenHymn.portions.at(0).assets.isEmpty()) << "pictures are not stored in the file";

    // A restart: a new studio state with the program's services restores the service, and the
    // hymn gets its page picture back.
    StudioState restarted(StudioServices::standard());
    // The first studio stays alive in this process, so the restart is a separate state object that
    // shares only what was stored.
    QFuture<void> init = restarted.init();
    ASSERT_TRUE(waitFor([&] { return init.isFinished(); }));
    ASSERT_EQ(restarted.serviceItems().size(), 2U);
    const auto* restored = std::get_if<ServiceHymnItem>(&restarted.serviceItems()[0]);
    ASSERT_NE(restored, nullptr);
    ASSERT_FALSE(restored->portions.empty());
    ASSERT_EQ(restored->portions[0].assets.size(), 1);
    EXPECT_EQ(restored->portions[0].assets[0], page);
}

// Gives both autosave sources content that the start refuses, then starts three times: the first
// makes the copies, the second must reuse them, and the third, after a good autosave, has nothing
// to report.
TEST(ProgramWiring, ARefusedAutosaveFileAndRowsAreKeptOnceAndTheStudioNamesTheCopies)
{
    app::installProgramServices();
    const QString file = serviceOrderPersistence().getAutosaveFile();
    const QString folder = QFileInfo(file).path();
    // Balanced brackets keep the text well-formed JSON: the items value is an array nested 100
    // levels deep, inside the outer object.
    const QByteArray deep = QByteArray(100, '[') + QByteArray(100, ']');
    const QByteArray hostileFile = R"({"version":1,"items":)" + deep + "}";
    {
        // The block closes the file, so its content is flushed before a start reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(hostileFile);
    }
    // Rows the database takes but the reader refuses: a service of more slides than allowed.
    QString manyLines = QStringLiteral("Amen");
    // With the first "Amen" this makes 400,001 lines in a single text item.
    for (int i = 0; i < 400'000; ++i) {
        manyLines += QStringLiteral("\nAmen");
    }
    // Written straight to the row store, because saveToAutosaveNow would also replace the file
    // prepared above.
    DatabaseAutosaveRowStore(appDatabase())
        .replaceAutosaveRows(autosaveRowsFromDocument(ServiceOrderDocument{
            .title = QStringLiteral("Too long"),
            .items = {ServiceTextItem{{.uniqueId = QStringLiteral("text_1")}, manyLines}},
            .savedAt = DateTime::now()}));

    const auto restart = [] {
        auto studio = std::make_unique<StudioState>(StudioServices::standard());
        QFuture<void> init = studio->init();
        EXPECT_TRUE(waitFor([&] { return init.isFinished(); }));
        return studio;
    };
    const std::unique_ptr<StudioState> first = restart();
    EXPECT_TRUE(first->serviceItems().empty());
    const QStringList copies = first->refusedAutosaveCopies();
    // The order matters to the checks below: the file's copy comes first, the rows' copy second.
    ASSERT_EQ(copies.size(), 2);
    EXPECT_TRUE(copies[0].startsWith(file + QStringLiteral(".refused-"))) << copies[0].toStdString();
    EXPECT_TRUE(copies[1].startsWith(QDir(folder).filePath(QStringLiteral("autosave_rows.refused-"))))
        << copies[1].toStdString();
    QFile fileCopy(copies[0]);
    ASSERT_TRUE(fileCopy.open(QIODevice::ReadOnly));
    EXPECT_EQ(fileCopy.readAll(), hostileFile);
    QFile rowsCopy(copies[1]);
    ASSERT_TRUE(rowsCopy.open(QIODevice::ReadOnly));
    EXPECT_TRUE(rowsCopy.readAll().contains("Too long"));

    // A second start refuses the same autosave again and names the same copies; none is added.
    const std::unique_ptr<StudioState> second = restart();
    EXPECT_EQ(second->refusedAutosaveCopies(), copies);
    // Counted on disk as well, so a further copy that the studio did not name would show.
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.refused-*")}, QDir::Files).size(), 2);

    // The next autosave replaces both; the copies stay.
    serviceOrderPersistence().saveToAutosaveNow(ServiceOrderDocument{.savedAt = DateTime::now()});
    // An empty service is a valid autosave, so this third start refuses nothing.
    EXPECT_TRUE(restart()->refusedAutosaveCopies().isEmpty());
    EXPECT_TRUE(QFile::exists(copies[0]) && QFile::exists(copies[1]));
}

} // namespace
} // namespace vsp
