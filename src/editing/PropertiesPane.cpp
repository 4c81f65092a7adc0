/*
 * Shows the properties of the active slide and sends the user's changes back to the service. The
 * sections are built once, hidden; after that an effect reads the studio state, derives a
 * PropertiesPaneModel and passes it to apply(), which shows or hides each section and fills the
 * shown ones. Controls write through editor_, and the changed state comes back through the same
 * effect, so the service stays the one source of what is shown. A refused edit takes a second
 * route, showServiceLater(), which applies the unchanged state again. model_ holds the last
 * applied model, and the click handlers read it when they run.
 */
#include "editing/PropertiesPane.h"

#include "design/AppButton.h"
#include "design/DesignTelemetry.h"
#include "design/PaneShell.h"
#include "design/SectionHeader.h"
#include "design/StatusBadge.h"
#include "design/Typography.h"
#include "editing/BackgroundSection.h"
#include "editing/ColorPickerRules.h"
#include "editing/CustomSlideElementProperties.h"
#include "editing/FooterSection.h"
#include "editing/HymnPortionEditorWidget.h"
#include "editing/InspectorControls.h"
#include "editing/SheetMusicSection.h"
#include "editing/SlideTextField.h"
#include "editing/TransitionSection.h"
#include "editing/TypographySection.h"
#include "model/Logger.h"
#include "studio/StudioState.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vsp::editing {

namespace {

log::Logger paneLog() { return log::Logger::get(QStringLiteral("vsp.editing")); }

// Accents: amber marks a hymn placeholder or a score without access, blue the score mode, green
// the lyrics mode.
const QColor kAmber = design::hexColor("FBBF24");
const QColor kBlue = design::hexColor("60A5FA");
const QColor kGreen = design::hexColor("10B981");

// `body` may come without a parent; the box takes it over and deletes it with itself. `trailing`
// may be null.
QWidget* titled(const QString& title, QWidget* trailing, QWidget* body, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new design::SectionHeader({.title = title, .trailing = trailing}, box));
    body->setParent(box);
    column->addWidget(body);
    return box;
}

} // namespace

