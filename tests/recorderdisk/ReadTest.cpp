// The read side through the library's exports, over media partitions the
// fixture writer made: every written frame read back (plain and
// enciphered), seeks, key-frame steps, the continuation into the next unit,
// passwords and locked channels, channel information, and damaged units.

#include "DiskTestSupport.h"
#include "ReadProblems.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace disktest;

namespace {

constexpr int64_t kSecond = 1000000;

uint32_t T()
{
    return At(5, 9);
}

int64_t Pts(double seconds)
{
    return int64_t{T()} * kSecond + static_cast<int64_t>(seconds * kSecond);
}

std::vector<Frame> Rec(uint32_t start, int seconds, uint32_t video, uint32_t sound = 0)
{
    return Frames().Record(start, seconds, video, sound);
}

// Inserts a frame before the first frame later than it.
void Insert(std::vector<Frame>& frames, Frame frame)
{
    const auto at =
        std::find_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.pts > frame.pts; });
    frames.insert(at, std::move(frame));
}

std::vector<Frame> OfChannel(const std::vector<Frame>& frames, uint32_t channel)
{
    std::vector<Frame> own;
    for (const Frame& frame : frames) {
        if (frame.channel == channel) own.push_back(frame);
    }
    return own;
}

// Unit 0 of eight: 12 s of channels 0 and 1 from T (a key frame every
// 2 s), sound, an event and an information frame on channel 0.
MediaPart Recording(int32_t encrypt = 0, const std::string& cipherCode = "k3y")
{
    MediaPart media;
    media.encrypt = encrypt;
    media.cipherCode = cipherCode;
    Unit unit;
    unit.recSeq = 1;
    unit.frames = Rec(T(), 12, 0x3, 0x1);
    Insert(unit.frames, Frame{Pts(5), kEventFrame, 0, EventPayload(0x4)});
    Insert(unit.frames, Frame{Pts(3), kInfoFrame, 0, Bytes(40, 0x5A)});
    media.units = {unit};
    return media;
}

// The records of one unit, as DR_SearchUnit gives them.
std::vector<RecordItem_t> UnitRecords(const MediaImage& image, int unit)
{
    const auto search = image.Open();
    CCommList<RecordItem_t> list;
    DR_SearchUnit(search->Handle(), unit, &list, nullptr);
    std::vector<RecordItem_t> records = Values(list);
    DR_FreeSearch(&list);
    return records;
}

RecordItem_t RecordOf(const MediaImage& image, int unit, uint32_t channel)
{
    for (const RecordItem_t& record : UnitRecords(image, unit)) {
        if (record.channel == channel) return record;
    }
    ADD_FAILURE() << "no record of channel " << channel << " in unit " << unit;
    return {};
}

Bytes ImageBytes(const std::string& path, uint64_t offset, size_t length)
{
    Bytes bytes(length);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = pread(fd, bytes.data(), length, static_cast<off_t>(offset));
    close(fd);
    EXPECT_EQ(n, static_cast<ssize_t>(length));
    return bytes;
}

} // namespace

TEST(DiskRead, DeliversEveryFrameAsWritten)
{
    for (const int32_t encrypt : {0, 2}) {
        SCOPED_TRACE(encrypt);
        const MediaPart media = Recording(encrypt);
        const std::vector<Frame>& written = media.units[0].frames;
        const MediaImage image(media);
        Reader reader(image.Path(), 0, image.Length());

        for (const uint32_t channel : {0u, 1u}) {
            int end = 0;
            ReadStream_t* stream = reader.Start(0, RecordOf(image, 0, channel));
            ASSERT_NE(stream, nullptr);
            EXPECT_EQ(reader.ReadAll(stream, &end), SeenOf(OfChannel(written, channel))) << channel;
            EXPECT_EQ(end, 1);
            EXPECT_EQ(reader.Read(stream), 1) << "the end stays the end";
            EXPECT_EQ(DR_StopRead(reader.Handle(), stream), 0);
        }
        int end = 0;
        ReadStream_t* all = reader.Start(1, RecordOf(image, 0, 1));
        EXPECT_EQ(reader.ReadAll(all, &end), SeenOf(written)) << "every channel";
        EXPECT_EQ(end, 1);
        ReadStream_t* unit = DR_StartUnitRead(reader.Handle(), 0);
        EXPECT_EQ(reader.ReadAll(unit, &end, DR_ReadUnitFrame), SeenOf(written)) << "the whole unit";
        EXPECT_EQ(end, 1);
        EXPECT_EQ(DR_StopUnitRead(reader.Handle(), unit), 0);

        // The disk holds the video enciphered in whole blocks, a tail
        // shorter than a block and every other frame as they are.
        const std::vector<uint32_t> positions = FramePositions(media.units[0]);
        bool partialBlock = false;
        for (size_t i = 0; i < written.size(); ++i) {
            const Bytes& payload = written[i].payload;
            const Bytes stored =
                ImageBytes(image.Path(), 0x800000 + 2048 + positions[i] + 24, payload.size());
            const size_t whole = payload.size() / 16 * 16;
            const bool enciphered = encrypt == 2 && written[i].type < 3;
            EXPECT_EQ(
                std::equal(stored.begin(), stored.begin() + static_cast<ptrdiff_t>(whole), payload.begin()),
                !enciphered || whole == 0)
                << i;
            EXPECT_TRUE(std::equal(stored.begin() + static_cast<ptrdiff_t>(whole), stored.end(),
                                   payload.begin() + static_cast<ptrdiff_t>(whole)))
                << i;
            partialBlock = partialBlock || (written[i].type < 3 && payload.size() % 16 != 0);
        }
        EXPECT_TRUE(partialBlock) << "some video payload ends in a part of a block";
    }
}

