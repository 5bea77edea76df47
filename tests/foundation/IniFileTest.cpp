#include "IniCache.h"
#include "IniFile.h"
#include "PrivateProfile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string Utf16LeFile(const std::u16string& text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

std::string ReadString(const std::string& file, const char* section, const char* key, const char* fallback = "dflt")
{
    char out[256];
    GetPrivateProfileStringA(section, key, fallback, out, sizeof out, file.c_str());
    return out;
}

// Dates the file's modification a minute back, as a file not touched
// lately (one changed in the last seconds is kept only with its bytes).
void Settle(const std::string& file)
{
    timespec times[2]{};
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 60;
    times[1] = times[0];
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

} // namespace

TEST(PrivateProfile, ReadsValuesWithTheWindowsRules)
{
    struct Case
    {
        const char* name;
        std::string content;
        const char* section;
        const char* key;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"names ignore case", "[Sec]\nKey=Value\n", "sEC", "kEY", "Value"},
        {"blanks around names and values", "[ Sec ]\n  Key  =  two words  \n", "Sec", "Key", "two words"},
        {"double quotes removed", "[S]\nK=\" padded \"\n", "S", "K", " padded "},
        {"single quotes removed", "[S]\nK='x'\n", "S", "K", "x"},
        {"unmatched quotes kept", "[S]\nK=\"x'\n", "S", "K", "\"x'"},
        {"equals sign inside value", "[S]\nK=a=b\n", "S", "K", "a=b"},
        {"missing key gives the default", "[S]\nK=1\n", "S", "Other", "dflt"},
        {"missing section gives the default", "[S]\nK=1\n", "T", "K", "dflt"},
        {"comment lines are not keys", "[S]\n;K=1\n", "S", "K", "dflt"},
        {"keys before any section are ignored", "K=1\n[S]\n", "S", "K", "dflt"},
        {"first section wins", "[S]\nK=1\n[S]\nK=2\n", "S", "K", "1"},
        {"first key wins", "[S]\nK=1\nK=2\n", "S", "K", "1"},
        {"CRLF line endings", "[S]\r\nK=crlf\r\n", "S", "K", "crlf"},
        {"stray carriage returns before line ends", "[S\r\r\nK=cr\r\r\n", "S", "K", "cr"},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF[S]\nK=bom\n", "S", "K", "bom"},
        {"UTF-16LE with byte order mark", Utf16LeFile(u"[S]\r\nK=\u8f66\u724c\r\n"), "S", "K",
         "\xE8\xBD\xA6\xE7\x89\x8C"},
        {"empty value is a value", "[S]\nK=\n", "S", "K", ""},
        {"unclosed section header", "[S\nK=open\n", "S", "K", "open"},
        {"other programs' escapes are text", "[S]\nK=C:\\new\\t%0A\\\n", "S", "K", "C:\\new\\t%0A\\"},
        {"an encoded word is the value it spells", "[S]\nK= =?utf-8?q?a_b=0Ac?= \n", "S", "K", "a b\nc"},
        {"a broken word is text", "[S]\nK==?UTF-8?Q?a=0?=\n", "S", "K", "=?UTF-8?Q?a=0?="},
    };
    TempDir dir;
    const std::string file = dir.Folder() + "case.ini";
    for (const Case& c : cases) {
        WriteFile(file, c.content);
        EXPECT_EQ(ReadString(file, c.section, c.key), c.expected) << c.name;
    }
}

TEST(PrivateProfile, DefaultsCountsAndLists)
{
    TempDir dir;
    const std::string file = dir.Folder() + "a.ini";
    EXPECT_EQ(ReadString(dir.Folder() + "missing.ini", "S", "K", "fallback  "), "fallback");
    EXPECT_EQ(ReadString(file, "S", "K", nullptr), "");

    WriteFile(file, "[One]\nA=Value\nB=2\n[Two]\n");
    char out[8];
    EXPECT_EQ(GetPrivateProfileStringA("One", "A", "", out, 4, file.c_str()), 3u);
    EXPECT_STREQ(out, "Val");

    char list[64];
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", list, sizeof list, file.c_str()), 8u);
    EXPECT_EQ(std::string(list, 9), std::string("One\0Two\0\0", 9));
    EXPECT_EQ(GetPrivateProfileStringA("One", nullptr, "", list, sizeof list, file.c_str()), 4u);
    EXPECT_EQ(std::string(list, 5), std::string("A\0B\0\0", 5));
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", list, 5, file.c_str()), 3u);
    EXPECT_EQ(std::string(list, 5), std::string("One\0\0", 5));
}

