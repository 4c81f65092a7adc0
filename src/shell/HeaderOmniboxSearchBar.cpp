/*
 * Runs the header search: typing lists matching hymns in a floating card, Enter adds a hymn, runs
 * a keyword or runs a shorthand script, and a click on a row adds that hymn. The state machine
 * holds the highlight and the progress of a submit, while text, focus and the expert option decide
 * in syncOverlay whether results show. An application-wide event filter feeds keys, focus, presses
 * and moves to the handlers. A submit opens with OmniboxSubmitStarted and must end in
 * OmniboxSubmitContinued or OmniboxSubmitFailed, because Enter is ignored in between.
 */
#include "shell/HeaderOmniboxSearchBar.h"

#include "design/AppIconButton.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/KbdBadge.h"
#include "design/Surface.h"
#include "design/Typography.h"
#include "shell/ExpertEntryField.h"
#include "shell/FloatingCard.h"
#include "shell/HymnResultsView.h"
#include "shell/OmniboxActions.h"
#include "shell/ToggleSwitch.h"
#include "model/Overloaded.h"
#include "studio/StudioState.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace vsp::shell {

namespace {

const QString kToastId = QStringLiteral("header_bar.close.click");

// A widget counts as inside itself, and null on either side counts as outside, so callers can pass
// a panel that is closed without testing it first.
bool isInside(const QWidget* target, const QWidget* group)
{
    return target != nullptr && group != nullptr && (target == group || group->isAncestorOf(target));
}

/// The field's box: a search glyph, the field and, at the end, the clear button or the key hint.
class SearchFieldBox : public QWidget {
public:
    // Keeps a plain pointer to a field made by the caller, which makes the field a child of this
    // box afterwards.
    SearchFieldBox(ExpertEntryField* field, QWidget* parent)
        : QWidget(parent)
        , field_(field)
    {
        setObjectName(QStringLiteral("headerSearchBox"));
        setFixedHeight(HeaderOmniboxSearchBar::kFieldHeight);
        setCursor(Qt::IBeamCursor);
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& t = design::currentTheme();
        QPainter painter(this);
        // The border follows the field's focus, but a focus change in the field does not repaint
        // this box; handleFocusChange asks for the update.
        design::paintSurface(painter, QRectF(rect()), t.radiusMd, t.background,
                             field_->hasFocus() ? t.ring : t.border);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // A press on the glyph or the padding lands here, and puts the cursor into the field as if
        // the field itself had been hit.
        field_->setFocus(Qt::MouseFocusReason);
        event->accept();
    }

private:
    ExpertEntryField* field_;
};

/// One option of the options panel: title, explanation and its switch.
QWidget* optionRow(const QString& title, const QString& explanation, ToggleSwitch* toggle, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* heading = new QLabel(title, row);
    heading->setFont(design::uiFont(12.5, 600));
    auto* body = new QLabel(explanation, row);
    // Wrapping makes the height of the row depend on its width, which is why
    // FloatingCard::placeCard asks the layout for its height at a given width.
    body->setWordWrap(true);
    body->setFont(design::uiFont(11));
    design::bindTheme(body,
                      [body](const design::Theme& t) { design::setTextColor(body, t.mutedForeground); });
    texts->addWidget(heading);
    texts->addWidget(body);
    line->addLayout(texts, 1);
    // The switches are created without a parent; from here the row owns them.
    toggle->setParent(row);
    line->addWidget(toggle, 0, Qt::AlignTop);
    return row;
}

} // namespace

