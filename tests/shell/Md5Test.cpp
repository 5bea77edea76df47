// The MD5 digest against the published test suite and the padding edges.

#include "MD5.h"

#include <gtest/gtest.h>

namespace {

// Checks CMD5 against fixed known digests and its incremental use: Update adds data, Digest and
// ToHexString give the digest of everything so far and keep it until more data arrives, and Reset
// returns to the digest of empty input.
TEST(Md5, PublishedDigestsAndPaddingEdges)
{
    // The 55- and 56-byte inputs sit on either side of the point where the padding byte and the
    // 8-byte length still fit in one 64-byte block; 63 and 64 bytes reach a whole block.
    const std::pair<std::string, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    };
    for (const auto& [data, digest] : cases)
        EXPECT_EQ(CMD5(data).ToHexString(), digest) << data.size() << " bytes";
}

TEST(Md5, PartsGiveTheDigestOfTheWholeAndItIsKeptUntilMoreArrives)
{
    CMD5 md5;
    md5.Update("message ");
    const uint8_t* first = md5.Digest();
    const std::string partial = md5.ToHexString();
    EXPECT_EQ(md5.Digest(), first);
    EXPECT_EQ(md5.ToHexString(), partial) << "asked twice, the same digest";
    // The parts "message " and "digest" must give the one-shot digest of "message digest" from the
    // table above, so taking a digest midway does not end the stream.
    md5.Update(reinterpret_cast<const uint8_t*>("digest"), 6);
    EXPECT_EQ(md5.ToHexString(), "f96b697d7cb7938d525a2f31aaf161d0") << "more data after a digest goes on";
    md5.Reset();
    EXPECT_EQ(md5.ToHexString(), "d41d8cd98f00b204e9800998ecf8427e");
}

} // namespace
