#include "Player.h"

#include "AVFile.h"
#include "AVFileMgr.h"
#include "AutoLock.h"
#include "DebugTrace.h"
#include "MulPlay.h"
#include "TimeOut.h"
#include "VDEC.h"
#include "WinEvent.h"
#include "WinTime.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

// The longest sleep of the play thread with nothing due: it is woken by
// the clock and by control calls, so this only bounds a missed wake.
constexpr DWORD kIdleMs = 100;
// A picture is due this far ahead of the clock.
constexpr int64_t kDueAheadUs = 50999;
// Pictures decoded ahead beyond the decoder's own delay.
constexpr int kAheadBeyondThreads = 4;
// A step gives up after this many packets without a picture.
constexpr int kStepPackets = 64;
constexpr DWORD kRepaintMs = 500;
constexpr DWORD kEndGraceMs = 3000;
// A channel with no picture to read on for reads its sound this far ahead of
// the clock: well within the audio queue, and ahead of the sound output.
constexpr int64_t kSoundAheadUs = 1000000;
// A gap between sound frames longer than this is a pause, not a frame.
constexpr uint64_t kLongestSoundFrameUs = 1000000;
constexpr int kRefillBelow = 10;     // video frames
// A channel this far behind the clock looks for a key frame due already.
constexpr int64_t kBehindUs = 80000;
// Reading ahead to it leaves room in the video queue for this many frames.
constexpr int kReadAheadSpare = 2;
constexpr int kVideoQueueFrames = 300;
constexpr int kVideoQueueBytes = 1536000;
constexpr int kAudioQueueFrames = 1000;
constexpr int kAudioQueueBytes = 512000;
constexpr int kAudioKeepOnOverflow = 50;
constexpr int kNoDecoderWidth = 352; // the size told for a channel without a video decoder
constexpr int kNoDecoderHeight = 288;
constexpr int kGpsHeadBytes = 4; // the information frame's head before the GPS block
constexpr int kGpsBlockBytes = 44;

constexpr int kPictureTypes[] = {REC_FRAME_KEY_VIDEO, REC_FRAME_VIDEO};
constexpr int kShownTypes[] = {REC_FRAME_KEY_VIDEO, REC_FRAME_VIDEO, REC_FRAME_INFO};

// The frame buffer grows in three steps, and the video queue with it.
struct BufferStep
{
    uint32_t below; // for frames smaller than this
    int bufferBytes;
    int queueBytes;
};
constexpr BufferStep kBufferSteps[] = {
    {819200, 819200, 5120000},
    {2097152, 2097152, 12800000},
    {4194305, 4194304, 25600000},
};

std::atomic<int> g_waterMarkVerdictShown = 0;

uint32_t LargerLength(const _tagFrameInfo& frame, const _tagFrameInfo& second)
{
    const uint32_t first = frame.length;
    const uint32_t other = second.length;
    return std::max(first, other);
}

} // namespace

CPlayer::CPlayer(CMulPlay* owner, int channel)
    : m_owner(owner), m_channel(channel), m_buffer(std::make_unique_for_overwrite<char[]>(kInitialBufferBytes))
{
    m_lastShowTick = Now();
}

CPlayer::~CPlayer()
{
    Close();
}

void CPlayer::SetWaterMarkVerdictShown(int shown)
{
    g_waterMarkVerdictShown = shown;
}

DWORD CPlayer::Now() const
{
    return m_owner != nullptr ? m_owner->Tick() : GetTickCount();
}

int CPlayer::Open(CAVFileMgr& manager, const char* plugin, const char* file, int subChannel, HWND wnd,
                  const char* passwords, int passwordCount, int checkPassword)
{
    Close();
    int result = 1;
    CAVFile* opened = manager.OpenFile(plugin, file, subChannel, passwords, passwordCount, checkPassword, &result);
    if (opened == nullptr) return result != 0 ? result : 1;
    CAutoLock lock(&m_lock);
    m_file.reset(opened);
    m_fileInfo = {};
    m_file->GetFileInfo(&m_fileInfo);
    m_beginPts = m_fileInfo.beginPts;
    m_endFlag = 0;
    m_lastShownPts = 0;

    WAVEFORMATEX format{};
    int frameBytes = 0;
    m_audioCodec = 0;
    m_codecParam = 0;
    m_file->GetWaveFormat(&format, &frameBytes, &m_audioCodec, &m_codecParam);
    m_wave.SetFormat(&format, frameBytes);
    m_mp4Name = CAVFile::IsMp4File(file);
    m_videoCodec = m_fileInfo.videoCodec != 0 ? m_fileInfo.videoCodec : m_file->GetVideoDecode();

    m_draw.SetHwnd(wnd);
    CreateDecoders(m_videoCodec);
    m_wave.SetAudioQueue(&m_audioQueue);
    m_wave.SetPcm(m_audioCodec == AUDIO_CODEC_LINEAR_PCM ? 1 : 0);
    m_wave.SetAudioDecoder(m_audio.get());
    m_wave.SetDecoderRequest([this](const uint8_t* frame, int length) { CreateAudioDecoder(frame, length); });
    // The group outlives the sound pull, which stops at Close.
    if (m_owner != nullptr) m_wave.SetClock([owner = m_owner] { return owner->GetClock(); });

    // Each frame is read into it before use: not zero-filled, which cost
    // the opening thread 400 KiB per channel.
    m_buffer = std::make_unique_for_overwrite<char[]>(kInitialBufferBytes);
    m_bufferSize = kInitialBufferBytes;
    m_videoQueue.Init(kVideoQueueFrames, kVideoQueueBytes);
    m_audioQueue.Init(kAudioQueueFrames, kAudioQueueBytes);
    m_draw.SetIndex(m_channel);
    return 0;
}