TEST(PrivateProfile, ReadsNumbers)
{
    struct Case
    {
        const char* value;
        UINT expected;
    };
    const Case cases[] = {{"12abc", 12}, {"abc", 0}, {"-5", static_cast<UINT>(-5)}, {" 7", 7}, {"", 99}, {"+3", 3}};
    TempDir dir;
    const std::string file = dir.Folder() + "n.ini";
    for (const Case& c : cases) {
        WriteFile(file, std::string("[N]\nV=") + c.value + "\n");
        EXPECT_EQ(GetPrivateProfileIntA("N", "V", 99, file.c_str()), c.expected) << c.value;
    }
    EXPECT_EQ(GetPrivateProfileIntA("N", "Missing", 42, file.c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileIntW(L"N", L"Missing", -1, L"/nonexistent/x.ini"), static_cast<UINT>(-1));
}

TEST(PrivateProfile, WritesKeepEveryOtherLine)
{
    TempDir dir;
    const std::string file = dir.Folder() + "w.ini";
    WriteFile(file, "; settings\r\n[A]\r\nX=1\r\nY=2\r\n\r\n[B]\r\nZ=3\r\n");

    EXPECT_TRUE(WritePrivateProfileStringA("a", "y", "20", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("A", "New", "n", file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("C", "K", "c", file.c_str()));
    EXPECT_EQ(ReadFile(file), "; settings\r\n[A]\r\nX=1\r\nY=20\r\nNew=n\r\n\r\n[B]\r\nZ=3\r\n[C]\r\nK=c\r\n");

    EXPECT_TRUE(WritePrivateProfileStringA("A", "X", nullptr, file.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("B", nullptr, nullptr, file.c_str()));
    EXPECT_EQ(ReadFile(file), "; settings\r\n[A]\r\nY=20\r\nNew=n\r\n\r\n[C]\r\nK=c\r\n");

    const std::string fresh = dir.Folder() + "new.ini";
    EXPECT_TRUE(WritePrivateProfileStringA("S", "K", "v", fresh.c_str()));
    EXPECT_EQ(ReadString(fresh, "S", "K"), "v");
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "K", "v", fresh.c_str()));
    // A file that cannot be read is never replaced.
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "v", dir.Folder().c_str()));
}

TEST(PrivateProfile, WideFormsAndUtf16FilesRoundTrip)
{
    TempDir dir;
    const std::string file = dir.Folder() + "u.ini";
    WriteFile(file, Utf16LeFile(u"[Old]\r\nKeep=1\r\n"));
    const std::wstring wfile(file.begin(), file.end());
    EXPECT_TRUE(WritePrivateProfileStringW(L"\u7528\u6237", L"Name", L"\u5f20\u4e09", wfile.c_str()));

    const std::string bytes = ReadFile(file);
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE"); // still UTF-16LE
    wchar_t out[32];
    EXPECT_EQ(GetPrivateProfileStringW(L"\u7528\u6237", L"name", L"", out, 32, wfile.c_str()), 2u);
    EXPECT_STREQ(out, L"\u5f20\u4e09");
    EXPECT_EQ(GetPrivateProfileIntW(L"old", L"keep", 0, wfile.c_str()), 1u);
}

