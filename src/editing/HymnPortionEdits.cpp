/*
 * Computes each edit on its own copy of the list, so the caller's list stays as it was and a bad
 * index gives back an equal list. The default order and the automatic footers come from
 * calculateDefaultParts and calculateHymnFooters, which are given labels alone. Their results are
 * matched back to entries here: by label for the order, by position among the enabled entries for
 * the footers.
 */
#include "editing/HymnPortionEdits.h"

#include "hymns/PortionOrder.h"
#include "hymns/SlideCompiler.h"

namespace vsp::editing {

namespace {

bool validIndex(const Portions& portions, int index) { return index >= 0 && index < int(portions.size()); }

// Makes labels compare equal whatever their case and outer spaces: " Verse 1" and "verse 1" match.
QString folded(const QString& label) { return label.trimmed().toLower(); }

} // namespace

Portions reorderPortions(Portions portions, int from, int to)
{
    // `to` may equal the size, for a move to the end; `from` must name an entry.
    if (!validIndex(portions, from) || to < 0 || to > int(portions.size())) {
        return portions;
    }
    // Copied first, because erase destroys the entry.
    const PortionItem moved = portions[std::size_t(from)];
    portions.erase(portions.begin() + from);
    // Erasing shifts the later entries down by one. In [A, B, C, D] with from 0 and to 3, A goes
    // in at 2, giving [B, C, A, D].
    portions.insert(portions.begin() + (to > from ? to - 1 : to), moved);
    return portions;
}

Portions togglePortion(Portions portions, int index)
{
    if (validIndex(portions, index)) {
        PortionItem& entry = portions[std::size_t(index)];
        entry = entry.copyWith({.isEnabled = !entry.isEnabled});
    }
    return portions;
}

Portions addPortion(Portions portions, const PortionItem& part, std::int64_t micros)
{
    portions.push_back(part.copyWith(
        {.uniqueId = part.uniqueId + QStringLiteral("_add_") + QString::number(micros), .isEnabled = true}));
    return portions;
}

Portions removePortion(Portions portions, int index)
{
    if (portions.size() > 1 && validIndex(portions, index)) {
        portions.erase(portions.begin() + index);
    }
    return portions;
}

std::optional<Portions> defaultPortions(const Portions& supported, std::int64_t micros)
{
    if (supported.empty()) {
        return std::nullopt;
    }
    QStringList labels;
    for (const PortionItem& part : supported) {
        labels.append(part.label);
    }
    const QStringList order = calculateDefaultParts(labels);
    Portions result;
    for (int i = 0; i < order.size(); ++i) {
        const QString wanted = folded(order[i]);
        const PortionItem* picked = nullptr;
        for (const PortionItem& part : supported) {
            if (folded(part.label) == wanted) {
                picked = &part;
                break;
            }
        }
        // Second choice, for a title whose label is worded differently: the first part flagged as
        // title.
        if (picked == nullptr && wanted.contains(QLatin1String("title"))) {
            for (const PortionItem& part : supported) {
                if (part.isTitle) {
                    picked = &part;
                    break;
                }
            }
        }
        if (picked == nullptr) {
            // Last resort, so that the result has one entry per label in the order; front() exists
            // because an empty list returned above.
            picked = &supported.front();
        }
        PortionItem entry = *picked;
        // micros is the same throughout one call, so i keeps the ids apart when the order repeats
        // a part.
        entry.uniqueId = picked->uniqueId + QStringLiteral("_reset_") + QString::number(i) +
                         QLatin1Char('_') + QString::number(micros);
        entry.isEnabled = true;
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<std::optional<QString>> portionFooterBadges(const ServiceHymnItem& hymn)
{
    std::vector<std::optional<QString>> badges(hymn.portions.size());
    QStringList enabledLabels;
    for (const PortionItem& entry : hymn.portions) {
        if (entry.isEnabled) {
            enabledLabels.append(entry.label);
        }
    }
    const QMap<int, QString> computed = calculateHymnFooters(enabledLabels);
    const QMap<QString, QString> custom = hymn.customFooters.value_or(QMap<QString, QString>{});
    // Counts enabled entries only, as the keys of computed do. With A enabled, B disabled and C
    // enabled, C has i = 2 but k = 1.
    int k = 0;
    for (std::size_t i = 0; i < hymn.portions.size(); ++i) {
        const PortionItem& entry = hymn.portions[i];
        if (!entry.isEnabled) {
            continue;
        }
        std::optional<QString> badge;
        // The entry's own footer comes first, then the hymn's custom one, then the computed one;
        // showFooters governs only the last. An empty custom text still wins here and so
        // suppresses the badge below.
        if (entry.customFooter) {
            badge = entry.customFooter;
        } else if (custom.contains(entry.uniqueId)) {
            badge = custom.value(entry.uniqueId);
        } else if (hymn.showFooters && computed.contains(k)) {
            badge = computed.value(k);
        }
        if (badge && !badge->isEmpty()) {
            badges[i] = badge;
        }
        ++k;
    }
    return badges;
}

} // namespace vsp::editing
