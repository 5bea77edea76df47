#include "KeyFrameWalk.h"

#include "FrameOrder.h"

bool CKeyFrameWalk::Take(int64_t offset, int64_t pts, bool key)
{
    // Behind a key frame at or before the target, a picture after it ends
    // the walk. Behind only one after it, the walk goes on a while: frames of
    // a later time out of their place may stand in front of the one wanted.
    if (m_chosen && pts > m_target &&
        (m_chosen->pts <= m_target || offset - m_chosen->offset > CFrameOrder::kLookAheadBytes))
        return false;
    // Before the target and no earlier than the one chosen; or the first met.
    if (key && (!m_chosen || (pts <= m_target && (m_chosen->pts > m_target || pts >= m_chosen->pts))))
        m_chosen = Key{offset, pts};
    return true;
}
