#include "LostSpans.h"

#include "PtsArithmetic.h"

#include <algorithm>

namespace {

// More than a picture's time and a half between two pictures delivered is
// a loss.
constexpr int64_t kLostAfterHalfFrames = 3;

bool IsPicture(const _tagFrameInfo& frame)
{
    return frame.length > 0 && (frame.type == REC_FRAME_KEY_VIDEO || frame.type == REC_FRAME_VIDEO);
}

} // namespace

CLostSpans::~CLostSpans()
{
    Tell(std::nullopt);
}

void CLostSpans::SetRecording(int64_t beginPts, int64_t endPts, int frameRate)
{
    m_known = true;
    m_beginPts = beginPts;
    m_endPts = endPts;
    m_frameMicros = 1000000 / (frameRate > 0 ? frameRate : 25);
}

void CLostSpans::Read(std::vector<ReadProblem> heard, const _tagFrameInfo* frame)
{
    for (ReadProblem& problem : heard) {
        // Damage with a reason of its own (a cut) is told as it is.
        if (problem.kind == ReadProblemKind::Damaged && problem.reason.Empty() && m_lastPicture) {
            m_waiting.push_back(std::move(problem));
        } else {
            NotifyReadProblem(problem);
        }
    }
    if (frame == nullptr) {
        // Up to the recording's end, its last picture among those lost.
        Tell(PtsShift(m_endPts, m_frameMicros));
        return;
    }
    if (!IsPicture(*frame)) return;
    // Pictures lost: those after them up to the next key frame refer to
    // them and show nothing either.
    if (!m_waiting.empty() && frame->type != REC_FRAME_KEY_VIDEO && (m_lossFound || Lost(frame->pts))) {
        m_lossFound = true;
        return;
    }
    Tell(frame->pts);
    m_lastPicture = m_lastPicture ? std::max(*m_lastPicture, frame->pts) : frame->pts;
}

bool CLostSpans::Lost(int64_t toPts) const
{
    return m_lastPicture && PtsDifference(toPts, *m_lastPicture) > kLostAfterHalfFrames * m_frameMicros / 2;
}

void CLostSpans::Restart()
{
    Tell(std::nullopt);
    m_lastPicture.reset();
}

void CLostSpans::Tell(std::optional<int64_t> toPts)
{
    m_lossFound = false;
    if (m_waiting.empty()) return;
    const bool lost = toPts && Lost(*toPts);
    for (ReadProblem& problem : m_waiting) {
        if (lost) {
            problem.reason = {
                ReasonCode::PicturesLost,
                {PtsDifference(*m_lastPicture, m_beginPts) / 1000, PtsDifference(*toPts, m_beginPts) / 1000}};
        }
        NotifyReadProblem(problem);
    }
    m_waiting.clear();
}
