/*
 * Turns a presentation snapshot into a menu of jump targets in two stages. The first stage groups
 * the slides by service item, splits hymn items into runs of the same part, and copies the
 * resulting texts and indices into a plain model. The second stage builds nested menus from that
 * model, and each jump goes through one shared callback to the controller. Temporary groups hold
 * pointers into the snapshot, but the model does not, so the snapshot may go once the model is
 * built. The menu deletes itself after it hides, so a returned menu pointer is short-lived.
 */
#include "presentation/QuickJumpMenu.h"

#include "design/ElidedLabel.h"
#include "design/Icon.h"
#include "design/Theme.h"
#include "design/Typography.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidgetAction>
#include <map>

namespace vsp {

namespace {

// A number that is present but empty counts as no number, both when an item is classed as a hymn
// and when its title is made.
bool hasHymnNumber(const RemoteSlideSummary& slide)
{
    return slide.hymnNumber.has_value() && !slide.hymnNumber->isEmpty();
}

// A slide joins the run begun by `first` when both are title slides, or when neither is and they
// show the same part: the same part id, else the same part name (two empty names match), else the
// same label.
bool continuesRun(const RemoteSlideSummary& first, const RemoteSlideSummary& slide)
{
    // A title slide next to a lyric slide gives false here, before ids or names are compared, so a
    // shared label cannot join the two.
    if (first.isTitle || slide.isTitle) {
        return first.isTitle && slide.isTitle;
    }
    // The has_value test matters because two absent ids compare equal and would join unrelated
    // parts. Differing ids do not split a run by themselves: the name and label are still compared
    // below.
    if (slide.portionUniqueId.has_value() && slide.portionUniqueId == first.portionUniqueId) {
        return true;
    }
    return slide.portionName == first.portionName || slide.label == first.label;
}

// Looks at the item's first slide alone. If the number that made the item a hymn sits on a later
// slide, the title falls back to the first slide's label.
QString hymnTitle(const RemoteSlideSummary& first)
{
    if (first.serviceItemTitle.has_value()) {
        return *first.serviceItemTitle;
    }
    if (hasHymnNumber(first)) {
        // Both values are filled in by one arg call, so a percent marker inside the number is not
        // replaced by the label.
        return QStringLiteral("%1 \u2022 %2").arg(*first.hymnNumber, first.label);
    }
    return first.label;
}

// Works in two passes because a run's length must be known before its "of n" texts can be written.
// The pointers must stay valid during the call; the returned runs hold copies.
std::vector<QuickJumpPortionRun> portionRuns(const std::vector<const RemoteSlideSummary*>& slides, int activeIndex)
{
    std::vector<std::vector<const RemoteSlideSummary*>> groups;
    for (const RemoteSlideSummary* slide : slides) {
        // Compares with the run's first slide, not the previous one, so a run cannot drift from
        // part to part. With differing ids and labels, Verse 1, Verse 1, Chorus, Verse 1 gives
        // three runs, since a part that returns later starts anew. The empty test must come first,
        // as back() needs a group.
        if (groups.empty() || !continuesRun(*groups.back().front(), *slide)) {
            groups.emplace_back();
        }
        groups.back().push_back(slide);
    }
    std::vector<QuickJumpPortionRun> runs;
    runs.reserve(groups.size());
    for (const auto& group : groups) {
        const RemoteSlideSummary& first = *group.front();
        QuickJumpPortionRun run{
            .name = first.isTitle ? QStringLiteral("Title Slide") : first.portionName,
            .isTitle = first.isTitle,
            .firstIndex = first.index,
        };
        for (const RemoteSlideSummary* slide : group) {
            run.containsActive = run.containsActive || slide->index == activeIndex;
        }
        // A run of one slide keeps its list empty, which createQuickJumpMenu reads as the sign for
        // a plain entry without a submenu.
        if (group.size() > 1) {
            const int length = int(group.size());
            for (const RemoteSlideSummary* slide : group) {
                run.slides.push_back(QuickJumpRunSlide{
                    .index = slide->index,
                    .text = QStringLiteral("Slide %1 of %2").arg(slide->slideIdx).arg(length),
                    .isActive = slide->index == activeIndex,
                });
            }
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

QString nonHymnText(const RemoteSlideSummary& slide)
{
    QString text = slide.label;
    if (text.isEmpty()) {
        text = slide.previewText;
    }
    // With neither label nor preview text, the slide at index 4 becomes "5. Slide 5".
    if (text.isEmpty()) {
        text = QStringLiteral("Slide %1").arg(slide.index + 1);
    }
    // One line in the menu: the preview text of a lyric slide carries its line breaks.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The number goes in first and the text last, so a marker such as %1 inside the slide text
    // stays as written.
    return QStringLiteral("%1. %2").arg(slide.index + 1).arg(text);
}

} // namespace

QuickJumpMenuModel buildQuickJumpMenu(const RemotePresentationState& state, bool forward)
{
    // The label counts from 1 and the index from 0: 12 slides give "Slide 12" and index 11. The
    // clamp keeps a total of 0 from giving -1.
    QuickJumpMenuModel model{
        .header = forward ? QStringLiteral("Quick Skip Forward") : QStringLiteral("Quick Skip Backward"),
        .jumpLabel = forward ? QStringLiteral("End of Presentation (Slide %1)").arg(state.totalSlides)
                             : QStringLiteral("Start of Presentation (Slide 1)"),
        .jumpIndex = forward ? std::max(state.totalSlides - 1, 0) : 0,
    };
    if (state.slides.empty()) {
        return model;
    }

    // Items in order of first appearance, each with its slides in list order.
    std::vector<std::pair<QString, std::vector<const RemoteSlideSummary*>>> items;
    // Maps an item id to its position in items. The map sorts by id, so the vector is what keeps
    // the order of appearance.
    std::map<QString, std::size_t> positionOf;
    for (const RemoteSlideSummary& slide : state.slides) {
        // items.size() is read before the append, so it is the position the new entry will take.
        // For ids A, B, A, the third slide finds position 0 and joins the first.
        auto [it, inserted] = positionOf.try_emplace(slide.serviceItemId, items.size());
        if (inserted) {
            items.emplace_back(slide.serviceItemId, std::vector<const RemoteSlideSummary*>{});
        }
        items[it->second].second.push_back(&slide);
    }

    for (const auto& [itemId, slides] : items) {
        // One numbered slide makes the whole item a hymn, so its unnumbered slides are listed
        // under it too.
        const bool isHymn = std::any_of(slides.begin(), slides.end(),
                                        [](const RemoteSlideSummary* slide) { return hasHymnNumber(*slide); });
        if (isHymn) {
            model.hymns.push_back(QuickJumpHymn{
                .serviceItemId = itemId,
                .title = hymnTitle(*slides.front()),
                .firstIndex = slides.front()->index,
                .runs = portionRuns(slides, state.activeSlideIndex),
            });
            continue;
        }
        // Entries follow item order, so their indices need not rise when the slides of two items
        // alternate.
        for (const RemoteSlideSummary* slide : slides) {
            model.nonHymnSlides.push_back(QuickJumpSlideEntry{
                .index = slide->index,
                .text = nonHymnText(*slide),
                .isActive = slide->index == state.activeSlideIndex,
            });
        }
    }
    return model;
}

namespace {

constexpr int kMaxEntryTextPx = 340;

// A menu whose entries with a submenu are jump targets too: a click on one jumps (a hover still
// opens its submenu), which QMenu alone never does for a submenu's own entry.
class JumpMenu final : public QMenu {
public:
    using JumpFunction = std::function<void(int index)>;

    JumpMenu(JumpFunction jump, QWidget* parent)
        : QMenu(parent)
        , jump_(std::move(jump))
    {
    }

    JumpMenu* addJumpSubmenu(const QIcon& icon, const QString& text, int index, const QFont& font)
    {
        // The new menu is a child of this one, which gives it an owner and also forms the parent
        // chain that closeChain() climbs.
        auto* sub = new JumpMenu(jump_, this);
        sub->setTitle(text);
        sub->setIcon(icon);
        QAction* action = addMenu(sub);
        action->setFont(font);
        // Records submenu entries only; plain entries jump through their triggered signal instead.
        jumpOf_[action] = index;
        return sub;
    }

    QAction* addJumpAction(const QIcon& icon, const QString& text, int index, const QFont& font)
    {
        QAction* action = addAction(icon, text);
        action->setFont(font);
        const JumpFunction jump = jump_;
        connect(action, &QAction::triggered, this, [jump, index] { jump(index); });
        return action;
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release on a plain entry, a disabled entry or empty space, or with another button,
        // falls through to QMenu's own handling.
        QAction* action = actionAt(event->position().toPoint());
        const auto it = jumpOf_.find(action);
        if (event->button() == Qt::LeftButton && action != nullptr && action->isEnabled() && it != jumpOf_.end()) {
            // The index and callback are copied before the menus close, because closing schedules
            // the root for deletion. The jump then runs with the menus already closed.
            const int index = it->second;
            const JumpFunction jump = jump_;
            closeChain();
            jump(index);
            return;
        }
        QMenu::mouseReleaseEvent(event);
    }

private:
    // Hides this menu and every menu it was opened from.
    void closeChain()
    {
        QWidget* widget = this;
        while (auto* menu = qobject_cast<QMenu*>(widget)) {
            menu->close();
            // Reading the parent after close() works because delete-on-close defers the deletion
            // to the event loop. The climb ends at the first parent that is not a menu, such as
            // the anchor button, or at null.
            widget = menu->parentWidget();
        }
    }

    JumpFunction jump_;
    std::map<QAction*, int> jumpOf_;
};

QWidgetAction* mutedLabel(const QString& text, QMenu* menu)
{
    auto* action = new QWidgetAction(menu);
    auto* box = new QWidget(menu);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 6, 12, 4);
    auto* label = new QLabel(text, box);
    label->setFont(design::uiFont(11, 600, 0.3));
    design::bindTheme(label, [label](const design::Theme& t) { design::setTextColor(label, t.mutedForeground); });
    row->addWidget(label);
    // The action takes ownership of the box. Disabling the action below makes it a heading that
    // cannot be chosen.
    action->setDefaultWidget(box);
    action->setEnabled(false);
    return action;
}

QString elided(const QString& text, const QFont& font)
{
    // The width depends on the font, so the caller passes the one to measure with.
    return design::elidedLine(QFontMetrics(font), text, kMaxEntryTextPx);
}

} // namespace

QMenu* createQuickJumpMenu(const QuickJumpMenuModel& model, std::shared_ptr<PresentationControllerDelegate> controller,
                           bool forward, QWidget* parent)
{
    using namespace design;
    const Theme& theme = currentTheme();
    const QColor primary = theme.primary;
    const QColor muted = theme.mutedForeground;
    // The callback holds a shared pointer and is copied into each submenu and entry, so the
    // controller lives at least as long as the menu. With a null controller, a choice does
    // nothing.
    JumpMenu::JumpFunction jump = [controller](int index) {
        if (controller) {
            controller->goToSlide(index);
        }
    };
    auto* menu = new JumpMenu(jump, parent);
    // Covers a direct close(), while the connection below covers hiding; asking twice for deferred
    // deletion is harmless. A menu that is never shown or closed stays until its parent goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A choice hides the menus without closing them; the whole tree goes once the root is hidden.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    // QMenu does not show its actions' tooltips by default, so the full texts set further down
    // would stay hidden without this.
    menu->setToolTipsVisible(true);

    QFont plain = menu->font();
    plain.setWeight(QFont::Normal);
    QFont bold = plain;
    bold.setWeight(QFont::Bold);

    menu->addAction(mutedLabel(model.header, menu));
    menu->addSeparator();
    const Icon jumpIcon = forward ? icons::ChevronDoubleRight : icons::ChevronDoubleLeft;
    menu->addJumpAction(makeQIcon(jumpIcon, theme.foreground), model.jumpLabel, model.jumpIndex, plain);

    if (!model.hymns.empty()) {
        menu->addSeparator();
        menu->addAction(mutedLabel(QStringLiteral("Hymns & Portions"), menu));
        for (const QuickJumpHymn& hymn : model.hymns) {
            // Bold type marks the path to the active slide: the hymn, then the run, then the slide
            // itself.
            const bool holdsActive = std::any_of(hymn.runs.begin(), hymn.runs.end(),
                                                 [](const QuickJumpPortionRun& run) { return run.containsActive; });
            JumpMenu* hymnMenu = menu->addJumpSubmenu(makeQIcon(icons::Music, primary), elided(hymn.title, plain),
                                                      hymn.firstIndex, holdsActive ? bold : plain);
            for (const QuickJumpPortionRun& run : hymn.runs) {
                const Icon icon = run.isTitle ? icons::Type : icons::MusicList;
                // The condition groups as (containsActive or isTitle), so a title run gets the
                // primary colour even when it is not active; bold still requires the active slide.
                const QIcon runIcon = makeQIcon(icon, run.containsActive || run.isTitle ? primary : muted);
                const QFont& font = run.containsActive ? bold : plain;
                if (run.slides.empty()) {
                    hymnMenu->addJumpAction(runIcon, run.name, run.firstIndex, font);
                    continue;
                }
                JumpMenu* runMenu = hymnMenu->addJumpSubmenu(runIcon, run.name, run.firstIndex, font);
                for (const QuickJumpRunSlide& slide : run.slides) {
                    runMenu->addJumpAction(makeQIcon(slide.isActive ? icons::Play : icons::CardText,
                                                     slide.isActive ? primary : muted),
                                           slide.text, slide.index, slide.isActive ? bold : plain);
                }
            }
        }
    }

    if (!model.nonHymnSlides.empty()) {
        menu->addSeparator();
        menu->addAction(mutedLabel(QStringLiteral("Non-Hymn Slides"), menu));
        for (const QuickJumpSlideEntry& entry : model.nonHymnSlides) {
            const QFont& font = entry.isActive ? bold : plain;
            QAction* action = menu->addJumpAction(
                makeQIcon(entry.isActive ? icons::Play : icons::CardText, entry.isActive ? primary : muted),
                elided(entry.text, font), entry.index, font);
            // The texts differ only when the entry was shortened, so an entry that fits gets no
            // tooltip of its own.
            if (action->text() != entry.text) {
                action->setToolTip(entry.text);
            }
        }
    }
    return menu;
}

QMenu* showSharedQuickJumpMenu(QWidget* anchor, std::shared_ptr<PresentationControllerDelegate> controller,
                               bool forward, const RemotePresentationState& state)
{
    QMenu* menu = createQuickJumpMenu(buildQuickJumpMenu(state, forward), std::move(controller), forward, anchor);
    // Places the menu 4 px under the anchor's left edge: a button 32 px high gives the local point
    // (0, 36). Without an anchor, the menu opens at the mouse pointer.
    const QPoint below = anchor != nullptr ? anchor->mapToGlobal(QPoint(0, anchor->height() + 4)) : QCursor::pos();
    // popup() does not wait for a choice, so the caller gets the menu while it is open and must
    // not use the pointer after it hides.
    menu->popup(below);
    return menu;
}

} // namespace vsp
