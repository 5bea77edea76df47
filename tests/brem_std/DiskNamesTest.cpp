// The virtual names of a disk's recordings: every record the disk can hold
// reads back from its name, and a name that is not one the plug-in writes is
// refused.

#include "DiskNames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Packs unit into bits 16 and up, channel into bits 9 to 15 and segment into the low 9 bits; unit
// 3 with channel 2 gives 0x30000 | 0x400 = 0x00030400, the fourth field of the first name.
uint32_t Word(uint32_t unit, uint32_t channel, uint32_t segment)
{
    return unit << 16 | channel << 9 | segment;
}

} // namespace

TEST(DiskNames, RecordsReadBackFromTheirNames)
{
    struct Case
    {
        uint32_t channel;
        uint32_t unit;
        uint32_t start;
        uint32_t end;
        uint32_t kind;
        uint32_t size;
        const char* name;
    };
    // Fields in order: channel, start and end as six-digit time of day (1600000000 gives 122640),
    // the record word in 8 hex digits, start, end, kind and size in decimal; the last case sets
    // every field to its widest value.
    const Case cases[] = {
        {2, 3, 1600000000, 1600000300, 0, 0, "02-122640-123140-00030400-1600000000-1600000300-0-0.h26x"},
        {99, 0, 0, 59, 1, 0x3C00000, "99-000000-000059-0000c600-0-59-1-62914560.h26x"},
        {100, 1, 1709287200, 1709287207, 2, 4096, "100-100000-100007-0001c800-1709287200-1709287207-2-4096.h26x"},
        {127, 0xFFFF, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX,
         "127-062815-062815-fffffe00-4294967295-4294967295-4294967295-4294967295.h26x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordItem_t record{};
        // Segment is left at 0, so the word carries only unit and channel.
        record.recordWord = Word(c.unit, c.channel, 0);
        record.channel = c.channel;
        record.startTime = c.start;
        record.endTime = c.end;
        record.kind = c.kind;
        record.sizeOrPos = c.size;
        EXPECT_EQ(DiskRecordingName(record), c.name);
        // A name must also parse when it sits under a day folder path, where only the last path
        // component counts.
        for (const std::string& path : {std::string(c.name), "Z://2024-03-01/" + std::string(c.name)}) {
            const std::optional<RecordItem_t> back = ParseDiskRecordingName(path.c_str());
            ASSERT_TRUE(back.has_value()) << path;
            EXPECT_EQ(back->recordWord, record.recordWord);
            EXPECT_EQ(back->channel, c.channel);
            EXPECT_EQ(back->startTime, c.start);
            EXPECT_EQ(back->endTime, c.end);
            EXPECT_EQ(back->kind, c.kind);
            EXPECT_EQ(back->sizeOrPos, c.size);
            // The name carries no event mask, so it always reads back as zero.
            EXPECT_EQ(back->eventMask, 0);
        }
    }
}

TEST(DiskNames, NamesThePluginDoesNotWriteAreRefused)
{
    // Each name differs from a valid one in a single way: extension, field count, digit width,
    // sign, space, value past 32 bits, or end before start.
    for (const char* name : {
             "02-122640-123140-00030400-1600000000-1600000300-0-0.h26", // cut short
             "02-122640-123140-00030400-1600000000-1600000300-0-0.h26x.bak",
             "02-122640-123140-00030400-1600000000-1600000300-0.h26x",  // a field missing
             "2-122640-123140-00030400-1600000000-1600000300-0-0.h26x",  // one channel digit
             "128-122640-123140-00030400-1600000000-1600000300-0-0.h26x", // more than 7 bits
             "1000-122640-123140-00030400-1600000000-1600000300-0-0.h26x",
             "+2-122640-123140-00030400-1600000000-1600000300-0-0.h26x", // signs
             "-2-122640-123140-00030400-1600000000-1600000300-0-0.h26x",
             "02-122640-123140-00030400-+1600000000-1600000300-0-0.h26x",
             "02-122640-123140-00030400-1600000000-1600000300--1-0.h26x",
             " 2-122640-123140-00030400-1600000000-1600000300-0-0.h26x", // a space
             "02-122640-123140- 0030400-1600000000-1600000300-0-0.h26x",
             "02-1226401-23140-00030400-1600000000-1600000300-0-0.h26x", // widths
             "02-122640-123140-0030400-1600000000-1600000300-0-0.h26x",
             "02-122640-123140-000304000-1600000000-1600000300-0-0.h26x",
             "02-122640-123140-00030400-4294967296-4294967296-0-0.h26x", // past 32 bits
             "02-122640-123140-00030400-1600000000-1600000300-0-99999999999.h26x",
             "02-122640-123140-00030400-1600000300-1600000000-0-0.h26x", // the end before the start
             "",
         }) {
        EXPECT_FALSE(ParseDiskRecordingName(name).has_value()) << '"' << name << '"';
    }
}
