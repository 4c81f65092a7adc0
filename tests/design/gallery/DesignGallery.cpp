// Shows every design-system component in the light and the dark theme. With "--out DIR" it
// writes screenshots (one per section and theme, plus the dialog, toasts and tooltip) and quits.

#include "design/AppButton.h"
#include "design/AppConfirmDialog.h"
#include "design/AppDialog.h"
#include "design/AppIconButton.h"
#include "design/AppLocalizations.h"
#include "design/AppToast.h"
#include "design/EmptyStateView.h"
#include "design/FilterChipPill.h"
#include "design/FormFieldGroup.h"
#include "design/InlineBanner.h"
#include "design/KbdBadge.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/PropertyRow.h"
#include "design/SearchHeader.h"
#include "design/SectionHeader.h"
#include "design/SegmentedToggle.h"
#include "design/StatCard.h"
#include "design/StatusBadge.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Tooltip.h"
#include "design/Typography.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEnterEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <vector>

using namespace vsp::design;

namespace {

// Keeps the event loop running for the given time, so paints, timers and queued events are handled
// meanwhile. A plain sleep would block them, and a screenshot taken afterwards would show the old
// state.
void wait(int ms)
{
    QEventLoop loop;
    // With the loop as its receiver the timer cannot fire into a loop that is already gone.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void setColor(QLabel* label, ColorRole role)
{
    // The lambda captures the role, not a colour, so the colour is looked up again in whichever
    // theme the callback is handed.
    bindTheme(label, [label, role](const Theme& t) {
        setTextColor(label, roleColor(t, role));
    });
}

// Returns a label without a parent. The caller has to add it to a layout or hand it to a component
// as a child; until then nothing owns it.
QLabel* text(const QString& s, qreal px = 12, int weight = 400, ColorRole role = ColorRole::MutedForeground)
{
    auto* label = new QLabel(s);
    label->setFont(uiFont(px, weight));
    setColor(label, role);
    return label;
}

// A page-coloured block with a heading, so every screenshot has the theme's background.
class Section : public QWidget {
public:
    // Builds the heading and leaves an empty body layout for the section functions to fill. The
    // stretch after the body keeps the content at the top when the section is given more height
    // than it needs.
    Section(const QString& title, const QString& subtitle)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(28, 24, 28, 28);
        column->setSpacing(4);
        column->addWidget(text(title, 16, 700, ColorRole::Foreground));
        column->addWidget(text(subtitle, 12));
        column->addSpacing(16);
        body = new QVBoxLayout();
        body->setSpacing(14);
        // Nesting body in the column passes its ownership to the column, and widgets added to it
        // later become children of this section.
        column->addLayout(body);
        column->addStretch(1);
        // paintEvent reads the theme only when it runs, so a change of theme has to ask for a
        // repaint or the old background would stay.
        bindTheme(this, [this](const Theme&) { update(); });
    }
    // Public so that the section functions can add rows to it. The section's own layout owns it,
    // so callers must not delete it.
    QVBoxLayout* body;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Fills the whole rectangle, so a section grabbed on its own has the page colour behind it
        // instead of depending on the widget it sits in.
        p.fillRect(rect(), currentTheme().background);
    }
};

// The new layout is attached to its parent before it is returned, so widgets added to it are
// parented straight away and the caller has nothing to free. A caller that wants its items packed
// to the left adds a stretch at the end.
QHBoxLayout* row(QVBoxLayout* into, int spacing = 10)
{
    auto* r = new QHBoxLayout();
    r->setSpacing(spacing);
    into->addLayout(r);
    return r;
}

// The switch has no default, so a compiler can warn when a new variant is left out. The empty
// string after it covers a value outside the listed ones.
const char* variantName(AppButtonVariant v)
{
    switch (v) {
    case AppButtonVariant::Primary: return "Primary";
    case AppButtonVariant::Secondary: return "Secondary";
    case AppButtonVariant::Outline: return "Outline";
    case AppButtonVariant::Ghost: return "Ghost";
    case AppButtonVariant::Destructive: return "Destructive";
    case AppButtonVariant::Subtle: return "Subtle";
    }
    return "";
}