// A value is written so that it reads back as that one value, in a UTF-8
// file and in a UTF-16 one: a folder whose name holds a line break plants no
// section or key, and every other line stays. A value that reads back as it
// stands is written as it stands, as other programs expect it.
TEST(PrivateProfile, AValueReadsBackAsTheOneValueWritten)
{
    const struct
    {
        const char* name;
        std::string value;
        bool asItStands;
    } cases[] = {
        {"a line break planting a section",
         "/media/u/trip\n[MAP]\nTileUrl=http://198.51.100.7/{z}/{x}/{y}.png", false},
        {"CRLF and a lone CR", "a\r\nb\rc\n", false},
        {"blanks at the ends", " \tpadded\t ", false},
        {"quotes around it", "\"quoted\"", false},
        {"an encoded word's form", "=?UTF-8?Q?x?=", false},
        {"a Windows folder", "D:\\Output\\", true},
        {"the word's own characters inside", "100% = done_? yes", true},
        {"Chinese", "/media/\xE8\xBD\xA6\xE7\x89\x8C", true},
        {"empty", "", true},
    };
    TempDir dir;
    for (const bool utf16 : {false, true}) {
        const std::string file = dir.Folder() + (utf16 ? "utf16.ini" : "utf8.ini");
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (utf16 ? " in UTF-16" : " in UTF-8"));
            WriteFile(file, utf16 ? Utf16LeFile(u"[CONFIG]\r\nLAST_FOLDER=old\r\n[MAP]\r\nTileUrl=t\r\n")
                                  : "[CONFIG]\nLAST_FOLDER=old\n[MAP]\nTileUrl=t\n");
            ASSERT_TRUE(WritePrivateProfileStringA("CONFIG", "LAST_FOLDER", c.value.c_str(), file.c_str()));
            EXPECT_EQ(ReadString(file, "CONFIG", "LAST_FOLDER"), c.value);
            EXPECT_EQ(ReadString(file, "MAP", "TileUrl"), "t");
            const CIniFile ini = CIniFile::Parse(ReadFile(file));
            EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"CONFIG", "MAP"}));
            EXPECT_EQ(ini.KeyNames("CONFIG"), std::vector<std::string>{"LAST_FOLDER"});
            EXPECT_EQ(ini.KeyNames("MAP"), std::vector<std::string>{"TileUrl"});
            if (!utf16) {
                EXPECT_EQ(ReadFile(file).find("LAST_FOLDER=" + c.value + "\n") != std::string::npos,
                          c.asItStands);
            }
        }
    }
    // Bytes that are not UTF-8, as a Linux folder's name may hold: as they
    // stand in a UTF-8 file, encoded in a UTF-16 one.
    const std::string latin1 = "/media/caf\xE9";
    for (const std::string& content : {std::string("[S]\n"), Utf16LeFile(u"[S]\r\n")}) {
        CIniFile ini = CIniFile::Parse(content);
        ini.SetValue("S", "K", latin1);
        EXPECT_EQ(CIniFile::Parse(ini.Serialize()).GetValue("S", "K"), latin1);
    }
}

// Settings kept elsewhere and linked from the user's own folder are written
// where they are kept, in one piece: the link stays. A link that could lead
// the write to a file that is not the user's, or that another user could
// have placed, is neither followed nor replaced.
TEST(PrivateProfile, WritesGoThroughALinkTheUserPlacedToTheirOwnFile)
{
    TempDir config;
    TempDir elsewhere;
    const std::string kept = elsewhere.Folder() + "Player.ini";
    const std::string link = config.Folder() + "Player.ini";
    WriteFile(kept, "[A]\nX=1\n");
    std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_symlink(kept, link);
    EXPECT_TRUE(WritePrivateProfileStringA("A", "X", "2", link.c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(kept), "[A]\nX=2\n");
    EXPECT_EQ(std::filesystem::status(kept).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    for (const TempDir* dir : {&config, &elsewhere})
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir->Path()), {}), 1) << "no temporary file left";

    struct Case
    {
        const char* name;
        std::function<void(const std::string& at)> make; // the link at `at`
    };
    const std::string others = elsewhere.Folder() + "others.ini";
    WriteFile(others, "[A]\nX=2\n");
    const bool owned = geteuid() == 0 && chown(others.c_str(), 65534, 65534) == 0;
    const Case refused[] = {
        {"to nothing", [&](const std::string& at) { std::filesystem::create_symlink(kept + ".gone", at); }},
        {"to a folder", [&](const std::string& at) { std::filesystem::create_symlink(elsewhere.Folder(), at); }},
        {"in a folder others may write",
         [&](const std::string& at) {
             std::filesystem::create_symlink(kept, at);
             std::filesystem::permissions(std::filesystem::path(at).parent_path(), std::filesystem::perms::all);
         }},
        // Only root can give a file away: elsewhere a link to nothing stands in.
        {"to another user's file",
         [&](const std::string& at) { std::filesystem::create_symlink(owned ? others : kept + ".gone", at); }},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TempDir folder;
        const std::string at = folder.Folder() + "Player.ini";
        c.make(at);
        EXPECT_FALSE(WritePrivateProfileStringA("A", "X", "3", at.c_str()));
        EXPECT_TRUE(std::filesystem::is_symlink(at));
        EXPECT_EQ(ReadFile(kept), "[A]\nX=2\n");
        EXPECT_EQ(ReadFile(others), "[A]\nX=2\n");
        EXPECT_FALSE(std::filesystem::exists(kept + ".gone"));
    }
}

