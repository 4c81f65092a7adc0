/*
 * Shows a form for a feature request or bug report, sends it through a feedback service and thanks
 * the user in a second dialog. The form keeps its progress in a state machine: edits, validation
 * and the service's answer are dispatched as events, and a reactive effect redraws the controls
 * and the error banner from the resulting state. The form is built first, then the two action
 * buttons and the shell around it; they are joined by attach(), which has to run before the state
 * is followed. The service may answer after the form is gone, so its callback checks a shared flag
 * before touching the form.
 */
#include "diagnostics/ui/FeedbackDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/Icon.h"
#include "design/InlineBanner.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "diagnostics/TelemetryService.h"
#include "model/Reactive.h"
#include "model/VspLogging.h"
#include "studio/StudioState.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace vsp::diagnostics {

namespace {

QLabel* fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(design::uiFont(12, 600));
    return label;
}

// The form and its flow; lives as the dialog's body.
class FeedbackForm : public QWidget {
public:
    // The constructed form is not complete: `cancel_`, `send_` and `shell_` stay null until
    // attach() is called. Edits made through the fields are already dispatched to the machine, but
    // nothing redraws before that.
    FeedbackForm(FeedbackDialogServices services, QWidget* parent = nullptr)
        : QWidget(parent)
        , services_(std::move(services))
        , machine_(FeedbackEditing{}, transitionFeedbackFlow)
    {
        setObjectName(QStringLiteral("feedback_form"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);

        column->addWidget(fieldLabel(QStringLiteral("Category"), this));
        auto* categories = new QHBoxLayout;
        feature_ = new design::AppButton({.size = design::AppButtonSize::Sm,
                                          .onPressed = [this] { choose(FeedbackCategory::featureRequest); },
                                          .label = QStringLiteral("Feature Request"),
                                          .leadingIcon = design::icons::Lightning,
                                          .expand = true});
        feature_->setObjectName(QStringLiteral("category_feature"));
        bug_ = new design::AppButton({.size = design::AppButtonSize::Sm,
                                      .onPressed = [this] { choose(FeedbackCategory::bugReport); },
                                      .label = QStringLiteral("Bug Report"),
                                      .leadingIcon = design::icons::Bug,
                                      .expand = true});
        bug_->setObjectName(QStringLiteral("category_bug"));
        categories->addWidget(feature_, 1);
        categories->addWidget(bug_, 1);
        // Both buttons were created without a parent. Adding the row to the form's own layout
        // makes them children of the form, which then deletes them.
        column->addLayout(categories);

        column->addWidget(fieldLabel(QStringLiteral("Summary"), this));
        summary_ = new QLineEdit(this);
        summary_->setObjectName(QStringLiteral("feedback_summary"));
        column->addWidget(summary_);
        column->addWidget(fieldLabel(QStringLiteral("Details"), this));
        details_ = new QPlainTextEdit(this);
        details_->setObjectName(QStringLiteral("feedback_details"));
        details_->setFixedHeight(96);
        column->addWidget(details_);
        column->addWidget(fieldLabel(QStringLiteral("Email (Optional)"), this));
        email_ = new QLineEdit(this);
        email_->setObjectName(QStringLiteral("feedback_email"));
        email_->setPlaceholderText(QStringLiteral("you@yourchurch.org (for follow-up updates)"));
        column->addWidget(email_);

        // System info is sent unless the user unticks it, while logs go along only when the user
        // ticks the second box.
        includeDiagnostics_ = new QCheckBox(
            QStringLiteral("Include non-sensitive system info (app version, OS, display resolution)"), this);
        includeDiagnostics_->setObjectName(QStringLiteral("feedback_include_diagnostics"));
        includeDiagnostics_->setChecked(true);
        attachLogs_ = new QCheckBox(QStringLiteral("Attach recent sanitized diagnostics logs"), this);
        attachLogs_->setObjectName(QStringLiteral("feedback_attach_logs"));
        column->addWidget(includeDiagnostics_);
        column->addWidget(attachLogs_);
        // clicked() is emitted for user action and not for setChecked(), so the initial tick above
        // records nothing. Only the fact of a change is recorded, not whether the box ended up
        // ticked.
        connect(includeDiagnostics_, &QCheckBox::clicked, this, [] {
            telemetryService().recordInteraction(QStringLiteral("feedback_dialog.diagnostics_toggle.change"));
        });
        connect(attachLogs_, &QCheckBox::clicked, this, [] {
            telemetryService().recordInteraction(QStringLiteral("feedback_dialog.attach_logs_toggle.change"));
        });

        inspect_ = new design::AppButton(
            {.variant = design::AppButtonVariant::Ghost,
             .size = design::AppButtonSize::Xs,
             .onPressed = [this] { toggleDetails(); },
             .label = QStringLiteral("View diagnostic details"),
             .interactionId = QStringLiteral("feedback_dialog.inspect_diagnostics.click")});
        auto* inspectRow = new QHBoxLayout;
        inspectRow->addWidget(inspect_);
        inspectRow->addStretch(1);
        column->addLayout(inspectRow);
        diagnosticsBox_ = new QLabel(this);
        diagnosticsBox_->setObjectName(QStringLiteral("feedback_diagnostics"));
        diagnosticsBox_->setFont(design::monoFont(11));
        diagnosticsBox_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        diagnosticsBox_->hide();
        column->addWidget(diagnosticsBox_);

        // An empty slot at the bottom of the form, which show() fills with an error banner and
        // clears again.
        bannerHost_ = new QVBoxLayout;
        column->addLayout(bannerHost_);

        // textEdited() is emitted for the user's typing and not for setText(), so filling these
        // fields from code would not count as an edit.
        for (QObject* field : {static_cast<QObject*>(summary_), static_cast<QObject*>(email_)}) {
            connect(static_cast<QLineEdit*>(field), &QLineEdit::textEdited, this,
                    [this] { machine_.dispatch(FeedbackEdited{}); });
        }
        // QPlainTextEdit has no textEdited(), so here text set from code would be dispatched as an
        // edit too. The placeholder changes in choose() are not text and do not trigger it.
        connect(details_, &QPlainTextEdit::textChanged, this,
                [this] { machine_.dispatch(FeedbackEdited{}); });
        // Comes last because choose() writes to both category buttons and to the summary and
        // details fields, which must exist. Passing false keeps the preselected category out of
        // the interaction counts.
        choose(FeedbackCategory::featureRequest, false);
    }

    ~FeedbackForm() override
    {
        // Stops following the state before the members are torn down, so show() cannot run on a
        // half-destroyed form. The flag after it tells a pending submit callback the same.
        effect_.dispose();
        *alive_ = false;
    }

    /// Builds the action buttons and starts following the flow.
    void attach(design::AppButton* cancel, design::AppButton* send, design::AppDialogShell* shell)
    {
        // These must be set before the effect is created: show() uses `cancel_` and `send_`
        // without a null check.
        cancel_ = cancel;
        send_ = send;
        shell_ = shell;
        send_->setOnPressed([this] { submit(); });
        // The details box keeps Return for its lines: Ctrl+Return sends.
        design::bindSubmitKeys(shell, send);
        // show() reads the state through the signal, which ties it to later changes. No other code
        // calls it, so a new visual state belongs in show() and not at the places that dispatch
        // events.
        effect_ = reactive::effect([this] { show(machine_.stateSignal().get()); });
    }

    SignalStateMachine<FeedbackFlowState, FeedbackEvent>& machine() { return machine_; }

private:
    // A service given by the caller wins over the shared one, and it is not owned here: it has to
    // outlive the form.
    FeedbackService& feedback() { return services_.feedback ? *services_.feedback : feedbackService(); }

    // Collected anew at each call, so what the details box showed earlier can differ from what is
    // sent if the window or the studio changed in between.
    FeedbackDiagnostics diagnostics()
    {
        FeedbackService::StudioFacts facts;
        if (services_.studioFacts) {
            facts = services_.studioFacts();
        } else {
            facts = {.isWidescreen = studioState().isWidescreen.peek(),
                     .serviceItems = static_cast<int>(studioState().serviceItems.peek().size())};
        }
        // The size passed on is that of the top-level window containing the form, not of the form
        // itself.
        const QWidget* top = window();
        return feedback().collectDiagnostics(top ? std::optional<QSizeF>(top->size()) : std::nullopt, facts);
    }

    // Makes `category` the one that submit() will send and adapts the buttons and hints to it.
    // Text already typed is kept, since only placeholders change.
    void choose(FeedbackCategory category, bool record = true)
    {
        // A user's click records two interactions, a general one and one for the category:
        // pressing Bug Report gives category_option.click and then category_bug.click.
        if (record) {
            telemetryService().recordInteraction(QStringLiteral("feedback_dialog.category_option.click"));
            telemetryService().recordInteraction(
                category == FeedbackCategory::bugReport
                    ? QStringLiteral("feedback_dialog.category_bug.click")
                    : QStringLiteral("feedback_dialog.category_feature.click"));
        }
        category_ = category;
        const bool bug = category == FeedbackCategory::bugReport;
        // The two variants are always set as a pair, so exactly one button looks selected.
        feature_->setVariant(bug ? design::AppButtonVariant::Outline : design::AppButtonVariant::Primary);
        bug_->setVariant(bug ? design::AppButtonVariant::Primary : design::AppButtonVariant::Outline);
        summary_->setPlaceholderText(
            bug ? QStringLiteral("e.g., Secondary display flickers when switching hymns")
                : QStringLiteral("e.g., Add countdown timer overlay for pre-service"));
        details_->setPlaceholderText(
            bug ? QStringLiteral("Describe what happened and the steps to reproduce the issue...")
                : QStringLiteral("Describe how this feature would help your vespra service or "
                                 "AV workflow..."));
    }

    // Shows or hides the diagnostics as one "key: value" line per entry. The preview does not
    // depend on the checkbox: it can be opened while system info is unticked, and opening it sends
    // nothing by itself.
    void toggleDetails()
    {
        // isVisible() also needs every ancestor to be visible, which holds here because the button
        // that leads to this call sits in the same form.
        const bool show = !diagnosticsBox_->isVisible();
        QStringList lines;
        for (const auto& [key, value] : diagnostics()) {
            lines << key + QStringLiteral(": ") + value;
        }
        diagnosticsBox_->setText(lines.join(QLatin1Char('\n')));
        diagnosticsBox_->setVisible(show);
        inspect_->setLabel(show ? QStringLiteral("Hide diagnostic details")
                                : QStringLiteral("View diagnostic details"));
    }

    // Redraws the form from `state` alone, so it may run any number of times: each run sets the
    // enabled flags and the label outright and rebuilds the banner from nothing.
    void show(const FeedbackFlowState& state)
    {
        const bool sending = std::holds_alternative<FeedbackSubmitting>(state);
        // The casts give the list one element type. A new input field has to be added here, or it
        // stays editable while a submission is under way.
        for (QWidget* field :
             {static_cast<QWidget*>(summary_), static_cast<QWidget*>(details_), static_cast<QWidget*>(email_),
              static_cast<QWidget*>(includeDiagnostics_), static_cast<QWidget*>(attachLogs_)}) {
            field->setEnabled(!sending);
        }
        cancel_->setEnabled(!sending);
        send_->setEnabled(!sending);
        send_->setLabel(sending ? QStringLiteral("Sending...") : QStringLiteral("Send Feedback"));
        // takeAt() returns null once the layout is empty, which ends the loop. Deleting a layout
        // item does not delete its widget, so the banner is handled separately: it leaves the form
        // at once and is destroyed when control returns to the event loop.
        while (QLayoutItem* item = bannerHost_->takeAt(0)) {
            if (QWidget* old = item->widget()) {
                old->hide();
                old->setParent(nullptr);
                old->deleteLater();
            }
            delete item;
        }
        // Only the two error states carry a message. In the others the old banner has just been
        // removed and no new one is added.
        std::optional<QString> message;
        if (const auto* invalid = std::get_if<FeedbackValidationError>(&state)) {
            message = invalid->message;
        } else if (const auto* failed = std::get_if<FeedbackSubmitError>(&state)) {
            message = failed->message;
        }
        if (message) {
            auto* banner = new design::InlineBanner({.variant = design::InlineBannerVariant::Destructive,
                                                     .icon = design::icons::ErrorCircle,
                                                     .message = *message});
            banner->setObjectName(QStringLiteral("feedback_error"));
            bannerHost_->addWidget(banner);
        }
        if (const auto* done = std::get_if<FeedbackSubmitted>(&state)) {
            showThanks(done->result);
        }
    }

    // The order matters: the input is checked first, then the machine is asked to enter the
    // sending state, and only then are logs and diagnostics gathered and handed over.
    void submit()
    {
        // Trimming comes before validation, so a summary of three spaces is checked as an empty
        // one, and the text that was checked is the text that is sent.
        const QString summary = summary_->text().trimmed();
        const QString details = details_->toPlainText().trimmed();
        const QString email = email_->text().trimmed();
        if (const std::optional<QString> problem = validateFeedbackForm(summary, details, email)) {
            machine_.dispatch(FeedbackValidationFailed{*problem});
            return;
        }
        // Nothing is sent unless the machine accepts the request, so whether a submission may
        // start is decided by the transition function and not by the state of the button.
        if (!machine_.dispatch(FeedbackSubmitRequested{})) {
            return;
        }
        // Stays unset when the box is not ticked, which keeps "no logs wanted" distinct from logs
        // that happen to be empty.
        std::optional<QString> logs;
        if (attachLogs_->isChecked()) {
            logs = services_.recentLogs ? services_.recentLogs()
                                        : VspLogging::exportSanitizedLogs(FeedbackService::logBytes);
        }
        // Read once, so the flag and the data in the submission agree: unticked gives false
        // together with empty diagnostics. An email of only blanks was trimmed to "" above and is
        // sent as no email.
        const bool include = includeDiagnostics_->isChecked();
        const FeedbackSubmission submission{
            .category = category_,
            .title = summary,
            .description = details,
            .email = email.isEmpty() ? std::nullopt : std::optional<QString>(email),
            .includeDiagnostics = include,
            .diagnostics = include ? diagnostics() : FeedbackDiagnostics{},
            .logs = logs,
        };
        // The callback holds the flag weakly, so a pending request does not keep it alive. After
        // the form is destroyed lock() gives null, and `this` must not be used before that check.
        // The check and the use are not synchronised, so this relies on the callback running on
        // the form's own thread.
        std::weak_ptr<bool> alive = alive_;
        feedback().submitFeedback(submission, [this, alive](const FeedbackResult& result) {
            const std::shared_ptr<bool> live = alive.lock();
            if (!live || !*live) {
                return; // the dialog was closed meanwhile
            }
            if (result.success) {
                machine_.dispatch(FeedbackSubmitSucceeded{result});
            } else {
                // A failure that brings no error text is dispatched with an empty message.
                machine_.dispatch(FeedbackSubmitFailed{result.error.value_or(QString())});
            }
        });
    }

    // Replaces the form's dialog with a thank-you dialog over the same window.
    void showThanks(const FeedbackResult& result)
    {
        // The window has to be taken before the close request, because afterwards the shell may no
        // longer be there to ask.
        QWidget* context = shell_ ? shell_->window() : nullptr;
        if (shell_) {
            shell_->requestClose();
        }
        auto* body = new QWidget;
        body->setObjectName(QStringLiteral("feedback_thanks"));
        auto* column = new QVBoxLayout(body);
        column->setAlignment(Qt::AlignHCenter);
        auto* badge = new design::IconView(design::icons::CheckCircle, 40, design::ColorRole::Primary, body);
        column->addWidget(badge, 0, Qt::AlignHCenter);
        auto* text = new QLabel(
            QStringLiteral("Your submission has been received and logged for our team to review."), body);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setFont(design::uiFont(13));
        column->addWidget(text);
        // The reference line appears only when the service returned a number: 42 is shown as
        // "Reference Ticket #42".
        if (result.issueNumber) {
            auto* ticket = new QLabel(QStringLiteral("Reference Ticket #%1").arg(*result.issueNumber), body);
            ticket->setObjectName(QStringLiteral("feedback_ticket"));
            ticket->setAlignment(Qt::AlignCenter);
            ticket->setFont(design::monoFont(12, 600));
            column->addWidget(ticket);
        }
        auto* close =
            new design::AppButton({.label = QStringLiteral("Close"),
                                   .interactionId = QStringLiteral("feedback_dialog.close_success.click")});
        auto* thanks = new design::AppDialogShell({.title = QStringLiteral("Thank You for Your Feedback!"),
                                                   .icon = design::icons::CheckCircle,
                                                   .iconColor = design::ColorRole::Primary,
                                                   .child = body,
                                                   .actions = {close},
                                                   .maxWidth = 540});
        thanks->setObjectName(QStringLiteral("feedback_thanks_dialog"));
        // Set after construction because the handler needs the shell, and the shell needs the
        // button among its actions.
        close->setOnPressed([thanks] { thanks->requestClose(); });
        if (context) {
            design::AppDialog::open(context, thanks);
        } else {
            // With no window to open over, no dialog takes the shell, so it is released here.
            delete thanks;
        }
    }

    FeedbackDialogServices services_;
    SignalStateMachine<FeedbackFlowState, FeedbackEvent> machine_;
    FeedbackCategory category_ = FeedbackCategory::featureRequest;
    design::AppButton* feature_ = nullptr;
    design::AppButton* bug_ = nullptr;
    QLineEdit* summary_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QLineEdit* email_ = nullptr;
    QCheckBox* includeDiagnostics_ = nullptr;
    QCheckBox* attachLogs_ = nullptr;
    design::AppButton* inspect_ = nullptr;
    QLabel* diagnosticsBox_ = nullptr;
    QVBoxLayout* bannerHost_ = nullptr;
    design::AppButton* cancel_ = nullptr;
    design::AppButton* send_ = nullptr;
    // Becomes null by itself when the shell is destroyed, which showThanks() checks before using
    // it.
    QPointer<design::AppDialogShell> shell_;
    // True while the form lives. The form holds the only lasting reference; submit callbacks take
    // weak ones.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Declared last and so destroyed first among the members, before the machine whose signal it
    // reads.
    reactive::Effect effect_;
};

} // namespace