void CPlayer::CreateDecoders(int videoCodec)
{
    m_video = CreateVideoDecoder(videoCodec);
    if (m_channel != 0) m_video->SetDxva2Mode(0);
    m_video->HoldPictures(true);
    m_video->SetDecodeThreads(m_decodeThreads);
    m_aheadPictures = m_decodeThreads + kAheadBeyondThreads;
    m_video->SetOwner([this] { PostInitDraw(); });
    m_video->SetDraw(&m_draw);
    // Pictures before the recording's begin are there for decoding only.
    m_video->HideBefore(m_beginPts);
    // An MP4 reader's end is its last picture's time, and pictures after
    // it are there for decoding only; other readers may put the end before
    // their last picture (a header's whole seconds), so theirs all show.
    if (m_mp4Name != 0) m_video->HideAfter(m_fileInfo.endPts);
    // The codec opens on the channel's thread with its first packet: a
    // group's channels open theirs side by side, off the caller's thread.
    bool hooked = false;
    {
        std::lock_guard guard(m_decLock);
        hooked = m_decCallBack != nullptr;
    }
    if (hooked) m_video->SetDecCallBack(this, &CPlayer::OnPicture);
    m_audio = m_audioCodec == AUDIO_CODEC_LINEAR_PCM
                  ? nullptr
                  : CreateAudioDecoderByCodec(m_audioCodec, m_codecParam, m_mp4Name);
}

// On the sound thread, when the first frame found no decoder; that frame is
// not played.
void CPlayer::CreateAudioDecoder(const uint8_t* frame, int length)
{
    m_audio = CreateAudioDecoderFromFrame(m_audioCodec, frame, length, m_mp4Name);
    m_wave.SetAudioDecoder(m_audio.get());
}

int CPlayer::Start()
{
    if (m_thread.HasThread()) return 0;
    if (!m_file) return 1;
    {
        CAutoLock lock(&m_lock);
        m_shown = 0;
        // Rewound, the channel is no longer at its end.
        m_endFlag = 0;
        m_file->SeekBegin();
        FlushQueues();
        ResetDecoder();
        // Back to the frame threads a first picture shown alone went without.
        if (m_video) m_video->SetDecodeThreads(m_decodeThreads);
    }
    if (m_soundOn != 0) m_wave.Play();
    m_lastShowTick = Now();
    m_thread.StartThread(&CPlayer::PlayThreadProc, this);
    return 0;
}

int CPlayer::Stop()
{
    if (!m_thread.HasThread()) return 1;
    m_stopping = true;
    Wake();
    m_thread.StopThread(INFINITE);
    m_stopping = false;
    // Through the decoder, so that it opens the display again for the next picture.
    if (m_video) {
        m_video->CloseDisplay();
    } else {
        m_draw.FreeDraw();
    }
    if (m_soundOn != 0) {
        m_wave.Stop();
        m_soundOn = 0;
    }
    return 0;
}

int CPlayer::Close()
{
    Stop();
    // No sound pull runs after this, so the decoders can go.
    m_wave.Stop();
    m_soundOn = 0;
    CAutoLock lock(&m_lock);
    if (!m_file) return 0;
    m_file->Close();
    m_file.reset();
    if (m_video) m_video->CloseDecoder();
    m_video.reset();
    m_wave.SetAudioDecoder(nullptr);
    m_audio.reset();
    return 0;
}

DWORD CPlayer::PlayThreadProc(void* self)
{
    auto* player = static_cast<CPlayer*>(self);
    char name[16];
    std::snprintf(name, sizeof name, "ch%02d play", player->m_channel);
    pthread_setname_np(pthread_self(), name);
    return player->Run();
}

DWORD CPlayer::Run()
{
    const HANDLE stop = m_thread.GetStopEvent();
    m_lastShowTick = Now();
    while (WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        bool busy = false;
        {
            CAutoLock lock(&m_lock);
            busy = Step();
        }
        Redraw();
        // Idle waits happen outside the player lock, so that seeks, steps
        // and pauses from the caller are never kept waiting by them.
        if (!busy) WaitForWork(kIdleMs);
    }
    return 0;
}

