/*
 * Connects the studio's export and import commands to the services that do the work, and turns
 * their outcome into toasts. An exporter copies what it needs from the job, starts the export and
 * handles the result in a continuation on the view, or on the application when there is no view.
 * The import runs in the same shape: pictures are read off the UI thread, then added to the
 * service in the continuation. Failures are caught there, so callers get an empty optional or 0
 * instead of an exception.
 */
#include "shell/SlideExporters.h"

#include "accounts/AccountState.h"
#include "design/AppLocalizations.h"
#include "design/AppToast.h"
#include "diagnostics/FeatureFlagContext.h"
#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/VspFlag.h"
#include "hymns/SlideCompiler.h"
#include "model/PoolWork.h"
#include "shell/CommandSurfaces.h"
#include "studio/StudioState.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace vsp::shell {
namespace {

// The success text and the interaction ids of one format's toasts. There is no failure text,
// because that one is built from the error's message.
struct ToastTexts {
    QString success;
    QString successId;
    QString errorId;
};

ToastTexts toastTexts(ExportType type)
{
    switch (type) {
    case ExportType::zip:
        return {QStringLiteral("Slide images ZIP exported!"),
                QStringLiteral("slide_export.zip_toast.dismiss"),
                QStringLiteral("slide_export.zip_error_toast.dismiss")};
    case ExportType::pdf:
        return {QStringLiteral("PDF presentation exported!"),
                QStringLiteral("slide_export.pdf_toast.dismiss"),
                QStringLiteral("slide_export.pdf_error_toast.dismiss")};
    case ExportType::pptx:
        // Leaves the switch for the return below, so the function has a value on every path and
        // the switch needs no default that would hide a new format from the compiler's check.
        break;
    }
    return {QStringLiteral("PPTX presentation exported!"), QStringLiteral("pptx_export.toast.dismiss"),
            QStringLiteral("pptx_export.error_toast.dismiss")};
}

QString missingPicturesText(int missing)
{
    return missing == 1 ? QStringLiteral("1 picture could not be loaded and is missing")
                        : QStringLiteral("%1 pictures could not be loaded and are missing").arg(missing);
}

// The returned function holds its own copies of the type and folder, so it can be stored and run
// many times.
Exporter exporterOf(ExportType type, const QString& folder)
{
    return [type, folder](const ExportJob& job) -> QFuture<std::optional<QString>> {
        // The job is only a reference, while the cancel check runs during the export; the token is
        // therefore copied into it. A job without a token can't be cancelled through this check.
        const auto token = job.token;
        // The view may be closed while the export runs; the guarded pointer becomes null then.
        const QPointer<QWidget> view = job.context;
        SlideExportRequest request{
            .sheetMusicStyle = job.sheetMusicStyle,
            .slideStyle = job.slideStyle,
            .slides = job.slides,
            .isWidescreen = job.isWidescreen,
            .isCancelled = [token] { return token && token->isCancelled(); },
            .onExportingChanged = job.onExportingChanged,
            .onProgressChanged = job.onProgressChanged,
            .folder = folder,
            .pdfEnabled = isPdfSlideExportEnabled(),
        };
        // The continuation takes the future and not its value, so it runs after a failure as well.
        // Its context object puts it on that object's thread, where the toasts can be shown.
        return exportSlides(type, std::move(request))
            .then(view ? static_cast<QObject*>(view.data()) : static_cast<QObject*>(qApp),
                  [type, view](QFuture<SlideExportResult> done) -> std::optional<QString> {
                      const ToastTexts texts = toastTexts(type);
                      try {
                          // Rethrows what the export threw, which is how the handlers below get to
                          // see it.
                          const SlideExportResult result = done.result();
                          // Only the toast depends on the view; the path is returned either way.
                          if (view) {
                              design::AppToastOptions options{.subtitle = result.path,
                                                              .variant = design::AppToastVariant::Success,
                                                              .interactionId = texts.successId};
                              if (result.missingPictures > 0) {
                                  // Two missing pictures give the path on one line and "2 pictures
                                  // could not be loaded and are missing" on the next.
                                  options.subtitle +=
                                      QLatin1Char('\n') + missingPicturesText(result.missingPictures);
                              }
                              design::showAppToast(view, texts.success, options);
                          }
                          return result.path;
                      } catch (const ExportCancelledException&) {
                          // Stands ahead of the general handler so that a cancelled export is not
                          // reported as a failure.
                          return std::nullopt;
                      } catch (const std::exception& error) {
                          const QString message = QString::fromUtf8(error.what());
                          if (view) {
                              design::showAppToast(view,
                                                   design::AppLocalizations::of(view).exportError(message),
                                                   {.variant = design::AppToastVariant::Destructive,
                                                    .interactionId = texts.errorId});
                          }
                          return std::nullopt;
                      }
                  });
    };
}

} // namespace

