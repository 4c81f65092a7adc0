/*
 * Shows the history pane: service file buttons, undo and redo, and the list of checkpoints that
 * can be restored. The file buttons, except for duplicating, run callbacks supplied by the owner;
 * the other actions go straight to the studio state. Changes come back through two reactive
 * effects: one enables the undo and redo buttons, the other queues a rebuild of the checkpoint
 * list on the event loop. A click therefore never edits the list itself; it changes the studio and
 * the list follows.
 */
#include "documents/ui/HistoryFilesPane.h"

#include "design/AppButton.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "model/DateTime.h"
#include "model/Reactive.h"
#include "studio/StudioState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace vsp::documents_ui {

namespace {

// Every toast of this pane carries this one id, whichever action raised it.
const QString kToastId = QStringLiteral("history_files_pane.close.click");

/// "HH:MM:SS" of the instant in local time.
QString clockTime(const DateTime& instant)
{
    // Converts to local time before splitting into fields, then pads each field to two digits, so
    // 9 h 5 min 3 s gives "09:05:03". The date is dropped, so checkpoints of different days can
    // show the same time.
    const DateTime::Fields f = instant.toLocal().fields();
    return QStringLiteral("%1:%2:%3")
        .arg(f.hour, 2, 10, QLatin1Char('0'))
        .arg(f.minute, 2, 10, QLatin1Char('0'))
        .arg(f.second, 2, 10, QLatin1Char('0'));
}

void toast(QWidget* context, const QString& title, const QString& subtitle)
{
    design::showAppToast(context, title, {.subtitle = subtitle, .interactionId = kToastId});
}

QLabel* mutedLine(const QString& text, QWidget* parent)
{
    auto* label = design::makeParagraph(text, design::uiFont(12), 1.4, Qt::AlignLeft, parent);
    // The colour is set inside the theme callback, from the theme passed in, rather than once at
    // construction.
    design::bindTheme(label,
                      [label](const design::Theme& t) { design::setTextColor(label, t.mutedForeground); });
    return label;
}

/// One bordered checkpoint row: title and details on the left, "Restore" on the right.
class CheckpointRow : public QWidget {
public:
    CheckpointRow(const QString& title, const QString& details, std::function<void()> onRestore,
                  QWidget* parent)
        : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 8, 8, 8);
        row->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        title_ = new QLabel(title, this);
        // The title is free text. QLabel's default format guesses whether a string is rich text
        // and would render tags found in it; plain text shows them literally.
        title_->setTextFormat(Qt::PlainText);
        title_->setFont(design::uiFont(12, 700));
        details_ = new QLabel(details, this);
        details_->setTextFormat(Qt::PlainText);
        details_->setFont(design::uiFont(11));
        texts->addWidget(title_);
        texts->addWidget(details_);
        // Stretch 1 gives the texts the spare width, which keeps the button at the right edge.
        row->addLayout(texts, 1);
        row->addWidget(
            new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                   .size = design::AppButtonSize::Sm,
                                   .onPressed = std::move(onRestore),
                                   .label = QStringLiteral("Restore"),
                                   .interactionId = QStringLiteral("history_files_pane.restore.click")},
                                  this));
        // The labels take their colours here, but the border is drawn in paintEvent() from the
        // current theme, so a repaint has to be requested as well.
        design::bindTheme(this, [this](const design::Theme& t) {
            design::setTextColor(title_, t.foreground);
            design::setTextColor(details_, t.mutedForeground);
            update();
        });
    }

    // Joins title and details with a newline; this is the form checkpointTexts() returns for each
    // row.
    QString text() const { return title_->text() + QLatin1Char('\n') + details_->text(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::Theme& theme = design::currentTheme();
        // The fill is transparent, so only the border is drawn and the card behind shows through.
        design::paintSurface(painter, QRectF(rect()), theme.radiusMd, Qt::transparent, theme.border);
    }

private:
    QLabel* title_ = nullptr;
    QLabel* details_ = nullptr;
};

} // namespace

