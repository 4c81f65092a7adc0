// The usage report's save dialogs as the program opens them: the Hymn Analytics pane the
// program builds, with the program's own file dialogs, names what is being saved.

#include "app/ProgramServices.h"
#include "design/AppButton.h"
#include "shell/StudioPanes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace vsp {
namespace {

/// Presses the pane's button `label` and returns the title of the file dialog it opens, which
/// is then cancelled; empty when none opened.
QString titleOfDialogOpenedBy(QWidget& pane, const QString& label)
{
    design::AppButton* button = nullptr;
    for (design::AppButton* each : pane.findChildren<design::AppButton*>()) {
        button = each->label() == label ? each : button;
    }
    if (!button) {
        ADD_FAILURE() << "no button " << label.toStdString();
        return {};
    }
    QString title;
    QTimer poll;
    QDeadlineTimer guard(60'000);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(top); dialog && dialog->isVisible()) {
                title = dialog->windowTitle();
                dialog->reject();
                poll.stop();
                return;
            }
        }
        if (guard.hasExpired()) {
            poll.stop();
        }
    });
    poll.start(20);
    QTest::mouseClick(button, Qt::LeftButton);
    poll.stop();
    return title;
}

TEST(ReportDialogsWiring, TheUsageReportsSaveDialogsAreTitledForTheReport)
{
    app::installProgramServices();
    std::unique_ptr<QWidget> pane(shell::buildStudioRightPane(QStringLiteral("analytics")));
    ASSERT_NE(pane, nullptr);
    pane->resize(420, 900);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));

    EXPECT_EQ(titleOfDialogOpenedBy(*pane, QStringLiteral("Export CSV")),
              QStringLiteral("Save Usage Report"));
    EXPECT_EQ(titleOfDialogOpenedBy(*pane, QStringLiteral("PDF Summary")),
              QStringLiteral("Save Usage Summary"));
}

} // namespace
} // namespace vsp
