/*
 * Builds the settings pane as a column of five sections: appearance, experimental features,
 * privacy, about and open source licences. The constructor fills in the services the caller left
 * unset, then calls one build method per section. Controls write to the services, and reactive
 * effects bring the services' state back to the controls, so a change made elsewhere shows here
 * too. The experimental section and the update banner change shape with their state, so their
 * effects throw the old widgets away and build new ones. Log export and history clearing can
 * finish after the pane is hidden or destroyed, so they check a guarded pointer before they show a
 * toast.
 */
#include "diagnostics/ui/SettingsPane.h"

#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppToast.h"
#include "design/Icon.h"
#include "design/InlineBanner.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/Spinner.h"
#include "design/StatusBadge.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "diagnostics/FeatureFlagService.h"
#include "diagnostics/TelemetryService.h"
#include "diagnostics/UpdaterService.h"
#include "diagnostics/ui/ChangelogDialog.h"
#include "diagnostics/ui/FeedbackDialog.h"
#include "model/AppVersion.h"
#include "model/ExternalUrl.h"
#include "model/Logger.h"
#include "model/RegularFile.h"
#include "model/VspLogging.h"
#include "studio/StudioState.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <stdexcept>

#ifndef VSP_COMMUNITY_FORUM_BASE_URL
// Applies only when the build has not defined the macro itself. The constructor reads the value
// when the caller gives no forum base of its own.
#define VSP_COMMUNITY_FORUM_BASE_URL ""
#endif

namespace vsp::diagnostics {

namespace {

log::Logger appLogger() { return log::Logger::get(QStringLiteral("vsp.app")); }

// The colour is set inside the theme binding rather than once here, so that the label takes its
// role's colour from whichever theme the binding is called with. The role is captured by value
// because the binding outlives this call.
QLabel* paragraph(const QString& text, QWidget* parent,
                  design::ColorRole role = design::ColorRole::MutedForeground)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(design::uiFont(12));
    design::bindTheme(label, [label, role](const design::Theme& theme) {
        design::setTextColor(label, design::roleColor(theme, role));
    });
    return label;
}

/// Clicks on a check box's separate text label toggle the box, as a click on its own text would.
class ClickToToggle : public QObject {
public:
    ClickToToggle(QCheckBox* box, QObject* parent)
        : QObject(parent)
        , box_(box)
    {
    }

protected:
    // Installed on the text label, so watched is the label and box_ is the control to change.
    // Events other than a mouse release, or a release while the box is disabled or gone, go on to
    // the default filter and reach the label as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && box_ && box_->isEnabled()) {
            // click() rather than setChecked(): the opt-in handler listens to clicked, which
            // setChecked() never emits, so the box would change on screen without the setting
            // being stored.
            box_->click();
            // Returning true ends the event here, so the label does not handle the same release as
            // well.
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Guarded because the filter belongs to the text label and not to the box. The two are
    // siblings, and the box can be destroyed first when their row is torn down.
    QPointer<QCheckBox> box_;
};

QLabel* heading(const QString& text, QWidget* parent, int px = 13, int weight = 600)
{
    auto* label = new QLabel(text, parent);
    label->setFont(design::uiFont(px, weight));
    design::bindTheme(label, [label](const design::Theme& theme) {
        design::setTextColor(label, design::roleColor(theme, design::ColorRole::Foreground));
    });
    return label;
}

// The button is made without a parent; the caller gives it one by adding it to a layout or handing
// it to a card. onPressed may be empty, as it is for the reset button when there is nothing to
// reset.
design::AppButton* smallOutline(const QString& label, design::Icon icon, const QString& interactionId,
                                std::function<void()> onPressed)
{
    return new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                  .size = design::AppButtonSize::Sm,
                                  .onPressed = std::move(onPressed),
                                  .label = label,
                                  .leadingIcon = icon,
                                  .interactionId = interactionId});
}