// All sections and the header must exist before effect_ is created, because apply() uses their
// pointers without null checks.
PropertiesPane::PropertiesPane(StudioState& state, PropertiesPaneOptions options, QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , options_(std::move(options))
    , editor_(state)
{
    setObjectName(QStringLiteral("propertiesPane"));
    InspectorContext context{
        .editor = &editor_,
        .serviceColors =
            [&state] {
                return extractPresentationColors(state.slideStyle.peek(), state.sheetMusicStyle.peek(),
                                                 state.serviceItems.peek());
            },
        .loadPicture = options_.loadPicture,
        .pickHymn = options_.pickHymn,
        .isPurchased = options_.isPurchased,
    };

    // Every section keeps kFocusRingRoom around its content for the focus rings of the controls
    // at its edges (a ring is cut off by the widget it is drawn in): the padding here and the
    // space between sections give that room up, so the content stays 14 px from the edge and
    // 18 px apart.
    constexpr int room = kFocusRingRoom;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // With a room of 4, for example, the side margins are 10 and the spacing 10: a section's
    // content sits 10 + 4 = 14 px from the edge, and two neighbours are 4 + 10 + 4 = 18 px apart.
    column->setContentsMargins(14 - room, 12 - room, 14 - room, 16 - room);
    column->setSpacing(18 - 2 * room);
    // The order of the add() calls is the order on screen. The title is also the key that
    // section() and apply() look up, so it must be spelled the same there; a title that matches
    // nothing is skipped silently. Each section stays hidden until a model asks for it.
    auto add = [&](const QString& title, QWidget* section) {
        // Inspector sections keep the room in their content; the others in their own layout.
        if (!qobject_cast<InspectorSection*>(section) && section->layout()) {
            section->layout()->setContentsMargins(section->layout()->contentsMargins() +
                                                  QMargins(room, room, room, room));
        }
        sections_.emplace_back(title, section);
        section->hide();
        column->addWidget(section);
    };
    add(QStringLiteral("Hymn Slot"), buildHymnSlot(body));
    add(QStringLiteral("Stanzas & Portions"), buildPortions(body));
    add(QStringLiteral("Sheet Music Styling"), sheetMusic_ = new SheetMusicSection(context, body));
    add(QStringLiteral("Slide Footers"), footers_ = new FooterSection(context, body));
    add(QStringLiteral("Edit Element"), elementProperties_ = new CustomSlideElementProperties(context, body));
    add(QStringLiteral("Slide Content"), buildContent(body));
    add(QStringLiteral("Typography & Formatting"), typography_ = new TypographySection(context, body));
    add(QStringLiteral("Slide Background & Wallpaper"), background_ = new BackgroundSection(context, body));
    add(QStringLiteral("Transitions & Timing"), transitions_ = new TransitionSection(context, body));
    // Takes up the spare height, so that a few visible sections stay at the top instead of
    // spreading out.
    column->addStretch(1);

    header_ = new QWidget;
    auto* headerRow = new QHBoxLayout(header_);
    headerRow->setContentsMargins(0, 0, 0, 0);
    badge_ = new design::StatusBadge(QString(), design::StatusBadgeVariant::Info, {}, header_);
    headerRow->addWidget(badge_);

    shell_ = new design::PaneShell({.title = QStringLiteral("Slide Properties"),
                                    .icon = design::icons::Sliders,
                                    .trailing = header_,
                                    .child = body,
                                    .scrollable = true},
                                   this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(shell_);

    // The five get() calls are what this effect depends on. Deriving and applying run untracked,
    // so whatever the sections read while they are filled cannot become a further reason to run
    // again. An exception is logged and goes no further, which leaves the pane with whatever it
    // had shown up to then.
    effect_ = reactive::effect([this] {
        try {
            const std::vector<ServiceItem>& items = state_.serviceItems.get();
            const SlideStyle& style = state_.slideStyle.get();
            const SheetMusicStyle& sheet = state_.sheetMusicStyle.get();
            const int active = state_.activeSlideIndex.get();
            // The studio's one compiled list: moving to another slide compiles nothing.
            const std::shared_ptr<const CompiledSlideList> slides = state_.presentationSlides.get();
            PropertiesPaneModel model = reactive::untracked(
                [&] { return derivePropertiesPaneModel(items, *slides, active, style, sheet); });
            reactive::untracked([&] { apply(std::move(model)); });
        } catch (...) {
            paneLog().warning(QStringLiteral("Could not show the slide properties"),
                              log::ErrorInfo::from(std::current_exception()));
        }
    });
    // A refused edit leaves the service as it was, while the control the user changed (a pasted
    // text, a slider) already shows the change, and nothing else would ever put it back: the
    // pane shows the service again. From the event loop, once the control's own handler, which
    // made the edit, has returned.
    refusals_ = reactive::effect([this] {
        (void)state_.refusedEdit.get();
        // The value of refusedEdit is not used: reading it subscribes this effect to the next
        // refusal.
        reactive::untracked([this] { showServiceLater(); });
    });
}

PropertiesPane::~PropertiesPane()
{
    // Both effects capture `this` and reach into the widgets, so they are stopped before any
    // member or child widget is destroyed.
    refusals_.dispose();
    effect_.dispose();
}

void PropertiesPane::showServiceLater()
{
    // Several refusals before the event loop runs again share one refresh: three in one handler
    // still lead to a single apply().
    if (reshowQueued_) {
        return;
    }
    reshowQueued_ = true;
    // With `this` as the context object, Qt drops the pending call if the pane is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before apply(), so a refusal that happens during the refresh, or an exception
        // from it, does not block the next request.
        reshowQueued_ = false;
        try {
            apply(derivePropertiesPaneModel(state_.serviceItems.peek(), *state_.presentationSlides.peek(),
                                            state_.activeSlideIndex.peek(), state_.slideStyle.peek(),
                                            state_.sheetMusicStyle.peek()));
        } catch (...) {
            paneLog().warning(QStringLiteral("Could not show the slide properties"),
                              log::ErrorInfo::from(std::current_exception()));
        }
    });
}

// Null for an unknown title. The pane keeps ownership of the widget.
QWidget* PropertiesPane::section(const QString& title) const
{
    for (const auto& [name, widget] : sections_) {
        if (name == title) {
            return widget;
        }
    }
    return nullptr;
}