bool CPlayer::Step()
{
    m_wakeAt = kNoWake;
    if (m_owner == nullptr || m_owner->IsHeld() != 0 || !m_video) return false;
    const bool keysOnly = m_owner->IsKeyFramesOnly(m_channel) != 0;
    if (keysOnly) {
        if (m_videoQueue.GetCount() == 0 && m_video->HeldCount() == 0) {
            if (m_owner->GetDirection() == CMulPlay::kBackward)
                StepBackKey();
            else
                FillQueues(1, 0, 1);
        }
    } else if (m_videoQueue.GetCount() < kRefillBelow) {
        FillQueues(1, 0, 0);
    }
    bool busy = !keysOnly && CatchUp();
    // Key frames stand alone: each one's picture is let out at once.
    if (m_video->HeldCount() < (keysOnly ? 1 : m_aheadPictures)) {
        if (DecodeNext()) {
            busy = true;
            if (keysOnly && m_video->HeldCount() == 0) Drain();
        } else if (m_endFlag != 0 && m_undrained) {
            Drain();
            busy = true;
        }
    }
    HandInfoFrames(true, 0);
    int64_t next = 0;
    if (!m_video->HeldPts(0, &next)) {
        int64_t wake = m_infoAhead.empty() ? kNoWake : DueClock(m_infoAhead.front().pts);
        if (!keysOnly && SoundReadFarAhead()) {
            const int64_t readOn = SoundReadEnd() - kSoundAheadUs;
            wake = wake == kNoWake ? readOn : std::min(wake, readOn);
        }
        m_wakeAt = wake;
        return busy;
    }
    if (m_shown != 0 && !CheckTiming(next)) {
        m_wakeAt = DueClock(next);
        return busy;
    }
    // A late picture is shown all the same: it cost its decode already, and
    // a channel behind the clock catches up at a key frame (CatchUp).
    ShowHeldPicture(1);
    return true;
}

bool CPlayer::CatchUp()
{
    if (m_shown == 0 || m_owner->GetDirection() != CMulPlay::kForward) return false;
    int64_t next = 0;
    if (!m_video->HeldPts(0, &next)) {
        INT64 queued = 0;
        if (m_videoQueue.FindType(&queued, kPictureTypes, 2) == 0) return false;
        next = queued;
    }
    const int64_t clock = m_owner->GetClock();
    if (clock - next < kBehindUs) return false;
    // Read on up to the clock, so that a key frame due by now is queued; the
    // queue keeps room for the largest frame the buffer takes.
    while (m_endFlag == 0 && m_queuedPts < clock &&
           m_videoQueue.GetCount() < kVideoQueueFrames - kReadAheadSpare &&
           m_videoQueue.GetFreeSize() >= kReadAheadSpare * m_bufferSize) {
        if (FillQueues(1, 0, 0) == 0) break;
    }
    INT64 queuedKey = 0;
    if (m_videoQueue.FindLastType(&queuedKey, REC_FRAME_KEY_VIDEO, clock) != 0 && queuedKey > next) {
        // Only information frames before it are kept, for their time.
        _tagQueueFrame head{};
        int type = 0;
        INT64 pts = 0;
        while (m_videoQueue.PeekFrame(&type, &pts) != 0 && !(type == REC_FRAME_KEY_VIDEO && pts == queuedKey)) {
            int capacity = m_bufferSize;
            if (type == REC_FRAME_INFO && m_videoQueue.PopSized(&head, m_buffer.get(), &capacity) != 0)
                SetInfoAside(head);
            else
                m_videoQueue.Pop(nullptr, nullptr);
        }
        ResetDecoder();
        return true;
    }
    // A due key frame the decoder took already (decoded ahead, or still on
    // its way through the frame threads): the pictures before it go.
    int64_t key = m_sentKeyPts <= clock ? m_sentKeyPts : INT64_MIN;
    int64_t pts = 0;
    bool isKey = false;
    for (int i = 0; m_video->HeldPts(i, &pts, &isKey) && pts <= clock; ++i)
        if (isKey) key = std::max(key, pts);
    if (key <= next) return false;
    m_video->DiscardBefore(key);
    return true;
}

void CPlayer::WaitForWork(DWORD ms)
{
    const int64_t target = m_wakeAt;
    std::unique_lock lock(m_wakeLock);
    m_wakeSignal.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        if (m_wakeUp || m_stopping) return true;
        if (target == kNoWake || m_owner == nullptr) return false;
        const int64_t clock = m_owner->GetClock();
        return m_owner->GetDirection() == CMulPlay::kBackward ? clock <= target : clock >= target;
    });
    m_wakeUp = false;
}

void CPlayer::Wake()
{
    {
        std::lock_guard guard(m_wakeLock);
        m_wakeUp = true;
    }
    m_wakeSignal.notify_one();
}

void CPlayer::OnClock(int64_t clock, int direction)
{
    const int64_t target = m_wakeAt;
    if (target == kNoWake) return;
    if (direction == CMulPlay::kBackward ? clock <= target : clock >= target) Wake();
}

bool CPlayer::CheckTiming(int64_t pts) const
{
    const uint64_t at = static_cast<uint64_t>(pts);
    const uint64_t clock = static_cast<uint64_t>(m_owner->GetClock());
    if (m_owner->GetDirection() == CMulPlay::kBackward) return at > clock;
    if (at >= clock) return (at - clock) / 1000 <= 50;
    return true;
}