// One of the three brightness cards: a glyph over a label, highlighted when its mode is the
// studio's.
class ThemeModeCard : public QAbstractButton {
public:
    ThemeModeCard(design::Icon icon, const QString& label, QWidget* parent)
        : QAbstractButton(parent)
        , icon_(icon)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setMinimumHeight(64);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // paintEvent reads the current theme each time it runs, so a theme change needs no stored
        // colours here, just a repaint.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }
    QSize sizeHint() const override { return {80, 64}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const design::Theme& theme = design::currentTheme();
        const bool on = isChecked();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline, so the box is pulled in by half the pen width to keep
        // the stroke inside the widget. A checked card has a 1.5 pen and an inset of 0.75 on each
        // side; an unchecked one has 1.0 and 0.5.
        const qreal border = on ? 1.5 : 1.0;
        const QRectF box = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
        p.setPen(QPen(on ? theme.primary : theme.border, border));
        p.setBrush(on ? design::withOpacity(theme.primary, 0.12) : theme.card);
        p.drawRoundedRect(box, 8, 8);
        const QColor ink = on ? theme.primary : theme.mutedForeground;
        // Rendered at the device pixel ratio so that the 18 pixel glyph stays sharp on scaled
        // screens. On a card 80 wide it starts at x = (80 - 18) / 2 = 31 and covers y from 12 to
        // 30, which leaves 6 pixels above the label's band at 36.
        const QPixmap glyph = design::renderIcon(icon_, 18, ink, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 18) / 2.0, 12), glyph);
        p.setFont(design::uiFont(12, on ? 600 : 400));
        p.setPen(on ? theme.primary : theme.foreground);
        p.drawText(QRect(0, 36, width(), 20), Qt::AlignCenter, text());
        // The focus ring lies 2 pixels inside the border, and its corner radius is smaller by the
        // same 2 (8 to 6), so the two outlines run parallel. It is drawn last so that the fill
        // does not cover it.
        if (hasFocus()) {
            p.setPen(QPen(theme.ring, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(2, 2, -2, -2), 6, 6);
        }
    }

private:
    design::Icon icon_;
};

// Shared by the About section and the up-to-date banner so that both show the same text: an
// appVersion() of 1.4.0 gives "v1.4.0".
QString versionLabel() { return QStringLiteral("v") + appVersion(); }

} // namespace

// Returns a reference to one shared object that callers may change. buildSettingsPane copies it
// into the pane it makes, so a change reaches panes built afterwards and not those that already
// exist. showLicensePage must be set here before the first such call, or the pane's constructor
// throws.
SettingsPaneServices& settingsPaneDefaults()
{
    static SettingsPaneServices defaults;
    return defaults;
}