struct HistoryFilesPane::Subscriptions {
    reactive::Effect undoRedo;
    reactive::Effect checkpoints;
    // True from the moment a rebuild is posted until it starts. Three list changes within one
    // event-loop turn thus cause one rebuild, which reads the newest list.
    bool rebuildQueued = false;
};

// Button callbacks and effects keep using `studio` after construction, so it must outlive the
// pane. The widgets are built first and the effects created last, because the effects work on
// those widgets.
HistoryFilesPane::HistoryFilesPane(StudioState& studio, HistoryFileActions actions, QWidget* parent)
    : QWidget(parent)
    , studio_(studio)
    , actions_(std::move(actions))
    , subscriptions_(std::make_unique<Subscriptions>())
{
    // Created without a parent, since it is handed to the PaneShell as its child once it is
    // filled.
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(12);
    column->addWidget(
        mutedLine(QStringLiteral("Manage backups, undo actions, and autosaved checkpoints."), body));

    // Service file actions.
    auto* files = new QWidget();
    auto* fileColumn = new QVBoxLayout(files);
    fileColumn->setContentsMargins(0, 0, 0, 0);
    fileColumn->setSpacing(8);
    // Takes a pointer to a member of HistoryFileActions, so each button only names the callback it
    // runs. The click looks that member up in `actions_`, does nothing if the function is empty,
    // and otherwise passes this pane as the widget argument.
    auto fileButton = [this, files, fileColumn](design::AppButtonVariant variant, const QString& label,
                                                design::Icon icon, const QString& id,
                                                std::function<void(QWidget*)> HistoryFileActions::*action) {
        fileColumn->addWidget(new design::AppButton({.variant = variant,
                                                     .onPressed =
                                                         [this, action] {
                                                             if (const auto& run = actions_.*action) {
                                                                 run(this);
                                                             }
                                                         },
                                                     .label = label,
                                                     .leadingIcon = icon,
                                                     .expand = true,
                                                     .interactionId = id},
                                                    files));
    };
    // Shared by the three outline buttons of this card: save as, open and duplicate.
    const QString outlineId = QStringLiteral("history_files_pane.outline_button.click");
    fileButton(design::AppButtonVariant::Primary, QStringLiteral("Save Service"), design::icons::Save,
               QStringLiteral("history_files_pane.primary_button.click"), &HistoryFileActions::save);
    fileButton(design::AppButtonVariant::Outline, QStringLiteral("Save Service As..."), design::icons::Save,
               outlineId, &HistoryFileActions::saveAs);
    fileButton(design::AppButtonVariant::Outline, QStringLiteral("Open Service"), design::icons::FolderOpen,
               outlineId, &HistoryFileActions::open);
    // Built by hand because duplicating is done by the pane itself, while fileButton() accepts
    // only members of HistoryFileActions.
    fileColumn->addWidget(new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                                 .onPressed = [this] { duplicateService(); },
                                                 .label = QStringLiteral("Duplicate Current Service"),
                                                 .leadingIcon = design::icons::Files,
                                                 .expand = true,
                                                 .interactionId = outlineId},
                                                files));
    fileButton(design::AppButtonVariant::Destructive, QStringLiteral("New Service"), design::icons::FilePlus,
               QStringLiteral("history_files_pane.destructive_button.click"),
               &HistoryFileActions::newService);
    column->addWidget(new design::PanelCard(
        {.title = QStringLiteral("Service File Actions"), .icon = design::icons::Save, .child = files},
        body));

    // Undo and redo.
    auto* revision = new QWidget();
    auto* revisionColumn = new QVBoxLayout(revision);
    revisionColumn->setContentsMargins(0, 0, 0, 0);
    revisionColumn->setSpacing(8);
    revisionColumn->addWidget(
        mutedLine(QStringLiteral("Undo or redo state modifications during your editing session."), revision));
    auto* undoRedo = new QHBoxLayout();
    undoRedo->setSpacing(8);
    // Both buttons are kept in members so that the effect below can enable and disable them.
    undo_ = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                   .onPressed = [this] { studio_.undo(); },
                                   .label = QStringLiteral("Undo"),
                                   .leadingIcon = design::icons::Undo,
                                   .expand = true,
                                   .interactionId = QStringLiteral("history_files_pane.undo.click")},
                                  revision);
    redo_ = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                   .onPressed = [this] { studio_.redo(); },
                                   .label = QStringLiteral("Redo"),
                                   .leadingIcon = design::icons::Redo,
                                   .expand = true,
                                   .interactionId = QStringLiteral("history_files_pane.redo.click")},
                                  revision);
    // Equal stretch factors split the row evenly between the two buttons.
    undoRedo->addWidget(undo_, 1);
    undoRedo->addWidget(redo_, 1);
    revisionColumn->addLayout(undoRedo);
    column->addWidget(new design::PanelCard(
        {.title = QStringLiteral("History & Revision"), .icon = design::icons::History, .child = revision},
        body));

    // Checkpoints.
    checkpointList_ = new QWidget();
    checkpointLayout_ = new QVBoxLayout(checkpointList_);
    checkpointLayout_->setContentsMargins(0, 0, 0, 0);
    checkpointLayout_->setSpacing(6);
    auto* snapshot =
        new design::AppButton({.variant = design::AppButtonVariant::Ghost,
                               .size = design::AppButtonSize::Sm,
                               .onPressed = [this] { takeSnapshot(); },
                               .label = QStringLiteral("Snapshot"),
                               .leadingIcon = design::icons::Bookmark,
                               .interactionId = QStringLiteral("history_files_pane.ghost_button.click")});
    column->addWidget(new design::PanelCard({.title = QStringLiteral("Checkpoints & Versions"),
                                             .icon = design::icons::Layers,
                                             .trailing = snapshot,
                                             .child = checkpointList_},
                                            body));
    // Takes up the spare height, so the cards stay together at the top when the pane is taller
    // than they are.
    column->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new design::PaneShell({.title = QStringLiteral("History"),
                                             .icon = design::icons::History,
                                             .child = body,
                                             .scrollable = true},
                                            this));

    // Reading both values with get() inside the effect ties it to them, so the buttons are set
    // again when either one changes.
    subscriptions_->undoRedo = reactive::effect([this] {
        undo_->setEnabled(studio_.canUndo.get());
        redo_->setEnabled(studio_.canRedo.get());
    });
    subscriptions_->checkpoints = reactive::effect([this] {
        // The value is dropped on purpose: the read only registers the dependency. The rows are
        // built later from peek().
        studio_.checkpoints.get();
        // A restore button may be the one whose click changed the list: rebuild after it returns.
        if (!subscriptions_->rebuildQueued) {
            subscriptions_->rebuildQueued = true;
            // A zero timer fires once control is back in the event loop. Passing `this` as the
            // context makes Qt drop the call if the pane is destroyed first.
            QTimer::singleShot(0, this, [this] {
                // Cleared before the rebuild, so that a change arriving while it runs can queue
                // another one.
                subscriptions_->rebuildQueued = false;
                rebuildCheckpoints();
            });
        }
    });
    // Fills the list right away; a queued rebuild would leave it empty until the event loop runs.
    rebuildCheckpoints();
}

