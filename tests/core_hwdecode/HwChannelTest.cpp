// Which channels of a playback group may decode in hardware: channel 0
// only, whether the wish comes from the process default or is switched on
// for the whole group.

#include "FakeHwBackend.h"
#include "PlayerFixture.h"

using hwtest::FakeHwBackend;
using hwtest::ScopedHardware;
using namespace playertest;

namespace {

class HardwareChannels : public GroupFixture
{
};

TEST_F(HardwareChannels, OnlyChannelZeroTriesHardware)
{
    struct Case
    {
        const char* what;
        int defaultMode;
        bool switchedOn; // every player told SetDxva2Mode(1), as the group's export does
    };
    const Case cases[] = {
        {"the process default", 1, false},
        {"switched on for the group", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeHwBackend backend;
        ScopedHardware scope(&backend, c.defaultMode);
        m_seen.Clear();
        ASSERT_EQ(Open({{.frames = 30}, {.frames = 30}, {.frames = 30}}), 0);
        if (c.switchedOn)
            for (int i = 0; i < m_group->GetCount(); ++i)
                m_group->GetPlayer(i)->SetDxva2Mode(1);
        ASSERT_EQ(m_group->PlayFirstFrame(), 0);
        for (int step = 0; step < 2; ++step)
            m_group->PlayOneFrame(0, 1);

        EXPECT_EQ(backend.devices, 1);
        EXPECT_GT(backend.transfers, 0);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_EQ(m_seen.PicturesOf(channel), (std::vector<int>{0, 400, 800})) << "channel " << channel;
        m_group.reset();
    }
}

} // namespace