// Built like variantName. The names are plain ASCII, which is why the headings can use fromLatin1.
const char* sizeName(AppButtonSize s)
{
    switch (s) {
    case AppButtonSize::Xs: return "xs";
    case AppButtonSize::Sm: return "sm";
    case AppButtonSize::Md: return "md";
    case AppButtonSize::Lg: return "lg";
    }
    return "";
}

// The order here is the order of the grid rows in buttonsSection: index r goes to row r + 1, below
// the headings. Primary is in row 1 and Subtle in row 6.
const std::vector<AppButtonVariant> kVariants{AppButtonVariant::Primary, AppButtonVariant::Secondary,
                                              AppButtonVariant::Outline, AppButtonVariant::Ghost,
                                              AppButtonVariant::Destructive, AppButtonVariant::Subtle};
// The order gives the grid columns, and buttonsSection also relies on it by index: positions 2 and
// 3, Md and Lg, get a leading icon. Reordering the sizes would move the icons to others.
const std::vector<AppButtonSize> kSizes{AppButtonSize::Xs, AppButtonSize::Sm, AppButtonSize::Md, AppButtonSize::Lg};

// Sends an enter event without moving the real pointer, so a hovered look can be captured
// unattended. sendEvent delivers it before returning and does not take ownership, which is why the
// event can live on the stack.
void hover(QWidget* w)
{
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(w, &enter);
}