TEST(DiskRead, KeyOfAnEncipheredDiskIsThePasswordTextAndZeros)
{
    // Bytes after the password's terminating zero are not part of the key.
    const MediaPart media = Recording(2, std::string("k3y\0left over", 13));
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());
    ReadStream_t* stream = reader.Start(0, RecordOf(image, 0, 1));
    EXPECT_EQ(reader.ReadAll(stream), SeenOf(OfChannel(media.units[0].frames, 1)));
}

TEST(DiskRead, SeeksByTimeAndByPosition)
{
    const MediaPart media = Recording();
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());
    ReadStream_t* stream = reader.Start(0, RecordOf(image, 0, 0));
    ASSERT_NE(stream, nullptr);
    struct Case
    {
        double seconds; // from T
        double keyAt;
    };
    const Case cases[] = {
        {3.5, 2},   // between two key frames: the earlier
        {4, 4},     // on a key frame
        {11, 10},   // after the last key frame: the last
        {-100, 0},  // before the recording: the first
        {10.9, 10}, // the same second as the last key frame
    };
    for (const Case& c : cases) {
        const int64_t time = Pts(c.seconds);
        EXPECT_EQ(DR_SeekTime(reader.Handle(), stream, &time), 0) << c.seconds;
        Seen seen{};
        EXPECT_EQ(reader.Read(stream, &seen), 0);
        EXPECT_EQ(seen.pts, Pts(c.keyAt)) << c.seconds;
        EXPECT_EQ(seen.type, kKeyFrame);
    }

    // By payload bytes: past the first frame's, the next key frame.
    const uint32_t firstLength = static_cast<uint32_t>(media.units[0].frames[0].payload.size());
    for (const auto& [bytes, keyAt] : {std::pair{0u, 0.0}, {firstLength - 1, 0.0}, {firstLength, 2.0}}) {
        EXPECT_EQ(DR_SeekPos(reader.Handle(), stream, &bytes), 0) << bytes;
        Seen seen{};
        EXPECT_EQ(reader.Read(stream, &seen), 0);
        EXPECT_EQ(seen.pts, Pts(keyAt)) << bytes;
    }
}

TEST(DiskRead, FailedSeekLeavesTheStreamWhereItWas)
{
    // A channel without key frames: a stream of all channels starts at its
    // first frame, but no seek by time can find a key frame.
    MediaPart media;
    Unit unit;
    unit.frames = Rec(T(), 4, 0x1);
    for (Frame& frame : unit.frames)
        frame.type = kVideoFrame;
    media.units = {unit};
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());
    const RecordItem_t record = RecordOf(image, 0, 0);
    EXPECT_EQ(reader.Start(0, record), nullptr) << "mode 0 starts at a key frame";
    ReadStream_t* stream = reader.Start(1, record);
    ASSERT_NE(stream, nullptr);
    const std::vector<Seen> expected = SeenOf(unit.frames);
    Seen seen{};
    EXPECT_EQ(reader.Read(stream, &seen), 0);
    EXPECT_EQ(reader.Read(stream, &seen), 0);
    const int64_t time = Pts(2);
    EXPECT_EQ(DR_SeekTime(reader.Handle(), stream, &time), -1);
    EXPECT_EQ(reader.Read(stream, &seen), 0);
    EXPECT_EQ(seen, expected[2]);
    const uint32_t far = 1u << 30;
    EXPECT_EQ(DR_SeekPos(reader.Handle(), stream, &far), -1);
    EXPECT_EQ(reader.Read(stream, &seen), 0);
    EXPECT_EQ(seen, expected[3]);
}

TEST(DiskRead, KeyFrameSteps)
{
    const MediaImage image(Recording());
    Reader reader(image.Path(), 0, image.Length());
    auto steps = [&](ReadStream_t* stream, FrameCall call) {
        std::vector<std::pair<int64_t, uint32_t>> keys;
        int end = 0;
        for (const Seen& seen : reader.ReadAll(stream, &end, call)) {
            EXPECT_EQ(seen.type, kKeyFrame);
            keys.push_back({seen.pts, seen.channel});
        }
        EXPECT_EQ(end, 1);
        return keys;
    };
    using Keys = std::vector<std::pair<int64_t, uint32_t>>;

    // From the start: each later key frame of the channel.
    ReadStream_t* one = reader.Start(0, RecordOf(image, 0, 0));
    EXPECT_EQ(steps(one, DR_ReadNextIFrame),
              (Keys{{Pts(2), 0}, {Pts(4), 0}, {Pts(6), 0}, {Pts(8), 0}, {Pts(10), 0}}));

    // Backward after reading up to T + 5: the first key frame after the
    // stream's position, then each one before.
    EXPECT_EQ(DR_SeekPos(reader.Handle(), one, std::array<uint32_t, 1>{0}.data()), 0);
    Seen seen{};
    while (reader.Read(one, &seen) == 0 && !(seen.pts == Pts(5) && seen.type < 3)) {
    }
    EXPECT_EQ(steps(one, DR_ReadPrevIFrame), (Keys{{Pts(6), 0}, {Pts(4), 0}, {Pts(2), 0}, {Pts(0), 0}}));

    // Every channel: in time order, a tie to the lower channel.
    ReadStream_t* all = reader.Start(1, RecordOf(image, 0, 1));
    Keys both;
    for (const int second : {2, 4, 6, 8, 10})
        both.insert(both.end(), {{Pts(second), 0}, {Pts(second), 1}});
    EXPECT_EQ(steps(all, DR_ReadNextIFrame), both);

    // A recording behind another in its unit: back from its start, its first
    // key frame is the last, and nothing is wrong there.
    MediaPart two = Recording();
    for (Frame& frame : Rec(T() + 30, 4, 0x1))
        two.units[0].frames.push_back(std::move(frame));
    const MediaImage twoImage(two);
    Reader twoReader(twoImage.Path(), 0, twoImage.Length());
    const std::vector<RecordItem_t> records = UnitRecords(twoImage, 0);
    const auto later = std::find_if(records.begin(), records.end(), [](const RecordItem_t& record) {
        return record.channel == 0 && record.startTime == T() + 30;
    });
    ASSERT_NE(later, records.end());
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        ReadStream_t* stream = twoReader.Start(mode, *later);
        ASSERT_NE(stream, nullptr);
        int end = 0;
        std::vector<int64_t> keys;
        for (const Seen& seen : twoReader.ReadAll(stream, &end, DR_ReadPrevIFrame))
            keys.push_back(seen.pts);
        EXPECT_EQ(keys, (std::vector<int64_t>{Pts(32), Pts(30)}));
        EXPECT_EQ(end, 1);
    }
}

