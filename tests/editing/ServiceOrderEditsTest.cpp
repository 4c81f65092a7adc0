/*
 * Checks the edits of a service order as plain functions on a list of items, without a pane or a
 * studio. Moving, duplicating and replacing hand back a new list in an optional, which is empty
 * when the edit is refused. The list from abEnd() holds "a", "b" and the closing item
 * "end_service_1", and the cases turn on that last item: it stays in place, and other items stop
 * above it.
 */
#include "editing/ServiceOrderEdits.h"

#include "EditingTestSupport.h"

#include <gtest/gtest.h>

namespace vsp::editing {
namespace {

using testing::abEnd;
using testing::endItem;
using testing::idsOf;
using testing::textItem;

TEST(ServiceOrderEdits, MovesKeepTheEndOfServiceItemLast)
{
    struct Case {
        const char* name;
        int from;
        int to;
        QStringList expected; // empty: refused
    };
    // For the move from 0 to 5, taking "a" out leaves "b" and the end item, so the lowest place
    // still above the end is 1. In the same way -3 is raised to 0.
    const Case cases[] = {
        {"down one", 0, 1, {"b", "a", "end_service_1"}},
        {"below the end lands above it", 0, 5, {"b", "a", "end_service_1"}},
        {"above the first is clamped", 1, -3, {"b", "a", "end_service_1"}},
        {"the end item never moves", 2, 0, {}},
        {"to its own place changes nothing", 1, 1, {}},
        {"an index outside the list", 7, 0, {}},
    };
    for (const Case& c : cases) {
        const auto moved = movedServiceItems(abEnd(), c.from, c.to);
        // An empty list can stand for a refusal because an accepted move keeps the items it was
        // given and so never yields an empty one.
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(moved.has_value()) << c.name;
        } else {
            ASSERT_TRUE(moved.has_value()) << c.name;
            EXPECT_EQ(idsOf(*moved), c.expected) << c.name;
        }
    }
    EXPECT_FALSE(movedServiceItems({}, 0, 0).has_value());
}

TEST(ServiceOrderEdits, EndOfServiceIsRecognisedByLabelOrId)
{
    for (const char* label : {"End of Service", "  END OF SERVICE ", "end of service"}) {
        // The id "x" says nothing about an ending, so the label alone decides, whatever its case
        // or outer spaces. With the end item at 0 no index lies above it, hence -1, even though
        // "y" follows.
        const std::vector<ServiceItem> items{textItem(QStringLiteral("x"), QString::fromUtf8(label)),
                                             textItem(QStringLiteral("y"), QStringLiteral("Y"))};
        EXPECT_EQ(endOfServiceIndex(items), 0) << label;
        EXPECT_EQ(lastMovableIndex(items), -1) << label;
    }
    const std::vector<ServiceItem> byId{
        textItem(QStringLiteral("a"), QStringLiteral("A")),
        textItem(QStringLiteral("end_of_service_3"), QStringLiteral("Closing"))};
    // Here the label "Closing" gives no hint and the id decides.
    EXPECT_EQ(endOfServiceIndex(byId), 1);
    const std::vector<ServiceItem> none{textItem(QStringLiteral("a"), QStringLiteral("A")),
                                        textItem(QStringLiteral("b"), QStringLiteral("B"))};
    // With no end item the limit is simply the last index, 1 for two items.
    EXPECT_EQ(lastMovableIndex(none), 1);
}

TEST(ServiceOrderEdits, DuplicateGoesRightAfterItsSourceWithANewIdOnly)
{
    const auto duplicated = duplicatedServiceItems(abEnd(), 0, 42);
    ASSERT_TRUE(duplicated.has_value());
    EXPECT_EQ(idsOf(duplicated->items), (QStringList{"a", "a_copy_42", "b", "end_service_1"}));
    // Once the source's id is put back, the copy must equal the source as a whole, which shows
    // that nothing but the id changed.
    EXPECT_EQ(withItemUniqueId(duplicated->copy, QStringLiteral("a")), abEnd()[0]);
    EXPECT_FALSE(duplicatedServiceItems(abEnd(), 2, 42).has_value()) << "the end item is never duplicated";
    EXPECT_FALSE(duplicatedServiceItems(abEnd(), 3, 42).has_value());

    // Fields of the common part and of the slot itself are filled, so a copy that dropped one of
    // them would fail the comparison below.
    const ServicePlaceholderHymnItem slot{{.uniqueId = QStringLiteral("placeholder_1"),
                                           .label = QStringLiteral("Hymn Slot"),
                                           .notes = QStringLiteral("Opening"),
                                           .transitionType = QStringLiteral("fade")},
                                          QStringLiteral("Opening Hymn"),
                                          QStringLiteral("lyrics")};
    const ServiceItem copy = duplicateOfServiceItem(slot, 9);
    ServicePlaceholderHymnItem expected = slot;
    expected.uniqueId = QStringLiteral("placeholder_1_copy_9");
    EXPECT_EQ(copy, ServiceItem(expected));
}

TEST(ServiceOrderEdits, ReplacingFindsTheItemByIdNotByPosition)
{
    std::vector<ServiceItem> items = abEnd();
    const ServiceItem hymn =
        ServiceHymnItem{{.uniqueId = QStringLiteral("b"), .label = QStringLiteral("Hymn")}};
    // "b" moved to the front after its position was last seen.
    items = *movedServiceItems(items, 1, 0);
    // The list is now "b", "a", end. A replacement at the old index 1 would overwrite "a" instead.
    const auto replaced = replacedServiceItem(items, QStringLiteral("b"), hymn);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_EQ((*replaced)[0], hymn);
    EXPECT_EQ(itemUniqueId((*replaced)[1]), QStringLiteral("a"));
    EXPECT_FALSE(replacedServiceItem(items, QStringLiteral("gone"), hymn).has_value());
}

} // namespace
} // namespace vsp::editing