QStringList PropertiesPane::shownSections() const
{
    QStringList shown;
    for (const auto& [name, widget] : sections_) {
        // isHidden() tells whether the section itself was hidden; isVisible() would also be false
        // for every section while the window is not on screen.
        if (!widget->isHidden()) {
            shown.append(name);
        }
    }
    return shown;
}

QWidget* PropertiesPane::buildHymnSlot(QWidget* parent)
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    slotTitle_ = new QLabel(body);
    slotTitle_->setFont(design::uiFont(13, 700));
    design::setTextColor(slotTitle_, kAmber);
    column->addWidget(slotTitle_);
    column->addWidget(
        makeNote(QStringLiteral("This slot is a placeholder. Select a hymn from your catalog to populate "
                                "score and lyrics."),
                 body));
    slotButton_ =
        new design::AppButton({.variant = design::AppButtonVariant::Primary,
                               .size = design::AppButtonSize::Sm,
                               .label = QStringLiteral("Select Hymn..."),
                               .leadingIcon = design::icons::Search,
                               .expand = true,
                               .interactionId = QStringLiteral("properties_pane.primary_button.click")},
                              body);
    // Without a picker the button is still shown but gets no handler here.
    if (options_.pickHymn) {
        slotButton_->setOnPressed([this] {
            // The slot is read from model_ at the click, so the dialog title names the slot shown
            // then: a slot titled Opening gives Select Hymn for "Opening".
            const auto* slot = model_.item ? std::get_if<ServicePlaceholderHymnItem>(&*model_.item) : nullptr;
            openHymnPicker(
                QStringLiteral("Select Hymn for \"%1\"").arg(slot ? slot->placeholderTitle : QString()));
        });
    }
    column->addWidget(slotButton_);
    return titled(QStringLiteral("Hymn Slot"), nullptr, body, parent);
}

QWidget* PropertiesPane::buildPortions(QWidget* parent)
{
    changeHymn_ = new design::AppButton(
        {.variant = design::AppButtonVariant::Ghost,
         .size = design::AppButtonSize::Xs,
         .label = QStringLiteral("Change..."),
         .interactionId = QStringLiteral("properties_pane.show_add_hymn_dialog.click")});
    if (options_.pickHymn) {
        changeHymn_->setOnPressed([this] { openHymnPicker(QStringLiteral("Change Hymn")); });
    }
    // Starts with an empty hymn until apply() hands over the one in view. The callback delivers a
    // complete hymn item, which replaces the item with the same uniqueId as an undo step of its
    // own.
    portions_ = new HymnPortionEditorWidget(ServiceHymnItem{}, [this](const ServiceHymnItem& changed) {
        design::reportInteraction(QStringLiteral("properties_pane.hymn_portion_editor_widget.change"));
        editor_.updateServiceItem(changed);
    });
    return titled(QStringLiteral("Stanzas & Portions"), changeHymn_, portions_, parent);
}

QWidget* PropertiesPane::buildContent(QWidget* parent)
{
    content_ = new SlideTextField;
    QPlainTextEdit* field = content_->editor();
    field->setPlaceholderText(QStringLiteral("Enter slide text..."));
    // Tab moves to the next control instead of typing a tab character into the slide.
    field->setTabChangesFocus(true);
    const int line = field->fontMetrics().lineSpacing();
    // Room for three lines plus 18 px: a line spacing of 16 gives 3 * 16 + 18 = 66. The height is
    // fixed, so longer text does not push the sections below.
    field->setFixedHeight(3 * line + 18);
    // Lets eventFilter() see the field lose the focus, which ends the undo step of the typing.
    field->installEventFilter(this);
    connect(content_, &SlideTextField::edited, this, [this](const QString& text) {
        // An empty id means that no item's text is being edited, so a late report from the field
        // is dropped.
        if (contentItemId_.isEmpty()) {
            return;
        }
        design::reportDebouncedInteraction(QStringLiteral("properties_pane.text_field.change"));
        // The target is contentItemId_ and not model_.item: when apply() commits pending keys,
        // model_ already describes the newly shown item. The id is part of the undo key too, so
        // typing in item a1 is grouped under "a1:content" and never with the typing in another
        // item.
        editor_.editServiceItem(
            contentItemId_,
            [&](const ServiceItem& item) {
                // The text goes into text and blank items; an item of another kind is left without
                // a change to its content.
                return editedItem(item, [&]<class Kind>(Kind& kind) {
                    if constexpr (std::is_same_v<Kind, ServiceTextItem> ||
                                  std::is_same_v<Kind, ServiceBlankItem>) {
                        kind.content = text;
                    }
                });
            },
            EditStep::change(contentItemId_ + QStringLiteral(":content")));
    });
    return titled(QStringLiteral("Slide Content"), nullptr, content_, parent);
}