TEST(DiskRead, WindowOfTheRecordingEndsIt)
{
    // The index says channel 0's segment is [T, T + 10] from position 0;
    // video four seconds before it is still the recording's, six seconds
    // before or a second after it is not; other frames are delivered
    // whatever their time, and would be behind the end. (The clock jumps
    // without coming back: no frames are out of their place in time.)
    MediaPart media;
    Unit unit;
    unit.frames = {
        {Pts(0), kKeyFrame, 0, Bytes(30, 1)},      {Pts(1), kVideoFrame, 0, Bytes(30, 2)},
        {Pts(10), kVideoFrame, 0, Bytes(30, 3)},   {Pts(-4), kVideoFrame, 0, Bytes(30, 4)},
        {Pts(-100), kAudioFrame, 0, Bytes(30, 5)}, {Pts(-6), kVideoFrame, 0, Bytes(30, 6)},
        {Pts(2), kAudioFrame, 0, Bytes(30, 7)},
    };
    UnitIndexData index;
    index.keys[0] = {{Pts(0), 0}};
    index.segments[0] = {{T(), T() + 10, 0, 0, 210}};
    unit.index = index;
    Unit after = unit;
    after.frames[3].pts = Pts(9); // else the clock would come back to 11 behind it
    after.frames[5].pts = Pts(11);
    for (const Unit& u : {unit, after}) {
        media.units = {u};
        const MediaImage image(media);
        Reader reader(image.Path(), 0, image.Length());
        int end = 0;
        const std::vector<Seen> read = reader.ReadAll(reader.Start(0, RecordOf(image, 0, 0)), &end);
        EXPECT_EQ(read, SeenOf(std::vector<Frame>(u.frames.begin(), u.frames.begin() + 5)));
        EXPECT_EQ(end, 1);
    }
}

