/*
 * Handles a single media partition for reading. Open reads and accepts the header and builds the
 * unit ring; m_ring being non-null is what IsOpen reports. A record stream is built in three
 * steps: open the record's own unit as a CReadBlock, find the window of frames the record names
 * (WindowOf), and position the block at its start (PositionAtStart). Reading in mode 0 can then
 * move into the unit that continues the recording. Seeks always go back to the record's own unit
 * through SeekInOwnUnit. Unit streams skip the record logic and walk a whole unit.
 */
#include "ReadPart.h"

#include "SearchRules.h"

#include <algorithm>
#include <cstring>

namespace {

uint32_t RecordChannel(const RecordItem_t& record)
{
    // The channel is held in bits 9 to 15 of the record word. For example, 0x0A00 >> 9 is 5, and 5
    // & 0x7F is 5.
    return record.recordWord >> 9 & 0x7F;
}

void CopyText(const std::string& text, char* field, size_t size)
{
    // The text is cut to size - 1 bytes and the rest of the field is zero-filled, so the field
    // always ends with a zero. For example, "ABCDE" in a field of 4 becomes "ABC" followed by a
    // zero.
    const size_t length = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), length);
    std::memset(field + length, 0, size - length);
}

} // namespace

bool CReadPart::Open(const PartOpenParam& param)
{
    // Opening again first drops the earlier ring and cache. When the header is refused the object
    // is closed again, so IsOpen stays false.
    Close();
    if (!m_cache.Open(param.devicePath)) return false;
    const CRawReader partition(m_cache, param.partitionStart, param.partitionLength);
    const std::optional<MediaPartHead> head =
        ReadAcceptedHead(partition, param.formatType, param.partitionLength);
    if (!head) {
        Close();
        return false;
    }
    m_head = *head;
    m_ring = std::make_unique<CUnitRing>(partition, m_head);
    return true;
}

void CReadPart::Close()
{
    m_ring.reset();
    m_cache.Close();
}

bool CReadPart::CheckPassword(const char* password) const
{
    // The password is compared with the head's cipherCode field byte for byte. Null is refused.
    return password != nullptr && std::strcmp(password, m_head.cipherCode) == 0;
}

bool CReadPart::GetInfo(RecordItem_t& record, ChnInfo_t& info) const
{
    // info is cleared first, so every failure below returns an all-zero structure. m_ring is
    // dereferenced here, so the partition must be open.
    info = ChnInfo_t{};
    const uint32_t unit = RecordUnit(record.recordWord);
    const uint32_t channel = RecordChannel(record);
    if (unit >= m_ring->Count() || channel >= kUnitChannels) return false;
    CReadBlock block(*m_ring, unit);
    if (!block.Open(false)) return false;
    const BlockHead& head = block.Head();
    if (!((head.mediaChnBitmap >> channel) & 1)) return false;
    // The record's channel is written only once the unit's channel bitmap confirms the channel
    // exists.
    record.channel = channel;
    const ChnProp& prop = head.prop[channel];
    info.pre_RecTime = static_cast<int32_t>(head.preRecTime);
    info.AlmDelayTime = static_cast<int32_t>(head.almDelayTime);
    info.channel = static_cast<int32_t>(channel);
    info.VType = prop.vType;
    info.FrameRate = prop.frameRate;
    info.AType = prop.aType;
    info.Bitrate = static_cast<int32_t>(prop.bitrate);
    info.gop = prop.gop;
    info.Sample = static_cast<int32_t>(prop.sample);
    info.BitWidth = static_cast<int32_t>(prop.bitWidth);
    info.audio_frame_len = static_cast<int32_t>(prop.audioFrameLen);
    info.chnByte = prop.chnByte;
    info.Resolution = prop.resolution;
    CopyText(head.vehicleNum, info.VehicleNum, sizeof info.VehicleNum);
    CopyText(head.vehicleId, info.VehicleID, sizeof info.VehicleID);
    return true;
}

