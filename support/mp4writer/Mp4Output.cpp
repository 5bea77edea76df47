/*
 * Collects the video, audio and text samples of one file and passes them to CMp4Muxer. Each
 * set-format call fixes a track's format and units once. Add checks that decode times increase and
 * keeps each sample pending until the next one gives its duration. Emit either buffers samples in
 * m_held until WriteHeaderWhenDue decides to call StartWriting, or writes them: video goes
 * straight to the muxer and releases audio and text queued in m_behind. m_failed is sticky across
 * all of this, and Finish flushes the pending, held and queued samples before it closes the file.
 */
#include "Mp4Output.h"

#include "MP4Writer.h"

#include <algorithm>

void CMp4Output::SetVideoFormat(VideoKind kind, PictureSize size, std::vector<uint8_t> parameterSets,
                                int64_t nominalMs)
{
    Format format;
    format.video = kind;
    format.size = size;
    format.extradata = std::move(parameterSets);
    SetFormat(TrackKind::Video, std::move(format), 1000, nominalMs);
}

// Audio counts in samples, so for 48000 Hz a nominal 1024 samples is 1024 * 1000 / 48000 = 21 ms
// in MsOf.
void CMp4Output::SetAudioFormat(int sampleRate, int channels, int bits, std::vector<uint8_t> audioSpecificConfig,
                                int64_t nominalSamples)
{
    Format format;
    format.sampleRate = sampleRate;
    format.channels = channels;
    format.bits = bits;
    format.extradata = std::move(audioSpecificConfig);
    SetFormat(TrackKind::Audio, std::move(format), sampleRate, nominalSamples);
}

void CMp4Output::SetTextFormat(int64_t nominalMs)
{
    SetFormat(TrackKind::Text, Format{}, 1000, nominalMs);
}

void CMp4Output::SetFormat(TrackKind kind, Format format, int64_t unitsPerSecond, int64_t nominal)
{
    Track& track = TrackOf(kind);
    // A second call is ignored, because samples already accepted count in the first format's
    // units.
    if (track.format) return;
    track.format = std::move(format);
    track.unitsPerSecond = unitsPerSecond;
    track.nominal = nominal;
}

int CMp4Output::Add(TrackKind kind, MuxSample sample, int64_t retryStep)
{
    Track& track = TrackOf(kind);
    if (m_failed) return MP4WRITER_FILE_FAILED;
    // The track either has no format, or appeared after the header and so has no muxer stream.
    if (!track.format || (m_muxer.HeaderWritten() && track.stream < 0)) return -1;
    // The muxer refuses times that do not increase; one retry a little later.
    if (sample.dts <= track.lastDts) {
        // Example: with last dts 1000 and retryStep 1, a sample at 1000 moves to 1001 and is kept,
        // but one at 900 moves to 901 and is refused. pts moves with dts, so it never falls before
        // it.
        sample.dts += retryStep;
        sample.pts += retryStep;
    }
    if (sample.dts <= track.lastDts) return -1;
    track.lastDts = sample.dts;
    if (track.pending) {
        // The pending sample lasts until this one: pending dts 1000 and new dts 1040 give 40,
        // which is kept for Finish.
        track.lastDuration = sample.dts - track.pending->dts;
        track.pending->duration = track.lastDuration;
        Emit(kind, std::move(*track.pending));
    }
    track.pending = std::move(sample);
    // Every accepted sample may make the header due, which then flushes everything held.
    WriteHeaderWhenDue();
    return m_failed ? MP4WRITER_FILE_FAILED : 0;
}

void CMp4Output::Emit(TrackKind kind, MuxSample sample)
{
    // The muxer ends the track's edit where its latest sample's duration
    // ends.
    if (const std::optional<int64_t> end = TrackOf(kind).end)
        sample.duration = std::clamp<int64_t>(*end - sample.pts, 0, sample.duration);
    // Before the header, samples wait in arrival order, and their bytes count toward kHoldBytes.
    if (!m_muxer.HeaderWritten()) {
        m_heldBytes += sample.bytes.size();
        m_held.push_back({kind, std::move(sample)});
        return;
    }
    if (kind == TrackKind::Video) {
        Write(kind, sample);
        WriteBehind(MsOf(kind, sample.dts));
        return;
    }
    // With no video stream, audio and text have no pictures to wait for.
    if (TrackOf(TrackKind::Video).stream < 0) {
        Write(kind, sample);
        return;
    }
    m_behind.push_back({kind, std::move(sample)});
    // INT64_MIN releases only samples that lag the newest queued one by more than kLeadMs: oldest
    // 1000 ms and newest 3100 ms span 2100, so the oldest is written.
    WriteBehind(INT64_MIN);
}