// Services passed by the caller win; the gaps are filled with the application's own. The service
// pointers are copied into button callbacks and effects, so the services must outlive the pane.
SettingsPane::SettingsPane(SettingsPaneServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    if (!services_.studio) {
        services_.studio = &studioState();
    }
    if (!services_.telemetry) {
        services_.telemetry = &telemetryService();
    }
    if (!services_.flags) {
        services_.flags = &featureFlagService();
    }
    if (!services_.updater) {
        services_.updater = &updaterService();
    }
    if (!services_.analytics) {
        services_.analytics = &hymnAnalyticsService();
    }
    // The function members get defaults too, so the handlers below can call them without testing
    // for an empty std::function, which would throw.
    if (!services_.sanitizedLogs) {
        services_.sanitizedLogs = [] { return VspLogging::exportSanitizedLogs(); };
    }
    if (!services_.chooseSavePath) {
        services_.chooseSavePath = [](QWidget* context, const QString& suggestedName) {
            return QFileDialog::getSaveFileName(context, QStringLiteral("Export Diagnostics Logs"),
                                                QDir::home().filePath(suggestedName),
                                                QStringLiteral("Log Files (*.log *.txt)"));
        };
    }
    if (!services_.openUrl) {
        services_.openUrl = [](const QUrl& url) { return openExternalUrl(url); };
    }
    if (!services_.showChangelog) {
        services_.showChangelog = [](QWidget* context) { showChangelogDialog(context); };
    }
    if (!services_.showFeedback) {
        services_.showFeedback = [](QWidget* context) { showFeedbackDialog(context); };
    }
    // The licence page lives with the studio's commands, above this area: the composition hands it in.
    if (!services_.showLicensePage) {
        // Thrown before any section is built or effect registered. The destructor does not run for
        // a constructor that throws, so an effect created earlier would not be disposed by it.
        throw std::invalid_argument("the settings pane needs the licence page");
    }
    if (services_.forumBaseUrl.isEmpty()) {
        services_.forumBaseUrl = QStringLiteral(VSP_COMMUNITY_FORUM_BASE_URL);
    }

    setObjectName(QStringLiteral("settings_pane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 16);
    column->setSpacing(16);
    // The order of these calls is the order on screen. The experimental section adds a host widget
    // that keeps its place here while its content is rebuilt.
    column->addWidget(buildAppearance());
    column->addWidget(buildExperimental());
    column->addWidget(buildPrivacy());
    column->addWidget(buildAbout());
    column->addWidget(buildOpenSource());
    // Takes up the spare height below the last section, so that the sections stay at the top
    // instead of spreading out in a tall pane.
    column->addStretch(1);
}

// The effects hold this and raw pointers to child widgets. The children are deleted later, by the
// QWidget base destructor, so the effects are disposed first and cannot run against widgets that
// are gone.
SettingsPane::~SettingsPane()
{
    for (reactive::Effect& effect : effects_) {
        effect.dispose();
    }
}

// isVisible() is also false when an ancestor is hidden, so a result that arrives while the pane is
// out of view shows no toast.
bool SettingsPane::isShown() const { return isVisible(); }

QWidget* SettingsPane::buildAppearance()
{
    auto* section = new QWidget(this);
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* title = new QWidget(section);
    auto* titleRow = new QHBoxLayout(title);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(6);
    titleRow->addWidget(new design::IconView(design::icons::Sun, 14, design::ColorRole::Primary, title));
    titleRow->addWidget(heading(QStringLiteral("Appearance"), title));
    titleRow->addStretch(1);
    column->addWidget(title);
    column->addWidget(paragraph(QStringLiteral("Select your preferred brightness theme."), section));

    auto* cards = new QWidget(section);
    auto* row = new QHBoxLayout(cards);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(8);
    struct Mode {
        ThemeMode mode;
        design::Icon icon;
        const char* label;
        const char* name;
    };
    const Mode modes[3] = {{ThemeMode::system, design::icons::CircleHalf, "System", "system"},
                           {ThemeMode::light, design::icons::Sun, "Light", "light"},
                           {ThemeMode::dark, design::icons::Moon, "Dark", "dark"}};
    for (int i = 0; i < 3; ++i) {
        auto* card = new ThemeModeCard(modes[i].icon, QString::fromUtf8(modes[i].label), cards);
        card->setObjectName(QStringLiteral("theme_card_") + QLatin1String(modes[i].name));
        const ThemeMode mode = modes[i].mode;
        // Connected to clicked and not toggled: the effect below calls setChecked(), which emits
        // toggled, and that must not count as a user's choice or write the mode back.
        connect(card, &QAbstractButton::clicked, this, [this, card, mode] {
            services_.telemetry->recordInteraction(QStringLiteral("settings_pane.gesture_detector.click"));
            services_.telemetry->recordInteraction(
                QStringLiteral("settings_pane.build_theme_mode_card.click"));
            // Qt flips a checkable button before it emits clicked, so a click on the card that is
            // already chosen has just unchecked it. If Dark is active and Dark is clicked, the
            // mode stays the same, and the setChecked() that follows restores the highlight
            // without relying on the effect to run again.
            services_.studio->themeMode.set(mode);
            // The card shows the studio's mode, not its own click.
            card->setChecked(services_.studio->themeMode.peek() == mode);
        });
        themeCards_[i] = card;
        row->addWidget(card, 1);
    }
    column->addWidget(cards);
    // Subscribes to the mode through get(), so a change made outside the pane moves the highlight
    // as well. modes is captured by value because the local array is gone when the effect runs
    // later, and index i must name the same mode in modes and themeCards_. The handle is kept in
    // effects_ for the destructor.
    effects_.push_back(reactive::effect([this, modes] {
        const ThemeMode current = services_.studio->themeMode.get();
        for (int i = 0; i < 3; ++i) {
            static_cast<QAbstractButton*>(themeCards_[i])->setChecked(modes[i].mode == current);
        }
    }));
    return section;
}

// Creates just the empty host and its layout; the content comes from the effect, which calls
// rebuildExperimental(). The host is a member so that a rebuild replaces what is inside it without
// moving the section in the pane's column.
QWidget* SettingsPane::buildExperimental()
{
    experimentalHost_ = new QWidget(this);
    experimentalHost_->setObjectName(QStringLiteral("settings_experimental"));
    experimentalLayout_ = new QVBoxLayout(experimentalHost_);
    experimentalLayout_->setContentsMargins(0, 0, 0, 0);
    effects_.push_back(reactive::effect([this] {
        // Read inside the effect so that a change of either rebuilds the section.
        (void)services_.flags->eligibleExperimentalFlags().get();
        (void)services_.flags->hasPendingUpdate().get();
        // The rebuild runs untracked so that values read while the widgets are being made do not
        // become further reasons to rebuild. The two reads above are the ones meant to trigger it.
        reactive::untracked([this] { rebuildExperimental(); });
    }));
    return experimentalHost_;
}

// Replaces the whole card instead of patching rows, as the set of flags, their overrides and the
// pending note can all differ from the last run. Called from the effect in buildExperimental(),
// possibly while one of the section's own check boxes is still emitting its signal.
void SettingsPane::rebuildExperimental()
{
    // takeAt() hands over the layout item but does not delete the widget it holds, so the two are
    // released separately. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = experimentalLayout_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Out of the tree at once (a button of it may be running its own click).
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    const QList<ExperimentalFlagEntry> entries = services_.flags->eligibleExperimentalFlags().peek();
    // Set before the early return, so that the section disappears when the last eligible flag
    // does. A hidden widget takes no space in the pane's layout, so no gap is left, and a later
    // rebuild with entries shows the host again.
    experimentalHost_->setVisible(!entries.isEmpty());
    if (entries.isEmpty()) {
        return;
    }
    bool anyOverride = false;
    // One override is enough to make the reset button useful: with three flags of which only the
    // second is overridden, anyOverride ends up true. With none, the button gets an empty
    // callback.
    for (const ExperimentalFlagEntry& entry : entries) {
        anyOverride = anyOverride || entry.override.has_value();
    }
    // Copied to a local so that the callbacks capture the service pointer itself and need not go
    // through the pane.
    FeatureFlagService* flags = services_.flags;
    auto* reset =
        smallOutline(QStringLiteral("Reset to Defaults"), design::icons::Undo,
                     QStringLiteral("settings_pane.experimental_flags_reset.click"),
                     anyOverride ? std::function<void()>([flags] { flags->resetExperimentalOverrides(); })
                                 : std::function<void()>());
    reset->setObjectName(QStringLiteral("experimental_reset"));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(paragraph(
        QStringLiteral(
            "Try early-access features before they roll out to everyone. Changes apply immediately."),
        body));
    bool first = true;
    // A divider goes in front of each entry but the first, so three entries get two dividers and a
    // single entry gets none.
    for (const ExperimentalFlagEntry& entry : entries) {
        if (!first) {
            auto* divider = new QFrame(body);
            divider->setFrameShape(QFrame::HLine);
            divider->setFixedHeight(1);
            design::bindTheme(divider, [divider](const design::Theme& theme) {
                divider->setStyleSheet(
                    QStringLiteral("background: %1; border: none;").arg(theme.border.name()));
            });
            column->addWidget(divider);
        }
        first = false;
        auto* row = new QWidget(body);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QWidget(row);
        auto* textColumn = new QVBoxLayout(texts);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(6);
        titleRow->addWidget(heading(entry.title, texts, 12, 600));
        // The badge depends on defaultOn and not on enabled, so whether the box is ticked makes no
        // difference to it.
        if (entry.defaultOn) {
            auto* beta = new design::StatusBadge(QStringLiteral("Beta"), design::StatusBadgeVariant::Info,
                                                 design::icons::Stars, texts);
            beta->setObjectName(QStringLiteral("beta_") + entry.key);
            titleRow->addWidget(beta);
        }
        titleRow->addStretch(1);
        textColumn->addLayout(titleRow);
        if (!entry.description.isEmpty()) {
            textColumn->addWidget(paragraph(entry.description, texts));
        }
        line->addWidget(texts, 1);
        auto* toggle = new QCheckBox(row);
        toggle->setObjectName(QStringLiteral("flag_") + entry.key);
        // The box has no text of its own, as the title is a separate label, so a screen reader
        // needs the name set here.
        toggle->setAccessibleName(entry.title);
        // Set before the signal is connected. In the other order, showing a flag that is already
        // on would emit toggled and store an override the user never made.
        toggle->setChecked(entry.enabled);
        // A copy for the callback, which runs long after the local list of entries is gone.
        const QString key = entry.key;
        TelemetryService* telemetry = services_.telemetry;
        // Storing the override can change the values the section's effect reads, and so rebuild
        // the section and drop this check box while its signal is being delivered. The lambda
        // therefore works on captured copies and does not touch the box.
        connect(toggle, &QCheckBox::toggled, this, [telemetry, flags, key](bool on) {
            telemetry->recordInteraction(QStringLiteral("settings_pane.experimental_flag.toggle"),
                                         Json{{"flag", key.toStdString()}, {"enabled", on}});
            flags->setExperimentalOverride(key, on);
        });
        line->addWidget(toggle, 0, Qt::AlignTop);
        column->addWidget(row);
    }
    // peek() is enough because the effect has already subscribed to this value. The note is added
    // after the rows, so it ends up at the bottom of the card.
    if (services_.flags->hasPendingUpdate().peek()) {
        auto* note =
            paragraph(QStringLiteral("Updated feature settings were downloaded and will apply the next time "
                                     "you restart Vesperline."),
                      body);
        note->setObjectName(QStringLiteral("experimental_pending_note"));
        column->addWidget(note);
    }
    // body and reset were created without a parent and are handed to the card here, as its content
    // and its header control.
    auto* card = new design::PanelCard({.title = QStringLiteral("Experimental Features"),
                                        .icon = design::icons::Lightning,
                                        .trailing = reset,
                                        .child = body});
    experimentalLayout_->addWidget(card);
}

QWidget* SettingsPane::buildPrivacy()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(paragraph(
        QStringLiteral(
            "Help improve Vesperline by sharing anonymous crash reports, performance metrics, and UI "
            "interaction telemetry. You can opt out below at any time. Anonymous play counts for catalog "
            "hymns are always sent for copyright compliance: the hymn ID, hymnal and time of each "
            "presentation, with a random ID made for this installation, the Vesperline version, the "
            "operating system and its version, and the processor architecture. Custom hymns, titles and "
            "service details are never sent."),
        body));
    // The box and its text as two widgets: a check box's own text never wraps, and this one is
    // wider than the side pane. A click on the text toggles the box.
    auto* optInRow = new QWidget(body);
    auto* optInLayout = new QHBoxLayout(optInRow);
    optInLayout->setContentsMargins(0, 0, 0, 0);
    optInLayout->setSpacing(6);
    auto* optIn = new QCheckBox(optInRow);
    optIn->setObjectName(QStringLiteral("telemetry_opt_in"));
    // The visible sentence is in a separate label, so the box is given the same words for screen
    // readers. The two strings should be changed together.
    optIn->setAccessibleName(
        QStringLiteral("Send anonymous diagnostics, crash reports, and UI usage telemetry"));
    auto* optInText =
        paragraph(QStringLiteral("Send anonymous diagnostics, crash reports, and UI usage telemetry"),
                  optInRow, design::ColorRole::Foreground);
    // The buddy links the label to the box for keyboard mnemonics and accessibility; it does not
    // make the label clickable, which is what the event filter is for. The filter is parented to
    // the label and goes away with it.
    optInText->setBuddy(optIn);
    optInText->installEventFilter(new ClickToToggle(optIn, optInText));
    optInLayout->addWidget(optIn, 0, Qt::AlignTop);
    optInLayout->addWidget(optInText, 1);
    TelemetryService* telemetry = services_.telemetry;
    // clicked reports user action alone, so the effect below can set the box without calling back
    // into the service. A click on the text arrives here as well, through ClickToToggle.
    connect(optIn, &QCheckBox::clicked, this, [telemetry](bool on) {
        telemetry->setTelemetryEnabled(on);
        // The interaction is recorded after telemetry has been switched on. Opting out records
        // nothing.
        if (on) {
            telemetry->recordInteraction(QStringLiteral("settings_pane.telemetry_toggle.change"),
                                         Json{{"enabled", true}});
        }
    });
    // Keeps the box equal to the service's value, including changes made elsewhere. Signals are
    // blocked during setChecked() so that the refresh is not announced as a toggle.
    effects_.push_back(reactive::effect([optIn, telemetry] {
        const bool on = telemetry->telemetryEnabled().get();
        const QSignalBlocker block(optIn);
        optIn->setChecked(on);
    }));
    column->addWidget(optInRow);

    // One button a line: side by side they are wider than the side pane.
    auto* buttons = new QWidget(body);
    auto* row = new QVBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* exportButton = smallOutline(QStringLiteral("Export Diagnostics Logs"), design::icons::Download,
                                      QStringLiteral("settings_pane.export_diagnostics_logs.click"),
                                      [this] { exportDiagnosticsLogs(); });
    exportButton->setObjectName(QStringLiteral("export_logs"));
    auto* clearButton = smallOutline(
        QStringLiteral("Clear Local Hymn Analytics History"), design::icons::Trash,
        QStringLiteral("settings_pane.clear_hymn_analytics.click"), [this] { confirmClearHymnAnalytics(); });
    clearButton->setObjectName(QStringLiteral("clear_history"));
    row->addWidget(exportButton, 0, Qt::AlignLeft);
    row->addWidget(clearButton, 0, Qt::AlignLeft);
    column->addWidget(buttons);
    return new design::PanelCard({.title = QStringLiteral("Privacy & Diagnostics"),
                                  .icon = design::icons::ShieldCheck,
                                  .child = body});
}

QWidget* SettingsPane::buildAbout()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(heading(QStringLiteral("Vesperline"), body, 14, 700));
    auto* version = paragraph(versionLabel(), body);
    version->setObjectName(QStringLiteral("about_version"));
    column->addWidget(version);
    column->addWidget(
        paragraph(QStringLiteral("Professional vespra slide production and dual-screen presentation "
                                 "studio with sheet music and lyrics rendering."),
                  body, design::ColorRole::Foreground));

    // One button a line: the side pane is too narrow for two of these labels side by side.
    auto* grid = new QWidget(body);
    auto* rows = new QVBoxLayout(grid);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    QHBoxLayout* current = nullptr;
    int inRow = 0;
    // Starts a new row when there is none yet or the current one already holds a button. The first
    // call finds no row, makes one and leaves inRow at 1; the second sees 1, closes that row with
    // a stretch and opens another. The stretch keeps the button at its own width on the left.
    // Raising the 1 would put more buttons on a line.
    auto add = [&](design::AppButton* button, const char* name) {
        button->setObjectName(QLatin1String(name));
        if (!current || inRow == 1) {
            if (current) {
                current->addStretch(1);
            }
            current = new QHBoxLayout;
            current->setSpacing(6);
            rows->addLayout(current);
            inRow = 0;
        }
        current->addWidget(button);
        ++inRow;
    };
    add(smallOutline(QStringLiteral("What's New / Changelog"), design::icons::Megaphone,
                     QStringLiteral("settings_pane.show.click"), [this] { services_.showChangelog(this); }),
        "show_changelog");
    // Local copy so that the button's callback and the effect below hold the service pointer
    // directly.
    UpdaterService* updater = services_.updater;
    auto* check = smallOutline(QStringLiteral("Check for Updates"), design::icons::Refresh,
                               QStringLiteral("settings_pane.outline_button.click"),
                               [updater] { updater->checkForUpdates(); });
    add(check, "check_updates");
    add(smallOutline(QStringLiteral("Submit Feedback"), design::icons::ChatText,
                     QStringLiteral("settings_pane.submit_feedback.click"),
                     [this] { services_.showFeedback(this); }),
        "submit_feedback");
    add(smallOutline(QStringLiteral("Community Forum"), design::icons::People,
                     QStringLiteral("settings_pane.community_forum.click"),
                     [this] { openForum(QStringLiteral("/c/vesperline/8")); }),
        "community_forum");
    add(smallOutline(QStringLiteral("Report a Bug"), design::icons::Bug,
                     QStringLiteral("settings_pane.report_bug.click"),
                     [this] { openForum(QStringLiteral("/c/vesperline/issues-bugs/14")); }),
        "report_bug");
    add(smallOutline(QStringLiteral("Feature Requests"), design::icons::Lightning,
                     QStringLiteral("settings_pane.feature_requests.click"),
                     [this] { openForum(QStringLiteral("/c/vesperline/feature-requests/15")); }),
        "feature_requests");
    add(smallOutline(QStringLiteral("Help & Questions"), design::icons::QuestionCircle,
                     QStringLiteral("settings_pane.help_questions.click"),
                     [this] { openForum(QStringLiteral("/c/vesperline/help-questions/16")); }),
        "help_questions");
    // add() closes a row when the next one begins, so the last row still lacks its stretch.
    // current cannot be null here, because the calls above have created rows.
    current->addStretch(1);
    column->addWidget(grid);

    auto* bannerHost = new QWidget(body);
    bannerHost->setObjectName(QStringLiteral("update_banner_host"));
    bannerLayout_ = new QVBoxLayout(bannerHost);
    bannerLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(bannerHost);
    // One effect drives both the check button and the banner. state() is read merely to subscribe,
    // since rebuildUpdateBanner() uses peek() inside untracked and would not register it. The
    // button is disabled during a check so that it cannot start a second one.
    effects_.push_back(reactive::effect([this, check, updater] {
        const bool checking = updater->isChecking().get();
        (void)updater->state().get();
        check->setLabel(checking ? QStringLiteral("Checking for updates...")
                                 : QStringLiteral("Check for Updates"));
        check->setEnabled(!checking);
        reactive::untracked([this] { rebuildUpdateBanner(); });
    }));
    return new design::PanelCard(
        {.title = QStringLiteral("About"), .icon = design::icons::Info, .child = body});
}

