#include "remote/ui/ConnectedRemotesPane.h"

#include "model/PreferenceStore.h"
#include "remote/RemoteServerService.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vsp::remote {
namespace {

class ConnectedRemotesPaneTest : public ::testing::Test {
protected:
    MemoryPreferenceStore store;
    reactive::Value<bool> flag{false};
    RemoteServerService service{RemoteServiceDeps{.preferences = [this] { return &store; },
                                                  .isFlagEnabled = [this] { return flag.get(); }}};
    ConnectedRemotesPane pane{service};

    QStringList texts(const QString& objectName)
    {
        QStringList result;
        for (auto* label : pane.findChildren<QLabel*>(objectName)) {
            result << label->text();
        }
        return result;
    }
};

TEST_F(ConnectedRemotesPaneTest, DevicesShowTheirNamesAsPlainTextWithTheirRole)
{
    EXPECT_TRUE(pane.findChildren<QFrame*>(QStringLiteral("device")).isEmpty());
    service.clients.set({RemoteClientInfo{.id = QStringLiteral("a"),
                                          .name = QStringLiteral("<b>Phone</b>"),
                                          .platform = QStringLiteral("WEB"),
                                          .role = RemoteRole::Controller},
                         RemoteClientInfo{.id = QStringLiteral("b"),
                                          .name = QStringLiteral("Tablet"),
                                          .platform = QStringLiteral("android")}});
    const auto names = pane.findChildren<QLabel*>(QStringLiteral("deviceName"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0]->text(), QStringLiteral("<b>Phone</b>"));
    EXPECT_EQ(names[0]->textFormat(), Qt::PlainText);
    const auto controllers = pane.findChildren<QPushButton*>(QStringLiteral("roleController"));
    ASSERT_EQ(controllers.size(), 2);
    EXPECT_TRUE(controllers[0]->isChecked());
    EXPECT_FALSE(controllers[1]->isChecked());
    // The toggle asks the service; without a worker nothing changes and nothing breaks.
    controllers[1]->click();
    pane.findChildren<QPushButton*>(QStringLiteral("disconnect"))[0]->click();
    EXPECT_EQ(service.clients.peek().size(), 2u);
    service.clients.set({});
    EXPECT_TRUE(pane.findChildren<QFrame*>(QStringLiteral("device")).isEmpty());
}

TEST_F(ConnectedRemotesPaneTest, SwitchWithTheFlagOffShowsTheFailure)
{
    auto* sw = pane.findChild<QCheckBox*>(QStringLiteral("serverSwitch"));
    ASSERT_TRUE(sw);
    sw->setChecked(true);
    EXPECT_EQ(service.phase.peek(), RemoteServerPhase::Failed);
    EXPECT_FALSE(sw->isChecked());
    EXPECT_EQ(service.lastError.peek(), QStringLiteral("Mobile app remote control is disabled"));
}

TEST_F(ConnectedRemotesPaneTest, NameDialogTrimsAndRefusesBlanks)
{
    const QString before = service.serverName.peek();
    QWidget* dialog = pane.showNameDialog();
    auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("nameField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), before);
    field->setText(QStringLiteral("   "));
    dialog->findChild<QPushButton*>(QStringLiteral("save"))->click();
    EXPECT_EQ(service.serverName.peek(), before);
    EXPECT_TRUE(dialog->isVisible());
    field->setText(QStringLiteral("  Main Hall  "));
    dialog->findChild<QPushButton*>(QStringLiteral("save"))->click();
    EXPECT_EQ(service.serverName.peek(), QStringLiteral("Main Hall"));
    EXPECT_EQ(pane.findChild<QLabel*>(QStringLiteral("serverName"))->text(), QStringLiteral("Main Hall"));
}

TEST(ConnectionQrImage, DecodesToThePayload)
{
    const QString payload = QStringLiteral("http://127.0.0.1:4848/remote?role=controller&pin=012345");
    const QImage image = connectionQrImage(payload);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 180);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white)) << "a white quiet zone";
    const QString zbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    if (zbar.isEmpty()) {
        GTEST_SKIP() << "zbarimg is not installed";
    }
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("qr.png"));
    ASSERT_TRUE(image.save(file));
    QProcess process;
    process.start(zbar, {QStringLiteral("--quiet"), QStringLiteral("--raw"), file});
    ASSERT_TRUE(process.waitForFinished(10'000));
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(), payload);
}

} // namespace
} // namespace vsp::remote