QPlainTextEdit* PropertiesPane::contentField() const { return content_->editor(); }

bool PropertiesPane::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: it goes on to the base class, so the field still handles its own
    // loss of focus.
    if (watched == content_->editor() && event->type() == QEvent::FocusOut) {
        state_.endUndoStep();
    }
    return QWidget::eventFilter(watched, event);
}

void PropertiesPane::openHymnPicker(const QString& title)
{
    if (!options_.pickHymn || !model_.item) {
        return;
    }
    // The picker may answer after the pane is gone; the guarded pointer is then null and the
    // callback returns false.
    QPointer<PropertiesPane> self(this);
    options_.pickHymn(this, title, *model_.item, [self](const ServiceItem& picked) {
        // `picked` has to carry the uniqueId of the item it replaces, since that is how its place
        // is found. False tells the picker that the hymn was not put into the service.
        if (!self || !self->editor_.updateServiceItem(picked)) {
            return false;
        }
        // Selected after the update has succeeded, so a refused pick leaves the selection where it
        // was.
        self->state_.selectedServiceItemId.set(itemUniqueId(picked));
        return true;
    });
}

void PropertiesPane::apply(PropertiesPaneModel model)
{
    // Stored first, because updateHeader() and the code below read model_. Sections that are
    // hidden are not given the new model; they get the current one when they are next shown.
    model_ = std::move(model);
    updateHeader();
    auto show = [this](const QString& title, bool shown) {
        if (QWidget* s = section(title)) {
            s->setVisible(shown);
        }
    };
    show(QStringLiteral("Hymn Slot"), model_.showHymnSlot);
    if (model_.showHymnSlot) {
        // showHymnSlot must imply that the item is a placeholder: std::get throws for any other
        // kind, and the callers of apply() then log it and the later sections are not updated.
        const auto& slot = std::get<ServicePlaceholderHymnItem>(*model_.item);
        slotTitle_->setText(slot.placeholderTitle);
    }
    show(QStringLiteral("Stanzas & Portions"), model_.showPortions);
    if (model_.showPortions) {
        // hymnInView is dereferenced unchecked, so a model with showPortions set must also carry a
        // hymn.
        portions_->setHymnItem(*model_.hymnInView);
    }
    show(QStringLiteral("Sheet Music Styling"), model_.showSheetMusic);
    if (model_.showSheetMusic) {
        sheetMusic_->setModel(model_);
    }
    show(QStringLiteral("Slide Footers"), model_.showFooters);
    if (model_.showFooters) {
        footers_->setModel(model_);
    }
    show(QStringLiteral("Edit Element"), model_.showElementProperties);
    if (model_.showElementProperties) {
        elementProperties_->setModel(model_);
    }
    show(QStringLiteral("Slide Content"), model_.showSlideContent);
    if (model_.showSlideContent) {
        const QString id = *model_.itemId();
        // Picks `content` from whichever item kind has such a member and gives an empty text for
        // the rest, so a new kind with a `content` member is covered without a change here.
        const QString text = std::visit(
            [](const auto& kind) -> QString {
                if constexpr (requires { kind.content; }) {
                    return kind.content;
                } else {
                    return {};
                }
            },
            *model_.item);
        // Replaced only for another item or a text that differs (an undo): the field the user
        // types in already holds the item's text, so its caret stays.
        if (id != contentItemId_) {
            // Keys not yet reported belong to the item they were typed into.
            content_->commitPendingEdit();
            // Comes after the commit, so the last keys still join the step of the old item before
            // it is closed.
            state_.endUndoStep();
        }
        // Set after the commit above, whose handler writes to contentItemId_. When the view moves
        // from item a to item b, setting it earlier would put the text typed for a into b.
        contentItemId_ = id;
        content_->setText(text);
    } else {
        // Same order as for a change of item: the pending keys reach their item while its id is
        // still known, and clearing the id then makes later reports do nothing.
        content_->commitPendingEdit();
        contentItemId_.clear();
    }
    show(QStringLiteral("Typography & Formatting"), model_.showTypography);
    if (model_.showTypography) {
        typography_->setModel(model_);
    }
    show(QStringLiteral("Slide Background & Wallpaper"), model_.showBackground);
    if (model_.showBackground) {
        background_->setModel(model_);
    }
    show(QStringLiteral("Transitions & Timing"), model_.showTransitions);
    if (model_.showTransitions) {
        transitions_->setModel(model_);
    }
}

