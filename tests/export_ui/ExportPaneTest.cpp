#include "export/ui/ExportPane.h"

#include "design/AppButton.h"
#include "design/StatusBadge.h"
#include "design/Theme.h"
#include "model/Scheduler.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QLabel>
#include <QPromise>
#include <gtest/gtest.h>
#include <memory>

namespace vsp::exportui {
namespace {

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

class ExportPaneTest : public ::testing::Test {
protected:
    ExportPaneTest()
        : studio([this] {
            StudioServices s;
            s.scheduler = &scheduler;
            return s;
        }())
    {
        design::themeManager().setMode(design::ThemeMode::Dark);
    }

    ExportPaneServices services()
    {
        return ExportPaneServices{
            .studio = &studio,
            .runExport =
                [this](QWidget*, SlideExportFormat format) {
                    started.push_back(format);
                    studio.isExportingPptx.set(true);
                    studio.exportProgressText.set(QStringLiteral("Rendering slide image 1 of 2..."));
                    promise = std::make_shared<QPromise<void>>();
                    promise->start();
                    return promise->future();
                },
            .cancelExport = [this] { ++cancels; },
            .isPdfEnabled = [this] { return pdf; },
        };
    }

    ManualScheduler scheduler;
    StudioState studio;
    std::vector<SlideExportFormat> started;
    std::shared_ptr<QPromise<void>> promise;
    int cancels = 0;
    bool pdf = false;
};

TEST_F(ExportPaneTest, CardsFollowTheServiceAndARunningExportShowsItsProgress)
{
    EXPECT_EQ(buildExportPane("present", services()), nullptr);
    std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
    ASSERT_TRUE(pane);
    pane->resize(380, 900);
    EXPECT_EQ(buttonLabels(pane.get(), true),
              QStringList({"Export to PowerPoint (.pptx)", "Export Slide Images (.zip)"}));
    for (auto* button : pane->findChildren<design::AppButton*>()) {
        EXPECT_FALSE(button->isEnabled() && button->isVisibleTo(pane.get()))
            << "an empty service exports nothing";
    }
    studio.serviceItems.set({ServiceTextItem{.uniqueId = "a", .label = "a", .content = "Hello"}});
    QStringList badges;
    for (auto* badge : pane->findChildren<design::StatusBadge*>()) {
        badges << badge->label();
    }
    EXPECT_TRUE(badges.contains("1 items"));
    EXPECT_TRUE(badges.contains("16:9 Widescreen"));

    design::AppButton* zip = nullptr;
    for (auto* button : pane->findChildren<design::AppButton*>()) {
        zip = button->label() == "Export Slide Images (.zip)" ? button : zip;
    }
    ASSERT_TRUE(zip);
    ASSERT_TRUE(zip->isEnabled());
    zip->click();
    ASSERT_EQ(started, std::vector<SlideExportFormat>{SlideExportFormat::zip});
    EXPECT_TRUE(buttonLabels(pane.get(), true).contains("Cancel"));
    bool progressShown = false;
    for (auto* label : pane->findChildren<QLabel*>()) {
        progressShown |= label->isVisibleTo(pane.get()) && label->text() == "Rendering slide image 1 of 2...";
    }
    EXPECT_TRUE(progressShown);
    if (const QString look = qEnvironmentVariable("VSP_EXPORT_LOOK_DIR"); !look.isEmpty()) {
        pane->grab().save(look + "/export_pane.png");
    }

    // Leaving the pane cancels the export it started.
    pane.reset();
    EXPECT_EQ(cancels, 1);
}

TEST_F(ExportPaneTest, PdfCardOnlyWithItsFlag)
{
    pdf = true;
    std::unique_ptr<QWidget> pane(buildExportPane("export", services()));
    EXPECT_EQ(buttonLabels(pane.get(), true),
              QStringList({"Export to PowerPoint (.pptx)", "Export to PDF Document (.pdf)",
                           "Export Slide Images (.zip)"}));
}

} // namespace
} // namespace vsp::exportui