// Hands back the section and, through focusTarget, the one button that main later gives keyboard
// focus and a tooltip. In the grid, row 0 holds the headings, column 0 the variant names, columns
// 1 to 4 the sizes and column 5 the icon buttons.
Section* buttonsSection(QWidget*& focusTarget)
{
    auto* s = new Section(QStringLiteral("Buttons"), QStringLiteral("Six variants in four sizes; text and icon buttons"));
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(12);
    for (std::size_t c = 0; c < kSizes.size(); ++c) {
        // Column 0 is kept for the variant names, hence the + 1: xs at c = 0 lands in column 1 and
        // lg at c = 3 in column 4.
        grid->addWidget(text(QString::fromLatin1(sizeName(kSizes[c])), 11, 600), 0, int(c) + 1);
    }
    grid->addWidget(text(QStringLiteral("icon"), 11, 600), 0, 5);
    for (std::size_t r = 0; r < kVariants.size(); ++r) {
        grid->addWidget(text(QString::fromLatin1(variantName(kVariants[r])), 12, 500, ColorRole::Foreground), int(r) + 1, 0);
        for (std::size_t c = 0; c < kSizes.size(); ++c) {
            // The callback is empty but present, as the buttons labelled Disabled further down
            // differ by having none.
            auto* b = new AppButton({.variant = kVariants[r],
                                     .size = kSizes[c],
                                     .onPressed = [] {},
                                     .label = QStringLiteral("Add Hymn"),
                                     .leadingIcon = c >= 2 ? icons::Plus : Icon{},
                                     .tooltip = QStringLiteral("Add a hymn to the service")});
            // With an alignment the button keeps its own size in the cell. Without one it could be
            // stretched to the cell, and the sizes would be harder to compare.
            grid->addWidget(b, int(r) + 1, int(c) + 1, Qt::AlignLeft | Qt::AlignVCenter);
        }
        // All icon buttons of a variant share one cell, so their widths do not have to line up
        // with the text button columns. The local name does not get in the way of icons::Gear
        // below, because a name before :: is not looked up among variables.
        auto* icons = new QHBoxLayout();
        icons->setSpacing(8);
        for (AppButtonSize size : kSizes) {
            icons->addWidget(new AppIconButton(
                {.icon = icons::Gear, .onPressed = [] {}, .variant = kVariants[r], .size = size, .tooltip = "Settings"}));
        }
        icons->addStretch(1);
        grid->addLayout(icons, int(r) + 1, 5);
    }
    // Column 6 holds nothing. It takes up the spare width, so columns 0 to 5 stay close together
    // on the left.
    grid->setColumnStretch(6, 1);
    s->body->addLayout(grid);

    s->body->addSpacing(6);
    s->body->addWidget(text(QStringLiteral("States: hovered, keyboard focus, disabled, loading, leading and trailing, expanded"), 11, 600));
    auto* states = row(s->body);
    auto* hovered = new AppButton({.variant = AppButtonVariant::Primary, .onPressed = [] {}, .label = "Hovered"});
    auto* hoveredOutline = new AppButton({.variant = AppButtonVariant::Outline, .onPressed = [] {}, .label = "Hovered"});
    // Needs its tooltip text, because main shows the tooltip of this same button for the last
    // screenshot of each theme.
    auto* focused = new AppButton({.variant = AppButtonVariant::Outline, .onPressed = [] {}, .label = "Keyboard focus",
                                   .tooltip = "Tab moves the focus here"});
    focusTarget = focused;
    states->addWidget(hovered);
    states->addWidget(hoveredOutline);
    states->addWidget(focused);
    // No disabled flag is set on these two: what sets them apart is that onPressed is left out.
    states->addWidget(new AppButton({.variant = AppButtonVariant::Primary, .label = "Disabled"}));
    states->addWidget(new AppButton({.variant = AppButtonVariant::Outline, .label = "Disabled"}));
    // Has a callback as well, so the loading look is shown apart from the disabled one.
    states->addWidget(new AppButton(
        {.variant = AppButtonVariant::Primary, .onPressed = [] {}, .label = "Exporting…", .leadingIcon = icons::Export, .isLoading = true}));
    states->addWidget(new AppButton({.variant = AppButtonVariant::Outline,
                                     .size = AppButtonSize::Sm,
                                     .onPressed = [] {},
                                     .label = "File",
                                     .leadingIcon = icons::FolderOpen,
                                     .trailingIcon = icons::ChevronDown}));
    states->addWidget(new AppButton({.variant = AppButtonVariant::Primary,
                                     .size = AppButtonSize::Sm,
                                     .onPressed = [] {},
                                     .label = "Present",
                                     .leadingIcon = icons::Play,
                                     .trailingIcon = icons::ChevronDown}));
    states->addWidget(new AppIconButton({.icon = icons::Stop, .iconPx = 16, .onPressed = [] {},
                                         .variant = AppButtonVariant::Destructive, .size = AppButtonSize::Sm, .tooltip = "End"}));
    states->addStretch(1);
    // The section is not yet in a window at this point. A zero timer waits until the event loop
    // runs, which is after main has built and shown the gallery. With the button as its receiver,
    // the call is dropped if that button is destroyed first.
    QTimer::singleShot(0, hovered, [hovered, hoveredOutline] {
        hover(hovered);
        hover(hoveredOutline);
    });
    // This row gets no stretch at its end, unlike the one above, so that the two expanding buttons
    // can share its full width. Their contents differ in alignment only: centred by default, and
    // left when asked for.
    auto* wide = row(s->body);
    wide->addWidget(new AppButton({.variant = AppButtonVariant::Secondary,
                                   .onPressed = [] {},
                                   .label = "Expanded, content centred",
                                   .leadingIcon = icons::Download,
                                   .expand = true}));
    wide->addWidget(new AppButton({.variant = AppButtonVariant::Subtle,
                                   .onPressed = [] {},
                                   .label = "Expanded, aligned left",
                                   .leadingIcon = icons::List,
                                   .expand = true,
                                   .alignment = Qt::AlignLeft}));
    return s;
}