int64_t CPlayer::DueClock(int64_t pts) const
{
    if (m_owner->GetDirection() == CMulPlay::kBackward) return pts - 1;
    return pts - kDueAheadUs;
}

bool CPlayer::DecodeNext()
{
    _tagQueueFrame head{};
    for (;;) {
        int capacity = m_bufferSize;
        if (m_videoQueue.PopSized(&head, m_buffer.get(), &capacity) == 0) {
            if (capacity == 0) return false;
            // Larger than the buffer: cannot be shown, so it is dropped.
            m_videoQueue.Pop(nullptr, nullptr);
            continue;
        }
        if (head.type != REC_FRAME_INFO) break;
        SetInfoAside(head);
    }
    ShowWaterMarkVerdict(head.length);
    m_video->Decode(head.type, reinterpret_cast<const uint8_t*>(m_buffer.get()), head.length, head.pts, 1);
    m_lastPacket = head;
    if (head.type == REC_FRAME_KEY_VIDEO) m_sentKeyPts = head.pts;
    m_undrained = true;
    return true;
}

void CPlayer::SetInfoAside(const _tagQueueFrame& head)
{
    m_infoAhead.push_back({head.pts, std::vector<char>(m_buffer.get(), m_buffer.get() + head.length)});
}

bool CPlayer::DecodeUntilHeld(bool readOn)
{
    for (int fed = 0; m_video->HeldCount() == 0 && fed < kStepPackets;) {
        if (DecodeNext()) {
            // Pictures before the begin are decoded for those after them:
            // however many there are, they do not count.
            if (m_lastPacket.pts >= m_beginPts) ++fed;
            continue;
        }
        if (readOn && ReadUntil(0, 1) != 0) continue;
        Drain();
        break;
    }
    return m_video->HeldCount() > 0;
}

void CPlayer::Drain()
{
    if (!m_undrained) return;
    m_video->Drain();
    m_undrained = false;
}

void CPlayer::ResetDecoder()
{
    if (m_video) m_video->Reset();
    m_undrained = false;
    m_sentKeyPts = INT64_MIN;
}

void CPlayer::ShowHeldPicture(int show)
{
    int64_t pts = 0;
    if (!m_video->HeldPts(0, &pts)) return;
    HandInfoFrames(false, pts);
    m_video->ShowHeld(show);
    m_shown = 1;
    m_lastShowTick = Now();
    m_lastShownPts = pts;
}

void CPlayer::HandInfoFrames(bool byClock, int64_t upTo)
{
    while (!m_infoAhead.empty()) {
        const InfoFrame& info = m_infoAhead.front();
        if (byClock ? !CheckTiming(info.pts) : info.pts > upTo) break;
        if (m_owner != nullptr)
            m_owner->OnInfoFrame(m_channel, info.data.data(), static_cast<int>(info.data.size()), info.pts);
        m_infoAhead.pop_front();
    }
}

// The repaint of the last picture when none came for a while.
void CPlayer::Redraw()
{
    const DWORD last = m_lastShowTick;
    const DWORD now = Now();
    if (!m_video || !IsTimeOutAt(&last, now, kRepaintMs)) return;
    if (m_video->GetWidth() > 0) {
        m_video->RedrawPicture();
    } else if (m_video->IsDxva2Active() != 0) {
        m_video->Redraw();
    } else {
        return;
    }
    m_lastShowTick = now;
}

int CPlayer::ReadOne(_tagFrameInfo* frame, _tagFrameInfo* second, uint32_t request)
{
    *frame = {};
    *second = {};
    second->type = static_cast<int32_t>(request);
    return m_file->ReadFrame(frame, second);
}

uint32_t CPlayer::PlayRequest() const
{
    return m_owner != nullptr && m_owner->IsMainChannel(m_channel) != 0 ? REQ_READ_MAIN_CHANNEL : 0;
}

int CPlayer::FillQueues(int count, int keyFirst, int keyOnly)
{
    int queued = 0;
    bool keySeen = false;
    while (queued < count) {
        if (keyOnly == 0 && keyFirst == 0 && SoundReadFarAhead()) break;
        _tagFrameInfo frame, second;
        if (ReadOne(&frame, &second, PlayRequest()) != 0) {
            m_endFlag = 1;
            break;
        }
        if (EnsureFrameBuffer(LargerLength(frame, second)) == 0) continue;
        const int32_t type = frame.type;
        bool counts = type == REC_FRAME_KEY_VIDEO || type == REC_FRAME_VIDEO;
        if (keyOnly != 0) {
            if (type != REC_FRAME_KEY_VIDEO && type != REC_FRAME_INFO) continue;
            counts = true;
        } else if (keyFirst != 0 && !keySeen) {
            if (type != REC_FRAME_KEY_VIDEO) continue;
            keySeen = true;
        }
        QueueTaken(frame, second);
        if (counts && frame.length > 0) ++queued;
    }
    return queued;
}

