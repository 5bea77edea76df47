#include "AVConvert.h"

#include "ADEC.h"
#include "AVFile.h"
#include "DebugTrace.h"
#include "GpsFrameQor.h"
#include "MulPlay.h"
#include "ReadProblemReport.h"
#include "RecWriterMp4.h"
#include "SrcData.h"
#include "WinEvent.h"
#include "WinTime.h"

#include <algorithm>
#include <pthread.h>

namespace {

constexpr int kPositionEvery = 20;
constexpr int kRestEvery = 200;
constexpr DWORD kRestMs = 5;

} // namespace

CAVConvert::CAVConvert(CAVFileMgr* manager) : m_manager(manager) {}

CAVConvert::~CAVConvert()
{
    CloseConvert();
}

int CAVConvert::OpenConvert(const char* plugin, const char (*files)[MAX_PATH], const int* channels, int count,
                            int merge, int mainIndex, const char* passwords, int passwordCount, int* widths,
                            int* heights)
{
    CloseConvert();
    auto source = std::make_unique<CSrcData>(m_manager);
    CThreadProblems heard;
    const int result = source->Open(plugin, files, channels, count, merge, mainIndex, passwords, passwordCount,
                                    &CAVConvert::OnFrame, this, widths, heights);
    if (result != 0) return result;
    std::vector<ReadProblem> problems = heard.Take();
    m_end.Opened(problems, source->LeftOutTracks(problems));
    m_sequence = false;
    // Other readers may put the end before their last picture (a header's
    // whole seconds): theirs all show.
    m_mp4 = count == 1 && CAVFile::IsMp4File(files[0]) != 0;
    m_source = std::move(source);
    return 0;
}

int CAVConvert::OpenConvertMerge(const char* plugin, const char (*files)[MAX_PATH], int channel, int count,
                                 int merge, const char* passwords, int passwordCount)
{
    CloseConvert();
    auto source = std::make_unique<CSrcData>(m_manager);
    CThreadProblems heard;
    const int result = source->OpenSequence(plugin, files, channel, count, merge, passwords, passwordCount,
                                            &CAVConvert::OnFrame, this);
    if (result != 0) return result;
    std::vector<ReadProblem> problems = heard.Take();
    m_end.Opened(problems, source->LeftOutTracks(problems));
    m_sequence = true;
    m_mp4 = false;
    m_source = std::move(source);
    return 0;
}

void CAVConvert::SetCallBack(void* user, ConvertCallBack callBack)
{
    m_callBack = callBack;
    m_user = callBack != nullptr ? user : nullptr;
}

int CAVConvert::StartConvert(int startMs, int endMs, const char* outFile, int frameIntervalMs)
{
    if (!m_source || m_output || m_source->GetFirst() == nullptr) return 1;
    auto output = std::make_unique<CRecWriterMp4>();
    if (output->Open(outFile) != 0) return 1;
    // The output's pictures as source 0 gives them (none where the player
    // does not decode them), on the reference's clock.
    _tagRecFileInfo info = m_source->GetFirst()->GetFileInfo();
    info.videoCodec = static_cast<uint8_t>(m_source->GetFirst()->GetVideoCodec());
    info.beginPts = m_source->GetGroupStart();
    if (output->SetVideoFormat(info, m_source->IsMerge(), m_source->GetOutputWidth(), m_source->GetOutputHeight()) !=
        0)
        return 1;
    // The sound comes from the main (chosen) channel, where the player
    // decodes it.
    WAVEFORMATEX format{};
    int frameBytes = 0;
    int audioCodec = AUDIO_CODEC_NONE;
    int codecParam = 0;
    const CSrcFile* main = m_source->GetMain();
    if (main->GetWaveFormat(&format, &frameBytes, &audioCodec, &codecParam) != 0 || !IsDecodedAudioCodec(audioCodec))
        audioCodec = AUDIO_CODEC_NONE;
    output->SetAudioFormat(format, frameBytes, audioCodec, codecParam);
    m_frameInterval = frameIntervalMs;
    m_lastInfoPts = INT64_MIN;
    m_output = std::move(output);
    m_startMs = startMs;
    m_endMs = endMs;
    m_source->SetRange(startMs, endMs);
    m_output->SetStart(m_source->GetStartPts());
    // An MP4's pictures after its end are there for decoding only, as in play.
    if (m_mp4) m_output->SetEnd(info.endPts);
    if (m_worker.StartThread(&CAVConvert::ConvertProcess, this) == 0) {
        m_output->Discard();
        m_output.reset();
        return 1;
    }
    return 0;
}

