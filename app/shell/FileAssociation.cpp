/*
 * Registers, checks and removes a per-user file association by keeping three files in step: a
 * shared-mime-info package that maps the extension to the type's MIME type, the program's desktop
 * entry that lists every type it opens, and the type's default in mimeapps.list. Each public call
 * first refuses a bad extension with IsExtension. It then derives the MIME type and every file
 * path from the type name through the same helpers, so all three calls agree on names. Register
 * and Remove merge into or prune the existing entry's type list, then call NotifyDesktop whether
 * or not each write succeeded.
 */
#include "FileAssociation.h"

#include "IniFile.h"
#include "ProcessUtil.h"
#include "RegularFile.h"
#include "UserFolders.h"

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

namespace {

// The desktop entry's file name, which is also the handler name written into and looked for in
// mimeapps.list.
constexpr const char* kDesktopId = "ZorvanePlayer.desktop";
constexpr const char* kDefaults = "Default Applications";
// The longest part after the dot, so IsExtension accepts at most 33 characters: ".264" (4) passes,
// while "." and a 34-character text fail.
constexpr size_t kMaxExtension = 32;

std::string DataHome()
{
    return CUserFolders::DataHome();
}

std::string DesktopFile()
{
    const std::string home = DataHome();
    // An empty result, when the data folder is unknown, makes ReadText give empty text and
    // WriteText fail.
    return home.empty() ? std::string() : home + "/applications/" + kDesktopId;
}

std::string MimeApps()
{
    const std::string home = CUserFolders::ConfigHome();
    return home.empty() ? std::string() : home + "/mimeapps.list";
}

std::string PackageFile(const std::string& typeName)
{
    const std::string home = DataHome();
    // The substring skips the 12 characters of "application/", so the type name "ZORVANE.264"
    // gives the file "x-zorvane-264.xml".
    return home.empty() ? std::string() : home + "/mime/packages/" + MimeTypeOf(typeName).substr(12) + ".xml";
}

std::string ReadText(const std::string& path)
{
    off_t size = 0;
    const CFileDescriptor file = path.empty() ? CFileDescriptor() : OpenRegularFile(path.c_str(), O_RDONLY, &size);
    // A missing or unopenable file, or one over 1 MiB, reads as empty text, which every caller
    // treats as a file with no entries.
    if (!file.IsOpen() || size > (1 << 20)) return {};
    std::string text(static_cast<size_t>(size), '\0');
    return ReadFileExactly(file.Get(), 0, text.data(), text.size()) ? text : std::string();
}

bool WriteText(const std::string& path, const std::string& text)
{
    // Parent folders are made first, since a user may not yet have an applications or
    // mime/packages folder.
    if (path.empty() || !CUserFolders::MakeFolders(std::filesystem::path(path).parent_path().string())) return false;
    CReplacementFile file;
    return file.Open(path, 0644) && WriteAllBytes(file.Get(), text.data(), text.size()) && file.Commit();
}

std::string EscapeXml(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A desktop entry string value: backslashes doubled, line breaks escaped.
std::string EscapeDesktopValue(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\r') {
            escaped += "\\r";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// The value of a key in the desktop entry's text; empty when missing.
std::string DesktopValue(const std::string& text, const std::string& key)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // Only a line that starts with the key and '=' matches, with no spaces allowed around '=';
        // the first such line wins.
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return {};
}

std::vector<std::string> SplitList(const std::string& list)
{
    std::vector<std::string> items;
    std::istringstream parts(list);
    std::string item;
    while (std::getline(parts, item, ';')) {
        // Empty items are dropped, so "a;;b;" gives two items and a trailing ';' is harmless.
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

std::string JoinList(const std::vector<std::string>& items)
{
    std::string list;
    // Every item, the last included, ends with ';' as desktop entry lists are written.
    for (const std::string& item : items) list += item + ";";
    return list;
}

std::string DesktopEntry(const std::string& programPath, const std::string& iconPath,
                         const std::vector<std::string>& types)
{
    return "[Desktop Entry]\nType=Application\nName=ZorvanePlayer\nExec=" + DesktopExecOf(programPath) +
           "\nIcon=" + EscapeDesktopValue(iconPath) + "\nTerminal=false\nMimeType=" + JoinList(types) + "\n";
}

// Tells the desktop that types and entries changed (when its tools are
// there; a desktop without them reads the files when it next looks).
void NotifyDesktop()
{
    const std::string home = DataHome();
    if (home.empty()) return;
    RunProgram(nullptr, ("update-mime-database \"" + home + "/mime\"").c_str());
    RunProgram(nullptr, ("update-desktop-database \"" + home + "/applications\"").c_str());
}

} // namespace

bool IsExtension(const std::string& extension)
{
    if (extension.size() < 2 || extension.size() > kMaxExtension + 1 || extension[0] != '.') return false;
    return std::all_of(extension.begin() + 1, extension.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '+' || c == '-';
    });
}

std::string MimeTypeOf(const std::string& typeName)
{
    std::string name;
    for (const char c : typeName)
        name += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return "application/x-" + name;
}

std::string DesktopExecOf(const std::string& programPath)
{
    // Inside double quotes '"', '`', '$' and '\' take a backslash; '%' is
    // doubled; then the value's own escapes double every backslash.
    std::string quoted = "\"";
    // Worked example: "/opt/a$b" becomes "/opt/a\$b" inside quotes, and the value escaping then
    // doubles that backslash, giving "/opt/a\\$b" %f.
    for (const char c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    return EscapeDesktopValue(quoted + "\"") + " %f";
}

int IsFileAssociated(const std::string& extension, const std::string& typeName, const std::string& programPath)
{
    if (!IsExtension(extension)) return 0;
    const std::string mime = MimeTypeOf(typeName);
    // The package is checked by substring: it must declare this type and carry this extension's
    // glob.
    const std::string package = ReadText(PackageFile(typeName));
    if (package.find("type=\"" + mime + "\"") == std::string::npos ||
        package.find("pattern=\"*" + extension + "\"") == std::string::npos)
        return 0;
    const std::optional<std::string> defaults =
        CIniFile::Load(MimeApps()).value_or(CIniFile{}).GetValue(kDefaults, mime);
    const std::vector<std::string> handlers = SplitList(defaults.value_or(""));
    // Only this entry at the head of the default list counts; another program listed ahead of it
    // means not associated.
    if (handlers.empty() || handlers.front() != kDesktopId) return 0;
    const std::string desktop = ReadText(DesktopFile());
    const std::vector<std::string> types = SplitList(DesktopValue(desktop, "MimeType"));
    // Exec must equal what DesktopExecOf gives for this path now, so a program moved since it was
    // registered reads as not associated.
    if (DesktopValue(desktop, "Exec") != DesktopExecOf(programPath)) return 0;
    return std::find(types.begin(), types.end(), mime) != types.end() ? 1 : 0;
}

bool RegisterFileAssociation(const std::string& extension, const std::string& programPath,
                             const std::string& typeName, const std::string& iconPath,
                             const std::string& description)
{
    if (!IsExtension(extension)) return false;
    const std::string mime = MimeTypeOf(typeName);
    const std::string package = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                "  <mime-type type=\"" +
                                mime + "\">\n    <comment>" + EscapeXml(description) +
                                "</comment>\n    <glob pattern=\"*" + extension +
                                "\"/>\n  </mime-type>\n</mime-info>\n";
    // Types already in the entry are kept, and this one is added once, so registering a second
    // type does not drop the first.
    std::vector<std::string> types = SplitList(DesktopValue(ReadText(DesktopFile()), "MimeType"));
    if (std::find(types.begin(), types.end(), mime) == types.end()) types.push_back(mime);
    std::optional<CIniFile> mimeApps = CIniFile::Load(MimeApps());
    // When Load gives nothing, false comes back before any file is written.
    if (!mimeApps) return false;
    // The default becomes this entry alone and replaces any handlers listed before it for the
    // type.
    mimeApps->SetValue(kDefaults, mime, std::string(kDesktopId) + ";");
    // The && chain stops at the first failed write, so later files stay as they were.
    const bool written = WriteText(PackageFile(typeName), package) &&
                         WriteText(DesktopFile(), DesktopEntry(programPath, iconPath, types)) &&
                         WriteText(MimeApps(), mimeApps->Serialize());
    NotifyDesktop();
    return written;
}

bool RemoveFileAssociation(const std::string& extension, const std::string& typeName)
{
    if (!IsExtension(extension)) return false;
    const std::string mime = MimeTypeOf(typeName);
    std::error_code error;
    // filesystem::remove reports no error for a file that is already gone, so a missing package
    // still counts as done.
    std::filesystem::remove(PackageFile(typeName), error);
    bool done = !error;
    if (std::optional<CIniFile> mimeApps = CIniFile::Load(MimeApps())) {
        const std::vector<std::string> handlers =
            SplitList(mimeApps->GetValue(kDefaults, mime).value_or(""));
        // The default is deleted only while this entry leads it, so a default another program set
        // stays.
        if (!handlers.empty() && handlers.front() == kDesktopId) {
            mimeApps->DeleteKey(kDefaults, mime);
            // The write comes before "&& done", so it still runs after an earlier failure.
            done = WriteText(MimeApps(), mimeApps->Serialize()) && done;
        }
    } else {
        done = false;
    }
    const std::string desktop = ReadText(DesktopFile());
    std::vector<std::string> types = SplitList(DesktopValue(desktop, "MimeType"));
    types.erase(std::remove(types.begin(), types.end(), mime), types.end());
    // With no types left the entry file is deleted; otherwise only its MimeType line is replaced
    // and its other keys stay as they are.
    if (types.empty()) {
        std::filesystem::remove(DesktopFile(), error);
        done = !error && done;
    } else {
        // Only the type list changes.
        std::string rewritten = desktop;
        const std::string old = "MimeType=" + DesktopValue(desktop, "MimeType");
        rewritten.replace(rewritten.find(old), old.size(), "MimeType=" + JoinList(types));
        done = WriteText(DesktopFile(), rewritten) && done;
    }
    NotifyDesktop();
    return done;
}
