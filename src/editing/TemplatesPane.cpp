/*
 * Builds a pane of three cards: one saves the current service, one lists the custom templates, one
 * offers the built-in presets. The preset buttons are made once in the constructor, while the
 * custom rows are made anew by an effect that follows state_.customTemplates; the save and delete
 * handlers therefore touch the state and not the rows. A preset goes from its key through
 * entriesOf and builtinTemplateItems into state_.serviceItems, and a custom template goes whole
 * into state_.changeDocument. Both show their toast only when the state took the change. The name
 * dialog hands the trimmed name back as its result, and the saving itself happens in the finished
 * handler.
 */
#include "editing/TemplatesPane.h"

#include "design/AppButton.h"
#include "design/AppDialog.h"
#include "design/AppDialogShell.h"
#include "design/AppIconButton.h"
#include "design/AppToast.h"
#include "design/DesignTelemetry.h"
#include "design/ElidedLabel.h"
#include "design/FormFieldGroup.h"
#include "design/Icon.h"
#include "design/PaneShell.h"
#include "design/PanelCard.h"
#include "design/StatusBadge.h"
#include "design/Surface.h"
#include "design/Theme.h"
#include "design/Typography.h"
#include "studio/StudioState.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

const QString kCloseToast = QStringLiteral("templates_pane.close.click");
// One id for both buttons of the name dialog.
const QString kDialogButton = QStringLiteral("templates_pane.of.click");

// One item of a built-in layout before it has an id. What contentOrMode holds depends on kind: the
// slide's text for Text (lines parted by a newline), "images" or "lyrics" for Slot, and nothing
// for Black. The prefix becomes the start of the item's id.
struct Entry {
    enum Kind { Text, Slot, Black } kind;
    const char* prefix;
    const char* label;
    QString contentOrMode{};
};

// Keys are matched by exact text, so "Morning" finds nothing. The entries stand in the order the
// items get in the service. Prefixes must differ within one layout, because all its entries
// receive the same stamp: two entries with "slot_1_" would end up with the same id.
std::vector<Entry> entriesOf(const QString& key)
{
    const QString images = QStringLiteral("images");
    const QString lyrics = QStringLiteral("lyrics");
    if (key == QLatin1String("morning")) {
        return {{Entry::Text, "title_", "Sunday Morning Vespra",
                 QStringLiteral("Sunday Morning Vespra\nWelcome to our assembly")},
                {Entry::Slot, "slot_1_", "Opening Hymn", images},
                {Entry::Slot, "slot_2_", "Hymn of Praise", images},
                {Entry::Text, "sermon_", "Sermon: Walking in Faith",
                 QStringLiteral("Sermon: Walking in Faith\nScripture Reading: Hebrews 11")},
                {Entry::Slot, "slot_3_", "Invitation Hymn", lyrics},
                {Entry::Black, "blank_", "End of Service"}};
    }
    if (key == QLatin1String("evening")) {
        return {{Entry::Text, "title_", "Sunday Evening Vespra",
                 QStringLiteral("Sunday Evening Service\nSong & Scripture")},
                {Entry::Slot, "slot_1_", "Praise Hymn 1", images},
                {Entry::Slot, "slot_2_", "Praise Hymn 2", images},
                {Entry::Black, "blank_", "Closing Blackout"}};
    }
    if (key == QLatin1String("midweek")) {
        return {{Entry::Text, "title_", "Midweek Prayer & Devo",
                 QStringLiteral("Midweek Bible Study & Prayer\nFocus on the Psalms")},
                {Entry::Slot, "slot_1_", "Focus Hymn", lyrics},
                {Entry::Black, "blank_", "Dismissal"}};
    }
    // The one layout without a Black entry: it ends on a text slide.
    if (key == QLatin1String("praise")) {
        return {
            {Entry::Text, "title_", "Praise & Hymn Sing",
             QStringLiteral("Evening of Praise & Vespra\nLet everything that has breath praise the Lord!")},
            {Entry::Slot, "slot_1_", "Praise Hymn 1", images},
            {Entry::Slot, "slot_2_", "Praise Hymn 2", images},
            {Entry::Slot, "slot_3_", "Praise Hymn 3", images},
            {Entry::Slot, "slot_4_", "Praise Hymn 4", lyrics},
            {Entry::Text, "testimony_", "Open Testimony & Prayer",
             QStringLiteral("Open Testimony & Closing Prayer")}};
    }
    // An empty list stands for an unknown key; applyBuiltinTemplate then leaves the service as it
    // is.
    return {};
}