// Empties the host, then picks at most one banner from the updater's state. A state that matches
// none of the branches leaves the host empty, so no banner is shown.
void SettingsPane::rebuildUpdateBanner()
{
    while (QLayoutItem* item = bannerLayout_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Out of the tree at once (a button of it may be running its own click).
            old->hide();
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    UpdaterService* updater = services_.updater;
    // A copy, so the pointers that get_if returns below stay valid until the end of the method
    // even if the updater moves on to another state.
    const UpdaterState state = updater->state().peek();
    design::InlineBanner* banner = nullptr;
    if (std::holds_alternative<UpdaterChecking>(state)) {
        auto* spinner = new design::Spinner(12, design::ColorRole::Primary);
        banner = new design::InlineBanner({.variant = design::InlineBannerVariant::Info,
                                           .message = QStringLiteral("Checking for updates..."),
                                           .trailing = spinner});
    } else if (std::holds_alternative<UpdaterUpToDate>(state)) {
        banner = new design::InlineBanner(
            {.variant = design::InlineBannerVariant::Success,
             .icon = design::icons::CheckCircle,
             .message = QStringLiteral("You're up to date (%1).").arg(versionLabel())});
    } else if (const auto* error = std::get_if<UpdaterError>(&state)) {
        // Retry runs the same check as the main button. The callback holds the updater and not the
        // banner, because the new check may change the state and so remove this banner during the
        // click.
        auto* retry = new design::AppButton(
            {.variant = design::AppButtonVariant::Outline,
             .size = design::AppButtonSize::Xs,
             .onPressed = [updater] { updater->checkForUpdates(); },
             .label = QStringLiteral("Retry"),
             .interactionId = QStringLiteral("settings_pane.retry_update_check.click")});
        retry->setObjectName(QStringLiteral("retry_update_check"));
        banner = new design::InlineBanner({.variant = design::InlineBannerVariant::Destructive,
                                           .icon = design::icons::ErrorCircle,
                                           .message = error->message,
                                           .trailing = retry});
    } else if (const auto* available = std::get_if<UpdaterAvailable>(&state)) {
        // Copied out of state, which is local, because the install callback runs after this method
        // has returned. An address that is absent is passed to installUpdate() as an empty
        // optional.
        const std::optional<QString> url = available->downloadUrl;
        // isDownloaded selects just the wording, "Restart to Update" or "Install & Restart"; the
        // callback is the same in both cases.
        auto* install =
            new design::AppButton({.variant = design::AppButtonVariant::Primary,
                                   .size = design::AppButtonSize::Xs,
                                   .onPressed = [updater, url] { updater->installUpdate(url); },
                                   .label = available->isDownloaded ? QStringLiteral("Restart to Update")
                                                                    : QStringLiteral("Install & Restart"),
                                   .interactionId = QStringLiteral("settings_pane.install_update.click")});
        install->setObjectName(QStringLiteral("install_update"));
        banner = new design::InlineBanner(
            {.variant = design::InlineBannerVariant::Pro,
             .icon = design::icons::CloudDownload,
             .message = QStringLiteral("Vesperline v%1 is available.").arg(available->latestVersion),
             .trailing = install});
    }
    // The same object name is used for every kind of banner, so a lookup by name finds whichever
    // one is showing.
    if (banner) {
        banner->setObjectName(QStringLiteral("update_banner"));
        bannerLayout_->addWidget(banner);
    }
}

QWidget* SettingsPane::buildOpenSource()
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(
        paragraph(QStringLiteral("View third-party packages, libraries, and open-source licenses."), body));
    // showLicensePage can be called without a check because the constructor refuses to build a
    // pane that lacks it.
    auto* view = smallOutline(QStringLiteral("View Open Source Licenses"), design::icons::Book,
                              QStringLiteral("settings_pane.show_license_page.click"),
                              [this] { services_.showLicensePage(this); });
    view->setObjectName(QStringLiteral("show_licenses"));
    // The stretch after the button stops it from growing to the full width of the card.
    auto* row = new QHBoxLayout;
    row->addWidget(view);
    row->addStretch(1);
    column->addLayout(row);
    return new design::PanelCard(
        {.title = QStringLiteral("Open Source Software"), .icon = design::icons::Collection, .child = body});
}

