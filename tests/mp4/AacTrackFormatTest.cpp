// What an AAC track's AudioSpecificConfig tells the player: the rate and
// channels its sound decodes to, and the ADTS fields of its frames.

#include "AacTrackFormat.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AacTrackFormat, RateAndChannelsOfTheConfiguration)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> config;
        int index, configuration, rate, channels;
    };
    const Case cases[] = {
        {"LC 8 kHz mono", {0x15, 0x88}, 11, 1, 8000, 1},
        {"LC 16 kHz mono", {0x14, 0x08}, 8, 1, 16000, 1},
        {"LC 22.05 kHz stereo", {0x13, 0x90}, 7, 2, 22050, 2},
        {"LC 44.1 kHz stereo", {0x12, 0x10}, 4, 2, 44100, 2},
        {"LC 48 kHz 5.1", {0x11, 0xB0}, 3, 6, 48000, 6},
        {"LC 48 kHz 7.1", {0x11, 0xB8}, 3, 7, 48000, 8},
        // SBR (object 5) at 24 kHz core, 48 kHz SBR: decoded at the core rate.
        {"HE-AAC 24 kHz core", {0x2B, 0x11, 0x88}, 6, 2, 24000, 2},
        // Parametric stereo (object 29) makes two channels of one.
        {"HE-AAC v2 mono core", {0xEB, 0x09, 0x88}, 6, 1, 24000, 2},
        // An explicit rate is taken to the table's nearest.
        {"explicit 44100 Hz", {0x17, 0x80, 0x56, 0x22, 0x08}, 4, 1, 44100, 1},
        {"too short", {0x12}, 11, 1, 8000, 1},
        // Channels from a table in the stream: the decoder tells them.
        {"channels from a table in the stream", {0x12, 0x00}, 4, 0, 44100, 2},
        {"reserved index", {0x16, 0x88}, 11, 1, 8000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AacTrackFormat format = ReadAacTrackFormat(c.config);
        EXPECT_EQ(format.samplingIndex, c.index);
        EXPECT_EQ(format.channelConfiguration, c.configuration);
        EXPECT_EQ(format.rate, c.rate);
        EXPECT_EQ(format.channels, c.channels);
    }
}