TEST(DiskRead, RecordingGoesOnInTheUnitThatContinuesIt)
{
    struct Case
    {
        const char* name;
        uint32_t own;
        uint32_t next;
        uint32_t nextSeq;
        std::vector<uint32_t> bad;
        bool continues;
    };
    const Case cases[] = {
        {"next unit", 2, 3, 11, {}, true},
        {"across the ring's end", 7, 0, 11, {}, true},
        {"past a bad unit", 2, 4, 11, {3}, true},
        {"a sequence number too high", 2, 3, 12, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MediaPart media;
        media.badUnits = c.bad;
        Unit own;
        own.number = c.own;
        own.recSeq = 10;
        own.frames = Rec(T(), 6, 0x1);
        // The next unit starts with the end of channel 0's last group of
        // pictures (and a frame of channel 1), then a new group.
        Unit next;
        next.number = c.next;
        next.recSeq = c.nextSeq;
        next.frames = {
            {Pts(6), kVideoFrame, 0, Bytes(40, 1)},   {Pts(6.1), kVideoFrame, 1, Bytes(40, 2)},
            {Pts(6.2), kVideoFrame, 0, Bytes(40, 3)}, {Pts(6.4), kKeyFrame, 0, Bytes(40, 4)},
            {Pts(6.6), kVideoFrame, 0, Bytes(40, 5)},
        };
        media.units = {own, next};
        const MediaImage image(media);
        Reader reader(image.Path(), 0, image.Length());
        const RecordItem_t record = RecordOf(image, static_cast<int>(c.own), 0);

        std::vector<Frame> expected = own.frames;
        if (c.continues) expected.insert(expected.end(), {next.frames[0], next.frames[2]});
        int end = 0;
        ReadStream_t* stream = reader.Start(0, record);
        EXPECT_EQ(reader.ReadAll(stream, &end), SeenOf(expected));
        EXPECT_EQ(end, 1);
        EXPECT_EQ(reader.Read(stream), 1);
        EXPECT_EQ(reader.Read(stream, nullptr, DR_ReadNextIFrame), 1) << "key steps stay in the own unit";

        // A seek brings the stream back into its own unit.
        const int64_t time = Pts(2);
        EXPECT_EQ(DR_SeekTime(reader.Handle(), stream, &time), 0);
        Seen seen{};
        EXPECT_EQ(reader.Read(stream, &seen), 0);
        EXPECT_EQ(seen, SeenOf(own.frames[10]));

        EXPECT_EQ(reader.ReadAll(reader.Start(1, record), &end), SeenOf(own.frames)) << "all channels stop";
        EXPECT_EQ(end, 1);
    }
}

TEST(DiskRead, LockedChannelsNeedThePassword)
{
    MediaPart media;
    media.encrypt = 1;
    media.encryptMap = 0x3;
    media.cipherCode = "s3cret";
    Unit unit;
    unit.frames = Rec(T(), 4, 0x7);
    media.units = {unit};
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());
    const RecordItem_t record0 = RecordOf(image, 0, 0);

    EXPECT_EQ(reader.ReadAll(reader.Start(0, RecordOf(image, 0, 2))), SeenOf(OfChannel(unit.frames, 2)))
        << "an unprotected channel reads at once";
    ReadStream_t* locked = reader.Start(0, record0);
    ASSERT_NE(locked, nullptr);
    for (const char* wrong : {"S3CRET", "", static_cast<const char*>(nullptr), "s3cret "}) {
        EXPECT_EQ(DR_ReadCheckEncrypt(reader.Handle(), wrong), -1);
        for (const FrameCall call : {DR_ReadFrame, DR_ReadNextIFrame, DR_ReadPrevIFrame})
            EXPECT_EQ(reader.Read(locked, nullptr, call), -1);
    }
    EXPECT_EQ(reader.ReadAll(reader.Start(1, record0)), SeenOf(OfChannel(unit.frames, 2)))
        << "all channels: the locked ones passed over";
    EXPECT_EQ(reader.ReadAll(DR_StartUnitRead(reader.Handle(), 0), nullptr, DR_ReadUnitFrame),
              SeenOf(OfChannel(unit.frames, 2)));

    EXPECT_EQ(DR_ReadCheckEncrypt(reader.Handle(), "s3cret"), 0);
    EXPECT_EQ(DR_ReadCheckEncrypt(reader.Handle(), "wrong"), -1);
    EXPECT_EQ(reader.ReadAll(locked), SeenOf(OfChannel(unit.frames, 0))) << "unlocked for the handle's life";
    EXPECT_EQ(reader.ReadAll(reader.Start(1, record0)), SeenOf(unit.frames));

    Reader other(image.Path(), 0, image.Length());
    EXPECT_EQ(other.Read(other.Start(0, record0)), -1) << "a password opens one handle";
    for (const int32_t encrypt : {0, 2}) {
        media.encrypt = encrypt;
        const MediaImage open(media);
        EXPECT_EQ(DR_ReadCheckEncrypt(open.OpenReader()->Handle(), "anything"), 0) << encrypt;
    }
}

TEST(DiskRead, ChannelInformationFromTheUnitHead)
{
    MediaPart media;
    Unit unit;
    unit.preRecTime = 7;
    unit.almDelayTime = 9;
    unit.vehicleNum = "AB-123";
    unit.vehicleId = "VIN0001";
    unit.props[1] = {1000000, 1, 25, 5, 50, 16000, 16, 640, 2, 7};
    unit.frames = Rec(T(), 4, 0x3);
    media.units = {unit};
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());

    RecordItem_t record = RecordOf(image, 0, 1);
    record.channel = 99;
    ChnInfo_t info{};
    EXPECT_EQ(DR_GetInfo(reader.Handle(), &info, &record), 0);
    EXPECT_EQ(record.channel, 1u);
    const std::vector<int32_t> numbers = {
        info.pre_RecTime,     info.AlmDelayTime, info.channel,   info.VType,  info.FrameRate,
        info.AType,           info.Bitrate,      info.gop,       info.Sample, info.BitWidth,
        info.audio_frame_len, info.chnByte,      info.Resolution};
    EXPECT_EQ(numbers, (std::vector<int32_t>{7, 9, 1, 1, 25, 2, 1000000, 50, 16000, 16, 640, 7, 5}));
    EXPECT_STREQ(info.VehicleNum, "AB-123");
    EXPECT_STREQ(info.VehicleID, "VIN0001");

    record.recordWord = 0 << 16 | 5 << 9; // a channel the unit does not hold
    EXPECT_EQ(DR_GetInfo(reader.Handle(), &info, &record), -1);
    EXPECT_EQ(info.Bitrate, 0) << "zeroed";
    record.recordWord = 8 << 16; // a unit beyond the partition
    EXPECT_EQ(DR_GetInfo(reader.Handle(), &info, &record), -1);
}