int CPlayer::ReadUntil(int keyOnly, int videoOnly)
{
    for (;;) {
        _tagFrameInfo frame, second;
        if (ReadOne(&frame, &second, PlayRequest()) != 0) {
            m_endFlag = 1;
            return 0;
        }
        const int32_t type = frame.type;
        const bool wanted = keyOnly != 0    ? type == REC_FRAME_KEY_VIDEO
                            : videoOnly != 0 ? type == REC_FRAME_KEY_VIDEO || type == REC_FRAME_VIDEO
                                             : true;
        if (!wanted || frame.length == 0 || EnsureFrameBuffer(LargerLength(frame, second)) == 0) continue;
        QueueTaken(frame, second);
        return 1;
    }
}

void CPlayer::QueueTaken(const _tagFrameInfo& frame, const _tagFrameInfo& second)
{
    InputFrame(frame);
    InputFrame(second);
    m_endFlag = 0;
}

int CPlayer::StepBackKey()
{
    // Back from the picture shown: the reader runs ahead of it, so a key
    // frame at or after that picture is passed over too.
    const int64_t shown = m_lastShownPts.load();
    const auto before = [shown](const _tagFrameInfo& frame) { return shown == 0 || frame.pts < shown; };
    _tagFrameInfo frame, second;
    for (;;) {
        frame = {};
        second = {};
        if (m_file->ForwardIFrame(&frame, &second) != 0) return StepBackByIndex(shown);
        // A key frame too big to show is passed over for the one before it.
        if (frame.type == REC_FRAME_KEY_VIDEO && frame.length > 0 && before(frame) &&
            EnsureFrameBuffer(LargerLength(frame, second)) != 0)
            break;
    }
    InputFrame(frame);
    InputFrame(second);
    m_endFlag = frame.pts > m_beginPts ? 0 : 1;
    return 1;
}

int CPlayer::StepBackByIndex(int64_t shown)
{
    // A format without a step back of its own still seeks to a key frame at
    // or before a time: the one before the picture shown.
    if (shown <= m_beginPts || m_file->SeekIFrame(shown - 1) != 0 || ReadUntil(1, 0) == 0) return 0;
    INT64 pts = 0;
    m_videoQueue.PeekPts(&pts);
    if (pts >= shown) {
        m_videoQueue.Reset();
        return 0;
    }
    m_endFlag = pts > m_beginPts ? 0 : 1;
    return 1;
}

int CPlayer::InputFrame(const _tagFrameInfo& frame)
{
    const uint32_t length = frame.length;
    const int32_t type = frame.type;
    const int64_t pts = frame.pts;
    const char* data = reinterpret_cast<const char*>(frame.data);
    if (length == 0 || data == nullptr) return 0;
    if (type != REC_FRAME_AUDIO) {
        // Every queued picture fits the frame buffer it is shown from.
        if (EnsureFrameBuffer(length) == 0) return 0;
        const _tagQueueFrame head{type, static_cast<int>(length), pts};
        if (m_videoQueue.Push(&head, data) == 0) return 0;
        if (type != REC_FRAME_INFO) m_queuedPts = pts;
        return 1;
    }
    // Audio frames are bounded by the sound output's input buffer; sound of
    // a codec the core does not decode is not played as anything.
    constexpr int kPiece = CWave::kInputBytes;
    if (length > static_cast<uint32_t>(kMaxFrameBytes) || !IsDecodedAudioCodec(m_audioCodec)) return 0;
    NoteSoundRead(pts);
    const int bytes = static_cast<int>(length);
    int queued = 0;
    if (m_audioCodec == AUDIO_CODEC_LINEAR_PCM) {
        for (int at = 0; at < bytes; at += kPiece) queued |= PushAudio(data + at, std::min(kPiece, bytes - at), pts, false);
        return queued;
    }
    const int piece = VoiceFramePieceBytes(reinterpret_cast<const uint8_t*>(data), bytes);
    if (piece > 0) {
        if (piece > kPiece) return 0;
        for (int at = 0; bytes - at >= piece; at += piece) {
            const _tagQueueFrame head{REC_FRAME_AUDIO, piece, pts};
            queued |= m_audioQueue.Push(&head, data + at);
        }
        return queued;
    }
    if (bytes > kPiece) return 0;
    return PushAudio(data, bytes, pts, true);
}

int CPlayer::PushAudio(const char* data, int length, int64_t pts, bool trace)
{
    const _tagQueueFrame head{REC_FRAME_AUDIO, length, pts};
    if (m_audioQueue.Push(&head, data) != 0) return 1;
    if (trace) {
        DebugTrace("CAudioPlayer InputAudioData WriteFrame Failed(%d,%d)", m_audioQueue.GetCount(),
                   m_audioQueue.GetFreeSize());
    }
    m_audioQueue.DropTo(kAudioKeepOnOverflow);
    return m_audioQueue.Push(&head, data);
}

int CPlayer::EnsureFrameBuffer(uint32_t size)
{
    CAutoLock lock(&m_lock);
    if (size <= static_cast<uint32_t>(m_bufferSize)) return 1;
    if (size > static_cast<uint32_t>(kMaxFrameBytes)) return 0;
    for (const BufferStep& step : kBufferSteps) {
        if (size >= step.below) continue;
        m_videoQueue.Resize(kVideoQueueFrames, step.queueBytes);
        m_buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(step.bufferBytes));
        m_bufferSize = step.bufferBytes;
        break;
    }
    return 1;
}