void CAVConvert::StopConvert()
{
    if (!m_output) return;
    m_worker.StopThread(INFINITE);
    // A worker that ended by itself closed the output; one stopped before
    // the end leaves an output that is not whole.
    m_output->Discard();
    m_output.reset();
}

void CAVConvert::CloseConvert()
{
    StopConvert();
    m_source.reset();
}

DWORD __stdcall CAVConvert::ConvertProcess(void* parameter)
{
    pthread_setname_np(pthread_self(), "ConvertProcess");
    DebugTrace("ConvertProcess Begin ");
    static_cast<CAVConvert*>(parameter)->Run();
    DebugTrace("ConvertProcess End ");
    return 0;
}

void CAVConvert::Report(int type, int value)
{
    if (m_callBack != nullptr) m_callBack(type, value, m_user);
}

void CAVConvert::Run()
{
    m_source->SetFrameInterval(m_frameInterval);
    CThreadProblems heard; // what the source's readers report while this thread reads
    int position = 0;
    // Data read out of its place may end the reading at an earlier time: the
    // output reaches as far as the furthest position.
    int reached = 0;
    int progress = 0;
    int reported = -1;
    bool ended = false;
    for (int n = 0; WaitForSingleObject(m_worker.GetStopEvent(), 0) == WAIT_TIMEOUT; ++n) {
        const bool more = m_source->Step(*m_output, &position, &progress) != 0;
        reached = std::max(reached, position);
        if (n % kPositionEvery == 0) Report(kPosition, position);
        if (progress != reported) {
            reported = progress;
            Report(kProgress, progress);
        }
        // A file that lost a write (a full disk) is lost: reading on is no use.
        if (!more || m_output->WriteFailed()) {
            ended = true;
            break;
        }
        // A short rest now and then leaves the CPU to playback; with nothing
        // playing the conversion runs flat out.
        if (n % kRestEvery == 0 && CMulPlay::PlayingGroups() > 0) Sleep(kRestMs);
    }
    if (!ended) return;
    m_end.Ended(m_startMs, m_endMs, reached, !m_sequence, heard.Take(),
                m_output->PicturesLeftOut() + m_source->PicturesLeftOut() > 0);
    // Done only when the file is: finished, with every track the source gave.
    const bool finished = m_output->Close() == 0;
    Report(finished && m_output->TracksComplete() ? kEnd : kFailed, reached);
}

void __stdcall CAVConvert::OnFrame(int type, const uint8_t* data, int length, int64_t pts, void* user)
{
    auto* self = static_cast<CAVConvert*>(user);
    if (!self->m_output) return;
    if (type != REC_FRAME_INFO) {
        self->m_output->Write(data, length, type, pts);
        return;
    }
    if (pts <= self->m_lastInfoPts) return;
    CGpsFrameQor parser;
    if (parser.ParseData2(data, length) == 0) return;
    char text[CGpsFrameQor::kTextCapacity];
    int textLength = sizeof text;
    if (parser.FillData3(text, &textLength) == 0) return;
    // Only a written text counts: the same moment may come again from
    // another channel once the output takes texts.
    if (self->m_output->Write(reinterpret_cast<const uint8_t*>(text), textLength, REC_FRAME_INFO, pts) != 0)
        self->m_lastInfoPts = pts;
}
