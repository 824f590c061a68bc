/*
 * Checks how a voice track turns its stored trims into an audible window, names its category and
 * survives a trip through JSON. The getters read the raw fields on each call, so the tests set
 * fields directly and then ask, and out-of-range trims are corrected in the answer, not in the
 * field.
 */
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "playout/VoiceTrackItem.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace kestovane;

TEST(VoiceTrackItemTest, AudibleWindowStaysAtLeastATenthOfASecond)
{
    // The start is held to at most 0.1 s before the end of the recording, then the end to at least
    // 0.1 s after that start. With 10 s and trims 12 and 5, the start becomes 9.9, and the end,
    // which would be 5, becomes 10. With trims 3 and 9, the end at 1 is raised to 3.1. An unknown
    // length of 0 still gives 0.1.
    const struct {
        double duration, trimStart, trimEnd;
        double start, end, length;
    } cases[] = {
        {10, 1.5, 2, 1.5, 8, 6.5},
        {10, 12, 5, 9.9, 10, 0.1},
        {10, -1, -1, 0, 10, 10},
        {0, 0, 0, 0, 0.1, 0.1},
        {10, 3, 9, 3, 3.1, 0.1},
    };
    for (const auto& c : cases) {
        VoiceTrackItem item;
        item.durationSeconds = c.duration;
        item.trimStartSeconds = c.trimStart;
        item.trimEndSeconds = c.trimEnd;
        EXPECT_NEAR(item.effectiveTrimStartSeconds(), c.start, 1e-12) << c.duration << " " << c.trimStart;
        EXPECT_NEAR(item.trimmedEndSeconds(), c.end, 1e-12) << c.duration << " " << c.trimEnd;
        EXPECT_NEAR(item.trimmedLengthSeconds(), c.length, 1e-12);
    }
}

TEST(VoiceTrackItemTest, CategoryDisplayNameFallsBackToUncategorized)
{
    VoiceTrackItem item;
    EXPECT_EQ(item.categoryDisplayName(), "Uncategorized");
    item.categoryName = "  \n";
    EXPECT_EQ(item.categoryDisplayName(), "Uncategorized");
    item.categoryName = " Breakfast Links ";
    EXPECT_EQ(item.categoryDisplayName(), "Breakfast Links");
}

TEST(VoiceTrackItemTest, JsonFormFillsTrimsAndRaisesNegativesToZero)
{
    VoiceTrackItem item;
    item.title = "Link into news";
    item.fileName = "vt-" + item.id.toString(QUuid::WithoutBraces).toUpper() + ".caf";
    item.createdAt = QDateTime::fromSecsSinceEpoch(978307200, QTimeZone::utc());
    item.durationSeconds = 12.5;
    item.trimStartSeconds = 0.3;
    item.trimEndSeconds = 0.2;

    const auto object = encodeRecord(item, &VoiceTrackItem::encode);
    ASSERT_TRUE(object);
    EXPECT_FALSE(object->contains("categoryName"));
    // Epoch second 978307200 is written as 0, so the stored number does not count from the Unix
    // epoch.
    EXPECT_EQ(object->value("createdAt").toDouble(), 0.0);
    EXPECT_EQ(decodeRecord(*object, &VoiceTrackItem::decode), item);

    QJsonObject old = *object;
    // A missing trim reads as 0, whereas a missing title fails the whole record.
    old.remove("trimStartSeconds");
    old["trimEndSeconds"] = -4;
    old["durationSeconds"] = -3;
    const auto read = decodeRecord(old, &VoiceTrackItem::decode);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->trimStartSeconds, 0);
    EXPECT_EQ(read->trimEndSeconds, 0);
    EXPECT_EQ(read->durationSeconds, 0);

    QJsonObject untitled = *object;
    untitled.remove("title");
    EXPECT_FALSE(decodeRecord(untitled, &VoiceTrackItem::decode));
}