void CMp4Output::Write(TrackKind kind, const MuxSample& sample)
{
    // After the first failure nothing more reaches the muxer.
    if (!m_failed && !m_muxer.Write(TrackOf(kind).stream, sample)) m_failed = true;
}

void CMp4Output::WriteBehind(int64_t pictureMs)
{
    while (!m_behind.empty()) {
        const HeldSample& oldest = m_behind.front();
        const int64_t oldestMs = MsOf(oldest.kind, oldest.sample.dts);
        const int64_t newestMs = MsOf(m_behind.back().kind, m_behind.back().sample.dts);
        // The queue holds audio and text in arrival order, compared in milliseconds through MsOf.
        // Example: with a picture at 2000 ms, a front sample at 1980 ms is written, while one at
        // 2020 ms stays while the newest is within 2000 ms of it.
        if (oldestMs > pictureMs && newestMs - oldestMs <= kLeadMs) return;
        Write(oldest.kind, oldest.sample);
        m_behind.pop_front();
    }
}

void CMp4Output::WriteHeaderWhenDue()
{
    if (m_muxer.HeaderWritten() || m_failed) return;
    const bool videoSettled = !m_videoExpected || HasTrack(TrackKind::Video);
    const bool allTracks = videoSettled && HasTrack(TrackKind::Audio) && HasTrack(TrackKind::Text);
    const bool expectedMissing =
        std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track& t) { return t.expected && !t.format; });
    // Latest accepted decode time of any track, in milliseconds: an audio lastDts of 240000 at
    // 48000 Hz gives 5000, which reaches kHoldMs.
    int64_t heldMs = INT64_MIN;
    for (const Track& track : m_tracks) {
        if (track.lastDts != INT64_MIN) heldMs = std::max(heldMs, track.lastDts * 1000 / track.unitsPerSecond);
    }
    if (allTracks || (videoSettled && !expectedMissing && heldMs >= kHoldMs) || m_heldBytes >= kHoldBytes)
        StartWriting();
}

void CMp4Output::StartWriting()
{
    // Streams are added in a fixed order, video, audio, text, skipping tracks with no format; any
    // failed stream loses the file.
    for (TrackKind kind : {TrackKind::Video, TrackKind::Audio, TrackKind::Text}) {
        Track& track = TrackOf(kind);
        if (!track.format) continue;
        const Format& f = *track.format;
        switch (kind) {
        case TrackKind::Video:
            track.stream = m_muxer.AddVideo(f.video, f.size, f.extradata);
            break;
        case TrackKind::Audio:
            track.stream = m_muxer.AddAudio(f.sampleRate, f.channels, f.bits, f.extradata);
            break;
        case TrackKind::Text:
            track.stream = m_muxer.AddText();
            break;
        }
        if (track.stream < 0) m_failed = true;
    }
    if (m_failed || !m_muxer.WriteHeader()) {
        m_failed = true;
        return;
    }
    // Replaying through Emit now that the header exists writes video at once and queues the rest
    // behind the pictures.
    for (HeldSample& held : m_held)
        Emit(held.kind, std::move(held.sample));
    m_held.clear();
    m_heldBytes = 0;
}

bool CMp4Output::Finish()
{
    for (TrackKind kind : {TrackKind::Video, TrackKind::Audio, TrackKind::Text}) {
        Track& track = TrackOf(kind);
        if (!track.pending) continue;
        // A lone sample has no earlier gap to copy, so it takes the nominal duration.
        track.pending->duration = track.lastDuration > 0 ? track.lastDuration : track.nominal;
        Emit(kind, std::move(*track.pending));
        track.pending.reset();
    }
    const bool anyTrack = std::any_of(m_tracks.begin(), m_tracks.end(), [](const Track& t) { return t.format; });
    // If the header never became due, it is written now with whatever tracks exist; with no track
    // at all, the header stays unwritten and the muxer's Finish answers false.
    if (!m_muxer.HeaderWritten() && !m_failed && anyTrack) StartWriting();
    // INT64_MAX drains every queued audio and text sample before the file is closed.
    WriteBehind(INT64_MAX);
    const bool finished = m_muxer.Finish();
    return finished && !m_failed;
}
