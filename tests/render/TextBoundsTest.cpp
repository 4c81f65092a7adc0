// Slide text from outside files is bounded before layout: a cap on characters, words longer than
// a line broken across lines, and no line laid out below the height that can show.

#include "LogCapture.h"
#include "render/TextBlock.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

TEST(TextBounds, SlideTextIsCutAtTheCapWithAFineLog)
{
    test::LogCapture capture(QStringLiteral("vsp.render"));
    EXPECT_EQ(boundedSlideText(QString(kMaxSlideTextChars, u'a')).size(), kMaxSlideTextChars);
    EXPECT_EQ(capture.count(log::Level::Fine), 0);
    EXPECT_EQ(boundedSlideText(QString(1 << 20, u'W')), QString(kMaxSlideTextChars, u'W'));
    EXPECT_EQ(capture.count(log::Level::Fine), 1);
    // A character outside the basic plane is never cut in half.
    const QString pairs =
        QString(kMaxSlideTextChars - 1, u'a') + QString::fromUtf8("\xF0\x9F\x8E\xB5") + u'b';
    EXPECT_EQ(boundedSlideText(pairs), QString(kMaxSlideTextChars - 1, u'a'));
}

TEST(TextBounds, LongWordsBreakWithinTheWidthAndLinesStopAtTheHeight)
{
    const TextStyle style{.family = QStringLiteral("Inter"), .fontSize = 40.0, .height = 1.5};
    TextBlock word({.text = QString(3000, u'W'), .style = style, .maxWidth = 400.0});
    ASSERT_GT(word.lineRects().size(), 10u);
    for (const QRectF& line : word.lineRects()) {
        EXPECT_LE(line.width(), 400.0 + 1e-6);
    }

    TextBlock tall({.text = QStringLiteral("line\n").repeated(500),
                    .style = style,
                    .maxWidth = 400.0,
                    .maxHeight = 300.0});
    EXPECT_EQ(tall.lineRects().size(), 5u); // five lines of 60 px fill 300 px
    EXPECT_LE(tall.size().height(), 300.0 + 1e-6);
}

} // namespace
} // namespace vsp