// path must begin with a slash, since it is appended as it stands. Without a base address nothing
// is opened and the user gets an information toast instead.
void SettingsPane::openForum(const QString& path)
{
    if (services_.forumBaseUrl.isEmpty()) {
        design::showAppToast(this, QStringLiteral("This build has no community forum address"),
                             {.variant = design::AppToastVariant::Info, .icon = design::icons::Info});
        return;
    }
    QString base = services_.forumBaseUrl;
    // A loop and not a single test, so that a base ending in "//" is trimmed as well; joined with
    // "/c/vesperline/8" it has exactly one slash at the seam. base is a copy, so the configured
    // value keeps its form.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    // When the address cannot be opened, the toast shows it in full, so the user can still type it
    // into a browser.
    if (!services_.openUrl(QUrl(base + path))) {
        design::showAppToast(this, QStringLiteral("The community forum could not be opened"),
                             {.subtitle = base + path,
                              .variant = design::AppToastVariant::Warning,
                              .icon = design::icons::Warning});
    }
}

// Takes the log text first, asks for a path second and writes last, so an empty log never brings
// up the save dialog. The toasts need the pane to exist and be visible; the file is written either
// way.
void SettingsPane::exportDiagnosticsLogs()
{
    QPointer<SettingsPane> self(this);
    try {
        const QString text = services_.sanitizedLogs();
        // Trimming is for this test alone, so that a log of nothing but blank lines counts as
        // empty. The file receives the text untrimmed.
        if (text.trimmed().isEmpty()) {
            if (self && self->isShown()) {
                design::showAppToast(
                    this, QStringLiteral("No diagnostics logs available yet."),
                    {.variant = design::AppToastVariant::Info,
                     .icon = design::icons::Info,
                     .interactionId = QStringLiteral("settings_pane.export_logs_empty_toast.dismiss")});
            }
            return;
        }
        // The current time in milliseconds goes into the name, so that repeated exports are
        // offered different file names.
        const QString suggested =
            QStringLiteral("vsp_diagnostics_%1.log").arg(QDateTime::currentMSecsSinceEpoch());
        // The default chooser is a modal dialog that runs its own event loop, so the pane can be
        // destroyed before this returns. That is why self is tested again before the toast below.
        const QString path = services_.chooseSavePath(this, suggested);
        // An empty path means the user cancelled, which ends the export without a message.
        if (path.isEmpty()) {
            return;
        }
        // Uses the locals text and path, so the write does not depend on the pane still being
        // there. A throw here skips the success toast and ends in the handler below.
        writeFileAtomically(path, text.toUtf8());
        if (self && self->isShown()) {
            design::showAppToast(
                this, QStringLiteral("Diagnostics logs exported"),
                {.variant = design::AppToastVariant::Success,
                 .icon = design::icons::CheckCircle,
                 .interactionId = QStringLiteral("settings_pane.export_logs_toast.dismiss")});
        }
    } catch (const std::exception& e) {
        appLogger().warning(QStringLiteral("Failed to export diagnostics logs"), log::ErrorInfo::from(e));
    }
}

