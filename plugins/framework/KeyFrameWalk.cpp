#include "KeyFrameWalk.h"

bool CKeyFrameWalk::Take(int64_t offset, int64_t pts, bool key)
{
    if (m_chosen && pts > m_target) return false;
    // Before the target and no earlier than the one chosen; or the first met.
    if (key && (!m_chosen || (pts <= m_target && (m_chosen->pts > m_target || pts >= m_chosen->pts))))
        m_chosen = Key{offset, pts};
    return true;
}