std::optional<CReadPart::RecordWindow> CReadPart::WindowOf(const CReadBlock& block,
                                                           const ReadStream_t& stream, bool forSeekTime) const
{
    const RecordItem_t& record = stream.record;
    const uint32_t channel = RecordChannel(record);
    RecordWindow found;
    found.keyChannel = channel;
    // Kind 1 returns a default window, meaning the whole unit. Kind 2 takes the times straight
    // from the record, with sizeOrPos as the start position. Only kind 0 looks up a segment in the
    // unit's index.
    switch (record.kind) {
    case 1: // the whole unit being written
        return found;
    case 2: // a segment of a checkpointed unit, from its first frame
        found.window = {record.startTime, record.endTime, record.sizeOrPos};
        return found;
    case 0:
        break;
    default:
        return std::nullopt;
    }
    // The record's segment: its own channel's in mode 0; in mode 1 the
    // segment of that number whose frames start first.
    const uint32_t j = RecordSegment(record.recordWord);
    const auto& segments = block.Index().segments;
    std::optional<uint32_t> owner;
    if (stream.mode == 0) {
        if (j < segments[channel].size()) owner = channel;
    } else {
        for (uint32_t c = 0; c < kUnitChannels; ++c) {
            if (j >= segments[c].size()) continue;
            const RecSegItem& segment = segments[c][j];
            if (segment.s == 0 || segment.s == segment.e) continue;
            // In mode 1 the segment numbered j is chosen from the channel whose frames start
            // earliest (smallest spos). Segments that are empty or zero-length are skipped.
            if (!owner || segment.spos < segments[*owner][j].spos) owner = c;
        }
    }
    if (!owner) return std::nullopt;
    const RecSegItem& segment = segments[*owner][j];
    found.keyChannel = *owner;
    found.window = {segment.s, segment.e, segment.spos, segment.epos};
    // The window is cut to the record's end when that end falls inside the segment. For example, a
    // segment from 100 to 200 with a record ending at 150 gives e = 150. The start is moved only
    // for a seek by time.
    if (record.endTime > segment.s && record.endTime < segment.e) found.window.e = record.endTime;
    if (forSeekTime && record.startTime > segment.s && record.startTime < segment.e)
        found.window.s = record.startTime;
    return found;
}

bool CReadPart::StartsLater(const CReadBlock& block, const RecordItem_t& record) const
{
    // A whole-unit record starts late when its start second is after the unit head's recTime.
    if (record.kind == 1) return record.startTime > block.Head().recTime;
    const uint32_t j = RecordSegment(record.recordWord);
    const auto& segments = block.Index().segments[RecordChannel(record)];
    const std::optional<uint32_t> first =
        j < segments.size() ? std::optional(segments[j].s) : block.FirstFrameSecond();
    // If segment j does not exist and the block has no first frame second, the empty optional
    // never equals startTime. The record then counts as starting later.
    return first != record.startTime;
}

bool CReadPart::PositionAtStart(CReadBlock& block, const ReadStream_t& stream, uint64_t payloadBytes,
                                uint32_t lockMask) const
{
    const bool later = StartsLater(block, stream.record);
    std::optional<RecordWindow> window = WindowOf(block, stream, later);
    if (!window) return false;
    if (later) {
        // A record that starts after the first frame of the frames it names
        // (a piece an event period cut, a range's clip) starts at its key
        // frame for its start second.
        const std::optional<uint64_t> key =
            block.KeyFrameFor(window->window, window->keyChannel, int64_t{stream.record.startTime} * 1000000);
        if (!key) return false;
        window->window.spos = *key;
    }
    // The recording starts at a key frame of its channel (mode 0) or at its
    // first frame (mode 1); a checkpointed unit's segment at a key frame.
    const bool keyOnly = stream.mode == 0 || stream.record.kind == 2;
    // A payloadBytes of zero places the stream at the window start. SeekPos passes a larger count
    // to move forward within the recording.
    return block.SeekPos(window->window, payloadBytes, keyOnly, lockMask);
}

std::unique_ptr<CReadBlock> CReadPart::OpenOwnUnit(const ReadStream_t& stream) const
{
    auto block = std::make_unique<CReadBlock>(*m_ring, RecordUnit(stream.record.recordWord));
    if (!block->Open(true)) return nullptr;
    // In mode 1 the channel is -1, which leaves the cursor covering every channel.
    block->SetCursor(stream.mode, stream.channel);
    return block;
}

