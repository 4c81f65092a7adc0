#pragma once

// The transition catalogue: the fifteen transition types with the options each takes, the
// speeds, and the id-and-label lists of directions, orientations and in/out. All lists are
// process-wide constants built on first use; any thread may read them.
//
// Lookups trim the id and compare it in lower case; an unknown transition id answers as "none",
// an unknown speed as 600 ms.

#include <QString>
#include <QStringList>
#include <QStringView>
#include <chrono>
#include <vector>

namespace vsp {

struct TransitionOption {
    QString id{};
    QString label{};
    bool supportsDirection = false;
    bool supportsOrientation = false;
    bool supportsInOut = false;
    bool supportsThroughBlack = false;
    bool supportsSpeed = false;
    friend bool operator==(const TransitionOption&, const TransitionOption&) = default;
};

struct TransitionSpeedOption {
    QString id{};
    QString label{};
    int milliseconds = 600;
    std::chrono::milliseconds duration() const { return std::chrono::milliseconds(milliseconds); }
    friend bool operator==(const TransitionSpeedOption&, const TransitionSpeedOption&) = default;
};

struct TransitionDirectionOption {
    QString id{};
    QString label{};
    friend bool operator==(const TransitionDirectionOption&, const TransitionDirectionOption&) = default;
};

struct TransitionOrientationOption {
    QString id{};
    QString label{};
    friend bool operator==(const TransitionOrientationOption&, const TransitionOrientationOption&) = default;
};

struct TransitionInOutOption {
    QString id{};
    QString label{};
    friend bool operator==(const TransitionInOutOption&, const TransitionInOutOption&) = default;
};

/// "none" first, "newsflash" last.
const std::vector<TransitionOption>& transitionOptions();
/// fast 300 ms, med 600 ms, slow 1200 ms.
const std::vector<TransitionSpeedOption>& transitionSpeedOptions();
/// left, right, up, down.
const std::vector<TransitionDirectionOption>& transitionDirectionOptions();
/// horizontal, vertical.
const std::vector<TransitionOrientationOption>& transitionOrientationOptions();
/// out, in.
const std::vector<TransitionInOutOption>& transitionInOutOptions();

/// The catalogue row of `id` (trimmed, lower case); the "none" row when none matches.
const TransitionOption& findTransitionOption(QStringView id);
bool transitionSupportsDirection(QStringView id);
bool transitionSupportsOrientation(QStringView id);
bool transitionSupportsInOut(QStringView id);
bool transitionSupportsThroughBlack(QStringView id);
bool transitionSupportsSpeed(QStringView id);
/// The label of findTransitionOption(id): "None (Cut)" for an unknown id.
QString formatTransitionName(QStringView id);
/// A new list of the fifteen ids in catalogue order.
QStringList getTransitionTypes();
/// The duration of the speed `speedId` (trimmed, lower case); 600 ms when none matches.
std::chrono::milliseconds resolveTransitionDuration(QStringView speedId);
/// Fixed point with one decimal and "s": 5 gives "5.0s"; shown within kShownSeconds (-5 gives
/// "0.0s").
QString formatAutoAdvanceDuration(double seconds);

} // namespace vsp