// Makes a wrapping label whose colour is kept as a role, not as a fixed colour: the callback looks
// the role up in whichever theme it is given. A caller that wants a single line has to turn the
// wrapping off afterwards, as the custom rows do for their title.
QLabel* line(const QString& text, qreal px, int weight, design::ColorRole role, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(design::uiFont(px, weight));
    label->setWordWrap(true);
    design::bindTheme(label, [label, role](const design::Theme& th) {
        design::setTextColor(label, design::roleColor(th, role));
    });
    return label;
}

// A custom template's row: a rounded box with the theme's border.
class BorderedRow : public QWidget {
public:
    explicit BorderedRow(QWidget* parent)
        : QWidget(parent)
    {
        // Asking for a repaint is enough, because paintEvent reads the current theme each time and
        // keeps no colour of its own.
        design::bindTheme(this, [this](const design::Theme&) { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const design::Theme& th = design::currentTheme();
        // The fill is transparent, so whatever lies behind the row shows through and just the
        // outline is drawn.
        design::paintSurface(painter, QRectF(rect()), 8, Qt::transparent, th.border);
    }
};

} // namespace

// Built on the first call and kept until the program ends, so the reference stays valid for
// callers. A key added here needs a branch in entriesOf too, or its button does nothing. The
// subtitles are typed by hand and must be kept in step with the entries: "morning" has three slots
// and says "3 Hymns", "evening" has two, "praise" has four.
const std::vector<BuiltinTemplate>& builtinTemplates()
{
    static const std::vector<BuiltinTemplate> presets{
        {QStringLiteral("morning"), QStringLiteral("Sunday Morning Service"),
         QStringLiteral("Welcome • 3 Hymns • Scripture • Sermon • Blackout")},
        {QStringLiteral("evening"), QStringLiteral("Sunday Evening Service"),
         QStringLiteral("Intro • 2 Praise Hymns • Closing Blackout")},
        {QStringLiteral("midweek"), QStringLiteral("Midweek Prayer Service"),
         QStringLiteral("Prayer Devo • Focus Hymn • Dismissal")},
        {QStringLiteral("praise"), QStringLiteral("Praise & Testimony Service"),
         QStringLiteral("Opening Call • 4 Praise Hymns • Open Testimony")},
    };
    return presets;
}

// Turns the entries into service items without touching any state. With the key "midweek" and the
// stamp 1700000000000000 the ids are "title_1700000000000000", "slot_1_1700000000000000" and
// "blank_1700000000000000", in that order. The caller has to pass a new stamp for each application
// if the ids are to differ from those of an earlier one.
std::vector<ServiceItem> builtinTemplateItems(const QString& key, qint64 stamp)
{
    std::vector<ServiceItem> items;
    for (const Entry& entry : entriesOf(key)) {
        const QString id = QString::fromLatin1(entry.prefix) + QString::number(stamp);
        const QString label = QString::fromUtf8(entry.label);
        // There is no default branch: an entry of a new kind would be dropped without a sign until
        // it gets a case here.
        switch (entry.kind) {
        case Entry::Text:
            items.emplace_back(ServiceTextItem{{.uniqueId = id, .label = label}, entry.contentOrMode});
            break;
        case Entry::Slot:
            // The label is given twice: once as the item's own label and once as the placeholder's
            // field, followed by the mode.
            items.emplace_back(
                ServicePlaceholderHymnItem{{.uniqueId = id, .label = label}, label, entry.contentOrMode});
            break;
        case Entry::Black:
            // A blank item has no text to carry; its look comes from the style that styleForFlags
            // makes.
            items.emplace_back(
                ServiceBlankItem{{.uniqueId = id,
                                  .label = label,
                                  .customSlideStyle = ServiceBlankItem::styleForFlags(true, std::nullopt)}});
            break;
        }
    }
    return items;
}

TemplatesPane::TemplatesPane(StudioState& state, TemplatesPaneOptions options, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , options_(std::move(options))
{
    // The clock can be replaced through the options, which lets a caller fix the ids. The default
    // scales milliseconds to the microseconds that the option promises: 1700000000123 becomes
    // 1700000000123000. It is filled in here once, so applyBuiltinTemplate can call it without a
    // check.
    if (!options_.nowMicros) {
        options_.nowMicros = [] { return QDateTime::currentMSecsSinceEpoch() * 1000; };
    }
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(14, 12, 14, 16);
    column->setSpacing(14);
    column->addWidget(line(QStringLiteral("Start with a service layout or save your own."), 12, 400,
                           design::ColorRole::MutedForeground, body));

    // Create Template.
    {
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(line(QStringLiteral("Save the current service structure as a reusable template for "
                                              "future services."),
                               12, 400, design::ColorRole::MutedForeground, host));
        save_ =
            new design::AppButton({.variant = design::AppButtonVariant::Primary,
                                   .size = design::AppButtonSize::Sm,
                                   .onPressed = [this] { openSaveDialog(); },
                                   .label = QStringLiteral("Save as Template"),
                                   .leadingIcon = design::icons::Save,
                                   .expand = true,
                                   .interactionId = QStringLiteral("templates_pane.primary_button.click")},
                                  host);
        layout->addWidget(save_);
        column->addWidget(new design::PanelCard(
            {.title = QStringLiteral("Create Template"), .icon = design::icons::Plus, .child = host}, body));
    }

    // Custom Templates.
    {
        // This widget and its layout stay for the life of the pane; rebuildCustom swaps only the
        // list inside. It must exist before the effect below is made, since the rebuild uses it
        // and count_.
        customBody_ = new QWidget;
        auto* layout = new QVBoxLayout(customBody_);
        layout->setContentsMargins(0, 0, 0, 0);
        // The "0" is a starting value that rebuildCustom replaces with the size of the list.
        count_ = new design::StatusBadge(QStringLiteral("0"), design::StatusBadgeVariant::Neutral);
        column->addWidget(new design::PanelCard({.title = QStringLiteral("Custom Templates"),
                                                 .icon = design::icons::Collection,
                                                 .trailing = count_,
                                                 .child = customBody_},
                                                body));
    }

    // Built-in Presets.
    {
        auto* host = new QWidget;
        auto* layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        for (const BuiltinTemplate& preset : builtinTemplates()) {
            auto* text = new QWidget;
            auto* lines = new QVBoxLayout(text);
            lines->setContentsMargins(0, 6, 0, 6);
            lines->setSpacing(2);
            lines->addWidget(line(preset.title, 13, 700, design::ColorRole::Foreground, text));
            // Elided rather than squeezed into a narrow column when the pane is narrow.
            lines->addWidget(new design::ElidedLabel(preset.subtitle, design::uiFont(11, 400),
                                                     design::ColorRole::MutedForeground, text));
            auto* icon = new design::IconView(design::icons::LayoutTemplate, 16, design::hexColor("60A5FA"));
            // The handler keeps its own copy of the key, so it does not depend on the loop
            // variable. The two text lines go in as the button's child, and the tooltip repeats
            // the title.
            auto* button =
                new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                       .size = design::AppButtonSize::Lg,
                                       .onPressed =
                                           [this, key = preset.key] {
                                               design::reportInteraction(QStringLiteral(
                                                   "templates_pane.apply_builtin_template.click"));
                                               applyBuiltinTemplate(key);
                                           },
                                       .child = text,
                                       .leading = icon,
                                       .expand = true,
                                       .alignment = Qt::AlignLeft | Qt::AlignVCenter,
                                       .interactionId = QStringLiteral("templates_pane.outline_button.click"),
                                       .tooltip = preset.title},
                                      host);
            button->setMinimumHeight(54);
            // Kept as pairs in display order; presetButton searches them by key.
            presets_.emplace_back(preset.key, button);
            layout->addWidget(button);
        }
        column->addWidget(new design::PanelCard({.title = QStringLiteral("Built-in Presets"),
                                                 .icon = design::icons::LayoutTemplate,
                                                 .child = host},
                                                body));
    }
    column->addStretch(1);