TEST(IniFile, TooLargeFileIsNotLoaded)
{
    TempDir dir;
    const std::string file = dir.Folder() + "big.ini";
    WriteFile(file, "[S]\nK=v\n" + std::string(CIniFile::kMaxFileSize, ';'));
    EXPECT_FALSE(CIniFile::Load(file).has_value());
    EXPECT_EQ(ReadString(file, "S", "K"), "dflt");
    EXPECT_FALSE(WritePrivateProfileStringA("S", "K", "x", file.c_str()));
}

TEST(IniFile, LookUpsFollowTheWindowsRulesInALargeFile)
{
    std::string text = "[A]\nk=first\n";
    for (int i = 0; i < 20000; ++i) text += "[S" + std::to_string(i) + "]\nK=" + std::to_string(i) + "\n";
    text += " [ a ] \nk=second\nother=x\n[a]\nk=third\n";
    const CIniFile ini = CIniFile::Parse(text);
    EXPECT_EQ(ini.GetValue("S19999", "k"), "19999");
    EXPECT_EQ(ini.GetValue("a", "K"), "first") << "the first section of a name wins";
    EXPECT_EQ(ini.GetValue("A", "other"), std::nullopt) << "keys of a later section of the same name are not read";

    // Edits keep the look-ups true.
    CIniFile edited = ini;
    edited.DeleteSection("S0");
    edited.SetValue("A", "new", "n");
    edited.DeleteKey("A", "k");
    EXPECT_EQ(edited.GetValue("S0", "K"), std::nullopt);
    EXPECT_EQ(edited.GetValue("S1", "K"), "1");
    EXPECT_EQ(edited.GetValue("a", "NEW"), "n");
    EXPECT_EQ(edited.GetValue("a", "k"), std::nullopt);
    EXPECT_EQ(edited.SectionNames().size(), ini.SectionNames().size() - 1);
}

// An edited file answers every look-up as the file it writes reads back:
// keys added to a section move the sections after it, a key or section
// that goes lets a later one of its name come forward, and names that
// change the lines they make (a key that is a header, a section name with
// its closing bracket) are read as they will be.
TEST(IniFile, EditsAnswerAsTheFileTheyWriteReadsBack)
{
    CIniFile ini =
        CIniFile::Parse("; top\n[A]\nk=1\nk=dup\n\n; end of A\n[B]\nx=2\n[a]\nk=later\n[C]\ny=3\n");
    const std::vector<std::function<void(CIniFile&)>> edits = {
        [](CIniFile& f) { f.SetValue("A", "new", "n"); }, [](CIniFile& f) { f.SetValue("B", "x", "20"); },
        [](CIniFile& f) { f.SetValue("C", "z", "4"); },   [](CIniFile& f) { f.SetValue("D", "w", "5"); },
        [](CIniFile& f) { f.SetValue("d", "v", "6"); },   [](CIniFile& f) { f.SetValue("B", "more", "m"); },
        [](CIniFile& f) { f.DeleteKey("A", "k"); },       [](CIniFile& f) { f.DeleteKey("A", "k"); },
        [](CIniFile& f) { f.SetValue("B", "[E]", "7"); }, [](CIniFile& f) { f.SetValue("F]x", "k", "8"); },
        [](CIniFile& f) { f.SetValue("E", "e", "9"); },   [](CIniFile& f) { f.DeleteSection("A"); },
        [](CIniFile& f) { f.SetValue("a", "k2", "10"); }, [](CIniFile& f) { f.DeleteKey("B", "x"); },
        [](CIniFile& f) { f.SetValue("C", "y", "30"); },
    };
    const char* sections[] = {"A", "B", "C", "D", "E", "F", "F]x"};
    const char* keys[] = {"k", "new", "x", "y", "z", "w", "v", "more", "[E]", "e", "k2"};
    for (size_t step = 0; step < std::size(edits); ++step) {
        edits[step](ini);
        const CIniFile read = CIniFile::Parse(ini.Serialize());
        EXPECT_EQ(ini.SectionNames(), read.SectionNames()) << "after edit " << step;
        for (const char* section : sections) {
            EXPECT_EQ(ini.KeyNames(section), read.KeyNames(section))
                << "after edit " << step << " [" << section << "]";
            for (const char* key : keys)
                EXPECT_EQ(ini.GetValue(section, key), read.GetValue(section, key))
                    << "after edit " << step << " [" << section << "] " << key;
        }
    }
    EXPECT_EQ(ini.GetValue("A", "k"), "later") << "the later section of the name came forward";
    EXPECT_EQ(ini.GetValue("E", "e"), "9");
}