// Defined here because unique_ptr needs the complete Subscriptions type to delete it. Members are
// destroyed before the QWidget base deletes its children, so the effects go before the widgets
// they use.
HistoryFilesPane::~HistoryFilesPane() = default;

// Discards every row and builds new ones in the order of the studio's list; no row is reused or
// compared.
void HistoryFilesPane::rebuildCheckpoints()
{
    // takeAt() returns null once the layout is empty, which ends the loop. It detaches the item
    // only: the widget remains a child of the container and has to be removed separately.
    while (QLayoutItem* item = checkpointLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // deleteLater() waits for the event loop, so without hiding, the old row could still
            // be seen among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // After takeAt() the item belongs to the caller. Deleting it does not delete the widget it
        // wrapped.
        delete item;
    }
    const std::vector<ServiceOrderDocument>& checkpoints = studio_.checkpoints.peek();
    if (checkpoints.empty()) {
        auto* empty =
            mutedLine(QStringLiteral("No snapshots yet. Auto-saves and manual snapshots will appear here."),
                      checkpointList_);
        empty->setAlignment(Qt::AlignCenter);
        // The placeholder is an ordinary label in the same layout, so the next rebuild removes it
        // like a row.
        checkpointLayout_->addWidget(empty);
        return;
    }
    for (const ServiceOrderDocument& checkpoint : checkpoints) {
        // Twelve items saved at 09:05:03 local time read "12 items • 09:05:03". Chaining arg()
        // works here because the count cannot contain a place marker.
        const QString details = QStringLiteral("%1 items \u2022 %2")
                                    .arg(checkpoint.items.size())
                                    .arg(clockTime(checkpoint.savedAt));
        // The row holds the checkpoint it shows, not its position: the list may change (an
        // autosave, a snapshot) before the rows are built again.
        checkpointLayout_->addWidget(new CheckpointRow(
            checkpoint.title, details, [this, checkpoint] { restoreCheckpoint(checkpoint); },
            checkpointList_));
    }
}