std::map<ExportType, Exporter> slideExporters(const QString& folder)
{
    // Every export type needs an entry here: exportPaneServices looks formats up with at(), which
    // throws for a missing one.
    return {{ExportType::zip, exporterOf(ExportType::zip, folder)},
            {ExportType::pdf, exporterOf(ExportType::pdf, folder)},
            {ExportType::pptx, exporterOf(ExportType::pptx, folder)}};
}

QFuture<int> importSlideFiles(QWidget* context, StudioState* studio, const QStringList& files,
                              const QString& importFolder)
{
    // Guarded for the toasts alone. `studio` is kept as a plain pointer and must live until the
    // future ends.
    const QPointer<QWidget> view(context);
    const QString folder = importFolder.isEmpty() ? defaultSlideImportFolder() : importFolder;
    // The work gets copies of the list and the folder, since it outlasts this call.
    return runOneOff([files, folder] { return importSlidePictures(files, folder); })
        .then(view ? static_cast<QObject*>(view.data()) : static_cast<QObject*>(qApp),
              [view, studio](QFuture<std::vector<ServiceImageItem>> done) {
                  try {
                      const std::vector<ServiceImageItem> imported = done.result();
                      if (imported.empty()) {
                          // Nothing was read and nothing was thrown: the service stays as it is
                          // and no toast appears.
                          return 0;
                      }
                      // A refused import is told by the studio's refusal alone.
                      if (!studio->addServiceItems(
                              std::vector<ServiceItem>(imported.begin(), imported.end()))) {
                          return 0;
                      }
                      const int n = static_cast<int>(imported.size());
                      if (view) {
                          // One picture reads "Imported 1 Slide", three read "Imported 3 Slides".
                          design::showAppToast(
                              view, QStringLiteral("Imported %1 Slide%2").arg(n).arg(n == 1 ? "" : "s"),
                              {.subtitle =
                                   QStringLiteral("Added to the service order, sorted alphanumerically.")});
                      }
                      return n;
                  } catch (const NoSlideImagesFound& none) {
                      // Caught before the general handler to give it a title of its own; the
                      // message of the exception becomes the subtitle.
                      if (view) {
                          design::showAppToast(view, QStringLiteral("No Slide Images Found"),
                                               {.subtitle = QString::fromUtf8(none.what())});
                      }
                  } catch (const std::exception& error) {
                      if (view) {
                          design::showAppToast(view, QStringLiteral("Import Failed"),
                                               {.subtitle = QStringLiteral("Error importing slide images: ") +
                                                            QString::fromUtf8(error.what())});
                      }
                  }
                  // Both handlers end here, so a failed import and a refused one give the caller
                  // the same 0.
                  return 0;
              });
}

QString slideImportNameFilter()
{
    // The label names five of the patterns; the last group in brackets is what the picker admits,
    // and HideNameFilterDetails shows only the text before it.
    return QStringLiteral("Slide Images & ZIP Archives (*.zip, *.png, *.jpg, *.jpeg, *.webp) "
                          "(*.zip *.png *.jpg *.jpeg *.webp *.bmp *.gif)");
}

std::function<void(QWidget* context)> slideImportCommand(StudioState* studio, const QString& importFolder)
{
    return [studio, importFolder](QWidget* context) {
        const QStringList files =
            QFileDialog::getOpenFileNames(context, QStringLiteral("Import Slide Images"), QString(),
                                          slideImportNameFilter(), nullptr, QFileDialog::HideNameFilterDetails);
        // An empty list means the dialog was cancelled. If the context was hidden while the dialog
        // was open, the chosen files are dropped as well.
        if (files.isEmpty() || !context || !context->isVisible()) {
            return;
        }
        // The future is not kept: the import carries on by itself and reports through its toasts.
        importSlideFiles(context, studio, files, importFolder);
    };
}

exportui::ExportPaneServices exportPaneServices()
{
    // The studio and the cancellation are handed over as addresses, so they must outlive the pane.
    // Purchases and the PDF flag are asked for at each call, so a change after this point still
    // counts.
    return exportui::ExportPaneServices{
        .studio = &studioState(),
        .runExporter = [](const exportui::ExportPaneJob& job) -> QFuture<std::optional<QString>> {
            // Built at the first export and shared by later ones, with the default folder.
            static const std::map<ExportType, Exporter> exporters = slideExporters();
            return exporters.at(job.format)(job);
        },
        .activeExport = &studioCommands().exportCancellation(),
        .compileSlides = [](const std::vector<ServiceItem>& items,
                            const SlideStyle& style) { return compilePresentationSlides(items, style); },
        .isPurchased = [](const QString& hymnId) { return accountState().isPurchased(hymnId); },
        .isPdfEnabled = [] { return featureFlagService().isEnabled(VspFlag::exportPdf); },
    };
}

} // namespace vsp::shell
