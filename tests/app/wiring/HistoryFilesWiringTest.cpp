// The history pane the program builds, with the program's own file commands: its Save, Save As
// and Open buttons write and read the service files a user finds in the home's folders. Only
// the native file dialog is answered by the test.

#include "app/ProgramServices.h"
#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "documents/FileDialogs.h"
#include "documents/ServiceOrderPersistence.h"
#include "shell/StudioPanes.h"
#include "studio/StudioState.h"
#include "WiringSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace vsp {
namespace {

using wiring::waitFor;

/// The user's answers to the file dialogs, one path at a time.
struct AnsweringDialogs : FileDialogs {
    std::optional<QString> saveTo{};
    std::optional<QString> openFrom{};
    int saveAsked = 0;
    std::optional<QString> chooseSaveLocation(const QString&, const QString&, const FileTypeGroup&) override
    {
        ++saveAsked;
        return saveTo;
    }
    std::optional<QString> chooseFileToOpen(const FileTypeGroup&) override { return openFrom; }
};

void press(QWidget& pane, const QString& label)
{
    for (design::AppButton* button : pane.findChildren<design::AppButton*>()) {
        if (button->label() == label) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << label.toStdString();
}

QStringList itemIds(const std::vector<ServiceItem>& items)
{
    QStringList ids;
    for (const ServiceItem& item : items) {
        ids << itemUniqueId(item);
    }
    return ids;
}

std::optional<ServiceOrderDocument> fileOnDisk(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return serviceDocumentFromFileText(file.readAll());
}

TEST(HistoryFilesWiring, ThePanesFileButtonsWriteAndReadTheServiceFilesInTheHome)
{
    app::installProgramServices();
    auto dialogs = std::make_shared<AnsweringDialogs>();
    serviceOrderPersistence().setFileDialogs(dialogs);

    StudioState& studio = studioState();
    studio.addServiceItems(
        {ServiceTextItem{{.uniqueId = QStringLiteral("history_welcome"), .label = QStringLiteral("Welcome")},
                         QStringLiteral("Welcome to evening prayer")}});
    const QStringList before = itemIds(studio.serviceItems.peek());
    ASSERT_TRUE(before.contains(QStringLiteral("history_welcome")));

    std::unique_ptr<QWidget> pane(shell::buildStudioRightPane(QStringLiteral("history")));
    ASSERT_NE(pane, nullptr);
    ASSERT_FALSE(pane->findChildren<design::AppButton*>().isEmpty())
        << "the real history pane, not a placeholder";

    // Save without an attached file asks where, writes there and attaches the file.
    const QString documents = QDir::homePath() + QStringLiteral("/Documents");
    const QString first = documents + QStringLiteral("/evening.vsp");
    dialogs->saveTo = first;
    press(*pane, QStringLiteral("Save Service"));
    ASSERT_TRUE(waitFor([&] { return studio.currentOpenedFile.peek() == std::optional<QString>(first); }));
    std::optional<ServiceOrderDocument> saved = fileOnDisk(first);
    ASSERT_TRUE(saved.has_value()) << "the saved file is on disk";
    EXPECT_EQ(itemIds(saved->items), before);

    // Save As writes a second file and attaches that one.
    const QString second = documents + QStringLiteral("/evening copy.vsp");
    dialogs->saveTo = second;
    press(*pane, QStringLiteral("Save Service As..."));
    ASSERT_TRUE(waitFor([&] { return studio.currentOpenedFile.peek() == std::optional<QString>(second); }));
    saved = fileOnDisk(second);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(itemIds(saved->items), before);

    // Open brings the first file's service back over a changed one.
    studio.addServiceItems(
        {ServiceTextItem{{.uniqueId = QStringLiteral("history_notices"), .label = QStringLiteral("Notices")},
                         QStringLiteral("Notices")}});
    ASSERT_NE(itemIds(studio.serviceItems.peek()), before);
    dialogs->openFrom = first;
    press(*pane, QStringLiteral("Open Service"));
    ASSERT_TRUE(waitFor([&] { return studio.currentOpenedFile.peek() == std::optional<QString>(first); }));
    EXPECT_EQ(itemIds(studio.serviceItems.peek()), before);
}

TEST(HistoryFilesWiring, SaveAfterNewServiceAsksForANameAndUndoBringsTheFileBack)
{
    app::installProgramServices();
    auto dialogs = std::make_shared<AnsweringDialogs>();
    serviceOrderPersistence().setFileDialogs(dialogs);
    StudioState& studio = studioState();
    std::unique_ptr<QWidget> pane(shell::buildStudioRightPane(QStringLiteral("history")));
    ASSERT_NE(pane, nullptr);
    pane->resize(500, 900);
    pane->show();

    // "Easter Sunday.vsp" with two items, written and opened with the pane's own buttons.
    const QString easter = QDir::homePath() + QStringLiteral("/Documents/Easter Sunday.vsp");
    studio.loadFromDocument(ServiceOrderDocument{
        .items = {
            ServiceTextItem{{.uniqueId = QStringLiteral("easter_1"), .label = QStringLiteral("Call")},
                            QStringLiteral("He is risen")},
            ServiceTextItem{{.uniqueId = QStringLiteral("easter_2"), .label = QStringLiteral("Blessing")},
                            QStringLiteral("Go in peace")}}});
    dialogs->saveTo = easter;
    press(*pane, QStringLiteral("Save Service As..."));
    ASSERT_TRUE(waitFor([&] { return studio.currentOpenedFile.peek() == std::optional<QString>(easter); }));
    dialogs->openFrom = easter;
    press(*pane, QStringLiteral("Open Service"));
    ASSERT_TRUE(waitFor([&] { return studio.serviceItems.peek().size() == 2; }));
    const QStringList finished = itemIds(studio.serviceItems.peek());

    // New Service, confirmed in its dialog.
    press(*pane, QStringLiteral("New Service"));
    design::AppConfirmDialog* confirm = nullptr;
    ASSERT_TRUE(waitFor([&] {
        const QList<design::AppDialog*> open = design::AppDialog::openDialogs(pane.get());
        confirm = open.isEmpty() ? nullptr : open.back()->findChild<design::AppConfirmDialog*>();
        return confirm != nullptr;
    }));
    QTest::mouseClick(confirm->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return studio.serviceItems.peek().empty(); }));
    EXPECT_EQ(studio.currentOpenedFile.peek(), std::nullopt);

    // One new item, then Save: it asks for a name; cancelled, the finished file is untouched.
    studio.addServiceItems(
        {ServiceTextItem{{.uniqueId = QStringLiteral("next_1"), .label = QStringLiteral("Welcome")},
                         QStringLiteral("Welcome")}});
    dialogs->saveTo.reset();
    dialogs->saveAsked = 0;
    press(*pane, QStringLiteral("Save Service"));
    ASSERT_TRUE(waitFor([&] { return dialogs->saveAsked == 1; })) << "the save asks where";
    std::optional<ServiceOrderDocument> onDisk = fileOnDisk(easter);
    ASSERT_TRUE(onDisk.has_value());
    EXPECT_EQ(itemIds(onDisk->items), finished);

    // Undo the item, then the New Service: the two items and their file come back together.
    press(*pane, QStringLiteral("Undo"));
    press(*pane, QStringLiteral("Undo"));
    ASSERT_TRUE(waitFor([&] { return itemIds(studio.serviceItems.peek()) == finished; }));
    EXPECT_EQ(studio.currentOpenedFile.peek(), std::optional<QString>(easter));
}

} // namespace
} // namespace vsp
