#pragma once

// One ini file held as its lines, with the Windows private-profile rules:
// section and key names match without regard to ASCII case, the first
// matching section and key win, blanks around names and values are dropped,
// one pair of matching quotes around a value is removed, lines starting with
// ';' are comments. Edits keep every other line as it was and the file's
// encoding (UTF-8, UTF-8 with BOM, or UTF-16LE with BOM).
//
// A value reads back as the one value written. One that its line would not
// give back as it stands (a line break, which would make lines, sections
// and keys of its own; blanks at its ends; quotes around it; bytes that are
// not UTF-8 in a UTF-16 file) is written as a MIME encoded word,
// "=?UTF-8?Q?...?=", and such a word reads as the value it spells. Every
// other value is written as it stands, so that other programs read it as
// before, and every other text reads as it stands.
//
// Sections and keys are indexed when the file is parsed, so a look-up
// costs the same in a large file as in a small one; parsing and indexing
// cost what the file's size does, whatever its lines hold. An edit changes
// the index of its own section and moves the sections after it, without
// indexing the file again. A section or key name longer than kMaxNameLength
// bytes names nothing that can be read (its line is kept): no program's name is that
// long, and a hostile file's would cost each look-up as much.

#include "WinExport.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class WINPORT_API CIniFile
{
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le };

    // Parses the bytes of a file; anything parses (unknown lines are kept).
    static CIniFile Parse(std::string_view bytes);
    // Reads a file; a missing file gives an empty one. Nothing when the file
    // exists but cannot be read or is larger than kMaxFileSize, so that a
    // writer never replaces what it could not read.
    static std::optional<CIniFile> Load(const std::string& path);
    static constexpr size_t kMaxFileSize = 16u << 20;
    // The bytes of a file as Load reads them; nothing when it cannot be
    // read (errno ENOENT for a missing file) or is too large.
    static std::optional<std::string> ReadBytes(const std::string& path);
    static constexpr size_t kMaxNameLength = 1024;

    std::optional<std::string> GetValue(std::string_view section, std::string_view key) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;

    // Replaces the first matching key, or adds it at the end of the section,
    // or adds the section at the end of the file.
    void SetValue(std::string_view section, std::string_view key, std::string_view value);
    void DeleteKey(std::string_view section, std::string_view key);
    void DeleteSection(std::string_view section);

    std::string Serialize() const;
    // Writes through a temporary file and a rename, so a reader never sees
    // half a file. Keeps the permissions of an existing file. A link the
    // user placed at the path is written through to the file it leads to
    // (CReplacementFile::Links::WriteThrough); any other link is refused.
    bool Save(const std::string& path) const;

    Encoding GetEncoding() const { return m_encoding; }

private:
    struct Line
    {
        std::string text; // without the line ending
    };
    // Index range [begin, end) of a section's body lines, after its header.
    struct SectionRange
    {
        size_t header;
        size_t begin;
        size_t end;
    };

    // A key of a section: the section's number in m_ranges and the key's
    // name (lower-case).
    struct KeyName
    {
        size_t section;
        std::string name;
        bool operator==(const KeyName& other) const = default;
    };
    struct KeyNameHash
    {
        size_t operator()(const KeyName& key) const;
    };

    // The first section of a name, nothing when there is none.
    std::optional<size_t> FindSection(std::string_view section) const;
    std::optional<size_t> FindKey(std::string_view section, std::string_view key) const;
    void BuildIndex();
    // The keys of one section into the index, or out of it.
    void IndexKeysOf(size_t section);
    void ForgetKeysOf(size_t section);
    // The section's end, and the sections after it, moved by lines added
    // to or removed from the section.
    void MoveSectionsAfter(size_t section, std::ptrdiff_t by);
    // Whether the line reads as a key (not as a section header or other line).
    bool IsKeyLine(size_t line) const;

    std::vector<Line> m_lines;
    // The first section of each name (lower-case), as its number in
    // m_ranges, and the first line of each key in it, counted from the
    // section's first line after its header (so that lines added to or
    // removed from one section move no key of another).
    std::unordered_map<std::string, size_t> m_sections;
    std::vector<SectionRange> m_ranges;
    std::unordered_map<KeyName, size_t, KeyNameHash> m_keys;
    Encoding m_encoding = Encoding::Utf8;
    std::string m_newline = "\n";
    bool m_finalNewline = true;
};
