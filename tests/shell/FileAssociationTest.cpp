// File associations in the user's desktop files: the type's package, the
// desktop entry and the default, added and taken back, and what is refused.

#include "FileAssociation.h"
#include "IniFile.h"
#include "ShellTestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Fixture for the association tests; both folders are built under the test's home folder and end
// in a slash, so file names can be appended to them directly.
class Associations : public testsupport::UserFoldersTest
{
protected:
    std::string Data() const { return Home().Folder() + "data/"; }
    std::string Config() const { return Home().Folder() + "config/"; }
    // Reads a type's default from the "Default Applications" group of config/mimeapps.list; a
    // missing file and a missing key both give "", so an empty result means no default is set.
    std::string DefaultOf(const std::string& mime) const
    {
        return CIniFile::Load(Config() + "mimeapps.list")
            .value_or(CIniFile{})
            .GetValue("Default Applications", mime)
            .value_or("");
    }

    // Associations are checked against this exact path, so any other program path reads as not
    // associated.
    const std::string m_program = "/opt/zorvane/ZorvanePlayer";
    const std::string m_icon = "/opt/zorvane/Theme/logo/ZorvanePlayer.png";
};

// Two types are registered for one program, then removed one at a time: each type has its own
// package and default, but both share one desktop entry, which goes only when its last type is
// removed.
TEST_F(Associations, RegisteredTypesOpenWithTheProgramUntilRemoved)
{
    EXPECT_EQ(IsFileAssociated(".264", "ZORVANE.264", m_program), 0) << "nothing registered yet";
    // Type names become MIME types such as application/x-zorvane-264, which name the package file
    // checked below.
    ASSERT_TRUE(RegisterFileAssociation(".264", m_program, "ZORVANE.264", m_icon, "ZORVANE.264"));
    ASSERT_TRUE(RegisterFileAssociation(".mdv", m_program, "ZORVANE.mdv", m_icon, "ZORVANE.mdv"));
    EXPECT_EQ(IsFileAssociated(".264", "ZORVANE.264", m_program), 1);
    EXPECT_EQ(IsFileAssociated(".mdv", "ZORVANE.mdv", m_program), 1);
    // IsFileAssociated answers 1 or 0 as an int, and the program path counts, not just the
    // extension.
    EXPECT_EQ(IsFileAssociated(".264", "ZORVANE.264", "/usr/bin/other"), 0) << "another program path";

    const std::string package = ReadFile(Data() + "mime/packages/x-zorvane-264.xml");
    EXPECT_NE(package.find("<mime-type type=\"application/x-zorvane-264\">"), std::string::npos);
    EXPECT_NE(package.find("<glob pattern=\"*.264\"/>"), std::string::npos);
    const std::string desktop = ReadFile(Data() + "applications/ZorvanePlayer.desktop");
    EXPECT_NE(desktop.find("Exec=\"/opt/zorvane/ZorvanePlayer\" %f\n"), std::string::npos);
    // The shared entry lists every registered type in registration order, each followed by a
    // semicolon.
    EXPECT_NE(desktop.find("MimeType=application/x-zorvane-264;application/x-zorvane-mdv;\n"), std::string::npos);
    EXPECT_NE(desktop.find("Icon=" + m_icon + "\n"), std::string::npos);
    // The default is stored as the desktop file's name with a trailing semicolon.
    EXPECT_EQ(DefaultOf("application/x-zorvane-264"), "ZorvanePlayer.desktop;");

    // Removing one type deletes its package and its default, but the desktop entry stays for the
    // other type.
    RemoveFileAssociation(".264", "ZORVANE.264");
    EXPECT_EQ(IsFileAssociated(".264", "ZORVANE.264", m_program), 0);
    EXPECT_EQ(IsFileAssociated(".mdv", "ZORVANE.mdv", m_program), 1) << "the other type stays";
    EXPECT_FALSE(std::filesystem::exists(Data() + "mime/packages/x-zorvane-264.xml"));
    EXPECT_EQ(DefaultOf("application/x-zorvane-264"), "");
    RemoveFileAssociation(".mdv", "ZORVANE.mdv");
    EXPECT_FALSE(std::filesystem::exists(Data() + "applications/ZorvanePlayer.desktop")) << "no type left";
}