TEST(DiskRead, DamageInTheNewestUnitIsPassedAtTheNextFrameHead)
{
    // A head whose length runs past the frame area, and one whose length
    // runs over the frames behind it into the unit's empty rest: the walk
    // would take that rest for the end of the frames.
    for (const uint32_t length : {0x7FFFFFFFu, 0x100000u}) {
        SCOPED_TRACE(length);
        // The unit being written: its index covers the first 4 s; after pauses
        // 6 s with a damaged head in the middle, then a further recording.
        MediaPart media;
        Unit unit;
        unit.recSeq = 1;
        unit.state = UnitState::Checkpointed;
        unit.frames = Rec(T(), 4, 0x3);
        unit.checkpointFrames = unit.frames.size();
        const size_t second = unit.frames.size();
        for (const std::vector<Frame>& part : {Rec(T() + 20, 6, 0x3), Rec(T() + 60, 4, 0x3)})
            unit.frames.insert(unit.frames.end(), part.begin(), part.end());
        const size_t third = second + Rec(T() + 20, 6, 0x3).size();
        const size_t damaged = second + 32;
        ASSERT_NE(unit.frames[damaged].type, kKeyFrame);
        unit.damage.frameLength = {{damaged, length}};
        media.units = {unit};
        const MediaImage image(media);

        // Every recording is listed, the one after the damage too, and ends
        // where its reading ends.
        const std::vector<Piece> expected = {
            {0, 0, 0, 0, T(), T() + 3, 2},       {0, 0, 1, 0, T(), T() + 3, 2},
            {0, 0, 0, 1, T() + 20, T() + 25, 2}, {0, 0, 1, 1, T() + 20, T() + 25, 2},
            {0, 0, 0, 2, T() + 60, T() + 63, 2}, {0, 0, 1, 2, T() + 60, T() + 63, 2},
        };
        const std::vector<RecordItem_t> records = image.Open()->Records(At(5, 0), At(5, 23, 59, 59));
        ASSERT_EQ(Pieces(records), expected);

        std::vector<ReadProblem> problems;
        const int listener =
            AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
        Reader reader(image.Path(), 0, image.Length());
        // The damaged recording reads on at the next frame head: only the
        // damaged frame is lost.
        const std::vector<Frame> middle(unit.frames.begin() + static_cast<ptrdiff_t>(second),
                                        unit.frames.begin() + static_cast<ptrdiff_t>(third));
        std::vector<Frame> readable = middle;
        readable.erase(readable.begin() + static_cast<ptrdiff_t>(damaged - second));
        for (const uint32_t channel : {0u, 1u}) {
            int end = 0;
            EXPECT_EQ(reader.ReadAll(reader.Start(0, records[2 + channel]), &end),
                      SeenOf(OfChannel(readable, channel)));
            EXPECT_EQ(end, 1);
        }
        int end = 0;
        const std::vector<Frame> last(unit.frames.begin() + static_cast<ptrdiff_t>(third), unit.frames.end());
        EXPECT_EQ(reader.ReadAll(reader.Start(0, records[4]), &end), SeenOf(OfChannel(last, 0)));
        // A stream of the whole unit passes the damage the same way.
        std::vector<Frame> unitFrames = unit.frames;
        unitFrames.erase(unitFrames.begin() + static_cast<ptrdiff_t>(damaged));
        EXPECT_EQ(reader.ReadAll(DR_StartUnitRead(reader.Handle(), 0), &end, DR_ReadUnitFrame), SeenOf(unitFrames));
        EXPECT_EQ(end, 1);
        RemoveReadProblemListener(listener);

        // One report per stream that passed the damage: the damaged frame's bytes.
        ASSERT_EQ(problems.size(), 3u);
        const uint64_t at = kUnitAreaOffset + UnitHeadSize(media.fmtVersion) + FramePositions(unit)[damaged];
        for (const ReadProblem& problem : problems) {
            EXPECT_EQ(problem.offset, static_cast<int64_t>(at));
            EXPECT_EQ(problem.bytes, static_cast<int64_t>(24 + unit.frames[damaged].payload.size()));
        }
    }
}