int CPlayer::GetBufferSize()
{
    CAutoLock lock(&m_lock);
    return m_bufferSize;
}

bool CPlayer::HasQueued(const int* types, int count)
{
    INT64 pts = 0;
    return m_videoQueue.FindType(&pts, types, count) != 0;
}

void CPlayer::ShowWaterMarkVerdict(int length)
{
    if (g_waterMarkVerdictShown.load() == 0) {
        m_draw.SetWaterMarkText("", 0);
        return;
    }
    if (m_file->HasWaterMarkFlag() == 0) return;
    const int valid = m_file->CheckWaterMark(reinterpret_cast<const uint8_t*>(m_buffer.get()), length);
    m_draw.SetWaterMarkText(valid != 0 ? "WaterMark: Valid" : "WaterMark: UnValid", valid);
}

int CPlayer::ShowFirstFrame(int full)
{
    CAutoLock lock(&m_lock);
    if (!m_file || !m_video) return 0;
    if (full == 0) {
        FillQueues(1, 1, 0);
        // A key frame before the begin shows no picture: the first after it is shown.
        return ShowFrame(m_queuedPts < m_beginPts);
    }
    m_file->SeekBegin();
    // What was queued or decoded before lies elsewhere in the recording.
    FlushQueues();
    ResetDecoder();
    // Outside play, one picture gains nothing from frame threads, whose
    // contexts cost more than its decode (a preview's whole work); play
    // takes them back at its start. One frame thread makes no contexts.
    if (!m_thread.HasThread() && m_decodeThreads > 1) m_video->SetDecodeThreads(0);
    FillQueues(5, 1, 0);
    if (m_videoQueue.GetCount() < 5 && m_audioQueue.GetCount() < 25) FillQueues(5, 1, 0);
    return ShowFrame(true);
}

int CPlayer::ShowFrame(bool readOn)
{
    if (!DecodeUntilHeld(readOn)) return 0;
    ShowHeldPicture(CVDEC::kShowNow);
    return 1;
}

int CPlayer::Seek(int64_t pts)
{
    CAutoLock lock(&m_lock);
    if (!m_file) return 0;
    FlushQueues();
    ResetDecoder();
    m_file->SeekIFrame(pts);
    ShowFirstFrame(0);
    m_file->SeekIFrame(pts);
    // Play goes on from the key frame again, decoded afresh; the sound from
    // the clock (the part before it passed over), not from the key frame.
    // Looking for the picture may have read to the end (a recording with no
    // picture to show after the target): that end lies behind the reader
    // now, so the channel is not at its end until play reads to it again.
    m_endFlag = 0;
    FlushQueues();
    ResetDecoder();
    m_wave.PlaceAtClock();
    return 0;
}

int CPlayer::StepFrame(int keyStep, int keyFrames)
{
    CAutoLock lock(&m_lock);
    if (!m_file || !m_video) return 1;
    if (keyStep != 0) {
        m_videoQueue.Reset();
        m_infoAhead.clear();
        ResetDecoder();
        if (StepBackKey() == 0) return 1;
        // Back to a key frame before the begin: the first picture after it.
        if (m_queuedPts < m_beginPts) return ShowFrame(true) != 0 ? 0 : 1;
        ShowKeyFrame();
        return 0;
    }
    if (keyFrames != 0) {
        // The next key frame may be decoded ahead already, or be on its way
        // through the decoder; the pictures before it are passed over.
        int64_t pts = 0;
        bool key = false;
        while (m_video->HeldPts(0, &pts, &key) && !key) m_video->DropOldestHeld();
        if (m_video->HeldCount() > 0 || m_sentKeyPts > m_lastShownPts.load()) {
            if (m_video->HeldCount() == 0) m_video->DiscardBefore(m_sentKeyPts);
            m_infoAhead.clear();
            return ShowFrame(true) != 0 ? 0 : 1;
        }
        m_infoAhead.clear();
        int type = 0;
        while (m_videoQueue.PeekType(&type) != 0 && type != REC_FRAME_KEY_VIDEO) m_videoQueue.Pop(nullptr, nullptr);
        if (m_videoQueue.GetCount() == 0 && ReadUntil(1, 0) == 0) return 1;
        INT64 keyPts = 0;
        m_videoQueue.PeekPts(&keyPts);
        // Pictures of packets sent before it may still come out: not shown.
        m_video->DiscardBefore(keyPts);
        return ShowFrame(true) != 0 ? 0 : 1;
    }
    // The next picture is the first after the clock: a channel that lagged
    // behind it (or shows the key frame a seek landed before it) goes on
    // from the key frame due by then, as in play, and passes over the
    // pictures up to the clock undrawn.
    const bool more = m_video->HeldCount() > 0 || HasQueued(kPictureTypes, 2) || ReadUntil(0, 1) != 0;
    if (m_owner != nullptr) {
        CatchUp();
        const int64_t clock = m_owner->GetClock();
        m_video->DiscardBefore(clock < INT64_MAX ? clock + 1 : clock);
    }
    int shown = 0;
    if (more) {
        shown = ShowFrame(true);
    } else {
        // At the end: what the decoder still holds back is the next picture.
        Drain();
        if (m_video->HeldCount() > 0) shown = ShowFrame(true);
    }
    // The pictures still to come lie after the one shown.
    m_video->DiscardBefore(INT64_MIN);
    return shown != 0 ? 0 : 1;
}

