// Event values: the empty state, copies that own their text, records that travel byte for byte,
// and type identifiers that are distinct and stable.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>

#include "utils/event/EventTypeId.h"
#include "utils/event/EventVariant.h"

namespace {

// These tests fill events through std::variant, copy them, and read them back by index constant
// and by type, so each constant is tied to its alternative. A template helper pushes patterned
// records through one construction and one copy before comparing raw memory. The identifier tests
// call one function template per record type and compare the numbers with each other, with a
// second call and with the address they come from.
TEST(EventVariant, DefaultConstructed_HoldsEmptyStateAtIndexZero) {
    const EventVariant event;
    EXPECT_EQ(event.index(), kEventIndexEmpty);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(event));
    EXPECT_FALSE(event.valueless_by_exception());
}

TEST(EventVariant, CopyOfMessage_OwnsItsText) {
    auto source = std::make_unique<EventVariant>(MessageEvent{"preview started"});
    EventVariant copy = *source;
    std::get<MessageEvent>(copy).message += " late";
    EXPECT_EQ(std::get<MessageEvent>(*source).message, "preview started");

    source.reset();
    EXPECT_EQ(copy.index(), kEventIndexMessage);
    EXPECT_EQ(std::get<kEventIndexMessage>(copy).message, "preview started late");
}

template <typename Record>
void ExpectSameBytesAfterRoundTrip(std::size_t index) {
    Record record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    // Byte 0 gets 0xA0, byte 1 gets 0xA1 and so on, padding included, so a lost or shifted byte
    // shows up.
    for (std::size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(0xA0 + i);

    const EventVariant event(record);
    const EventVariant copy = event;
    ASSERT_EQ(copy.index(), index);
    // Comparing whole objects covers padding too, which a member-by-member copy need not preserve.
    EXPECT_EQ(std::memcmp(&std::get<Record>(copy), &record, sizeof record), 0);
}

TEST(EventVariant, PlainRecords_ComeBackByteForByte) {
    ExpectSameBytesAfterRoundTrip<AWBMessageEvent>(kEventIndexAWB);
    ExpectSameBytesAfterRoundTrip<DumpMSIMessageEvent>(kEventIndexDumpMSI);
}

TEST(EventTypeId, ThreeRecordTypes_HaveThreeStableValues) {
    // volatile keeps the compiler from deciding the comparison between addresses itself.
    volatile std::uint32_t message = GetEventTypeId<MessageEvent>();
    volatile std::uint32_t awb = GetEventTypeId<AWBMessageEvent>();
    volatile std::uint32_t dump = GetEventTypeId<DumpMSIMessageEvent>();
    // A set drops duplicates, so a size of 3 means that no two identifiers are equal.
    EXPECT_EQ((std::set<std::uint32_t>{message, awb, dump}.size()), 3u);

    EXPECT_EQ(GetEventTypeId<MessageEvent>(), message);
    EXPECT_EQ(GetEventTypeId<AWBMessageEvent>(), awb);
    EXPECT_EQ(GetEventTypeId<DumpMSIMessageEvent>(), dump);
}

TEST(EventTypeId, Identifier_IsTheTagAddressInThirtyTwoBits) {
    // Where pointers have 64 bits, the cast keeps the low 32: 0x7f1234567890 becomes 0x34567890.
    EXPECT_EQ(GetEventTypeId<MessageEvent>(),
              static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&EventTypeTag<MessageEvent>)));
}

}  // namespace