HeaderOmniboxSearchBar::HeaderOmniboxSearchBar(StudioCommands& commands, ScriptRunner onExecuteScript,
                                               QWidget* parent)
    : QWidget(parent)
    , commands_(commands)
    , runScript_(std::move(onExecuteScript))
    , machine_(
          OmniboxEditing{
              .highlightIndex = 0, .errorMessage = std::nullopt, .closeOnEnter = false, .addedCount = 0},
          transitionOmnibox)
{
    setObjectName(QStringLiteral("headerOmniboxSearchBar"));
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);

    // Created without a parent because the box takes the field in its constructor; setParent below
    // then gives it to the box.
    field_ = new ExpertEntryField;
    field_->setObjectName(QStringLiteral("headerSearchField"));
    auto* box = new SearchFieldBox(field_, this);
    fieldBox_ = box;
    auto* boxRow = new QHBoxLayout(box);
    boxRow->setContentsMargins(10, 0, 6, 0);
    boxRow->setSpacing(6);
    boxRow->addWidget(
        new design::IconView(design::icons::Search, 14, design::ColorRole::MutedForeground, box), 0,
        Qt::AlignVCenter);
    field_->setParent(box);
    field_->setProperty("vspBare", true);
    field_->setFrame(false);
    field_->setFont(design::uiFont(12.5));
    boxRow->addWidget(field_, 1, Qt::AlignVCenter);
    clearButton_ =
        new design::AppIconButton({.icon = design::icons::Close,
                                   .iconPx = 12,
                                   .onPressed =
                                       [this] {
                                           // lastText_ is emptied before the field. clear() emits
                                           // textChanged at once, and handleTextChange then
                                           // compares an empty text with an empty lastText_ and
                                           // dispatches no new query. The other places that empty
                                           // the field keep the same order.
                                           lastText_.clear();
                                           field_->clear();
                                           removeOverlay();
                                       },
                                   .variant = design::AppButtonVariant::Ghost,
                                   .size = design::AppButtonSize::Xs,
                                   .tooltip = QStringLiteral("Clear"),
                                   .interactionId = QStringLiteral("header_bar.omnibox_clear.click")},
                                  box);
    boxRow->addWidget(clearButton_, 0, Qt::AlignVCenter);
    keyHint_ = new design::KbdBadge(QStringLiteral("⌘K"), false, box);
    boxRow->addWidget(keyHint_, 0, Qt::AlignVCenter);
    row->addWidget(box, 1);

    optionsButton_ =
        new design::AppIconButton({.icon = design::icons::Sliders,
                                   .onPressed = [this] { toggleOptionsOverlay(); },
                                   .variant = design::AppButtonVariant::Outline,
                                   .size = design::AppButtonSize::Sm,
                                   .tooltip = QStringLiteral("Search & Entry Options"),
                                   .interactionId = QStringLiteral("header_bar.omnibox_options.click")},
                                  this);
    optionsButton_->setObjectName(QStringLiteral("headerSearchOptions"));
    row->addWidget(optionsButton_, 0, Qt::AlignVCenter);

    field_->setHighlightingEnabled(expertEntry_);
    // One application-wide filter sees the field's keys and focus, presses anywhere in the window
    // (a press outside the field leaves it) and the moves that shift the floating panels.
    connect(field_, &QLineEdit::textChanged, this, [this] { handleTextChange(); });
    qApp->installEventFilter(this);
    updateFieldEnd();
}

HeaderOmniboxSearchBar::~HeaderOmniboxSearchBar()
{
    // Taken off first, so no event reaches the bar while it is being torn down. The application
    // object may already be gone at shutdown, hence the test.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
    // The panels are children of the top-level window, not of the bar, and would stay on screen
    // after it.
    removeOverlay();
    closeOptionsOverlay();
    machine_.dispose();
}

QSize HeaderOmniboxSearchBar::sizeHint() const { return {kMaxWidth, kFieldHeight}; }

void HeaderOmniboxSearchBar::setClearOnEnterAndKeepFocus(bool on)
{
    clearOnEnter_ = on;
    // The switch exists only once the options panel has been opened. setChecked does not emit
    // clicked, the signal the panel listens to, so a change made from code is not reported as a
    // user's toggle.
    if (clearOnEnterSwitch_) {
        clearOnEnterSwitch_->setChecked(on);
    }
}

void HeaderOmniboxSearchBar::setExpertEntryEnabled(bool on)
{
    expertEntry_ = on;
    field_->setHighlightingEnabled(on);
    if (expertEntrySwitch_) {
        expertEntrySwitch_->setChecked(on);
    }
    // The placeholder names the shorthand only while the option is on, and the option also decides
    // whether a text such as 205:1C2 lists hymns, so both are worked out again.
    updateFieldEnd();
    syncOverlay();
}

QList<HymnMetadata> HeaderOmniboxSearchBar::matchingHymns(const QString& text) const
{
    return omniboxMatches(commands_.studio(), text);
}