// A default pointing at another program's desktop entry makes the type read as not associated, and
// removal leaves that default and unrelated types' defaults as they were.
TEST_F(Associations, AnotherProgramsDefaultIsLeftAlone)
{
    ASSERT_TRUE(RegisterFileAssociation(".avi", m_program, "ZORVANE.avi", m_icon, "ZORVANE.avi"));
    CIniFile mimeApps = CIniFile::Load(Config() + "mimeapps.list").value_or(CIniFile{});
    // Overwrites the default that registration just wrote, as a user choosing another program
    // would.
    mimeApps.SetValue("Default Applications", "application/x-zorvane-avi", "vlc.desktop;");
    mimeApps.SetValue("Default Applications", "video/mp4", "mpv.desktop;");
    ASSERT_TRUE(mimeApps.Save(Config() + "mimeapps.list"));
    EXPECT_EQ(IsFileAssociated(".avi", "ZORVANE.avi", m_program), 0);

    RemoveFileAssociation(".avi", "ZORVANE.avi");
    EXPECT_EQ(DefaultOf("application/x-zorvane-avi"), "vlc.desktop;") << "another program's choice";
    EXPECT_EQ(DefaultOf("video/mp4"), "mpv.desktop;");
}

TEST_F(Associations, ExtensionsAndPathsCannotBreakTheFiles)
{
    // A missing dot, nothing after the dot, a space, XML markup, a newline and an overlong
    // extension are each refused before anything is written.
    for (const char* bad : {"264", ".", ".a b", ".x\"/><glob pattern=\"*", ".264\nExec=evil", ".abcdefghijklmnopqrstuvwxyz0123456"}) {
        EXPECT_FALSE(RegisterFileAssociation(bad, m_program, std::string("ZORVANE") + bad, m_icon, "x")) << bad;
        EXPECT_EQ(IsFileAssociated(bad, std::string("ZORVANE") + bad, m_program), 0) << bad;
    }
    // A refused registration does not even create the applications folder.
    EXPECT_FALSE(std::filesystem::exists(Data() + "applications")) << "nothing written";

    const struct
    {
        std::string path;
        std::string exec;
    } cases[] = {
        {"/opt/z/ZorvanePlayer", "\"/opt/z/ZorvanePlayer\" %f"},
        {"/home/o p/Zorvane Player", "\"/home/o p/Zorvane Player\" %f"},
        {"/x/100%/a\"b", "\"/x/100%%/a\\\\\"b\" %f"},
        {"/x/$HOME/`id`", "\"/x/\\\\$HOME/\\\\`id\\\\`\" %f"},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\" %f"},
    };
    for (const auto& c : cases) EXPECT_EQ(DesktopExecOf(c.path), c.exec) << c.path;
    // The type name is lower-cased and its dot becomes a dash under application/x-.
    EXPECT_EQ(MimeTypeOf("ZORVANE.H264"), "application/x-zorvane-h264");
}

// Through the settings singleton, the extension alone chooses the type: .grec leads to the package
// x-zorvane-grec.xml, while an extension never set reads as 0.
TEST_F(Associations, TheSettingsStoreNamesTheTypeAfterTheExtension)
{
    CSetting& setting = *CSetting::GetInstance();
    setting.SetFileRelation(".grec", true);
    EXPECT_EQ(setting.IsFileRelated(".grec"), 1);
    EXPECT_EQ(setting.IsFileRelated(".mdvx"), 0);
    EXPECT_TRUE(std::filesystem::exists(Data() + "mime/packages/x-zorvane-grec.xml"));
    setting.SetFileRelation(".grec", false);
    EXPECT_EQ(setting.IsFileRelated(".grec"), 0);
}

} // namespace