void PropertiesPane::updateHeader()
{
    // This can run inside the button's own click, when the toggle changes the service and the
    // effect applies the new model. deleteLater() lets that handler return before the button is
    // destroyed; hide() takes it off the header at once.
    if (viewMode_ != nullptr && model_.header != PropertiesHeader::ViewModeButton) {
        viewMode_->hide();
        viewMode_->deleteLater();
        viewMode_ = nullptr;
    }
    switch (model_.header) {
    case PropertiesHeader::None:
        badge_->hide();
        break;
    case PropertiesHeader::TitleBadge:
    case PropertiesHeader::CustomBadge:
        badge_->setLabel(model_.header == PropertiesHeader::TitleBadge ? QStringLiteral("Title Slide")
                                                                       : QStringLiteral("Custom"));
        badge_->show();
        break;
    case PropertiesHeader::ViewModeButton: {
        badge_->hide();
        // A model that asks for the view mode button must have hymnInView set; it is not checked
        // here.
        const QString hymnId = model_.hymnInView->metadata.id;
        // Without an isPurchased callback the hymn counts as not purchased.
        const bool purchased = options_.isPurchased && options_.isPurchased(hymnId);
        QString tooltip;
        QColor color;
        // Access matters for an images slide alone. Such a slide without access keeps the label
        // "Score", but in amber and with a tooltip saying that lyrics are shown; with access it is
        // blue, and a lyrics slide is green either way.
        if (model_.imagesSlide && !purchased) {
            tooltip = QString::fromUtf8("Sheet music access required \u2022 Showing lyrics");
            color = kAmber;
        } else if (model_.imagesSlide) {
            tooltip = QStringLiteral("Mode: Sheet Music (Click to switch to Lyrics)");
            color = kBlue;
        } else {
            tooltip = QStringLiteral("Mode: Lyrics (Click to switch to Sheet Music)");
            color = kGreen;
        }
        const QString label = model_.imagesSlide ? QStringLiteral("Score") : QStringLiteral("Lyrics");
        // The button is built anew at each update, with its label, icon, colour and tooltip, so
        // the previous one has to go first or two would stand side by side.
        if (viewMode_ != nullptr) {
            viewMode_->hide();
            viewMode_->deleteLater();
        }
        auto* text = new QLabel(label);
        text->setFont(design::uiFont(design::sizeTokens(design::AppButtonSize::Xs).textPx, 600));
        design::setTextColor(text, color);
        auto* icon = new design::IconView(model_.imagesSlide ? design::icons::FileMusic : design::icons::Type,
                                          12, color);
        // The handler reads model_ when pressed, so it toggles the hymn shown at that moment.
        viewMode_ = new design::AppButton(
            {.variant = design::AppButtonVariant::Outline,
             .size = design::AppButtonSize::Xs,
             .onPressed = [this] { editor_.toggleHymnViewMode(model_.slide, model_.itemId()); },
             .child = text,
             .leading = icon,
             .interactionId = QStringLiteral("properties_pane.outline_button.click"),
             .tooltip = tooltip},
            header_);
        // Makes the accent readable from the button itself; otherwise it is set just on the label
        // and icon inside it.
        viewMode_->setProperty("modeColor", color);
        header_->layout()->addWidget(viewMode_);
        break;
    }
    }
}

} // namespace vsp::editing