void CPlayer::ShowKeyFrame()
{
    if (!DecodeNext()) return;
    if (m_video->HeldCount() > 0) {
        ShowHeldPicture(CVDEC::kShowNow);
        return;
    }
    // Held back by the decoder: drained out, then the key frame is decoded
    // again (its picture passed over) so that the decoder can go on from it.
    const _tagQueueFrame key = m_lastPacket;
    Drain();
    ShowHeldPicture(CVDEC::kShowNow);
    m_video->DiscardBefore(key.pts + 1);
    m_video->Decode(key.type, reinterpret_cast<const uint8_t*>(m_buffer.get()), key.length, key.pts, 1);
    m_undrained = true;
}

int CPlayer::ReadInfoFrames()
{
    CAutoLock lock(&m_lock);
    if (!m_file) return 0;
    _tagFrameInfo frame, second;
    while (ReadOne(&frame, &second, REQ_READ_INFO_FRAME) == 0) {
        const uint32_t length = frame.length;
        if (frame.type == REC_FRAME_INFO && length > 0 && m_owner != nullptr)
            m_owner->OnInfoFrame(m_channel, reinterpret_cast<const char*>(frame.data), static_cast<int>(length),
                                 frame.pts);
    }
    return 0;
}

int CPlayer::ReadFirstGPSInfo(int maxFrames, void* gps)
{
    CAutoLock lock(&m_lock);
    if (!m_file || gps == nullptr) return 1;
    // Asked for information frames, a reader that finds them reads nothing
    // between them; one that cannot delivers the frames as a plain read
    // does. Either way each delivered frame counts against the bound.
    for (int i = 0; i < maxFrames; ++i) {
        _tagFrameInfo frame, second;
        if (ReadOne(&frame, &second, REQ_READ_INFO_FRAME) != 0) return 1;
        const _tagFrameInfo& info = frame.type == REC_FRAME_INFO && frame.length > 0 ? frame : second;
        const uint32_t length = info.length;
        const uint8_t* data = info.data;
        if (info.type != REC_FRAME_INFO || data == nullptr) continue;
        // Only a payload that holds the whole GPS block counts.
        if (length < kGpsHeadBytes + kGpsBlockBytes || (data[0] & INFO_FLAG_GPS) == 0) continue;
        const uint32_t valid = data[4] | data[5] << 8 | data[6] << 16 | static_cast<uint32_t>(data[7]) << 24;
        if (valid == 0) continue;
        std::memcpy(gps, data + kGpsHeadBytes, kGpsBlockBytes);
        return 0;
    }
    return 1;
}

bool CPlayer::IsOpen() const
{
    // Set by Open and Close only, while no thread of the channel runs.
    return m_file != nullptr;
}

int CPlayer::IsEnd()
{
    CAutoLock lock(&m_lock);
    if (!m_file) return 1;
    // Ended means read to the end and everything read shown and heard: the
    // last pictures still queued count as not yet played, and so does the
    // sound the clock has not passed.
    if (m_endFlag == 0 || HasQueued(kShownTypes, 3) || m_undrained || !m_infoAhead.empty() ||
        (m_video && m_video->HeldCount() > 0) || SoundAhead())
        return 0;
    if (m_lastShownPts != 0) return 1;
    const DWORD last = m_lastShowTick;
    return IsTimeOutAt(&last, Now(), kEndGraceMs) ? 1 : 0;
}

void CPlayer::FlushQueues()
{
    CAutoLock lock(&m_lock);
    m_videoQueue.Reset();
    m_audioQueue.Reset();
    m_infoAhead.clear();
    m_queuedPts = INT64_MIN;
    m_soundReadPts = INT64_MIN;
    m_soundFrameUs = 0;
    if (m_video) m_video->DropHeld();
}

void CPlayer::NoteSoundRead(int64_t pts)
{
    if (m_soundReadPts != INT64_MIN) {
        if (pts <= m_soundReadPts) return;
        const uint64_t gap = static_cast<uint64_t>(pts) - static_cast<uint64_t>(m_soundReadPts);
        m_soundFrameUs = static_cast<int64_t>(std::min(gap, kLongestSoundFrameUs));
    }
    m_soundReadPts = pts;
}

int64_t CPlayer::SoundReadEnd() const
{
    return m_soundReadPts > INT64_MAX - m_soundFrameUs ? INT64_MAX : m_soundReadPts + m_soundFrameUs;
}

