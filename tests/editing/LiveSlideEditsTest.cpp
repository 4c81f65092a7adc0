// Edits of the service order while it is presented: the audience and the console (both show the
// studio's presentation snapshot) stay on the slide they show, and when nothing is presented the
// sidebar's current item stays the same item.

#include "EditingTestSupport.h"
#include "editing/ServiceSequencePane.h"
#include "studio/PresentationSnapshot.h"

#include <QCoreApplication>
#include <functional>
#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

using namespace testing;

/// Lines "<prefix> 1" … "<prefix> n", one per line: four lines make a slide.
QString numberedLines(const QString& prefix, int n)
{
    QStringList lines;
    for (int i = 1; i <= n; ++i) {
        lines << QStringLiteral("%1 %2").arg(prefix).arg(i);
    }
    return lines.join(u'\n');
}

/// "One", a three-slide psalm, "Three", the end item.
std::vector<ServiceItem> service()
{
    return {textItem(QStringLiteral("one"), QStringLiteral("One")),
            textItem(QStringLiteral("psalm"), QStringLiteral("Psalm"),
                     numberedLines(QStringLiteral("Psalm"), 12)),
            textItem(QStringLiteral("three"), QStringLiteral("Three")), endItem()};
}

/// What the audience and the console show: the snapshot's active slide.
struct Shown {
    QString itemId;
    QString text;
    friend bool operator==(const Shown&, const Shown&) = default;
    friend void PrintTo(const Shown& s, std::ostream* os)
    {
        *os << s.itemId.toStdString() << " \"" << s.text.toStdString() << '"';
    }
};

class LiveSlideEditsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pane = std::make_unique<ServiceSequencePane>(fixture.services());
        pane->resize(360, 600);
        pane->show();
    }
    void TearDown() override { stopPresenting(); }
    void stopPresenting()
    {
        if (studio().isPresenting.peek()) {
            studio().presentationSessionMachine.dispatch(ClosePresentationRequested{});
            studio().presentationSessionMachine.dispatch(PresentationClosed{});
        }
    }
    StudioState& studio() { return fixture.studio; }
    void present()
    {
        studio().presentationSessionMachine.dispatch(StartPresentationRequested{
            .mode = PresentationLaunchMode::previewOnly, .at = DateTime::now(), .windows = {}});
        ASSERT_TRUE(studio().isPresenting.peek());
    }
    Shown shown()
    {
        const RemotePresentationState snapshot = buildDesktopPresentationState(studio());
        if (!snapshot.activeSlide) {
            return {};
        }
        return {snapshot.activeSlide->serviceItemId, snapshot.activeSlide->content};
    }
    /// The item the sidebar marks as current ("" for none).
    std::string currentItem() const { return pane->currentItemId().value_or(QString()).toStdString(); }

    EditingFixture fixture;
    std::unique_ptr<ServiceSequencePane> pane;
};

struct EditCase {
    const char* name;
    std::function<void(ServiceSequencePane&, StudioState&)> edit;
    /// What the audience shows afterwards; the live slide is the psalm's second ("Psalm 5" …).
    QString itemId;
    QString text;
    /// The sidebar's current item afterwards when nothing is presented; none: as while live.
    std::optional<QString> currentWhenNotLive{};
};

const QString psalmTwo = QStringLiteral("Psalm 5\nPsalm 6\nPsalm 7\nPsalm 8");