void HeaderOmniboxSearchBar::updateFieldEnd()
{
    // The clear button and the key hint share the end of the field: one shows with text, the other
    // without.
    const bool empty = field_->text().isEmpty();
    clearButton_->setVisible(!empty);
    keyHint_->setVisible(empty);
    field_->setPlaceholderText(expertEntry_ ? QStringLiteral("Search hymns, type 205:1C2; or press ⌘K...")
                                            : QStringLiteral("Search hymns by title or number..."));
}

void HeaderOmniboxSearchBar::updateOptionsButton()
{
    optionsButton_->setVariant(optionsOpen_ ? design::AppButtonVariant::Primary
                                            : design::AppButtonVariant::Outline);
}

// Typing and focus.

void HeaderOmniboxSearchBar::handleTextChange()
{
    const QString text = field_->text();
    // Only a text that differs from lastText_ is a new query for the machine. The field's end and
    // the results are refreshed either way.
    if (text != lastText_) {
        lastText_ = text;
        machine_.dispatch(OmniboxQueryChanged{});
    }
    updateFieldEnd();
    syncOverlay();
}

void HeaderOmniboxSearchBar::handleFocusChange(bool focused)
{
    if (focused) {
        // Gaining focus withdraws an earlier request to leave, which would otherwise still stand
        // against a deferred refocus.
        exitRequested_ = false;
        closeOptionsOverlay();
    }
    fieldBox_->update();
    syncOverlay();
}

bool HeaderOmniboxSearchBar::eventFilter(QObject* watched, QEvent* event)
{
    // Keys may be consumed by handleKey. Focus events are only observed: returning false lets
    // QLineEdit handle them itself.
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::KeyPress:
            return handleKey(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
            handleFocusChange(true);
            break;
        case QEvent::FocusOut:
            handleFocusChange(false);
            break;
        default:
            break;
        }
        return false;
    }
    // The filter sees the events of all objects in the application, so the type is tested before
    // the cast. A press in another window, such as a dialog, does not count as leaving the field.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* target = static_cast<QWidget*>(watched);
        if (target->window() == window()) {
            handleOutsidePress(target);
        }
        // The press goes on to its target, so a single click both leaves the field and works on
        // what it hit.
        return false;
    }
    // The panels sit at window coordinates and do not follow the field or the button by
    // themselves, so a move or resize of the window, the bar or the box places them again.
    if ((event->type() == QEvent::Resize || event->type() == QEvent::Move) &&
        (watched == watchedWindow_ || watched == this || watched == fieldBox_)) {
        placePanels();
    }
    return false;
}

bool HeaderOmniboxSearchBar::handleKey(QKeyEvent* key)
{
    // Repeats from a held key are left to the field, so holding Enter down submits once.
    if (key->isAutoRepeat()) {
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Escape:
        exitFocusCapture();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is consumed even when there is nothing to do: a running submit must not be joined
        // by a second one, and blank text has nothing to submit.
        if (std::holds_alternative<OmniboxSubmitting>(machine_.state()) ||
            field_->text().trimmed().isEmpty()) {
            return true;
        }
        design::reportInteraction(QStringLiteral("header_bar.omnibox_input.submit"));
        submit();
        return true;
    default:
        // A key that does not move the highlight returns false and reaches the field as ordinary
        // typing.
        if (!moveOmniboxHighlight(machine_, commands_.studio(), field_->text(), key->key())) {
            return false;
        }
        // The highlight lives in the machine, and the view learns of it through setResults, so the
        // rows are handed over again with the new index.
        if (resultsView_) {
            resultsView_->setResults(matchingHymns(field_->text()), omniboxHighlightIndex(machine_.state()));
        }
        return true;
    }
}

