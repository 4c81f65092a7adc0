/*
 * Asks the user for a path through Qt's file dialogs and turns the empty string Qt returns on
 * cancel into an empty optional. Both dialogs take their parent window and filter from the same
 * helpers and start in the documents folder. The install function hands an instance to the
 * service-order persistence.
 */
#include "shell/QtFileDialogs.h"

#include "documents/ServiceOrderPersistence.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace vsp::shell {

// Qt separates patterns with spaces: the label "Service (*.vsp, *.json)" with extensions vsp and
// json becomes "Service (*.vsp *.json)".
QString QtFileDialogs::filterOf(const FileTypeGroup& group)
{
    QStringList patterns;
    for (const QString& extension : group.extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    // The label may already name the patterns ("Vesperline Service (*.vsp, *.json)"): Qt reads the
    // last parenthesis as the pattern list, so it is replaced by a plain one.
    QString label = group.label;
    // Only a parenthesis that ends the label is cut, so "Notes (old) files" stays whole.
    if (const qsizetype open = label.lastIndexOf(QLatin1String(" ("));
        open > 0 && label.endsWith(QLatin1Char(')'))) {
        label.truncate(open);
    }
    return QStringLiteral("%1 (%2)").arg(label, patterns.join(QLatin1Char(' ')));
}

QWidget* QtFileDialogs::parentWidget() const
{
    // Without a parent the active window is used; that can be null, and the dialog then has no
    // parent.
    return parent_ ? parent_->window() : QApplication::activeWindow();
}

std::optional<QString> QtFileDialogs::chooseSaveLocation(const QString& title, const QString& suggestedName,
                                                         const FileTypeGroup& group)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path = QFileDialog::getSaveFileName(parentWidget(), title,
                                                      QDir(folder).filePath(suggestedName), filterOf(group));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<QString> QtFileDialogs::chooseFileToOpen(const FileTypeGroup& group)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString path =
        QFileDialog::getOpenFileName(parentWidget(), QStringLiteral("Open Service"), folder, filterOf(group));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    return path;
}

void installQtFileDialogs(QWidget* parent)
{
    serviceOrderPersistence().setFileDialogs(std::make_shared<QtFileDialogs>(parent));
}

} // namespace vsp::shell
