/*
 * Finds the footer override that applies to a slide and derives from it what the footer card
 * shows. slideFooterOverride comes first: its result feeds the badge, the field text and the
 * removal. The functions that change a hymn return a copy and leave their argument as it was.
 */
#include "editing/HymnFooterEdits.h"

namespace vsp::editing {

SlideFooterOverride slideFooterOverride(const ServiceHymnItem& hymn, const CompiledSlide& slide)
{
    SlideFooterOverride result{.slideKey = slide.uniqueId};
    const PortionItem* part = nullptr;
    // A part id that matches none of the hymn's parts leaves partKey unset, and only the slide's
    // own entry can then apply.
    if (slide.portionUniqueId) {
        for (const PortionItem& p : hymn.portions) {
            if (p.uniqueId == *slide.portionUniqueId) {
                part = &p;
                break;
            }
        }
    }
    if (part != nullptr) {
        result.partKey = part->uniqueId;
    }
    const QMap<QString, QString> footers = hymn.customFooters.value_or(QMap<QString, QString>{});
    // Tests for the entry, not for its text: an empty entry is an override that hides the footer.
    // With "" under the slide and "Amen" under the part, the result is "", not "Amen".
    if (footers.contains(result.slideKey)) {
        result.text = footers.value(result.slideKey);
    } else if (result.partKey && footers.contains(*result.partKey)) {
        result.text = footers.value(*result.partKey);
    } else if (part != nullptr) {
        result.text = part->customFooter;
    }
    return result;
}

FooterBadge footerBadge(const SlideFooterOverride& override, const CompiledSlide& slide)
{
    // Comes before the next test, because an empty override also holds a value and would show as
    // Override.
    if (override.hides()) {
        return FooterBadge::Hidden;
    }
    if (override.text) {
        return FooterBadge::Override;
    }
    return slide.footerText.value_or(QString()).isEmpty() ? FooterBadge::None : FooterBadge::Generated;
}

QString footerFieldText(const SlideFooterOverride& override, const CompiledSlide& slide)
{
    if (override.text) {
        return *override.text;
    }
    return slide.footerText.value_or(QString());
}

QString footerFieldHint(const ServiceHymnItem& hymn, const CompiledSlide& slide)
{
    const QString generated = slide.footerText.value_or(QString());
    if (!hymn.showFooters) {
        return QStringLiteral("Add footer for this slide...");
    }
    if (generated.isEmpty()) {
        return QStringLiteral("Add custom footer (e.g. End of Verse 1)...");
    }
    return QStringLiteral("Generated: \"%1\"").arg(generated);
}

QString footerColorShown(const SlideStyle& style, const ServiceHymnItem& hymn)
{
    if (style.footerTextColorHex && !style.footerTextColorHex->isEmpty()) {
        return *style.footerTextColorHex;
    }
    return hymn.viewMode == QLatin1String("images") ? QStringLiteral("0F172A") : QStringLiteral("E2E8F0");
}

ServiceHymnItem withCustomFooter(const ServiceHymnItem& hymn, const QString& key, const QString& text)
{
    ServiceHymnItem copy = hymn;
    QMap<QString, QString> footers = hymn.customFooters.value_or(QMap<QString, QString>{});
    // Replaces an earlier text under the same key.
    footers.insert(key, text);
    copy.customFooters = std::move(footers);
    return copy;
}

ServiceHymnItem withFooterOverrideRemoved(const ServiceHymnItem& hymn, const SlideFooterOverride& override)
{
    ServiceHymnItem copy = hymn;
    QMap<QString, QString> footers = hymn.customFooters.value_or(QMap<QString, QString>{});
    // Both entries have to go: with only the slide's removed, the part's would take its place.
    // Removing a missing key does nothing.
    footers.remove(override.slideKey);
    if (override.partKey) {
        footers.remove(*override.partKey);
    }
    copy.customFooters = std::move(footers);
    return copy;
}

} // namespace vsp::editing