std::vector<EditCase> editCases()
{
    const auto removeOne = [](ServiceSequencePane& pane, StudioState&) { pane.removeServiceItem(0); };
    return {
        {"remove an item before", removeOne, QStringLiteral("psalm"), psalmTwo},
        {"remove the live item", [](ServiceSequencePane& pane, StudioState&) { pane.removeServiceItem(1); },
         QStringLiteral("three"), QStringLiteral("Three")},
        {"move an earlier item below", [](ServiceSequencePane& pane, StudioState&) { pane.moveItem(0, 2); },
         QStringLiteral("psalm"), psalmTwo},
        {"move the live item up", [](ServiceSequencePane& pane, StudioState&) { pane.moveItem(1, 0); },
         QStringLiteral("psalm"), psalmTwo},
        {"duplicate an earlier item",
         [](ServiceSequencePane& pane, StudioState&) { pane.duplicateServiceItem(0); },
         QStringLiteral("psalm"), psalmTwo, QStringLiteral("one_copy")},
        {"duplicate the live item",
         [](ServiceSequencePane& pane, StudioState&) { pane.duplicateServiceItem(1); },
         QStringLiteral("psalm"), psalmTwo, QStringLiteral("psalm_copy")},
        {"insert an item before",
         [](ServiceSequencePane&, StudioState& studio) {
             std::vector<ServiceItem> items = studio.serviceItems.peek();
             items.insert(items.begin(), textItem(QStringLiteral("new"), QStringLiteral("New")));
             studio.recordUndoSnapshot();
             studio.serviceItems.set(std::move(items));
         },
         QStringLiteral("psalm"), psalmTwo},
        {"add an item from the menu",
         [](ServiceSequencePane& pane, StudioState&) {
             pane.addServiceItem(textItem(QStringLiteral("added"), QStringLiteral("Added")));
         },
         QStringLiteral("psalm"), psalmTwo, QStringLiteral("added")},
        {"undo a removal before",
         [removeOne](ServiceSequencePane& pane, StudioState& studio) {
             removeOne(pane, studio);
             studio.undo();
         },
         QStringLiteral("psalm"), psalmTwo},
        {"redo a removal before",
         [removeOne](ServiceSequencePane& pane, StudioState& studio) {
             removeOne(pane, studio);
             studio.undo();
             studio.redo();
         },
         QStringLiteral("psalm"), psalmTwo},
        {"undo the removal of the live item",
         [](ServiceSequencePane& pane, StudioState& studio) {
             pane.removeServiceItem(1);
             studio.undo();
         },
         // The audience went on to "Three" when its item went; the undo does not take it back.
         QStringLiteral("three"), QStringLiteral("Three")},
        {"the live item's text grows before its slide",
         [](ServiceSequencePane&, StudioState& studio) {
             std::vector<ServiceItem> items = studio.serviceItems.peek();
             std::get<ServiceTextItem>(items[1]).content = numberedLines(QStringLiteral("Long"), 20);
             studio.serviceItems.set(std::move(items));
         },
         // The same slide number of the same item.
         QStringLiteral("psalm"), QStringLiteral("Long 5\nLong 6\nLong 7\nLong 8")},
        {"the live item shrinks to one slide",
         [](ServiceSequencePane&, StudioState& studio) {
             std::vector<ServiceItem> items = studio.serviceItems.peek();
             std::get<ServiceTextItem>(items[1]).content = QStringLiteral("Short");
             studio.serviceItems.set(std::move(items));
         },
         QStringLiteral("psalm"), QStringLiteral("Short")},
    };
}

TEST_F(LiveSlideEditsTest, AnEditWhilePresentingKeepsTheAudienceOnItsSlide)
{
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        studio().serviceItems.set(service());
        studio().activeSlideIndex.set(2); // the psalm's second slide
        present();
        ASSERT_EQ(shown(), (Shown{QStringLiteral("psalm"), psalmTwo}));

        c.edit(*pane, studio());
        QCoreApplication::processEvents();
        EXPECT_EQ(shown(), (Shown{c.itemId, c.text}));
        EXPECT_EQ(currentItem(), c.itemId.toStdString()) << "the sidebar marks the live item";
        stopPresenting();
    }
}

TEST_F(LiveSlideEditsTest, AnEditWhileNotPresentingKeepsTheCurrentItem)
{
    for (const EditCase& c : editCases()) {
        SCOPED_TRACE(c.name);
        studio().serviceItems.set(service());
        studio().activeSlideIndex.set(2);
        studio().selectedServiceItemId.set(QStringLiteral("psalm"));
        QCoreApplication::processEvents();
        ASSERT_EQ(currentItem(), "psalm");

        c.edit(*pane, studio());
        QCoreApplication::processEvents();
        if (c.currentWhenNotLive) {
            // An edit that makes an item selects it (and its first slide) when nothing is shown.
            EXPECT_TRUE(QString::fromStdString(currentItem()).startsWith(*c.currentWhenNotLive))
                << currentItem();
        } else {
            EXPECT_EQ(currentItem(), c.itemId.toStdString());
            EXPECT_EQ(shown(), (Shown{c.itemId, c.text}))
                << "the centre preview and properties show its slide";
        }
    }
}

} // namespace
} // namespace vsp::editing
