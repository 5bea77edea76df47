// The remembered recording password: the file's forms, what is written and
// when, and the list handed to the core.

#include "LittleEndian.h"
#include "ShellTestSupport.h"

#include <cstring>
#include <sys/stat.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Tests how CSetting keeps the remembered recording password in Theme/authz.dat: a 16-byte header
// with a magic word at offset 0 and the password length at offset 8, both little-endian, followed
// by a 40-byte scrambled entry. Entry builds a zero-filled fixed-size entry from text, WriteStored
// writes hand-made files for LoadPasswordFile to accept or reject, and ListText shows what
// GetPasswordList would hand on. The tests cover which files count, the file's size and mode after
// each change, reloading after ReleaseSetting, and what SetPasswordSave does to the disk.
CSetting::PasswordEntry Entry(const char* text)
{
    CSetting::PasswordEntry entry{};
    // Copying at most size - 1 bytes into the value-initialised array keeps the last byte zero, so
    // text of any length stays terminated.
    std::strncpy(entry.data(), text, entry.size() - 1);
    return entry;
}

class PasswordFile : public testsupport::UserFoldersTest
{
protected:
    std::string File() const { return DataFolder() + "Theme/authz.dat"; }
    CSetting& Store() { return *CSetting::GetInstance(); }
    // A file of the header (magic, 0, length, 0) and these entry bytes.
    void WriteStored(uint32_t magic, uint32_t length, const std::string& entry)
    {
        std::string bytes(16, '\0');
        SetLe32(reinterpret_cast<uint8_t*>(bytes.data()), magic);
        SetLe32(reinterpret_cast<uint8_t*>(bytes.data()) + 8, length);
        WriteFile(File(), bytes + entry);
    }
    std::string ListText()
    {
        // A count of 0 is shown as (none) because GetPasswordList then returns null, which must
        // not reach the std::string constructor.
        return Store().GetPasswordCount() == 0 ? "(none)" : std::string(Store().GetPasswordList());
    }
};

TEST_F(PasswordFile, FilesThatHoldNoPasswordOfOurs)
{
    const struct
    {
        const char* name;
        uint32_t magic;
        uint32_t length;
        std::string entry;
        bool remembered;
    } cases[] = {
        {"header only", 0x99776655u, 0, "", false},
        {"short entry", 0x99776655u, 3, std::string(39, 'a'), false},
        {"other magic", 0x12345678u, 0, std::string(40, '\0'), false},
        {"length beyond what the prompt stores", 0x99776655u, 37, std::string(40, 'a'), false},
        {"empty remembered entry", 0x99776655u, 0, std::string(40, '\0'), true},
    };
    // Rows: a 39-byte entry is one short of the 40 a file needs, a length of 37 is refused while
    // 36 loads in the damaged-entry test, and a length-0 entry is remembered as an empty password.
    for (const auto& c : cases) {
        WriteStored(c.magic, c.length, c.entry);
        Store().LoadPasswordFile();
        EXPECT_EQ(Store().HasPassword(), c.remembered) << c.name;
        EXPECT_EQ(Store().GetPasswordCount(), c.remembered ? 1 : 0) << c.name;
    }
    std::filesystem::remove(File());
    Store().LoadPasswordFile();
    EXPECT_FALSE(Store().HasPassword()) << "no file";
}

TEST_F(PasswordFile, ARememberedPasswordComesBackScrambledOnDisk)
{
    Store().SetPasswordSave(1);
    Store().AddPassword(Entry("tr0ub4dor"));
    const std::string bytes = ReadFile(File());
    // 16 header bytes plus the 40-byte entry make 56, and the length field holds 9, the length of
    // tr0ub4dor.
    ASSERT_EQ(bytes.size(), 56u);
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    EXPECT_EQ(Le32(raw), 0x99776655u);
    EXPECT_EQ(Le32(raw + 8), 9u);
    EXPECT_EQ(bytes.find("tr0ub4dor"), std::string::npos) << "not in the clear";
    EXPECT_EQ(raw[16 + 9], 0) << "the terminator and the rest stay zero";
    struct stat st
    {
    };
    ASSERT_EQ(stat(File().c_str(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // ReleaseSetting drops the instance, so the password can come back only from the file.
    CSetting::ReleaseSetting();
    Store().LoadPasswordFile();
    EXPECT_EQ(ListText(), "tr0ub4dor");

    // A second password replaces the first, on disk and in the list.
    Store().AddPassword(Entry("second"));
    EXPECT_EQ(ListText(), "second");
    EXPECT_EQ(Le32(reinterpret_cast<const uint8_t*>(ReadFile(File()).data()) + 8), 6u);

    Store().ClearPasswords();
    // Clearing cuts the file to its 16-byte header, which loads as no password.
    EXPECT_EQ(ReadFile(File()).size(), 16u);
    EXPECT_EQ(Store().GetPasswordList(), nullptr);
    EXPECT_EQ(Store().GetPasswordCount(), 0);
}

TEST_F(PasswordFile, APasswordNotToBeRememberedNeverReachesTheDisk)
{
    Store().SetPasswordSave(1);
    Store().AddPassword(Entry("kept"));
    Store().SetPasswordSave(0);
    // With saving off, the new password is kept in memory only and the file is cut back to its
    // header, removing kept from the disk.
    Store().AddPassword(Entry("secret"));
    EXPECT_EQ(ListText(), "secret") << "used for the open that asked for it";
    const std::string bytes = ReadFile(File());
    EXPECT_EQ(bytes.size(), 16u) << "the earlier password is gone from the disk too";

    // After the open the bridge forgets it: the empty entry is remembered.
    Store().AddPassword(Entry(""));
    // The empty entry is written even with saving off, bringing the file back to 56 bytes.
    EXPECT_EQ(ReadFile(File()).size(), 56u);
    CSetting::ReleaseSetting();
    Store().LoadPasswordFile();
    EXPECT_TRUE(Store().HasPassword());
    EXPECT_EQ(ListText(), "");
}

TEST_F(PasswordFile, DamagedEntriesAreCutAtTheirLastByte)
{
    // 36 scrambled bytes, then four that are not zero.
    WriteStored(0x99776655u, 36, std::string(40, 'x'));
    Store().LoadPasswordFile();
    ASSERT_TRUE(Store().HasPassword());
    // The entry's last byte is forced to zero, so the list stays a terminated string despite the
    // four non-zero bytes.
    EXPECT_EQ(Store().GetPasswordList()[39], '\0');
}

TEST_F(PasswordFile, AnUnwritableFolderKeepsThePasswordForThisRun)
{
    // A plain file named Theme keeps the folder from being made, so the password file cannot be
    // written.
    WriteFile(DataFolder() + "Theme", "not a folder");
    Store().SetPasswordSave(1);
    Store().AddPassword(Entry("abc"));
    EXPECT_EQ(ListText(), "abc");
    EXPECT_FALSE(std::filesystem::is_directory(DataFolder() + "Theme"));
}

} // namespace