TEST(DiskRead, DamagedFrameIsPassedOverAndMisuseFails)
{
    // A length past the frame area, and one that fits the area but runs over
    // the frames behind it into the empty rest of the unit.
    for (const uint32_t length : {0xFFFFFFF0u, 0x100000u}) {
        SCOPED_TRACE(length);
        MediaPart media = Recording();
        media.units[0].damage.frameLength = {{20, length}};
        const MediaImage image(media);
        Reader reader(image.Path(), 0, image.Length());
        const std::vector<Frame>& written = media.units[0].frames;
        // A recording stream resumes at the next frame head after the
        // damaged one: only that frame is lost.
        std::vector<Frame> readable = written;
        readable.erase(readable.begin() + 20);
        // Frames lie back to back behind the unit's head, each behind a 24-byte head.
        constexpr uint64_t kFrameHead = 24;
        uint64_t damagedAt = kUnitAreaOffset + UnitHeadSize(media.fmtVersion);
        for (auto frame = written.begin(); frame != written.begin() + 20; ++frame)
            damagedAt += kFrameHead + frame->payload.size();

        std::vector<ReadProblem> problems;
        const int listener =
            AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
        int end = 0;
        EXPECT_EQ(reader.ReadAll(reader.Start(1, RecordOf(image, 0, 0)), &end), SeenOf(readable));
        EXPECT_EQ(end, 1);
        EXPECT_EQ(reader.ReadAll(reader.Start(0, RecordOf(image, 0, 1)), &end),
                  SeenOf(OfChannel(readable, 1)));
        EXPECT_EQ(end, 1);
        // So does a stream of the whole unit.
        EXPECT_EQ(reader.ReadAll(DR_StartUnitRead(reader.Handle(), 0), &end, DR_ReadUnitFrame), SeenOf(readable));
        EXPECT_EQ(end, 1);
        RemoveReadProblemListener(listener);
        // Each stream names the image and the damaged frame's bytes.
        ASSERT_EQ(problems.size(), 3u);
        for (const ReadProblem& problem : problems) {
            EXPECT_EQ(problem.kind, ReadProblemKind::Damaged);
            EXPECT_EQ(problem.path, image.Path());
            EXPECT_EQ(problem.offset, static_cast<int64_t>(damagedAt));
            EXPECT_EQ(problem.bytes, static_cast<int64_t>(kFrameHead + written[20].payload.size()));
        }
    }
    MediaPart media = Recording();
    media.units[0].damage.frameLength = {{20, 0xFFFFFFF0}};
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());

    // Records that name nothing of this partition.
    RecordItem_t record = RecordOf(image, 0, 0);
    for (const uint32_t word : {8u << 16, 40u << 9}) {
        RecordItem_t wrong = record;
        wrong.recordWord = word;
        EXPECT_EQ(reader.Start(0, wrong), nullptr) << word;
    }
    RecordItem_t unknown = record;
    unknown.kind = 3;
    EXPECT_EQ(reader.Start(0, unknown), nullptr);
    EXPECT_EQ(reader.Start(2, record), nullptr);
    EXPECT_EQ(DR_StartUnitRead(reader.Handle(), 8), nullptr);
    EXPECT_EQ(DR_StartUnitRead(reader.Handle(), -1), nullptr);

    // A stream answers only to its own handle.
    ReadStream_t* stream = reader.Start(0, record);
    Reader other(image.Path(), 0, image.Length());
    DiskFrameHead_t head{};
    uint8_t* data = nullptr;
    EXPECT_EQ(DR_ReadFrame(other.Handle(), stream, &head, &data), -1);
    EXPECT_EQ(DR_StopRead(other.Handle(), stream), -1);
    EXPECT_EQ(DR_ReadFrame(reader.Handle(), stream, nullptr, &data), -1);
    EXPECT_EQ(DR_ReadFrame(reader.Handle(), stream, &head, nullptr), -1);
    EXPECT_EQ(DR_ReadUnitFrame(reader.Handle(), stream, &head, &data), -1) << "not a unit stream";
    EXPECT_EQ(DR_StopRead(reader.Handle(), stream), 0);
    EXPECT_EQ(DR_StopRead(reader.Handle(), stream), -1) << "stopped already";
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(DR_FreeFrame(nullptr), -1);

    // A drive that cannot be opened is named with the reason.
    std::vector<ReadProblem> problems;
    const int missingListener =
        AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
    const std::string missing = image.Path() + ".none";
    Reader none(missing, 0, image.Length());
    RemoveReadProblemListener(missingListener);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(DescribeReadProblem(problems[0]), missing + ": cannot be read: No such file or directory");

    // A partition without a valid header gives a handle that reads nothing.
    Reader headless(image.Path(), 512, image.Length() - 512);
    ASSERT_NE(headless.Handle(), nullptr);
    EXPECT_EQ(headless.Start(0, record), nullptr);
    ChnInfo_t info{};
    EXPECT_EQ(DR_GetInfo(headless.Handle(), &info, &record), -1);
    EXPECT_EQ(DR_ReadCheckEncrypt(headless.Handle(), "x"), -1);
    EXPECT_EQ(DR_Read_Quit(nullptr), -1);
}