bool CPlayer::SoundAhead()
{
    if (m_owner == nullptr || m_soundReadPts == INT64_MIN || m_owner->IsKeyFramesOnly(m_channel) != 0) return false;
    // A sound time past the group's end is damage: it holds no channel.
    return m_owner->GetClock() < std::min(SoundReadEnd(), m_owner->GetGroupEnd());
}

bool CPlayer::SoundReadFarAhead()
{
    if (m_owner == nullptr || m_soundReadPts == INT64_MIN) return false;
    if (HasQueued(kPictureTypes, 2) || (m_video && m_video->HeldCount() > 0)) return false;
    const int64_t end = SoundReadEnd();
    const int64_t clock = m_owner->GetClock();
    return end > clock && static_cast<uint64_t>(end) - static_cast<uint64_t>(clock) > kSoundAheadUs;
}

void CPlayer::SetDecodeThreads(int threads)
{
    CAutoLock lock(&m_lock);
    m_decodeThreads = std::max(threads, 1);
    m_aheadPictures = m_decodeThreads + kAheadBeyondThreads;
    if (!m_video) return;
    m_video->SetDecodeThreads(m_decodeThreads);
    m_undrained = false;
}

void CPlayer::SkipSoundToClock()
{
    if (m_owner == nullptr) return;
    // What the picture has passed is not heard: the sound is kept from the
    // frame that plays at the clock, which the wave places (CWave::Play).
    // Times before the recording's begin count as early ones. An AAC frame
    // decodes whole only after the one before it (FAAD2 gives the first
    // frame it takes no sound), so that one is kept too: the wave decodes
    // it and passes its sound over.
    const int64_t clock = m_owner->GetClock();
    const int64_t keptFrames = m_audioCodec == AUDIO_CODEC_AAC ? 2 : 1;
    INT64 oldest = 0;
    int toNextMs = 0;
    while (m_audioQueue.PeekPts(&oldest) != 0 && m_audioQueue.PeekInterval(&toNextMs) != 0 && toNextMs >= 0 &&
           oldest + keptFrames * toNextMs * 1000 <= clock)
        m_audioQueue.Pop(nullptr, nullptr);
}

int CPlayer::SoundOn()
{
    if (m_soundOn != 0 || !IsOpen()) return 1;
    if (m_owner == nullptr || m_owner->GetRateCode() == 0) {
        SkipSoundToClock();
        m_wave.Play();
    }
    m_soundOn = 1;
    return 0;
}

int CPlayer::SoundOff()
{
    if (m_soundOn == 0) return 1;
    m_wave.Stop();
    m_soundOn = 0;
    return 0;
}

void CPlayer::FollowRate()
{
    if (m_soundOn == 0) return;
    if (m_owner != nullptr && m_owner->GetRateCode() != 0) {
        m_wave.Stop();
        return;
    }
    // What was queued during fast play lies behind the picture.
    SkipSoundToClock();
    m_wave.Play();
}

void CPlayer::PauseSound(int pause)
{
    CAutoLock lock(&m_lock);
    if (m_soundOn != 0) m_wave.Pause(pause);
}

int CPlayer::GetVideoSize(int* width, int* height)
{
    *width = m_video ? m_video->GetWidth() : kNoDecoderWidth;
    *height = m_video ? m_video->GetHeight() : kNoDecoderHeight;
    return 0;
}

int CPlayer::GetFileInfo(_tagRecFileInfo* out) const
{
    *out = m_fileInfo;
    return 0;
}

int CPlayer::CaptureBMP(const char* path)
{
    return m_video && m_video->CaptureBMP(path) != 0 ? 0 : 1;
}

int CPlayer::CaptureJPEG(const char* path)
{
    return m_video && m_video->CaptureJPEG(path) != 0 ? 0 : 1;
}

int CPlayer::SetDxva2Mode(int on)
{
    if (m_video) m_video->SetDxva2Mode(on != 0 && m_channel == 0 ? 1 : 0);
    return 0;
}

int CPlayer::SetDecCallBack(void* user, DecCallBack cb)
{
    {
        std::lock_guard guard(m_decLock);
        m_decCallBack = cb;
        m_decUser = user;
    }
    if (m_video) m_video->SetDecCallBack(cb != nullptr ? this : nullptr, cb != nullptr ? &CPlayer::OnPicture : nullptr);
    return 0;
}

void CPlayer::OnPicture(const uint8_t* y, int yStride, const uint8_t* u, const uint8_t* v, int uvStride, int width,
                        int height, int64_t pts, int reserved, void* user)
{
    auto* player = static_cast<CPlayer*>(user);
    DecCallBack cb = nullptr;
    void* cbUser = nullptr;
    {
        std::lock_guard guard(player->m_decLock);
        cb = player->m_decCallBack;
        cbUser = player->m_decUser;
    }
    if (cb != nullptr) cb(player->m_channel, y, yStride, u, v, uvStride, width, height, pts, reserved, cbUser);
}

void CPlayer::PostInitDraw()
{
    if (m_owner != nullptr) m_owner->PostInitDraw(m_channel);
}

int CPlayer::SetSplitScreenSound(int part)
{
    if (part >= 0 && part <= 4) m_splitScreenSound = part;
    return 0;
}