void HeaderOmniboxSearchBar::handleOutsidePress(QWidget* target)
{
    // The presses of one click reach the filter once per widget they pass; both checks are
    // idempotent.
    const bool inFieldGroup = isInside(target, fieldBox_) || isInside(target, resultsPanel_);
    // The results panel is tested apart from the box because it is a child of the window. The
    // filter runs before the target receives the press, so without this test a click on a row
    // would close the list before the row could react.
    if (!inFieldGroup && (field_->hasFocus() || resultsPanel_)) {
        exitFocusCapture();
    }
    // The options button belongs to the group because it toggles the panel itself; closing the
    // panel on its press would make the click open it again.
    const bool inOptionsGroup = isInside(target, optionsButton_) || isInside(target, optionsPanel_);
    if (!inOptionsGroup && optionsPanel_) {
        closeOptionsOverlay();
    }
}

// Submitting.

void HeaderOmniboxSearchBar::submit()
{
    const QString text = field_->text().trimmed();
    if (text.isEmpty()) {
        return;
    }
    // The machine decides whether a submit may begin; if it refuses, nothing has been changed yet.
    if (!machine_.dispatch(OmniboxSubmitStarted{.query = text})) {
        return;
    }
    // Text, option and highlight together choose one action. Each case below ends the submit that
    // was just opened, directly or through selectHymn.
    const OmniboxAction action =
        omniboxAction(commands_.studio(), text, expertEntry_, omniboxHighlightIndex(machine_.state()));
    std::visit(overloaded{
                   [&](const OmniboxRunKeyword& run) {
                       // The submit is ended, the field emptied and the list closed before the
                       // keyword runs, so the command finds the bar at rest.
                       machine_.dispatch(OmniboxSubmitContinued{});
                       lastText_.clear();
                       field_->clear();
                       removeOverlay();
                       commands_.runKeyword(run.keyword, this);
                   },
                   [&](const OmniboxRunScript&) {
                       // The result of the script arrives later, when the bar may already be gone,
                       // hence the guarded pointer.
                       QPointer<HeaderOmniboxSearchBar> self(this);
                       if (runScript_) {
                           runScript_(text).then(this, [self, text](const ScriptRunResult& result) {
                               if (self) {
                                   reportScriptRun(self, text, result, true, kToastId);
                               }
                           });
                       }
                       // Does not wait for the script, so the next entry can be typed while it
                       // runs. Without a subtitle no toast appears here; reportScriptRun tells the
                       // outcome when it is known.
                       completeAfterAdd(std::nullopt);
                   },
                   [&](const OmniboxAddHymn& add) { selectHymn(add.hymn); },
                   [&](const OmniboxNothingToAdd&) {
                       // The text stays for the user to correct, and the user is told.
                       const QString message =
                           expertEntry_ ? QStringLiteral("No hymn matches \"%1\", and it is not shorthand such as "
                                                         "205:1C2.")
                                              .arg(text)
                                        : QStringLiteral("No hymn matches \"%1\".").arg(text);
                       machine_.dispatch(OmniboxSubmitFailed{.message = message});
                       removeOverlay();
                       design::showAppToast(this, QStringLiteral("Nothing to add"),
                                            {.subtitle = message,
                                             .variant = design::AppToastVariant::Warning,
                                             .interactionId = kToastId});
                       // While clear-on-Enter is on, the focus stays and the text can be corrected
                       // at once. Otherwise the field is left, as it is after a successful add.
                       if (!clearOnEnter_) {
                           exitRequested_ = true;
                           field_->clearFocus();
                       }
                   },
               },
               action);
}

void HeaderOmniboxSearchBar::selectHymn(const HymnMetadata& hymn)
{
    // Both callers have opened a submit with OmniboxSubmitStarted, and each callback closes it.
    // The callbacks hold the hymn by value, since the caller's reference need not last until they
    // run.
    addOmniboxHymn(commands_, this, hymn, this, kToastId,
                   {.added = [this,
                              hymn] { completeAfterAdd(hymn.number + QStringLiteral(" • ") + hymn.title); },
                    .failed =
                        [this, hymn](const QString& message) {
                            machine_.dispatch(OmniboxSubmitFailed{.message = message});
                            // A single failed hymn is wrapped as a script result, so it is
                            // reported in the same way as the failures of a script.
                            reportScriptRun(this, QString(),
                                            ScriptRunResult{.parsed = true,
                                                            .failedHymns = {{.hymn = hymn, .message = message}}},
                                            false, kToastId);
                        },
                    // The studio's refusal is the only message; the text stays for the user.
                    .refused =
                        [this](const QString& message) {
                            machine_.dispatch(OmniboxSubmitFailed{.message = message});
                        }});
}

