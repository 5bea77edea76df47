/*
 * Opens the partition with no channels hidden; a password check clears the hidden channels on
 * success, or hides the disk's protected channels when refused.
 */
#include "SearchDisk.h"

bool CSearchDisk::Open(const PartOpenParam& param)
{
    m_param = param;
    m_lockMask = 0;
    return m_part.Open(param);
}

int CSearchDisk::CheckEncrypt(const char* password)
{
    const int32_t encrypt = m_part.Head().encrypt;
    if (encrypt == 0 || encrypt == 2 || m_part.CheckPassword(password)) {
        m_lockMask = 0;
        return 0;
    }
    m_lockMask = m_part.Head().encryptMap;
    return -1;
}
