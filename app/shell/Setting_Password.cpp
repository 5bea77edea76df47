// The remembered recording password of the settings store.

#include "Setting.h"

#include "LittleEndian.h"
#include "RegularFile.h"
#include "UserFolders.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr uint32_t kMagic = 0x99776655u;
constexpr size_t kHeaderBytes = 16;
constexpr size_t kEntryBytes = 40;
// The password prompt converts at most this many bytes.
constexpr uint32_t kLongestPassword = 36;

// What each stored byte of the password is moved by (modulo 256).
constexpr uint8_t kScramble[kEntryBytes] = {
    0x5B, 0xC2, 0x17, 0x8E, 0x3D, 0xA9, 0x64, 0xF0, 0x21, 0x9C, 0x4A, 0xD7, 0x0E, 0x73, 0xB5, 0x38,
    0xE6, 0x52, 0x8B, 0x1F, 0xCD, 0x60, 0x97, 0x2A, 0xF4, 0x45, 0xBE, 0x09, 0x7C, 0xD1, 0x36, 0xA3,
    0x6F, 0x1B, 0xE8, 0x54, 0x92, 0x27, 0xCB, 0x80};

} // namespace

std::string CSetting::GetPasswordFile()
{
    return CUserFolders::DataPath("Theme/authz.dat");
}

void CSetting::LoadPasswordFile()
{
    m_passwordRemembered = false;
    m_password.fill(0);
    const std::string path = GetPasswordFile();
    uint8_t bytes[kHeaderBytes + kEntryBytes] = {};
    off_t size = 0;
    const CFileDescriptor file = path.empty() ? CFileDescriptor() : OpenRegularFile(path.c_str(), O_RDONLY, &size);
    // The file must hold the header and a whole entry; a header-only file, as ClearPasswords
    // writes it, is shorter and leaves nothing remembered.
    if (file.IsOpen() && size >= static_cast<off_t>(sizeof bytes) &&
        ReadFileExactly(file.Get(), 0, bytes, sizeof bytes) && Le32(bytes) == kMagic) {
        // The password length is the little-endian word at header offset 8; the rest of the header
        // is zero.
        const uint32_t length = Le32(bytes + 8);
        // The prompt never stores more; a longer length is no password of ours.
        if (length <= kLongestPassword) {
            for (size_t i = 0; i < kEntryBytes; ++i) {
                const uint8_t stored = bytes[kHeaderBytes + i];
                // Only the first `length` bytes are shifted back by the table; the bytes behind
                // them are taken as stored.
                m_password[i] = static_cast<char>(i < length ? stored - kScramble[i] : stored);
            }
            // The last byte is forced to NUL, so the entry always ends within its 40 bytes,
            // whatever the file holds.
            m_password.back() = '\0';
            m_passwordRemembered = true;
        }
    }
    RebuildPasswordList();
}

void CSetting::SavePasswordFile()
{
    const std::string path = GetPasswordFile();
    if (path.empty()) return;
    // Only a password the user asked to remember reaches the disk.
    const bool keep = m_passwordRemembered && (GetPasswordSave() != 0 || m_password[0] == '\0');
    uint8_t bytes[kHeaderBytes + kEntryBytes] = {};
    SetLe32(bytes, kMagic);
    size_t total = kHeaderBytes;
    if (keep) {
        // strnlen stops at 40, and both AddPassword and LoadPasswordFile zero the last byte, so
        // the length is at most 39.
        const size_t length = strnlen(m_password.data(), kEntryBytes);
        SetLe32(bytes + 8, static_cast<uint32_t>(length));
        for (size_t i = 0; i < kEntryBytes; ++i) {
            const auto plain = static_cast<uint8_t>(m_password[i]);
            bytes[kHeaderBytes + i] = static_cast<uint8_t>(i < length ? plain + kScramble[i] : plain);
        }
        total += kEntryBytes;
    }
    CReplacementFile file;
    // Setting 0600 again with fchmod keeps the mode from being narrowed by the umask; any failure
    // returns before Commit, so no replacement is made.
    if (!file.Open(path, 0600) || fchmod(file.Get(), 0600) != 0 || !WriteAllBytes(file.Get(), bytes, total)) return;
    file.Commit();
}

void CSetting::AddPassword(const PasswordEntry& entry)
{
    m_password = entry;
    m_password.back() = '\0';
    m_passwordRemembered = true;
    // The list is rebuilt before the file is written, so the password serves this run even when
    // the write fails.
    RebuildPasswordList();
    SavePasswordFile();
}

void CSetting::RebuildPasswordList()
{
    m_passwordList.clear();
    if (m_passwordRemembered) m_passwordList.assign(m_password.begin(), m_password.end());
}

void CSetting::ClearPasswords()
{
    m_passwordRemembered = false;
    m_password.fill(0);
    // With nothing remembered, the save writes the header-only file.
    SavePasswordFile();
    RebuildPasswordList();
}