Section* badgesSection()
{
    auto* s = new Section(QStringLiteral("Badges and cards"),
                          QStringLiteral("KbdBadge, StatusBadge, StatCard, SectionHeader, PanelCard"));
    auto* kbd = row(s->body, 8);
    // The key signs are outside Latin-1, so these strings must be read as UTF-8. fromLatin1 would
    // turn each of them into several wrong characters.
    for (const char* k : {"⌘K", "Ctrl+K", "F5", "⇧F5", "ESC to close"}) {
        kbd->addWidget(new KbdBadge(QString::fromUtf8(k)));
    }
    kbd->addSpacing(16);
    for (const char* k : {"Ctrl+Shift+Z", "Meta+Y"}) {
        kbd->addWidget(new KbdBadge(QString::fromUtf8(k), true));
    }
    kbd->addStretch(1);

    auto* status = row(s->body, 8);
    status->addWidget(new StatusBadge("SYNCED", StatusBadgeVariant::Info, icons::CloudCheck));
    status->addWidget(new StatusBadge("CONNECTED", StatusBadgeVariant::Success, icons::CheckCircle));
    status->addWidget(new StatusBadge("EXPIRING", StatusBadgeVariant::Warning, icons::Warning));
    status->addWidget(new StatusBadge("OFFLINE", StatusBadgeVariant::Destructive, icons::XCircle));
    status->addWidget(new StatusBadge("PRO", StatusBadgeVariant::Pro, icons::Stars));
    status->addWidget(new StatusBadge("LOCAL", StatusBadgeVariant::Neutral));
    status->addWidget(new StatusBadge("Info", StatusBadgeVariant::Info));
    status->addWidget(new StatusBadge("Success", StatusBadgeVariant::Success));
    status->addWidget(new StatusBadge("Warning", StatusBadgeVariant::Warning));
    status->addStretch(1);

    auto* stats = row(s->body, 10);
    stats->addWidget(new StatCard("Hymns", "128", icons::Music));
    stats->addWidget(new StatCard("Total Items", "14", icons::ListUl));
    stats->addWidget(new StatCard("Slides", "342", icons::Images));
    // A long title in a card held to 130 px shows how the card copes when its text does not fit,
    // next to three cards that are free to take their own width.
    auto* narrow = new StatCard("Plays in the last twelve months", "1,024", icons::GraphUp);
    narrow->setFixedWidth(130);
    stats->addWidget(narrow);
    stats->addStretch(1);

    s->body->addWidget(new SectionHeader({.title = "Wallpaper presets", .icon = icons::Image}));
    // Shows the optional parts together: an icon colour of its own, a trailing button and explicit
    // padding. The header above it uses only a title and an icon.
    s->body->addWidget(new SectionHeader(
        {.title = "Connected accounts",
         .icon = icons::People,
         .iconColor = QColor(0x10, 0xB9, 0x81),
         .trailing = new AppButton({.variant = AppButtonVariant::Ghost, .size = AppButtonSize::Xs, .onPressed = [] {},
                                    .label = "Manage", .trailingIcon = icons::ChevronRight}),
         .padding = {0, 4, 0, 4}}));

    auto* cards = row(s->body, 12);
    // Created without a parent and handed to the card as its child below. Its margins are zero, so
    // the space around the rows is left to the card.
    auto* body = new QWidget();
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(6);
    bodyLayout->addWidget(new PropertyRow({.label = "Server name", .child = text("Sanctuary Mac", 12, 500, ColorRole::Foreground)}));
    bodyLayout->addWidget(new PropertyRow({.label = "Address", .child = text("http://127.0.0.1:4848", 12, 500, ColorRole::Foreground)}));
    auto* card = new PanelCard({.title = "LAN Remote Server",
                                .icon = icons::Broadcast,
                                .trailing = new StatusBadge("RUNNING", StatusBadgeVariant::Success),
                                .child = body});
    card->setFixedWidth(340);
    cards->addWidget(card);
    auto* body2 = text("Exports include every compiled slide with its transitions and speaker notes.", 12);
    // Without wrapping, the label would ask for the width of the whole sentence, far more than the
    // 340 px card allows.
    body2->setWordWrap(true);
    auto* card2 = new PanelCard({.title = "PowerPoint",
                                 .icon = icons::FilePpt,
                                 .iconColor = QColor(0xF5, 0x9E, 0x0B),
                                 .trailing = new AppButton({.variant = AppButtonVariant::Primary, .size = AppButtonSize::Xs,
                                                            .onPressed = [] {}, .label = "Export"}),
                                 .child = body2});
    card2->setFixedWidth(340);
    cards->addWidget(card2);
    cards->addStretch(1);
    return s;
}