void HeaderOmniboxSearchBar::completeAfterAdd(const std::optional<QString>& toastSubtitle)
{
    const bool keepFocus = clearOnEnter_;
    // Ends the submit before the field is touched, so the text and focus handlers that run below
    // meet a machine that is editing again.
    machine_.dispatch(OmniboxSubmitContinued{});
    removeOverlay();
    if (keepFocus) {
        exitRequested_ = false;
        lastText_.clear();
        field_->clear();
    } else {
        // Without clear-on-Enter the text stays in the field and only the focus goes. The flag is
        // set first, because clearFocus runs the focus handler at once.
        exitRequested_ = true;
        field_->clearFocus();
    }
    if (toastSubtitle) {
        design::showAppToast(this, QStringLiteral("Added to service"),
                             {.subtitle = *toastSubtitle,
                              .variant = design::AppToastVariant::Success,
                              .interactionId = kToastId});
    }
    if (keepFocus) {
        // Deferred to the event loop, so it comes after focus changes made during this call. An
        // Escape or an outside press in the meantime sets exitRequested_, and the field is then
        // not focused again. With the bar as context, the timer is dropped if the bar is
        // destroyed.
        QTimer::singleShot(0, this, [this] {
            if (!exitRequested_ && isVisible()) {
                field_->setFocus(Qt::OtherFocusReason);
            }
        });
    }
}

void HeaderOmniboxSearchBar::exitFocusCapture()
{
    // Also stops a refocus that completeAfterAdd has queued. The text is kept, and a second call
    // finds nothing left to close.
    exitRequested_ = true;
    removeOverlay();
    closeOptionsOverlay();
    if (field_->hasFocus()) {
        field_->clearFocus();
    }
}

// Panels.

void HeaderOmniboxSearchBar::syncOverlay()
{
    const QString text = field_->text();
    // In expert entry a colon or semicolon marks a script, so 205:1C2 and 40;44 show no list,
    // while plain 205 is still searched. With the option off, these characters are ordinary search
    // text.
    const bool shorthand =
        expertEntry_ && (text.contains(QLatin1Char(':')) || text.contains(QLatin1Char(';')));
    const QList<HymnMetadata> matches = matchingHymns(text);
    if (!field_->hasFocus() || matches.isEmpty() || shorthand) {
        removeOverlay();
        return;
    }
    QWidget* host = window();
    // window() returns the bar itself while it has no parent, and a panel made then would become a
    // child of the bar instead of floating over a window.
    if (host == nullptr || host == this) {
        return;
    }
    // The card is built once and kept while typing goes on; later calls only replace its rows and
    // place it again.
    if (!resultsPanel_) {
        resultsPanel_ = new FloatingCard(host);
        resultsPanel_->setObjectName(QStringLiteral("headerSearchResults"));
        resultsView_ = new HymnResultsView(kResultsMaxHeight, true, resultsPanel_);
        resultsPanel_->content()->addWidget(resultsView_);
        connect(resultsView_, &HymnResultsView::rowActivated, this, [this](int row) {
            if (!resultsView_) {
                return;
            }
            // The row is looked up in the list the view is showing, not in a new search, so the
            // index means the hymn the user clicked.
            const QList<HymnMetadata> hymns = resultsView_->results();
            if (row < 0 || row >= hymns.size()) {
                return;
            }
            const HymnMetadata hymn = hymns[row];
            design::reportInteraction(QStringLiteral("header_bar.omnibox_select_hymn.click"));
            // A click passes the same gate as Enter: the hymn is added only if the machine accepts
            // the start of a submit.
            if (machine_.dispatch(OmniboxSubmitStarted{.query = hymn.title})) {
                selectHymn(hymn);
            }
        });
        if (watchedWindow_ != host) {
            watchedWindow_ = host;
        }
    }
    resultsView_->setResults(matches, omniboxHighlightIndex(machine_.state()));
    placePanels();
}

