// The heads the frame library places pictures by, read from streams of the
// media kit: each picture's order count (its place in its group as shown,
// which starts again at each key frame) and a key frame's id.

#include "H264Headers.h"
#include "H265Headers.h"
#include "NalUnits.h"
#include "VideoEncoder.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

struct Head
{
    std::optional<uint32_t> order;
    std::optional<uint32_t> keyId;
};

// With the parameter sets met so far, as a reader meets them.
class Heads
{
public:
    explicit Heads(bool h265) : m_h265(h265) {}

    Head Read(const testkit::Bytes& frame)
    {
        Head head;
        for (std::span<const uint8_t> unit : SplitAnnexB(frame)) {
            if (m_h265) {
                if (auto sps = ParseH265Sps(unit)) m_sps265[sps->id] = *sps;
                if (auto pps = ParseH265Pps(unit)) m_pps265[pps->id] = *pps;
                const auto slice = ParseH265SliceHead(unit);
                if (!slice || H265UnitType(unit[0]) >= 32) continue;
                const H265Pps& pps = m_pps265.at(slice->ppsId);
                head.order = ParseH265SliceOrder(unit, pps, m_sps265.at(pps.spsId));
                return head;
            }
            if (auto sps = ParseH264Sps(unit)) m_sps264[sps->id] = *sps;
            if (auto pps = ParseH264Pps(unit)) m_pps264[pps->id] = *pps;
            const int type = H264UnitType(unit[0]);
            const auto slice = ParseH264SliceHead(unit);
            if (!slice || (type != 1 && type != 5)) continue;
            const H264Sps& sps = m_sps264.at(m_pps264.at(slice->ppsId).spsId);
            const auto frame = ParseH264SliceFrame(unit, sps);
            EXPECT_TRUE(frame);
            if (!frame) return head;
            head.keyId = frame->idrPicId;
            head.order = sps.orderType == 0 ? frame->orderLsb : std::optional<uint32_t>(2 * frame->frameNum);
            return head;
        }
        return head;
    }

private:
    bool m_h265;
    std::map<int, H264Sps> m_sps264;
    std::map<int, H264Pps> m_pps264;
    std::map<int, H265Sps> m_sps265;
    std::map<int, H265Pps> m_pps265;
};

} // namespace

TEST(SliceHeads, OrderCountsTellEachPicturesPlaceInItsGroupAndKeyIdsCountGroups)
{
    struct Case
    {
        const char* name;
        testkit::VideoOptions options;
        uint32_t step;    // of the order count from one picture shown to the next
        uint32_t modulus; // of the low bits kept: places wrap round at modulus / step
        bool keyIds;      // key frames carry ids that alternate
    };
    const Case cases[] = {
        {"H.264 counted by frame numbers", {.gop = 25}, 2, 32, true},
        {"H.264 with B-pictures, counted by its own bits", {.gop = 25, .bFrames = 3}, 2, 0, true},
        {"H.265", {.codec = testkit::VideoCodec::H265, .gop = 25}, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<testkit::MediaFrame> frames = testkit::EncodeVideo(c.options, 60);
        Heads heads(c.options.codec == testkit::VideoCodec::H265);
        int64_t groupPts = 0;
        std::optional<uint32_t> lastKeyId;
        for (size_t i = 0; i < frames.size(); ++i) {
            const Head head = heads.Read(frames[i].bytes);
            ASSERT_TRUE(head.order) << i;
            if (frames[i].key) {
                groupPts = frames[i].pts;
                EXPECT_EQ(*head.order, 0u) << i;
                EXPECT_EQ(head.keyId.has_value(), c.keyIds) << i;
                if (lastKeyId && head.keyId) {
                    EXPECT_EQ(*head.keyId, 1 - *lastKeyId) << i;
                }
                lastKeyId = head.keyId;
            }
            const auto place = static_cast<uint32_t>((frames[i].pts - groupPts) / 40000);
            EXPECT_EQ(*head.order, c.modulus == 0 ? c.step * place : c.step * place % c.modulus) << i;
        }
    }
}