// Most messages come from the localised strings with sample arguments, so the banners are seen
// with the wording and length the application would show.
Section* feedbackSection()
{
    auto* s = new Section(QStringLiteral("Banners"), QStringLiteral("InlineBanner in five variants, boxed and full width"));
    const AppLocalizations& l10n = AppLocalizations::of();
    s->body->addWidget(new InlineBanner({.variant = InlineBannerVariant::Info, .icon = icons::Info,
                                         .message = l10n.unpurchasedHymnBannerSyncing("Amazing Grace")}));
    s->body->addWidget(new InlineBanner(
        {.variant = InlineBannerVariant::Warning,
         .icon = icons::Warning,
         .message = l10n.unpurchasedHymnBannerWithTitle("Be Thou My Vision"),
         .trailing = new AppButton({.variant = AppButtonVariant::Outline, .size = AppButtonSize::Xs, .onPressed = [] {},
                                    .label = "Sign in"})}));
    s->body->addWidget(new InlineBanner({.variant = InlineBannerVariant::Destructive, .icon = icons::ErrorCircle,
                                         .message = l10n.fileLoadError("unexpected end of JSON at line 12")}));
    // Goes into the banner as its child, below as an example of content beyond the message.
    auto* detail = text("Downloaded 48 hymns · 2.4 MB", 11);
    s->body->addWidget(new InlineBanner({.variant = InlineBannerVariant::Success, .icon = icons::CheckCircle,
                                         .message = l10n.loginSyncedSongsTitle(48), .child = detail}));
    s->body->addWidget(new InlineBanner({.variant = InlineBannerVariant::Pro, .icon = icons::Stars,
                                         .message = "Sheet music colouring is part of the publisher library."}));
    // The long message, the trailing button and fullWidth come together here, so this banner shows
    // the tightest fit between text and action.
    s->body->addWidget(new InlineBanner(
        {.variant = InlineBannerVariant::Warning,
         .icon = icons::Warning,
         .message = l10n.unpurchasedHymnBannerSessionExpired("Tessaline", "How Great Thou Art"),
         .trailing = new AppButton({.variant = AppButtonVariant::Primary, .size = AppButtonSize::Xs, .onPressed = [] {},
                                    .label = "Sign in again"}),
         .fullWidth = true}));
    return s;
}