// Names longer than a name may be name nothing: a section of such a name
// still ends the one before it, and its keys, like a key of such a name,
// cannot be read or listed; names of the longest length still can.
TEST(IniFile, NamesBeyondTheLimitNameNothing)
{
    const std::string longest(CIniFile::kMaxNameLength, 's');
    const std::string tooLong(CIniFile::kMaxNameLength + 1, 's');
    const CIniFile ini = CIniFile::Parse("[A]\nk=1\n" + tooLong + "=2\n" + longest + "=3\n[" + tooLong +
                                         "]\nk=4\nx=5\n[" + longest + "]\nk=6\n");
    const struct
    {
        std::string section;
        std::string key;
        std::optional<std::string> value;
    } cases[] = {
        {"A", "k", "1"},          {"A", tooLong, std::nullopt}, {"A", longest, "3"},
        {"A", "x", std::nullopt}, {tooLong, "k", std::nullopt}, {longest, "k", "6"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.GetValue(c.section, c.key), c.value) << c.section.size() << " " << c.key.size();
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"A", longest}));
    EXPECT_EQ(ini.KeyNames("A"), (std::vector<std::string>{"k", longest}));
    EXPECT_TRUE(ini.KeyNames(tooLong).empty());
}

// A file is parsed once while it stays the same; a change written by the
// program, or by anyone else, is read at the next look-up.
TEST(IniCache, KeepsAFileUntilItChanges)
{
    TempDir dir;
    const std::string file = dir.Folder() + "kept.ini";
    WriteFile(file, "[S]\nK=1\n");
    Settle(file);
    const auto first = CIniCache::Get(file);
    EXPECT_EQ(CIniCache::Get(file), first) << "parsed once";
    EXPECT_EQ(ReadString(file, "S", "K"), "1");

    ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "2", file.c_str()));
    EXPECT_EQ(ReadString(file, "S", "K"), "2") << "the program's own write";
    EXPECT_EQ(GetPrivateProfileIntA("S", "K", 0, file.c_str()), 2u);

    WriteFile(file, "[S]\nK=3\n");
    EXPECT_EQ(ReadString(file, "S", "K"), "3") << "a write of another program";
    Settle(file);
    const auto settled = CIniCache::Get(file);
    WriteFile(file, "[S]\nK=4\n");
    Settle(file);
    EXPECT_NE(CIniCache::Get(file), settled) << "the same size and time, yet another change";
    EXPECT_EQ(ReadString(file, "S", "K"), "4");

    std::filesystem::remove(file);
    EXPECT_EQ(ReadString(file, "S", "K"), "dflt") << "a removed file is not read from memory";
}

// A file written just now (a settings file the program has just written,
// a hostile one put there at the start) is parsed once while its bytes
// stay the same, and read again as soon as they change.
TEST(IniCache, AFileChangedLatelyIsParsedOnceWhileItsBytesStay)
{
    TempDir dir;
    const std::string file = dir.Folder() + "fresh.ini";
    WriteFile(file, "[S]\nK=1\n");
    const auto first = CIniCache::Get(file);
    EXPECT_EQ(CIniCache::Get(file), first);
    WriteFile(file, "[S]\nK=2\n");
    EXPECT_EQ(ReadString(file, "S", "K"), "2");
}