TEST(DiskRead, FramesOutOfTheirPlaceAreReadAtTheirTimeAndCopiesOnce)
{
    // 30 s of two channels; the image's own frames from 20 s on put where
    // the frames of 8 s lie: written over them, swapped with them, or
    // inserted (which moves the unit's tail off its place, so the unit is
    // read as one being written, walked from its first frame); and the
    // seconds before a frame written again before it. Every frame
    // the damage left whole is read, once, at its own time: the swapped
    // ones where their times belong, the copies not again. (A frame the
    // damage cut at its end, its head whole, cannot be told from one whose
    // next head is damaged: it may be read.)
    MediaPart media;
    Unit unit;
    unit.recSeq = 1;
    unit.frames = Rec(T(), 30, 0x3);
    media.units = {unit};
    const MediaImage image(media);
    const std::vector<uint32_t> positions = FramePositions(unit);
    const uint64_t area = kUnitAreaOffset + UnitHeadSize(media.fmtVersion);
    auto frameAt = [&](double seconds) {
        const auto found = std::find_if(unit.frames.begin(), unit.frames.end(),
                                        [&](const Frame& f) { return f.pts >= Pts(seconds); });
        return area + positions[static_cast<size_t>(found - unit.frames.begin())];
    };
    // Edges inside frames, as a block copy leaves them.
    const uint64_t earlier = frameAt(8) + 5;
    const uint64_t later = frameAt(20) + 9;
    constexpr size_t kBlock = 4096;
    const std::string whole = testsupport::ReadFile(image.Path());
    std::string over = whole;
    over.replace(earlier, kBlock, whole, later, kBlock);
    std::string swapped = over;
    swapped.replace(later, kBlock, whole, earlier, kBlock);
    std::string inserted = whole;
    inserted.insert(earlier, whole, later, kBlock);
    // Copies of nearby data begun a few bytes into a frame's head, from as
    // far into another's: the head left keeps the first bytes of one frame's
    // time over the rest of the other's head and its payload.
    const uint64_t intoHead = frameAt(20) + 3;
    std::string fromLater = whole;
    fromLater.replace(intoHead, kBlock, whole, frameAt(25) + 3, kBlock);
    std::string fromEarlier = whole;
    fromEarlier.replace(intoHead, kBlock, whole, frameAt(15) + 3, kBlock);
    // Two seconds written over by the bytes behind them, from inside a head
    // a second on: the frames behind the copy go on from an earlier time
    // than its own, less than a break back.
    const uint64_t behindLength = frameAt(22) + 40 - intoHead;
    std::string fromBehind = whole;
    fromBehind.replace(intoHead, behindLength, whole, frameAt(23) + 3, behindLength);
    // The three seconds before the frame at 12 s written again before it:
    // by their times alone, a clock set back.
    const uint64_t into = frameAt(12);
    std::string repeated = whole;
    repeated.insert(into, whole, frameAt(9), into - frameAt(9));
    struct Case
    {
        const char* name;
        const std::string& bytes;
        std::vector<std::pair<uint64_t, uint64_t>> lost; // of the intact image: frames reaching into them
        std::vector<uint64_t> edges;                     // frames reaching across them are cut
        uint32_t kind;
    };
    const Case cases[] = {
        {"written over", over, {{earlier, earlier + kBlock}}, {}, 0},
        {"written over from inside a head, from later", fromLater, {{intoHead, intoHead + kBlock}}, {}, 0},
        {"written over from inside a head, from earlier", fromEarlier, {{intoHead, intoHead + kBlock}}, {}, 0},
        {"written over from inside a head, from behind", fromBehind, {{intoHead, intoHead + behindLength}}, {}, 0},
        {"swapped", swapped, {}, {earlier, earlier + kBlock, later, later + kBlock}, 0},
        {"inserted", inserted, {}, {earlier}, 1},
        {"repeated", repeated, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(image.Path(), c.bytes);
        const std::vector<RecordItem_t> records = image.Open()->Records(T(), T() + 60);
        EXPECT_EQ(Pieces(records), (std::vector<Piece>{{0, 0, 0, 0, T(), T() + 29, c.kind},
                                                      {0, 0, 1, 0, T(), T() + 29, c.kind}}))
            << "one recording of each channel";
        std::vector<ReadProblem> problems;
        const int listener = AddReadProblemListener([&](const ReadProblem& p) { problems.push_back(p); });
        Reader reader(image.Path(), 0, image.Length());
        for (const RecordItem_t& record : records) {
            // Read in its order, every frame the damage left whole.
            std::vector<Seen> kept;
            std::vector<std::pair<int64_t, uint32_t>> cut; // time and kind
            for (size_t i = 0; i < unit.frames.size(); ++i) {
                const Frame& frame = unit.frames[i];
                if (frame.channel != record.channel) continue;
                const uint64_t from = area + positions[i];
                const uint64_t to = from + 24 + frame.payload.size();
                const bool hit = std::any_of(c.lost.begin(), c.lost.end(), [&](const auto& range) {
                    return from < range.second && range.first < to;
                });
                if (std::any_of(c.edges.begin(), c.edges.end(), [&](uint64_t edge) { return from < edge && edge < to; }))
                    cut.emplace_back(frame.pts, frame.type);
                else if (!hit)
                    kept.push_back(SeenOf(frame));
            }
            std::vector<Seen> read = reader.ReadAll(reader.Start(0, record));
            std::erase_if(read, [&](const Seen& seen) {
                return std::find(cut.begin(), cut.end(), std::pair(seen.pts, seen.type)) != cut.end();
            });
            EXPECT_EQ(read, kept);
        }
        RemoveReadProblemListener(listener);
        EXPECT_FALSE(problems.empty());
    }
}

TEST(DiskRead, KeyFrameEntriesThatPointNowhere)
{
    MediaPart media = Recording();
    UnitIndexData index = UnitIndexOf(media.units[0]);
    for (KeyEntry& key : index.keys[0])
        key.pos += 7; // into the middle of a frame
    index.keys[0].back().pos = 0x7FFFFFF0;
    media.units[0].index = index;
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());
    ReadStream_t* stream = reader.Start(1, RecordOf(image, 0, 1));
    ASSERT_NE(stream, nullptr);
    for (const FrameCall call : {DR_ReadNextIFrame, DR_ReadPrevIFrame}) {
        int end = 0;
        for (const Seen& seen : reader.ReadAll(stream, &end, call))
            EXPECT_EQ(seen.channel, 1u) << "only channel 1's key frames are frames";
        EXPECT_NE(end, 0);
    }
    const int64_t time = Pts(11);
    EXPECT_EQ(DR_SeekTime(reader.Handle(), reader.Start(0, RecordOf(image, 0, 1)), &time), 0);
}

TEST(DiskRead, PieceCutByAnEventStartsAtItsKeyFrameAndEndsWithItsSecond)
{
    MediaPart media = Recording();
    media.units[0].preRecTime = 2;
    media.units[0].almDelayTime = 3;
    const MediaImage image(media);
    const std::vector<RecordItem_t> pieces = image.Open()->Records(T(), T() + 60, 0);
    ASSERT_EQ(pieces.size(), 3u);
    const RecordItem_t& alarm = pieces[1];
    ASSERT_EQ(alarm.eventMask, 0x4);
    ASSERT_EQ(alarm.startTime, T() + 3);
    ASSERT_EQ(alarm.endTime, T() + 8);

    Reader reader(image.Path(), 0, image.Length());
    int end = 0;
    const std::vector<Seen> read = reader.ReadAll(reader.Start(0, alarm), &end);
    ASSERT_FALSE(read.empty());
    EXPECT_EQ(read.front().pts, Pts(4)) << "the first key frame of the piece";
    EXPECT_EQ(read.front().type, kKeyFrame);
    EXPECT_EQ(read.back().pts / kSecond, T() + 8) << "up to the piece's last second";
    EXPECT_EQ(end, 1);
}