Section* formsSection()
{
    auto* s = new Section(QStringLiteral("Forms and layout"),
                          QStringLiteral("FilterChipPill, FormFieldGroup, PropertyRow, SegmentedToggle, SearchHeader"));
    auto* chips = row(s->body, 6);
    const AppLocalizations& l10n = AppLocalizations::of();
    chips->addWidget(new FilterChipPill({.label = "All", .selected = true, .onTap = [] {}}));
    chips->addWidget(new FilterChipPill({.label = l10n.purchasedFilter(12), .selected = false, .onTap = [] {}}));
    chips->addWidget(new FilterChipPill({.label = l10n.tlmFilter(640), .selected = false, .onTap = [] {}}));
    chips->addWidget(new FilterChipPill({.label = l10n.cnmFilter(612), .selected = true, .onTap = [] {},
                                         .accentColor = QColor(0x10, 0xB9, 0x81)}));
    chips->addWidget(new FilterChipPill({.label = l10n.filterCached(37), .selected = false, .onTap = [] {}}));
    chips->addStretch(1);

    auto* columns = row(s->body, 24);
    auto* left = new QVBoxLayout();
    left->setSpacing(14);
    auto* nameField = new QLineEdit("Sunday Morning");
    left->addWidget(new FormFieldGroup({.label = "Server name", .description = "Shown to phones that look for the studio.",
                                        .child = nameField}));
    // The address is incomplete on purpose, to go with the error text. That text is passed in
    // directly: nothing here checks the field.
    auto* emailField = new QLineEdit("pastor@");
    left->addWidget(new FormFieldGroup({.label = "E-mail", .description = "The address of your catalogue account.",
                                        .errorText = "Enter a complete e-mail address.", .child = emailField}));
    auto* notes = new QPlainTextEdit("Welcome and announcements");
    // A plain text edit would otherwise grow to take the free height of the column and push the
    // groups apart.
    notes->setFixedHeight(56);
    left->addWidget(new FormFieldGroup({.label = "Speaker notes", .child = notes}));
    // Both columns are added with a stretch of 1, so they share the spare width evenly.
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout();
    right->setSpacing(10);
    using Bg = int;
    // The first argument is the selected value, not a position. Here 1 matches the option with
    // value 1, so Gradient starts selected.
    right->addWidget(new PropertyRow({.label = "Background",
                                      .child = new SegmentedToggle<Bg>(
                                          1,
                                          {{0, "Solid", icons::Square}, {1, "Gradient", icons::SquareHalf}, {2, "Image", icons::Image}},
                                          [](const Bg&) {}, 32),
                                      .stacked = true}));
    // Uses string values, so the selection is matched by text: "4" picks the third of the five
    // options.
    auto* lines = new SegmentedToggle<QString>("4", {{"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}},
                                               [](const QString&) {}, 28);
    lines->setFixedWidth(180);
    right->addWidget(new PropertyRow({.label = "Lines per slide", .child = lines}));
    // The options are filled by position. The empty braces leave the fourth field at its default
    // so that the colour reaches the fifth, and only Controller has one.
    auto* role = new SegmentedToggle<QString>(
        "controller",
        {{"viewer", "Viewer", icons::Eye}, {"controller", "Controller", icons::Cursor, {}, QColor(0x10, 0xB9, 0x81)}},
        [](const QString&) {}, 28);
    role->setFixedWidth(220);
    right->addWidget(new PropertyRow({.label = "Remote role", .child = role}));
    // The option values are 0 and 1, so -1 matches neither and the toggle starts with nothing
    // selected. The fixed width of 300 px is too small for the two long labels, which shows how
    // they are cut.
    auto* tone = new SegmentedToggle<int>(
        -1, {{0, "Blackout Slide (Solid Black)"}, {1, "Whiteout Slide (Solid White)"}}, [](const int&) {}, 36);
    tone->setFixedWidth(300);
    right->addWidget(new PropertyRow({.label = "No selection, labels cut", .child = tone, .stacked = true}));
    auto* check = new QCheckBox("Advance on time");
    right->addWidget(new PropertyRow({.label = "Timed advance", .child = check}));
    columns->addLayout(right, 1);

    auto* searches = row(s->body, 12);
    searches->addWidget(new SearchHeader({.hintText = "Search hymns by title or number..."}));
    // Starts with text in it, so the filled state can be compared with the empty one beside it.
    searches->addWidget(new SearchHeader({.hintText = "Search hymns by title or number...", .text = "grace"}));
    return s;
}

// Places three panes side by side: a filled list that may scroll, an empty state with an action,
// and an empty state with its own accent colour and no action.
Section* panesSection()
{
    auto* s = new Section(QStringLiteral("Panes and empty states"), QStringLiteral("PaneShell with its 38 px header, EmptyStateView"));
    auto* panes = row(s->body, 16);

    // The list has no margins of its own, because the pane that takes it as its child is given 14
    // px of padding on each side. Margins here would add to that.
    auto* list = new QWidget();
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(8);
    listLayout->addWidget(new SearchHeader({.hintText = "Search hymns by title or number..."}));
    auto* chips = new QHBoxLayout();
    chips->setSpacing(6);
    chips->addWidget(new FilterChipPill({.label = "All", .selected = true, .onTap = [] {}}));
    chips->addWidget(new FilterChipPill({.label = "Purchased (12)", .onTap = [] {}}));
    chips->addWidget(new FilterChipPill({.label = "Custom (3)", .onTap = [] {}}));
    chips->addStretch(1);
    listLayout->addLayout(chips);
    listLayout->addWidget(new SectionHeader({.title = "Recently used", .icon = icons::History, .padding = {0, 4, 0, 4}}));
    for (const char* hymn : {"205  Amazing Grace", "112  Be Thou My Vision", "77  How Great Thou Art"}) {
        listLayout->addWidget(new AppButton({.variant = AppButtonVariant::Ghost, .size = AppButtonSize::Sm, .onPressed = [] {},
                                             .label = hymn, .leadingIcon = icons::Music, .expand = true,
                                             .alignment = Qt::AlignLeft}));
    }
    // scrollable is set because the pane is held to a height of 330 px below, while the list can
    // grow past that as rows are added.
    auto* pane = new PaneShell({.title = "Hymn Catalog",
                                .badge = "1,252",
                                .icon = icons::Book,
                                .trailing = new AppIconButton({.icon = icons::Refresh, .onPressed = [] {},
                                                               .variant = AppButtonVariant::Ghost, .size = AppButtonSize::Sm,
                                                               .tooltip = "Sync catalogue"}),
                                .child = list,
                                .scrollable = true,
                                .padding = {14, 14, 14, 14}});
    pane->setFixedSize(360, 330);
    panes->addWidget(pane);

    // The empty state gets the whole pane: no scrolling and zero padding, so it is laid out
    // against the full area under the header.
    auto* emptyPane = new PaneShell({.title = "Service Order",
                                     .badge = "0",
                                     .icon = icons::ListUl,
                                     .child = new EmptyStateView({.icon = icons::Music,
                                                                  .title = "No items yet",
                                                                  .message = "Add a hymn, a scripture reading or a custom slide to start "
                                                                             "building this service.",
                                                                  .actionLabel = "Add Hymn",
                                                                  .onAction = [] {},
                                                                  .actionIcon = icons::Plus}),
                                     .scrollable = false,
                                     .padding = {0, 0, 0, 0}});
    // The same size as the list pane, so the filled and the empty look can be compared directly.
    emptyPane->setFixedSize(360, 330);
    panes->addWidget(emptyPane);

    auto* tinted = new PaneShell({.title = "Connected Remotes",
                                  .icon = icons::Broadcast,
                                  .child = new EmptyStateView({.icon = icons::Phone,
                                                               .accentColor = QColor(0x10, 0xB9, 0x81),
                                                               .title = "No devices connected",
                                                               .message = "Scan the QR code with a phone on the same network."}),
                                  .scrollable = false,
                                  .padding = {0, 0, 0, 0}});
    tinted->setFixedSize(300, 330);
    panes->addWidget(tinted);
    panes->addStretch(1);
    return s;
}

// A stand-in for a studio window, to show dialogs and toasts in context.
class MockWindow : public QWidget {
public:
    // Fills itself with one pane and no margins. It is a top-level widget without a parent, so
    // whoever creates it decides how long it lives; main keeps it on the stack.
    MockWindow()
    {
        resize(980, 600);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* pane = new PaneShell({.title = "Service Order", .badge = "6", .icon = icons::ListUl,
                                    .child = new EmptyStateView({.icon = icons::Music, .title = "Sunday Morning",
                                                                 .message = "Six items, 42 slides"}),
                                    .scrollable = false});
        column->addWidget(pane);
        // Needed for the same reason as in Section: the background is read from the current theme
        // at paint time.
        bindTheme(this, [this](const Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), currentTheme().background);
    }
};

// Renders the widget and its children into an image, without the window frame and without other
// top-level windows. The suffix selects the format: the name "forms-dark" in the directory "shots"
// becomes shots/forms-dark.png.
void save(QWidget* w, const QString& dir, const QString& name)
{
    w->grab().save(QDir(dir).filePath(name + ".png"));
}

} // namespace

// Builds the gallery once, then either runs it as a normal window or goes through both themes and
// takes the screenshots. A full pass over one theme gives ten images: the gallery, five sections,
// the dialog, two of the toasts and the tooltip.
int main(int argc, char** argv)
{
    // Has to exist before any widget is created. The gallery is declared after it, so it is
    // destroyed before it.
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int outAt = int(args.indexOf(QStringLiteral("--out")));
    // Takes the argument after "--out". With the arguments gallery, --out, shots the option is at
    // 1, and 2 is below the count of 3, so the result is "shots". If the option is missing or
    // comes last, the string stays empty and the gallery opens as a window.
    const QString outDir = outAt >= 0 && outAt + 1 < args.size() ? args.at(outAt + 1) : QString();
    ThemeManager& themes = themeManager();

    QWidget gallery;
    gallery.setWindowTitle(QStringLiteral("Vesperline design system"));
    auto* columns = new QHBoxLayout(&gallery);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    auto* left = new QVBoxLayout();
    auto* right = new QVBoxLayout();
    left->setSpacing(0);
    right->setSpacing(0);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
    QWidget* focusTarget = nullptr;
    // Creates the sections, and the first call also sets focusTarget. The strings are the
    // screenshot names, and the layout code below refers to the entries by position, so a new
    // section is best added at the end.
    std::vector<std::pair<QString, Section*>> sections{
        {"buttons", buttonsSection(focusTarget)},
        {"badges-cards", badgesSection()},
        {"banners", feedbackSection()},
        {"forms", formsSection()},
        {"panes", panesSection()},
    };
    // The order on screen differs from the order in the list: buttons, badges and panes go on the
    // left, forms and banners on the right. The layouts make the gallery the parent of the
    // sections, so the pointers in the list do not own them.
    left->addWidget(sections[0].second);
    left->addWidget(sections[1].second);
    right->addWidget(sections[3].second);
    right->addWidget(sections[2].second);
    left->addWidget(sections[4].second);
    right->addStretch(1);
    gallery.resize(1900, 1500);
    gallery.show();
    QApplication::setActiveWindow(&gallery);

    // Without a directory the gallery stays open until the user closes it, and the screenshot code
    // below is not reached.
    if (outDir.isEmpty()) {
        return app.exec();
    }
    // Creates missing parent directories too, and is content if the directory is already there.
    QDir().mkpath(outDir);
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // Set before anything is grabbed and before the mock window is created, so both are drawn
        // in the theme named in the file.
        themes.setMode(mode);
        const QString theme = mode == ThemeMode::Light ? QStringLiteral("light") : QStringLiteral("dark");
        // The mock window of the previous pass may have taken the activation, and a focused widget
        // only shows its focus in the active window.
        gallery.activateWindow();
        // The Tab reason tells the button that the focus came from the keyboard, which is the
        // state its label promises.
        focusTarget->setFocus(Qt::TabFocusReason);
        // Gives the theme change, the focus and, in the first pass, the queued hover events time
        // to be handled and painted.
        wait(400);
        save(&gallery, outDir, QStringLiteral("gallery-") + theme);
        // Sections are grabbed one by one from the gallery already on screen, so each image has
        // the size the gallery layout gave it.
        for (const auto& [name, section] : sections) {
            save(section, outDir, name + QLatin1Char('-') + theme);
        }

        // Each theme gets a new window, which goes away at the end of the pass, so the dark
        // screenshots do not start from the toasts of the light ones.
        MockWindow window;
        window.show();
        wait(50);
        // Must return while the dialog is still open, since the screenshot is taken by the lines
        // after it. The answer goes to a callback, which is empty because nothing here depends on
        // it.
        showAppConfirmDialog(&window,
                             {.title = "New Service",
                              .message = "Clear the current service and start a new one?",
                              .confirmLabel = "Clear & Start New",
                              .icon = icons::Warning,
                              .interactionPrefix = "header_bar.new_service"},
                             [](bool) {});
        wait(400);
        save(&window, outDir, QStringLiteral("dialog-") + theme);
        // Closes the dialog from code so that it does not cover the toasts. constFirst needs a
        // list that is not empty, which holds as long as the dialog opened above is still there.
        AppDialog::openDialogs(&window).constFirst()->finish();
        wait(50);

        const AppLocalizations& l10n = AppLocalizations::of();
        // Three toasts in a row, so that they stack. They differ in what they carry: a long path
        // as subtitle, a message alone, and an action button.
        showAppToast(&window, "Saved", {.subtitle = "/home/pastor/Services/service_2026-12-20.vsp", .variant = AppToastVariant::Success, .icon = icons::CheckCircle});
        showAppToast(&window, l10n.exportError("disk full"), {.variant = AppToastVariant::Destructive, .icon = icons::ErrorCircle});
        showAppToast(&window, l10n.updateAvailableVersion("2.4.0"),
                     {.subtitle = "Restart to install the update.", .variant = AppToastVariant::Info, .icon = icons::Download,
                      .actionLabel = "Install", .onAction = [] {}});
        wait(700);
        // Taken before the enter event is sent, since that event is what opens the stack.
        save(&window, outDir, QStringLiteral("toasts-collapsed-") + theme);
        ToastHost* host = ToastHost::find(&window);
        QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
        // Stands in for the pointer moving onto the toasts. The host is looked up only now, after
        // the toasts were shown for this window.
        QApplication::sendEvent(host, &enter);
        wait(400);
        save(&window, outDir, QStringLiteral("toasts-expanded-") + theme);

        // The tooltip is its own window: draw it beside the button it belongs to.
        showTooltipNow(focusTarget);
        wait(50);

        // There may be no bubble to grab, in which case this theme simply has no tooltip image.
        // Hiding it afterwards keeps it from staying up into the next pass.
        if (QWidget* bubble = visibleTooltipBubble()) {
            save(bubble, outDir, QStringLiteral("tooltip-") + theme);
            bubble->hide();
        }
    }
    return 0;
}
