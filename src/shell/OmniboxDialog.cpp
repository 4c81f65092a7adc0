/*
 * Runs a quick-add dialog whose look is derived from two things, the text in the field and the
 * state of machine_. Typing, highlight keys and the switch dispatch events to the machine, and
 * refresh() then rebuilds the warning, banner, matches, count and button from the new state.
 * Submitting first dispatches OmniboxSubmitStarted and goes no further if the machine turns it
 * down. The hymn and script paths end in finishAdd() or fail(), while a keyword closes the dialog
 * before it runs. Scripts and hymn loads finish later, so their continuations must allow for a
 * dialog that has closed.
 */
#include "shell/OmniboxDialog.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppLocalizations.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/InlineBanner.h"
#include "design/KbdBadge.h"
#include "design/StatusBadge.h"
#include "design/Surface.h"
#include "design/Typography.h"
#include "shell/ExpertEntryField.h"
#include "shell/HymnResultsView.h"
#include "shell/OmniboxActions.h"
#include "shell/ToggleSwitch.h"
#include "studio/ExpertEntryParser.h"
#include "model/Overloaded.h"
#include "studio/StudioState.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

namespace vsp::shell {

namespace {

// A colon or semicolon anywhere is enough: "205:1C2" counts as shorthand, "Grace" does not.
// refresh() hides the matches for such a line and shows its syntax warning even when hymns were
// found.
bool looksLikeShorthand(const QString& text)
{
    return text.contains(QLatin1Char(':')) || text.contains(QLatin1Char(';'));
}

// Script reports and the sample-verse report of a hymn share this id.
const QString kToastId = QStringLiteral("omnibox_command_dialog.close.click");

/// The field in its rounded box, like the search box of the hymn lists.
class FieldBox : public QWidget {
public:
    // The field arrives without a parent and is adopted here, so the box owns it from then on.
    FieldBox(ExpertEntryField* field, QWidget* parent)
        : QWidget(parent)
        , field_(field)
    {
        setFixedHeight(40);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(10, 0, 8, 0);
        row->setSpacing(8);
        row->addWidget(
            new design::IconView(design::icons::Search, 15, design::ColorRole::MutedForeground, this), 0,
            Qt::AlignVCenter);
        field->setParent(this);
        row->addWidget(field, 1, Qt::AlignVCenter);
        // The box draws the focus ring but gets no focus events of the field, so it has to watch
        // for them in order to repaint.
        field->installEventFilter(this);
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter painter(this);
        design::paintSurface(painter, QRectF(rect()), t.radiusMd, t.background,
                             field_->hasFocus() ? t.ring : t.border);
    }
    // A press on the icon or the padding lands on the box and is passed on as focus for the field.
    void mousePressEvent(QMouseEvent*) override { field_->setFocus(Qt::MouseFocusReason); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is only observed. Passing it on matters because this filter is installed after
        // the dialog's own and so runs first; swallowing key presses here would keep Enter and the
        // arrows from the dialog.
        if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
            update();
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    ExpertEntryField* field_;
};

/// The dialog's actions as one row that takes the whole footer: the key hint at the start, the
/// count and the buttons at the end.
class ActionsRow : public QWidget {
public:
    // The huge preferred width makes the footer's layout give the row all the space there is; the
    // height stays that of its contents.
    QSize sizeHint() const override { return {QWIDGETSIZE_MAX / 2, QWidget::sizeHint().height()}; }
};

} // namespace

OmniboxCommandDialog::OmniboxCommandDialog(StudioCommands& commands, ScriptRunner onExecuteScript,
                                           QWidget* parent)
    : QWidget(parent)
    , commands_(commands)
    , runScript_(std::move(onExecuteScript))
    , machine_(
          OmniboxEditing{
              .highlightIndex = 0, .errorMessage = std::nullopt, .closeOnEnter = true, .addedCount = 0},
          transitionOmnibox)
{
    setObjectName(QStringLiteral("omniboxCommandDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    field_ = new ExpertEntryField;
    field_->setObjectName(QStringLiteral("omniboxField"));
    field_->setProperty("vspBare", true);
    field_->setFrame(false);
    field_->setFont(design::uiFont(13.5));
    field_->setPlaceholderText(
        QStringLiteral("Type hymn number (e.g. 205:1C2), B:Welcome, or search hymns..."));
    field_->installEventFilter(this);
    column->addWidget(new FieldBox(field_, this));

    warning_ = new QLabel(this);
    warning_->setFont(design::uiFont(11));
    design::setTextColor(warning_, QColor(ExpertEntryField::kRejectedColor));
    warning_->hide();
    column->addWidget(warning_);

    bannerSlot_ = new QWidget(this);
    auto* bannerColumn = new QVBoxLayout(bannerSlot_);
    bannerColumn->setContentsMargins(0, 0, 0, 0);
    bannerSlot_->hide();
    column->addWidget(bannerSlot_);

    results_ = new HymnResultsView(kResultsMaxHeight, false, this);
    results_->setObjectName(QStringLiteral("omniboxResults"));
    results_->hide();
    column->addWidget(results_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    auto* example = new QLabel(QStringLiteral("Example: 205:1C2; B:Welcome; 004:12; W;"), this);
    example->setFont(design::monoFont(11));
    design::bindTheme(
        example, [example](const design::Theme& t) { design::setTextColor(example, t.mutedForeground); });
    footer->addWidget(example, 1);
    auto* switchLabel = new QLabel(QStringLiteral("Close on Enter"), this);
    switchLabel->setFont(design::uiFont(12));
    footer->addWidget(switchLabel);
    // Starts on, in step with closeOnEnter in the machine's first state.
    closeOnEnter_ = new ToggleSwitch(true, this);
    closeOnEnter_->setObjectName(QStringLiteral("closeOnEnterSwitch"));
    footer->addWidget(closeOnEnter_);
    column->addLayout(footer);

    // The actions row belongs to the dialog shell; showOmniboxDialog hands these over.
    added_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Success, design::icons::Check);
    added_->hide();
    cancelButton_ =
        new design::AppButton({.variant = design::AppButtonVariant::Outline,
                               .size = design::AppButtonSize::Md,
                               .onPressed = [this] { emit closeRequested(); },
                               .label = QStringLiteral("Cancel"),
                               .interactionId = QStringLiteral("omnibox_command_dialog.of.click")});
    // Has no handler yet; refresh() sets or removes it as the text and state change.
    addButton_ =
        new design::AppButton({.variant = design::AppButtonVariant::Primary,
                               .size = design::AppButtonSize::Md,
                               .label = QStringLiteral("Add to Service"),
                               .interactionId = QStringLiteral("omnibox_command_dialog.trim.click")});

    connect(field_, &QLineEdit::textChanged, this, [this] { handleTextChange(); });
    // Listens to clicked, which setChecked does not emit, so refresh() can set the switch from the
    // state without coming back here.
    connect(closeOnEnter_, &QAbstractButton::clicked, this, [this](bool on) {
        design::reportInteraction(QStringLiteral("omnibox_command_dialog.close_on_enter.toggle"));
        machine_.dispatch(OmniboxCloseOnEnterToggled{.value = on});
        refresh();
    });
    connect(results_, &HymnResultsView::rowActivated, this, [this](int row) {
        const QList<HymnMetadata> hymns = results_->results();
        if (row < 0 || row >= hymns.size()) {
            return;
        }
        const HymnMetadata hymn = hymns[row];
        design::reportInteraction(QStringLiteral("omnibox_command_dialog.select_hymn.click"));
        // The event selectHymn() relies on is dispatched here, as submit() does for typed lines. A
        // press that comes while the machine refuses a new submission therefore adds nothing.
        if (machine_.dispatch(OmniboxSubmitStarted{.query = hymn.title})) {
            selectHymn(hymn);
        }
    });
    // Connected before showOmniboxDialog connects the shell, so the flag is set by the time the
    // shell starts to close. A hymn that arrives while the dialog is still closing is then dropped
    // by selectHymn()'s stillWanted.
    connect(this, &OmniboxCommandDialog::closeRequested, this, [this] { closing_ = true; });
    refresh();
    // The field takes the focus once the dialog's first frame is up.
    QTimer::singleShot(0, field_, [field = QPointer<ExpertEntryField>(field_)] {
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
}

OmniboxCommandDialog::~OmniboxCommandDialog() { machine_.dispose(); }

// Without a parent, window() would return the dialog itself, which is no use for a message that
// outlives it, so the answer is null then.
QWidget* OmniboxCommandDialog::hostWindow() const
{
    // The dialog is a layer inside the studio window and often closes before a result arrives:
    // results are shown in the window.
    return parentWidget() != nullptr ? QWidget::window() : nullptr;
}

QList<HymnMetadata> OmniboxCommandDialog::matchingHymns(const QString& text) const
{
    return omniboxMatches(commands_.studio(), text);
}

// Only text that differs from lastText_ counts as a new query for the machine. finishAdd() uses
// this to empty the field without sending OmniboxQueryChanged.
void OmniboxCommandDialog::handleTextChange()
{
    const QString text = field_->text();
    if (text != lastText_) {
        lastText_ = text;
        machine_.dispatch(OmniboxQueryChanged{});
    }
    refresh();
}

// Can be called at any time, as it only reads the text and state and dispatches nothing. The calls
// that follow a dispatch are what bring the change to the screen.
void OmniboxCommandDialog::refresh()
{
    const QString text = field_->text();
    const OmniboxState& state = machine_.state();
    const QList<HymnMetadata> matches = matchingHymns(text);

    const std::optional<QString> rejection = ExpertEntryParser::validator(text);
    // A rejected line of plain words that finds hymns gets no warning, since it is taken as a
    // search.
    const bool showWarning = rejection && (looksLikeShorthand(text) || matches.isEmpty());
    warning_->setText(showWarning ? QStringLiteral("Syntax warning: ") + *rejection : QString());
    warning_->setVisible(showWarning);

    const auto* editing = std::get_if<OmniboxEditing>(&state);
    const std::optional<QString> error = editing != nullptr ? editing->errorMessage : std::nullopt;
    // The banner is rebuilt only when something changed. Comparing texts alone would miss an error
    // with an empty message, which equals the empty bannerText_ of the state without a banner; the
    // second test catches that by comparing presence.
    if (error.value_or(QString()) != bannerText_ || (error.has_value() != (banner_ != nullptr))) {
        delete banner_;
        banner_ = nullptr;
        bannerText_ = error.value_or(QString());
        if (error) {
            banner_ = new design::InlineBanner({.variant = design::InlineBannerVariant::Destructive,
                                                .icon = design::icons::ErrorCircle,
                                                .message = *error},
                                               bannerSlot_);
            bannerSlot_->layout()->addWidget(banner_);
        }
        bannerSlot_->setVisible(error.has_value());
    }

    // While the list is hidden it keeps its former rows; they are replaced before it is shown
    // again.
    const bool showResults = !matches.isEmpty() && !looksLikeShorthand(text);
    if (showResults) {
        results_->setResults(matches, omniboxHighlightIndex(state));
    }
    results_->setVisible(showResults);

    closeOnEnter_->setChecked(omniboxCloseOnEnter(state));
    // The requires test is resolved at compile time for each state type, so a state without an
    // addedCount member yields 0 and the badge is hidden.
    const int count = std::visit(
        [](const auto& s) {
            if constexpr (requires { s.addedCount; }) {
                return s.addedCount;
            } else {
                return 0;
            }
        },
        state);
    added_->setLabel(design::AppLocalizations::of(this).addedToServiceCount(count));
    added_->setVisible(count > 0);

    // Blank text or a state other than editing gives the button an empty function, so pressing it
    // cannot start a second submission.
    const bool canAdd = !text.trimmed().isEmpty() && editing != nullptr;
    addButton_->setOnPressed(canAdd ? std::function<void()>([this] { submit(); }) : std::function<void()>());
}

bool OmniboxCommandDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != field_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    // Repeats of a held key go to the field unhandled, so holding Enter submits once and holding
    // Down moves the highlight one row.
    if (key->isAutoRepeat()) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (std::holds_alternative<OmniboxEditing>(machine_.state())) {
            design::reportInteraction(QStringLiteral("omnibox_command_dialog.text_field.submit"));
            submit();
        }
        // Enter is swallowed even when the machine is not editing, so it does not travel on while
        // an addition is under way.
        return true;
    default:
        // Keys other than Up and Down, and those two without matches, are left to the field.
        if (!moveOmniboxHighlight(machine_, commands_.studio(), field_->text(), key->key())) {
            return false;
        }
        refresh();
        return true;
    }
}

void OmniboxCommandDialog::submit()
{
    const QString text = field_->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // Read before the dispatch below, because the setting lives in the state which that dispatch
    // may replace.
    const bool closeOnEnter = omniboxCloseOnEnter(machine_.state());
    if (!machine_.dispatch(OmniboxSubmitStarted{.query = text})) {
        return;
    }
    // The highlight, by contrast, is read after OmniboxSubmitStarted, so that transition has to
    // carry the index over for the chosen row to be added.
    const OmniboxAction action =
        omniboxAction(commands_.studio(), text, true, omniboxHighlightIndex(machine_.state()));
    std::visit(overloaded{
                   [&](const OmniboxRunKeyword& run) {
                       // A keyword closes the dialog whatever the switch says. The window is
                       // fetched before the close is requested, so the command has a place to show
                       // its result.
                       machine_.dispatch(OmniboxSubmitCompleted{});
                       QWidget* window = hostWindow();
                       emit closeRequested();
                       commands_.runKeyword(run.keyword, window);
                   },
                   [&](const OmniboxRunScript&) {
                       if (runScript_) {
                           QPointer<QWidget> window(hostWindow());
                           QPointer<OmniboxCommandDialog> self(this);
                           QFuture<ScriptRunResult> run = runScript_(text);
                           if (window) {
                               // The window is the context, not the dialog, so the report still
                               // appears after the dialog has gone. The count is updated only if
                               // the dialog still exists and something was added. Without a window
                               // the script runs all the same, but is neither reported nor
                               // counted.
                               run.then(window.data(), [window, self, text](const ScriptRunResult& result) {
                                   if (self && result.addedAnything()) {
                                       self->machine_.dispatch(OmniboxAdditionCounted{});
                                       self->refresh();
                                   }
                                   reportScriptRun(window, text, result, false, kToastId);
                               });
                           }
                       }
                       // Does not wait for the script. The 0 keeps the addition from being counted
                       // twice, since the continuation above sends OmniboxAdditionCounted once the
                       // result is known.
                       finishAdd(closeOnEnter, 0);
                   },
                   [&](const OmniboxAddHymn& add) { selectHymn(add.hymn); },
                   [&](const OmniboxNothingToAdd&) {
                       // The text stays, so the user can correct it.
                       fail(QStringLiteral(
                                "Nothing to add: no hymn matches \"%1\", and it is not shorthand such as 205:1C2.")
                                .arg(text));
                   },
               },
               action);
}

// Expects that OmniboxSubmitStarted was accepted just before, which both callers see to. The
// switch is read now and held by the callback, so turning it while the hymn loads does not change
// how this addition ends. With the dialog as context, the callbacks do not run after its
// destruction.
void OmniboxCommandDialog::selectHymn(const HymnMetadata& hymn)
{
    const bool closeOnEnter = omniboxCloseOnEnter(machine_.state());
    addOmniboxHymn(commands_, this, hymn, hostWindow(), kToastId,
                   {.stillWanted = [this] { return !closing_; },
                    .added = [this, closeOnEnter] { finishAdd(closeOnEnter); },
                    .failed = [this](const QString& message) { fail(message); },
                    .refused = [this](const QString& message) { fail(message); }});
}

// Leaves the field's text alone; the message goes into the state, and refresh() turns it into the
// banner.
void OmniboxCommandDialog::fail(const QString& message)
{
    machine_.dispatch(OmniboxSubmitFailed{.message = message});
    refresh();
}

// Ends an addition in one of two ways: closing the dialog, or staying open with an empty, focused
// field and `added` passed on for the running count.
void OmniboxCommandDialog::finishAdd(bool closeOnEnter, int added)
{
    if (closeOnEnter) {
        machine_.dispatch(OmniboxSubmitCompleted{});
        emit closeRequested();
        return;
    }
    machine_.dispatch(OmniboxSubmitContinued{.added = added});
    // Must come before the field is cleared. The clear triggers handleTextChange(), which then
    // finds "" equal to "" and sends no OmniboxQueryChanged on top of the event just dispatched.
    lastText_.clear();
    field_->clear();
    refresh();
    field_->setFocus(Qt::OtherFocusReason);
}

// Returns null without a context, before anything is created. The body, badge and buttons are made
// without a parent and find their place here: the badge and buttons in the actions row, the body
// as the shell's child.
design::AppDialog* showOmniboxDialog(QWidget* context, StudioCommands& commands, ScriptRunner onExecuteScript)
{
    if (context == nullptr) {
        return nullptr;
    }
    auto* body = new OmniboxCommandDialog(commands, std::move(onExecuteScript));
    auto* actions = new ActionsRow;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new design::KbdBadge(QStringLiteral("ESC to close"), false, actions), 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(body->addedBadge(), 0, Qt::AlignVCenter);
    row->addWidget(body->cancelButton());
    row->addWidget(body->addButton());
    auto* shell = new design::AppDialogShell({.title = QStringLiteral("Quick Add & Search"),
                                              .icon = design::icons::Command,
                                              .child = body,
                                              .actions = {actions},
                                              .maxWidth = OmniboxCommandDialog::kMaxWidth});
    // Cancel, a keyword and a finished addition all emit closeRequested, so they close the dialog
    // by this one route.
    QObject::connect(body, &OmniboxCommandDialog::closeRequested, shell, [shell] { shell->requestClose(); });
    return design::AppDialog::open(context, shell);
}

} // namespace vsp::shell