TEST(DiskRead, UnitsStillBeingWritten)
{
    MediaPart media;
    Unit checkpointed;
    checkpointed.number = 0;
    checkpointed.recSeq = 1;
    checkpointed.state = UnitState::Checkpointed;
    checkpointed.frames = Rec(T(), 20, 0x1);
    checkpointed.checkpointFrames = checkpointed.frames.size() / 2;
    const std::vector<Frame> later = Rec(T() + 40, 10, 0x1);
    checkpointed.frames.insert(checkpointed.frames.end(), later.begin(), later.end());
    Unit open;
    open.number = 1;
    open.recSeq = 2;
    open.state = UnitState::Open;
    open.frames = Rec(T() + 100, 6, 0x3);
    media.units = {checkpointed, open};
    const MediaImage image(media);
    Reader reader(image.Path(), 0, image.Length());

    // The segment after the checkpoint: its frames, and its key frames for
    // seeks, are found by walking the unit.
    const std::vector<RecordItem_t> records = UnitRecords(image, 0);
    ASSERT_EQ(records.size(), 2u);
    ASSERT_EQ(records[1].kind, 2u);
    ReadStream_t* stream = reader.Start(0, records[1]);
    EXPECT_EQ(reader.ReadAll(stream), SeenOf(later));
    const int64_t time = Pts(45);
    EXPECT_EQ(DR_SeekTime(reader.Handle(), stream, &time), 0);
    Seen seen{};
    EXPECT_EQ(reader.Read(stream, &seen), 0);
    EXPECT_EQ(seen.pts, Pts(44));

    // The unit being written: the whole unit of the channel.
    const RecordItem_t whole = RecordOf(image, 1, 1);
    ASSERT_EQ(whole.kind, 1u);
    EXPECT_EQ(reader.ReadAll(reader.Start(0, whole)), SeenOf(OfChannel(open.frames, 1)));
}

TEST(DiskRead, ImagesCutOrShiftedAreSearchedAndReadByTheirFrames)
{
    // One closed unit of 12 s of channels 0 and 1. Bytes inserted among its
    // frames shift its index and tail away, so it reads as a unit without
    // index; a cut takes its index, its tail and the rest of the partition.
    MediaPart media = Recording();
    const Unit& unit = media.units[0];
    const std::vector<uint32_t> positions = FramePositions(unit);
    const uint64_t framesAt = kUnitAreaOffset + UnitHeadSize(media.fmtVersion);
    const size_t half = unit.frames.size() / 2;
    struct Case
    {
        const char* name;
        uint64_t at;       // where the image is damaged
        uint64_t inserted; // bytes inserted there; 0: the image is cut there
        size_t kept;       // frames from the start that remain
    };
    const Case cases[] = {
        {"1 KiB inserted", framesAt + positions[half], 1024, unit.frames.size()},
        {"32 KiB inserted", framesAt + positions[half], 32768, unit.frames.size()},
        {"cut in a frame", framesAt + positions[half] + 30, 0, half},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaImage image(media);
        const std::string path = image.Path();
        if (c.inserted != 0) {
            // What follows moves on by the bytes inserted.
            std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
            std::string rest(std::filesystem::file_size(path) - c.at, '\0');
            file.seekg(static_cast<std::streamoff>(c.at));
            file.read(rest.data(), static_cast<std::streamsize>(rest.size()));
            file.seekp(static_cast<std::streamoff>(c.at));
            file << std::string(c.inserted, '\x5A') << rest;
            ASSERT_TRUE(file.good());
        } else {
            std::filesystem::resize_file(path, c.at);
        }
        const std::vector<Frame> kept(unit.frames.begin(),
                                      unit.frames.begin() + static_cast<ptrdiff_t>(c.kept));
        int64_t lastPts = 0;
        for (const Frame& frame : kept) {
            if (frame.type < kAudioFrame) lastPts = std::max(lastPts, frame.pts);
        }

        std::vector<ReadProblem> problems;
        const int listener =
            AddReadProblemListener([&](const ReadProblem& problem) { problems.push_back(problem); });
        // One record per channel from the unit's start to the last second
        // its frames reach.
        const std::vector<Piece> expected = {{0, 0, 0, 0, T(), static_cast<uint32_t>(lastPts / kSecond), 1},
                                             {0, 0, 1, 0, T(), static_cast<uint32_t>(lastPts / kSecond), 1}};
        const std::vector<RecordItem_t> records = image.Open()->Records(At(5, 0), At(5, 23, 59, 59));
        EXPECT_EQ(Pieces(records), expected);
        ASSERT_EQ(records.size(), 2u);
        Reader reader(image.Path(), 0, image.Length());
        for (const uint32_t channel : {0u, 1u}) {
            int end = 0;
            EXPECT_EQ(reader.ReadAll(reader.Start(0, records[channel]), &end),
                      SeenOf(OfChannel(kept, channel)));
            EXPECT_EQ(end, 1);
        }
        RemoveReadProblemListener(listener);
        // The search and each stream tell the same range: the bytes
        // inserted, or the partition from the cut on with what remains.
        ASSERT_EQ(problems.size(), 3u);
        for (const ReadProblem& problem : problems) {
            EXPECT_EQ(problem.kind, ReadProblemKind::Damaged);
            EXPECT_EQ(problem.offset, static_cast<int64_t>(c.at));
            if (c.inserted != 0) {
                EXPECT_EQ(problem.bytes, static_cast<int64_t>(c.inserted));
                EXPECT_TRUE(problem.reason.Empty());
            } else {
                EXPECT_EQ(problem.bytes, static_cast<int64_t>(image.Length() - c.at));
                EXPECT_EQ(problem.reason, (ReadReason{ReasonCode::CutShort, {(lastPts - Pts(0)) / 1000}}));
            }
        }
    }
}