// Reads the rows as they are displayed, not the studio's list, so a change shows up only after its
// queued rebuild has run.
QStringList HistoryFilesPane::checkpointTexts() const
{
    QStringList texts;
    for (int i = 0; i < checkpointLayout_->count(); ++i) {
        // The cast skips the placeholder label, so an empty history gives an empty list.
        if (auto* row = dynamic_cast<CheckpointRow*>(checkpointLayout_->itemAt(i)->widget())) {
            texts << row->text();
        }
    }
    return texts;
}

void HistoryFilesPane::takeSnapshot()
{
    // Formatted once, so the checkpoint's name and the toast show the same second.
    const QString time = clockTime(DateTime::now());
    // The list needs no refresh here: the checkpoints effect sees the change and queues one.
    studio_.createCheckpoint(QStringLiteral("Manual Snapshot at ") + time);
    toast(this, QStringLiteral("Checkpoint Created"), QStringLiteral("Snapshot saved at ") + time);
}

void HistoryFilesPane::restoreCheckpoint(const ServiceOrderDocument& shown)
{
    const std::vector<ServiceOrderDocument>& checkpoints = studio_.checkpoints.peek();
    // Looks the checkpoint up by value. A row can outlive its entry until the queued rebuild runs;
    // clicking it then does nothing and shows no toast.
    if (std::find(checkpoints.begin(), checkpoints.end(), shown) == checkpoints.end()) {
        return;
    }
    // A copy: restoring changes the list, and `shown` may live in the row it rebuilds.
    const ServiceOrderDocument checkpoint = shown;
    // Refused while the start restores the last session; the studio tells why.
    if (!studio_.restoreCheckpoint(checkpoint)) {
        return;
    }
    // One multi-argument arg: a "%1" in the title stays text instead of taking the count.
    toast(this, QStringLiteral("Checkpoint Restored"),
          QStringLiteral("Restored \"%1\" with %2 items.")
              .arg(checkpoint.title, QString::number(checkpoint.items.size())));
}

void HistoryFilesPane::duplicateService()
{
    // The toast takes its title from the returned copy, so it names the new service, not the one
    // it was made from.
    const ServiceOrderDocument copy = studio_.duplicateCurrentService();
    toast(this, QStringLiteral("Service Duplicated"),
          QStringLiteral("Working on new detached copy \"%1\"").arg(copy.title));
}

} // namespace vsp::documents_ui
