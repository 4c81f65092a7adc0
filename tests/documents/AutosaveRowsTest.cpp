/*
 * Checks the conversion between a service document and its autosave rows in both directions, with
 * no database involved. A document becomes a title, a time, one JSON text of settings and a row
 * for each item, and the way back must give equal content. Settings that are absent take their
 * defaults, while values of the wrong shape must throw.
 */
#include "documents/AutosaveRows.h"

#include "model/ModelTestSupport.h"
#include "model/SampleService.h"

#include <gtest/gtest.h>

namespace vsp {
namespace {

using namespace vsp::test;

TEST(AutosaveRows, ItemTypesAndOrder)
{
    const ServiceOrderDocument document = sampleServiceDocument();
    const AutosaveRows rows = autosaveRowsFromDocument(document);
    std::vector<QString> types;
    for (const AutosaveItemRow& row : rows.items) {
        types.push_back(row.itemType);
        // The row has just been counted, so the expected order is the size less one: 0 for the
        // first row and 4 for the fifth, with no gaps.
        EXPECT_EQ(row.sortOrder, static_cast<std::int64_t>(types.size() - 1));
    }
    // Placeholder and picture items are stored as "blank" and keep their kind in the JSON.
    EXPECT_EQ(types,
              (std::vector<QString>{QStringLiteral("hymn"), QStringLiteral("blank"), QStringLiteral("text"),
                                    QStringLiteral("blank"), QStringLiteral("blank")}));
    // The type column of this row says \"blank\" while its JSON says \"image\", so only the JSON
    // can tell a restore what the item was.
    EXPECT_TRUE(rows.items[4].metadataJson.startsWith(QStringLiteral("{\"type\":\"image\"")));

    const Json settings = Json::parse(rows.settingsJson.toStdString());
    // The list is complete, so a setting added to the rows must be added here too. Title, items
    // and time are absent because the rows carry them in fields of their own.
    EXPECT_EQ(
        keysOf(settings),
        words("isWidescreen globalDefaultViewMode slideStyle sheetMusicStyle globalDefaultTransitionType "
              "globalDefaultTransitionDirection globalDefaultTransitionOrientation "
              "globalDefaultTransitionInOut "
              "globalDefaultTransitionThroughBlack globalDefaultTransitionSpeed globalDefaultAdvanceOnTime "
              "globalDefaultAdvanceTimeSec"));
    EXPECT_TRUE(rows.settingsJson.contains(QStringLiteral("\"globalDefaultAdvanceTimeSec\":7.5")));

    // Rows stored in any physical order come back in sort order.
    AutosaveRows shuffled = rows;
    // The rows now stand as 4, 3, 2, 1, 0 by sortOrder, so a restore that trusted their position
    // would return the service backwards.
    std::reverse(shuffled.items.begin(), shuffled.items.end());
    const ServiceOrderDocument restored = documentFromAutosaveRows(shuffled);
    EXPECT_EQ(restored.items, document.items);
    EXPECT_EQ(restored.title, document.title);
    EXPECT_EQ(restored.savedAt, DateTime::fromFields(2025, 3, 9, 18, 30, 0));
}

TEST(AutosaveRows, MissingSettingsTakeTheDefaults)
{
    // The settings give two numbers and leave out the rest. They also hold a title and an item,
    // which must not override the row's own title and its empty item list.
    const AutosaveRows rows{.title = QStringLiteral("Vespra Service"),
                            .settingsJson = QStringLiteral(
                                "{\"globalDefaultAdvanceTimeSec\":7,\"globalDefaultTransitionType\":12,"
                                "\"title\":\"ignored\",\"items\":[{\"type\":\"blank\"}]}"),
                            .lastModifiedAt = DateTime::fromFields(2025, 3, 9, 10),
                            .items = {}};
    const ServiceOrderDocument document = documentFromAutosaveRows(rows);
    EXPECT_EQ(document.globalDefaultAdvanceTimeSec, 7.0);
    // A number stored where text is expected is taken over as text, so 12 becomes \"12\" and is
    // not an error.
    EXPECT_EQ(document.globalDefaultTransitionType, QStringLiteral("12"));
    EXPECT_EQ(document.slideStyle, SlideStyle{});
    EXPECT_TRUE(document.isWidescreen);
    EXPECT_EQ(document.title, QStringLiteral("Vespra Service"));
    EXPECT_TRUE(document.items.empty());
}

TEST(AutosaveRows, WrongTypesAreErrors)
{
    // In turn: a root that isn't an object, text in place of a boolean, a number in place of a
    // nested object, and text that isn't JSON.
    const char* settings[] = {"[]", "{\"isWidescreen\":\"yes\"}", "{\"slideStyle\":3}", "not json"};
    for (const char* text : settings) {
        const AutosaveRows rows{.title = QStringLiteral("t"),
                                .settingsJson = QString::fromLatin1(text),
                                .lastModifiedAt = {},
                                .items = {}};
        EXPECT_ANY_THROW(documentFromAutosaveRows(rows)) << text;
    }
    // The settings are valid here, so the error can only come from the item, whose metadata is an
    // array instead of an object.
    const AutosaveRows badItem{.title = QStringLiteral("t"),
                               .settingsJson = QStringLiteral("{}"),
                               .lastModifiedAt = {},
                               .items = {AutosaveItemRow{.id = QStringLiteral("a"),
                                                         .itemType = QStringLiteral("text"),
                                                         .sortOrder = 0,
                                                         .metadataJson = QStringLiteral("[1]")}}};
    EXPECT_ANY_THROW(documentFromAutosaveRows(badItem));
}

} // namespace
} // namespace vsp
