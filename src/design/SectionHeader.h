#pragma once

// An upper-case caption over a group of controls ("WALLPAPER PRESETS"), with an optional glyph
// before it and an optional widget at the end of the row.

#include "design/Icon.h"

#include <QMargins>
#include <QWidget>

class QLabel;

namespace vsp::design {

struct SectionHeaderOptions {
    QString title{};
    Icon icon{};
    /// Glyph colour; the theme's primary colour when not given.
    ThemeColor iconColor{};
    /// Pushed to the end of the row; the header takes ownership.
    QWidget* trailing = nullptr;
    QMargins padding{};
};

class SectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SectionHeader(SectionHeaderOptions options, QWidget* parent = nullptr);

    /// The title as shown (upper case).
    QString displayedTitle() const;

private:
    QLabel* title_;
};

} // namespace vsp::design
