/*
 * Turns a catalogue entry, a blank-slide shorthand or the studio's current settings into plain
 * values for the caller to place; nothing is added to the service here. A caller can read the
 * studio's settings with studioTransitionDefaults and hand them to buildServiceHymnItem as its
 * transition.
 */
#include "studio/ServiceItemBuilders.h"

#include "model/Clock.h"
#include "studio/StudioState.h"

namespace vsp {

ServiceHymnItem buildServiceHymnItem(const HymnMetadata& hymn, const HymnPortionData& parts,
                                     const QString& viewMode, const ServiceItemTransition& transition)
{
    ServiceHymnItem item{{.uniqueId = QStringLiteral("hymn_%1_%2").arg(hymn.id, QString::number(clock::uniqueMicros())),
                          .label = hymn.number + QStringLiteral(" • ") + hymn.title}};
    item.setTransition(transition);
    item.metadata = hymn;
    // Built from iterator pairs, so the item owns copies and does not depend on `parts`
    // afterwards.
    item.supportedPortions = {parts.supportedPortions.begin(), parts.supportedPortions.end()};
    item.portions = {parts.defaultSequence.begin(), parts.defaultSequence.end()};
    item.viewMode = viewMode;
    return item;
}

ServiceBlankItem buildBlankSlideItem(bool isWhite, const QString& text)
{
    // Text of spaces alone counts as no text: "   " with isWhite false gives the label "Blackout
    // Slide" and empty content, while " Welcome " gives "Black: Welcome".
    const QString content = text.trimmed();
    QString label;
    if (content.isEmpty()) {
        label = isWhite ? QStringLiteral("Whiteout Slide") : QStringLiteral("Blackout Slide");
    } else {
        label = (isWhite ? QStringLiteral("White: ") : QStringLiteral("Black: ")) + content;
    }
    return ServiceBlankItem{
        {.uniqueId = ids::make(QStringLiteral("blank")),
         .label = label,
         .customSlideStyle = ServiceBlankItem::styleForTone(isWhite ? SlideTone::white : SlideTone::black)},
        content};
}

ServiceItemTransition studioTransitionDefaults(const StudioState& studio)
{
    // The advance settings are fixed here and not read from the studio: a new item waits for a
    // click.
    return ServiceItemTransition{
        .transitionType = studio.transitionType.peek(),
        .transitionDirection = studio.transitionDirection.peek(),
        .transitionOrientation = studio.transitionOrientation.peek(),
        .transitionInOut = studio.transitionInOut.peek(),
        .transitionThroughBlack = studio.transitionThroughBlack.peek(),
        .transitionSpeed = studio.transitionSpeed.peek(),
        .advanceOnClick = true,
        .advanceOnTime = false,
        .advanceTimeSec = 5.0,
    };
}

} // namespace vsp
