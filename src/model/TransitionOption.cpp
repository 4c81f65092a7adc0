/*
 * Answers questions about slide transitions from fixed tables: which types exist, which options
 * each type takes, and how long a speed lasts. Each table is a function-local static, built on the
 * first call and then handed out by const reference. Questions about a type go through
 * findTransitionOption, which scans the type table and falls back to its first row, so the flag
 * and label helpers need no handling of unknown ids. Speeds are looked up in their own table in
 * the same way, with a fixed duration as the fallback.
 */
#include "model/TransitionOption.h"

#include "model/ShownNumber.h"

namespace vsp {

namespace {

// Only the incoming id is normalised, not the table's, so table ids must be written in lower case
// without outer spaces or they can never match. " Fade " becomes "fade".
QString normalised(QStringView id) { return id.trimmed().toString().toLower(); }

} // namespace

const std::vector<TransitionOption>& transitionOptions()
{
    // The lambda runs once, and C++ makes concurrent first calls wait for it. The vector is const
    // afterwards, so references to its rows stay valid until the statics are destroyed at exit.
    static const std::vector<TransitionOption> options = [] {
        // Flags in the order direction, orientation, in/out, through black, speed.
        auto row = [](const char* id, const char* label, bool direction, bool orientation, bool inOut,
                      bool throughBlack, bool speed) {
            // The five flags are adjacent bools, so two swapped arguments in a row still compile.
            // The strings are read as Latin-1: keep ids and labels within that character set.
            return TransitionOption{.id = QString::fromLatin1(id),
                                    .label = QString::fromLatin1(label),
                                    .supportsDirection = direction,
                                    .supportsOrientation = orientation,
                                    .supportsInOut = inOut,
                                    .supportsThroughBlack = throughBlack,
                                    .supportsSpeed = speed};
        };
        // "none" must stay first, because findTransitionOption returns the front row when nothing
        // matches. "cut" is a row of its own and takes through black and speed, unlike "none",
        // whose label also mentions a cut.
        return std::vector<TransitionOption>{
            row("none", "None (Cut)", false, false, false, false, false),
            row("fade", "Fade", false, false, false, true, true),
            row("push", "Push", true, false, false, false, true),
            row("wipe", "Wipe", true, false, false, false, true),
            row("split", "Split", false, true, true, false, true),
            row("zoom", "Zoom", false, false, true, false, true),
            row("dissolve", "Dissolve", false, false, false, true, true),
            row("cut", "Cut", false, false, false, true, true),
            row("blinds", "Blinds", false, true, false, false, true),
            row("checker", "Checker", false, true, false, false, true),
            row("circle", "Circle", false, false, false, false, true),
            row("diamond", "Diamond", false, false, false, false, true),
            row("plus", "Plus", false, false, false, false, true),
            row("wedge", "Wedge", false, false, false, false, true),
            row("newsflash", "Newsflash", false, false, false, false, true),
        };
    }();
    return options;
}

const std::vector<TransitionSpeedOption>& transitionSpeedOptions()
{
    static const std::vector<TransitionSpeedOption> options{
        {.id = QStringLiteral("fast"), .label = QStringLiteral("Fast (0.25s)"), .milliseconds = 300},
        {.id = QStringLiteral("med"), .label = QStringLiteral("Medium (0.5s)"), .milliseconds = 600},
        {.id = QStringLiteral("slow"), .label = QStringLiteral("Slow (1.0s)"), .milliseconds = 1200},
    };
    return options;
}

// This list and the orientation and in/out lists below are plain data: no lookup here checks an id
// against them, and nothing ties them to the supports flags in the type table.
const std::vector<TransitionDirectionOption>& transitionDirectionOptions()
{
    static const std::vector<TransitionDirectionOption> options{
        {.id = QStringLiteral("left"), .label = QStringLiteral("Left")},
        {.id = QStringLiteral("right"), .label = QStringLiteral("Right")},
        {.id = QStringLiteral("up"), .label = QStringLiteral("Up")},
        {.id = QStringLiteral("down"), .label = QStringLiteral("Down")},
    };
    return options;
}

const std::vector<TransitionOrientationOption>& transitionOrientationOptions()
{
    static const std::vector<TransitionOrientationOption> options{
        {.id = QStringLiteral("horizontal"), .label = QStringLiteral("Horizontal")},
        {.id = QStringLiteral("vertical"), .label = QStringLiteral("Vertical")},
    };
    return options;
}

const std::vector<TransitionInOutOption>& transitionInOutOptions()
{
    static const std::vector<TransitionInOutOption> options{
        {.id = QStringLiteral("out"), .label = QStringLiteral("Out")},
        {.id = QStringLiteral("in"), .label = QStringLiteral("In")},
    };
    return options;
}

// An empty or null id equals no row's id and so ends at the fallback. The result refers into the
// static table, so callers may keep the reference without copying the row.
const TransitionOption& findTransitionOption(QStringView id)
{
    const QString key = normalised(id);
    const std::vector<TransitionOption>& options = transitionOptions();
    for (const TransitionOption& option : options) {
        if (option.id == key) {
            return option;
        }
    }
    return options.front();
}

// For an unknown id these five answer false, since the "none" row they fall back to has all its
// flags off.
bool transitionSupportsDirection(QStringView id) { return findTransitionOption(id).supportsDirection; }
bool transitionSupportsOrientation(QStringView id) { return findTransitionOption(id).supportsOrientation; }
bool transitionSupportsInOut(QStringView id) { return findTransitionOption(id).supportsInOut; }
bool transitionSupportsThroughBlack(QStringView id) { return findTransitionOption(id).supportsThroughBlack; }
bool transitionSupportsSpeed(QStringView id) { return findTransitionOption(id).supportsSpeed; }

QString formatTransitionName(QStringView id) { return findTransitionOption(id).label; }

QStringList getTransitionTypes()
{
    QStringList ids;
    for (const TransitionOption& option : transitionOptions()) {
        ids.append(option.id);
    }
    return ids;
}

std::chrono::milliseconds resolveTransitionDuration(QStringView speedId)
{
    const QString key = normalised(speedId);
    for (const TransitionSpeedOption& option : transitionSpeedOptions()) {
        if (option.id == key) {
            return option.duration();
        }
    }
    // Repeats the "med" row's value as a literal, so a change to one needs the same change in the
    // other. "medium" is not an id and lands here, while " FAST " matches its row and gives 300
    // ms.
    return std::chrono::milliseconds(600);
}

QString formatAutoAdvanceDuration(double seconds)
{
    // shownDecimal is given the range and the single decimal; only the unit is added here, with no
    // space before it.
    return shownDecimal(seconds, kShownSeconds, 1) + QLatin1Char('s');
}

} // namespace vsp