// Works in two steps, each with its own callback: the confirmation, then the result of the
// clearing. Both hold the pane through a guarded pointer, and the service as a plain pointer of
// its own, so that neither has to reach into services_ later.
void SettingsPane::confirmClearHymnAnalytics()
{
    QPointer<SettingsPane> self(this);
    HymnAnalyticsService* analytics = services_.analytics;
    design::showAppConfirmDialog(
        this,
        {.title = QStringLiteral("Clear Local Hymn Analytics History?"),
         .message =
             QStringLiteral("This permanently deletes your local vespra history and CCLI reporting records "
                            "stored on this computer. This action cannot be undone."),
         .confirmLabel = QStringLiteral("Clear History"),
         .icon = design::icons::Trash,
         .interactionPrefix = QStringLiteral("settings_pane.clear_hymn_analytics")},
        [self, analytics](bool confirmed) {
            // If the pane was destroyed while the question was open, nothing is deleted, even when
            // the answer was yes.
            if (!confirmed || !self) {
                return;
            }
            // Once started, the clearing does not depend on the pane. If the pane is gone or
            // hidden when the outcome arrives, just the toast is left out.
            analytics->clearAllHistoryCounted([self](const HymnAnalyticsService::ClearOutcome& outcome) {
                if (!self || !self->isShown()) {
                    return;
                }
                if (outcome.error) {
                    design::showAppToast(self, QStringLiteral("Could not clear the hymn analytics history"),
                                         {.subtitle = *outcome.error,
                                          .variant = design::AppToastVariant::Destructive,
                                          .icon = design::icons::ErrorCircle,
                                          .interactionId = QStringLiteral(
                                              "settings_pane.clear_hymn_analytics_toast.dismiss")});
                    return;
                }
                // A count of 1 has its own sentence for the singular; other counts use the plural,
                // so 0 gives "0 records removed." and 12 gives "12 records removed."
                design::showAppToast(
                    self, QStringLiteral("Local hymn analytics history cleared"),
                    {.subtitle = outcome.removed == 1
                                     ? QStringLiteral("1 record removed.")
                                     : QStringLiteral("%1 records removed.").arg(outcome.removed),
                     .variant = design::AppToastVariant::Success,
                     .icon = design::icons::CheckCircle,
                     .interactionId = QStringLiteral("settings_pane.clear_hymn_analytics_toast.dismiss")});
            });
        });
}

// Answers for the tab id "settings" and returns null for others, so the caller must be ready for
// null. The pane gets a copy of the shared defaults, and its constructor throws if they lack the
// licence page.
QWidget* buildSettingsPane(const QString& tabId)
{
    if (tabId != QLatin1String("settings")) {
        return nullptr;
    }
    auto* body = new SettingsPane(settingsPaneDefaults());
    // body has no parent until it is handed to the shell here. The shell is made scrollable
    // because the five sections can be taller than the side pane.
    auto* pane = new design::PaneShell({.title = QStringLiteral("Settings"),
                                        .icon = design::icons::Gear,
                                        .child = body,
                                        .scrollable = true});
    pane->setObjectName(QStringLiteral("pane_settings"));
    return pane;
}

} // namespace vsp::diagnostics