    shell_ = new design::PaneShell({.title = QStringLiteral("Templates"),
                                    .icon = design::icons::LayoutTemplate,
                                    .child = body,
                                    .scrollable = true},
                                   this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);

    // Reading customTemplates inside the effect is what ties the rebuild to that list. The rebuild
    // runs untracked, so that state read while the rows are being made does not become a further
    // reason to run again. The effect comes last in the constructor because the widgets it fills
    // have to be there.
    effect_ = reactive::effect([this] {
        const std::vector<ServiceOrderDocument>& templates = state_.customTemplates.get();
        reactive::untracked([&] { rebuildCustom(templates); });
    });
}

TemplatesPane::~TemplatesPane()
{
    // The effect goes first, so that no change of the templates can start a rebuild on a pane that
    // is being destroyed. The dialog is finished here, in the body, while the members used by its
    // finished handler still exist.
    effect_.dispose();
    if (dialog_) {
        dialog_->finish();
    }
}

// Gives null for a row outside the list instead of failing. With two templates, rows 0 and 1 give
// a button, while -1 and 2 give null. The range is checked before the cast, since a negative row
// would turn into a huge index.
design::AppButton* TemplatesPane::applyButton(int row) const
{
    return row >= 0 && row < int(applyButtons_.size()) ? applyButtons_[std::size_t(row)] : nullptr;
}