std::unique_ptr<ReadStream_t> CReadPart::StartStream(int mode, const RecordItem_t& record,
                                                     uint32_t lockMask) const
{
    const uint32_t channel = RecordChannel(record);
    // The record must name a unit and channel inside the partition and have a kind of 0, 1 or 2.
    // Anything else gets no stream, and no block is opened for it.
    if ((mode != 0 && mode != 1) || RecordUnit(record.recordWord) >= m_ring->Count() ||
        channel >= kUnitChannels || record.kind > 2)
        return nullptr;
    auto stream = std::make_unique<ReadStream_t>();
    stream->mode = mode;
    stream->record = record;
    // Only mode 0 ties the stream to one channel. That channel is what CReadDisk::Locked tests
    // against the mask.
    stream->channel = mode == 0 ? static_cast<int>(channel) : -1;
    stream->block = OpenOwnUnit(*stream);
    if (stream->block == nullptr) return nullptr;
    // A record whose frames cannot be positioned gets no stream, so a caller never reads from a
    // stream that was never positioned.
    const bool positioned = PositionAtStart(*stream->block, *stream, 0, lockMask);
    if (!positioned) return nullptr;
    return stream;
}

std::unique_ptr<ReadStream_t> CReadPart::StartUnitStream(uint32_t unit) const
{
    if (unit >= m_ring->Count()) return nullptr;
    auto stream = std::make_unique<ReadStream_t>();
    // A unit stream keeps its zero record and is never positioned. It reads from the unit's first
    // frame.
    stream->unitStream = true;
    stream->block = std::make_unique<CReadBlock>(*m_ring, unit);
    // With its index, or its frames walked, so that damage is passed.
    if (!stream->block->Open(true)) return nullptr;
    return stream;
}

ReadResult CReadPart::ReadFrame(ReadStream_t& stream, uint32_t lockMask, FrameHead& frame, uint8_t** data)
{
    if (!stream.continued) {
        const ReadResult read = stream.block->ReadNext(lockMask, frame, data, false);
        // Any result other than NoFrame, including End and Error, is returned as it is from the
        // record's own unit.
        if (read != ReadResult::NoFrame) return read;
        // The unit's frames of this recording have run out.
        if (stream.mode == 1) return ReadResult::End;
        const std::optional<uint32_t> next =
            m_ring->FindContinuation(stream.block->Unit(), stream.block->Head().recSeq);
        if (!next) return ReadResult::End;
        auto block = std::make_unique<CReadBlock>(*m_ring, *next);
        // The unit is opened with false here, while a stream's own unit is opened with true.
        if (!block->Open(false)) return ReadResult::Error;
        // The recording goes on from the start of the next unit's frames.
        block->SetCursor(stream.mode, stream.channel);
        stream.block = std::move(block);
        stream.continued = true;
    }
    // In the next unit the recording ends where its first key frame begins.
    const ReadResult read = stream.block->ReadNext(lockMask, frame, data, true);
    // Once in the continuing unit, NoFrame is reported as Error; only Frame and End pass through.
    return read == ReadResult::Frame || read == ReadResult::End ? read : ReadResult::Error;
}

ReadResult CReadPart::StepKeyFrame(ReadStream_t& stream, bool forward, uint32_t lockMask, FrameHead& frame,
                                   uint8_t** data) const
{
    // Key-frame steps stay inside the record's own unit. After the read has moved into the
    // continuing unit they report End, until a seek brings the stream back.
    if (stream.continued) return ReadResult::End;
    return stream.block->Step(forward, lockMask, frame, data);
}

ReadResult CReadPart::ReadUnitFrame(ReadStream_t& stream, uint32_t lockMask, FrameHead& frame,
                                    uint8_t** data) const
{
    return stream.block->ReadUnitFrame(lockMask, frame, data);
}

bool CReadPart::SeekInOwnUnit(ReadStream_t& stream, const std::function<bool(CReadBlock&)>& seek) const
{
    // The own unit is opened afresh and replaces the stream's block only when the seek succeeds. A
    // failed seek leaves the stream where it was, even if that is inside a continuation.
    if (!stream.continued) return seek(*stream.block);
    std::unique_ptr<CReadBlock> own = OpenOwnUnit(stream);
    if (own == nullptr || !seek(*own)) return false;
    stream.block = std::move(own);
    stream.continued = false;
    return true;
}

bool CReadPart::SeekTime(ReadStream_t& stream, int64_t timeUs) const
{
    return SeekInOwnUnit(stream, [&](CReadBlock& block) {
        // The window is built with forSeekTime true, so a record clipped at its start limits how
        // far back the seek can go.
        const std::optional<RecordWindow> window = WindowOf(block, stream, true);
        return window && block.SeekTime(window->window, window->keyChannel, timeUs);
    });
}

bool CReadPart::SeekPos(ReadStream_t& stream, uint64_t payloadBytes, uint32_t lockMask) const
{
    return SeekInOwnUnit(
        stream, [&](CReadBlock& block) { return PositionAtStart(block, stream, payloadBytes, lockMask); });
}