// The dialog's parts are wired in dependency order: form and buttons, then the shell that holds
// them, then the handlers that need the shell.
design::AppDialog* showFeedbackDialog(QWidget* context, FeedbackDialogServices services)
{
    // Checked before anything is created, so an early return leaves no widgets behind.
    if (!context) {
        return nullptr;
    }
    auto* form = new FeedbackForm(std::move(services));
    auto* cancel = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                          .label = QStringLiteral("Cancel"),
                                          .interactionId = QStringLiteral("feedback_dialog.cancel.click")});
    cancel->setObjectName(QStringLiteral("feedback_cancel"));
    auto* send = new design::AppButton({.label = QStringLiteral("Send Feedback"),
                                        .interactionId = QStringLiteral("feedback_dialog.submit.click")});
    send->setObjectName(QStringLiteral("feedback_send"));
    auto* shell = new design::AppDialogShell(
        {.title = QStringLiteral("Submit Feedback"),
         .subtitle =
             QStringLiteral("Share a feature idea or report a bug to help improve Vesperline for churches."),
         .icon = design::icons::Lightning,
         .iconColor = design::ColorRole::Primary,
         .child = form,
         .actions = {cancel, send},
         .maxWidth = 540,
         .maxHeight = 680});
    shell->setObjectName(QStringLiteral("feedback_dialog"));
    cancel->setOnPressed([shell] { shell->requestClose(); });
    // Done before opening, so the send button and its keys already work when the dialog appears.
    form->attach(cancel, send, shell);
    return design::AppDialog::open(context, shell);
}

} // namespace vsp::diagnostics