QWidget* TemplatesPane::deleteButton(int row) const
{
    return row >= 0 && row < int(deleteButtons_.size()) ? deleteButtons_[std::size_t(row)] : nullptr;
}

design::AppButton* TemplatesPane::presetButton(const QString& key) const
{
    for (const auto& [name, button] : presets_) {
        if (name == key) {
            return button;
        }
    }
    return nullptr;
}

// Two states count as closed: the QPointer has become null because the dialog was deleted, or the
// dialog has finished but its object is still around. openSaveDialog relies on this to allow a new
// dialog in the second case.
design::AppDialog* TemplatesPane::saveDialog() const
{
    return dialog_ && !dialog_->isFinished() ? dialog_.data() : nullptr;
}

// Replaces the whole list rather than comparing old and new rows. The old list is taken out of the
// layout, the pointers to its parts are dropped, and then the new list is filled. The three row
// vectors are written together, so one index means the same template in each of them.
void TemplatesPane::rebuildCustom(const std::vector<ServiceOrderDocument>& templates)
{
    if (customList_ != nullptr) {
        customBody_->layout()->removeWidget(customList_);
        // Deletion is put off because a row's own Delete button can be what led here, and its
        // click handler may still be running. Until the event loop deletes the old list it is
        // hidden, so that it does not show beside the new one.
        customList_->hide();
        customList_->deleteLater();
    }
    rows_.clear();
    applyButtons_.clear();
    deleteButtons_.clear();
    // Stays null while there are rows; it is set only in the empty case below.
    empty_ = nullptr;
    count_->setLabel(QString::number(templates.size()));
    customList_ = new QWidget(customBody_);
    auto* layout = new QVBoxLayout(customList_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    customBody_->layout()->addWidget(customList_);
    if (templates.empty()) {
        empty_ = line(QStringLiteral("No custom templates created yet."), 12, 400,
                      design::ColorRole::MutedForeground, customList_);
        empty_->setAlignment(Qt::AlignCenter);
        empty_->setContentsMargins(0, 10, 0, 10);
        layout->addWidget(empty_);
        // The row vectors are left empty here, so applyButton and deleteButton give null for any
        // row.
        return;
    }
    for (const ServiceOrderDocument& document : templates) {
        auto* row = new BorderedRow(customList_);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(10, 8, 8, 8);
        rowLayout->setSpacing(6);
        auto* text = new QVBoxLayout();
        text->setSpacing(2);
        auto* title = line(document.title, 13, 700, design::ColorRole::Foreground, row);
        // The title keeps to one line, unlike the other texts made by line().
        title->setWordWrap(false);
        text->addWidget(title);
        text->addWidget(line(QString::number(document.items.size()) + QStringLiteral(" items"), 11, 400,
                             design::ColorRole::MutedForeground, row));
        rowLayout->addLayout(text, 1);
        // The handler holds a copy of the whole document, not a reference into the list: the list
        // may change while the row is alive, and the title is needed again for the toast after the
        // change has been made.
        auto* apply = new design::AppButton(
            {.variant = design::AppButtonVariant::Outline,
             .size = design::AppButtonSize::Xs,
             .onPressed =
                 [this, document] {
                     // The template's settings and items are one change, admitted whole; what
                     // the service holds then is no file's.
                     if (state_.changeDocument(document, StudioState::AttachedFile::leave)) {
                         toast(QStringLiteral("Template Applied"),
                               QStringLiteral("Loaded template \"") + document.title + QStringLiteral("\"."));
                     }
                 },
             .label = QStringLiteral("Apply"),
             .interactionId = QStringLiteral("templates_pane.apply_custom_template.click")},
            row);
        // Deleting goes by title, not by row number, so a handler never depends on the row's place
        // in the list. The row is not removed here; that follows from the change of
        // customTemplates.
        auto* remove = new design::AppIconButton(
            {.iconWidget = new design::IconView(design::icons::Trash, 14, design::ColorRole::DestructiveText),
             .onPressed = [this, title = document.title] { state_.deleteCustomTemplate(title); },
             .variant = design::AppButtonVariant::Ghost,
             .size = design::AppButtonSize::Xs,
             .tooltip = QStringLiteral("Delete Template"),
             .interactionId = QStringLiteral("templates_pane.delete_custom_template.click")},
            row);
        rowLayout->addWidget(apply);
        rowLayout->addWidget(remove);
        rows_.push_back(row);
        applyButtons_.push_back(apply);
        deleteButtons_.push_back(remove);
        layout->addWidget(row);
    }
}

// The clock is read once for the whole layout, so all items of one application share a stamp. An
// unknown key ends here without changing the service or showing a toast.
void TemplatesPane::applyBuiltinTemplate(const QString& key)
{
    std::vector<ServiceItem> items = builtinTemplateItems(key, options_.nowMicros());
    if (items.empty()) {
        return;
    }
    // Counted before the list is moved away; its size could not be relied on afterwards.
    const std::size_t count = items.size();
    // A preset replaces the items only, one saved value, admitted or refused whole by its
    // guard; the settings and the attached file stay.
    if (state_.serviceItems.set(std::move(items))) {
        toast(QStringLiteral("Preset Applied"), QStringLiteral("Loaded %1 items.").arg(count));
    }
}

// Opens at most one dialog: a second call while one is open does nothing. The text typed is
// mirrored in name_, and both Save Template and the Return key close the dialog with its trimmed
// value. Nothing is saved until the finished handler has looked at that value.
void TemplatesPane::openSaveDialog()
{
    if (saveDialog() != nullptr) {
        return;
    }
    // Clears the name left by an earlier dialog; the new field starts empty and sends no
    // textChanged for that, so confirming at once would otherwise use the old name.
    name_.clear();
    auto* field = new QLineEdit;
    field->setPlaceholderText(QStringLiteral("Template Name (e.g. Sunday AM Special)"));
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { name_ = text; });
    auto* group = new design::FormFieldGroup({.label = QStringLiteral("Template Name"), .child = field});
    auto* cancel = new design::AppButton({.variant = design::AppButtonVariant::Outline,
                                          .size = design::AppButtonSize::Sm,
                                          .label = QStringLiteral("Cancel"),
                                          .interactionId = kDialogButton});
    auto* confirm = new design::AppButton({.variant = design::AppButtonVariant::Primary,
                                           .size = design::AppButtonSize::Sm,
                                           .label = QStringLiteral("Save Template"),
                                           .interactionId = kDialogButton});
    auto* gap = new QWidget;
    gap->setFixedWidth(8);
    auto* shell = new design::AppDialogShell({.title = QStringLiteral("Save as Template"),
                                              .icon = design::icons::Save,
                                              .child = group,
                                              .actions = {cancel, gap, confirm},
                                              .maxWidth = 440});
    // The handlers are set only now because they need the shell, and the shell takes the buttons
    // when it is built. Cancel closes without a value, which is how the finished handler tells it
    // from a confirmation.
    cancel->setOnPressed([shell] { shell->requestClose(); });
    confirm->setOnPressed([this, shell] { shell->requestClose(QVariant(name_.trimmed())); });
    connect(field, &QLineEdit::returnPressed, shell,
            [this, shell] { shell->requestClose(QVariant(name_.trimmed())); });
    nameField_ = field;
    dialog_ = design::AppDialog::open(this, shell);
    // Without a dialog no finished signal will come to clear nameField_, so it is cleared here.
    if (!dialog_) {
        nameField_ = nullptr;
        return;
    }
    // Runs however the dialog ends. The field pointer is cleared before any early return, so
    // nameField() does not give out a field of a closed dialog.
    connect(dialog_, &design::AppDialog::finished, this, [this](const QVariant& result) {
        nameField_ = nullptr;
        // A close without a value, or one that comes while the pane is hidden, saves nothing.
        if (!result.isValid() || !isVisible()) {
            return;
        }
        const QString name = result.toString();
        // A separate test is needed because a QVariant holding an empty string is still valid: "
        // " is trimmed to "" and stops here, while "  Easter " is saved as "Easter".
        if (name.isEmpty()) {
            return;
        }
        state_.saveAsTemplate(name);
        toast(QStringLiteral("Template Saved"),
              QStringLiteral("Saved \"") + name + QStringLiteral("\" as template."));
    });
    field->setFocus();
}

// Toasts are shown only while the pane itself is visible. A preset applied on a hidden pane still
// changes the service, just without a message.
void TemplatesPane::toast(const QString& title, const QString& subtitle)
{
    if (!isVisible()) {
        return;
    }
    design::showAppToast(this, title, {.subtitle = subtitle, .interactionId = kCloseToast});
}

} // namespace vsp::editing