void HeaderOmniboxSearchBar::placePanels()
{
    QWidget* host = window();
    if (resultsPanel_) {
        const QPoint anchor = fieldBox_->mapTo(host, QPoint(0, kResultsOffset));
        resultsPanel_->placeCard(anchor, kResultsWidth);
    }
    if (optionsPanel_) {
        const QPoint buttonBottomRight =
            optionsButton_->mapTo(host, QPoint(optionsButton_->width(), optionsButton_->height()));
        // Aligns the right edges of card and button. With the button's right edge at x = 900, a
        // card 320 wide would start at x = 580.
        optionsPanel_->placeCard(QPoint(buttonBottomRight.x() - kOptionsWidth, buttonBottomRight.y() + 6),
                                 kOptionsWidth);
    }
}

void HeaderOmniboxSearchBar::removeOverlay()
{
    if (resultsPanel_) {
        resultsPanel_->hide();
        // Deletion is deferred because this can run inside the view's own rowActivated signal. The
        // pointers are cleared at once, so the next syncOverlay builds a new card instead of
        // reusing this one.
        resultsPanel_->deleteLater();
        resultsPanel_ = nullptr;
        resultsView_ = nullptr;
    }
}

void HeaderOmniboxSearchBar::toggleOptionsOverlay()
{
    if (optionsPanel_) {
        closeOptionsOverlay();
        return;
    }
    QWidget* host = window();
    if (host == nullptr || host == this) {
        return;
    }
    removeOverlay();
    // Lets the event filter recognise the window's moves and resizes while this panel is open.
    watchedWindow_ = host;
    optionsPanel_ = new FloatingCard(host, QMargins(14, 12, 14, 14));
    optionsPanel_->setObjectName(QStringLiteral("headerSearchOptionsPanel"));
    auto* heading = new QLabel(QStringLiteral("Search & Entry Options"), optionsPanel_);
    heading->setFont(design::uiFont(13, 700));
    optionsPanel_->content()->addWidget(heading);
    optionsPanel_->content()->addSpacing(12);

    clearOnEnterSwitch_ = new ToggleSwitch(clearOnEnter_);
    clearOnEnterSwitch_->setObjectName(QStringLiteral("clearOnEnterSwitch"));
    connect(clearOnEnterSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        design::reportInteraction(QStringLiteral("header_bar.clear_on_enter.toggle"));
        // A plain assignment is enough, as the option is read only when a submit completes or
        // fails.
        clearOnEnter_ = on;
    });
    optionsPanel_->content()->addWidget(optionRow(
        QStringLiteral("Clear on Enter & Keep Focus"),
        QStringLiteral(
            "Clear input and stay focused for rapid multi-add. Click outside or press Esc to exit."),
        clearOnEnterSwitch_, optionsPanel_));
    optionsPanel_->content()->addSpacing(12);
    optionsPanel_->content()->addWidget(
        new design::Divider(Qt::Horizontal, design::ColorRole::Border, optionsPanel_));
    optionsPanel_->content()->addSpacing(12);

    expertEntrySwitch_ = new ToggleSwitch(expertEntry_);
    expertEntrySwitch_->setObjectName(QStringLiteral("expertEntrySwitch"));
    connect(expertEntrySwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        design::reportInteraction(QStringLiteral("header_bar.expert_entry.toggle"));
        // Goes through the setter because highlighting, placeholder and results all depend on this
        // option.
        setExpertEntryEnabled(on);
    });
    optionsPanel_->content()->addWidget(
        optionRow(QStringLiteral("Expert Entry"),
                  QStringLiteral("Parse shorthand syntax like 205:1C2; B:Welcome; 40;44"), expertEntrySwitch_,
                  optionsPanel_));
    // Set before updateOptionsButton, which reads the flag to pick the button's variant.
    optionsOpen_ = true;
    updateOptionsButton();
    // Placed last, since the height of the card comes from the content added above.
    placePanels();
}

void HeaderOmniboxSearchBar::closeOptionsOverlay()
{
    if (optionsPanel_) {
        optionsPanel_->hide();
        optionsPanel_->deleteLater();
        optionsPanel_ = nullptr;
    }
    // The flag spares the button a needless change when nothing was open, as focus changes and
    // exits call this without checking.
    if (optionsOpen_) {
        optionsOpen_ = false;
        updateOptionsButton();
    }
}

} // namespace vsp::shell
