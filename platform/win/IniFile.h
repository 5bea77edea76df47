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
// The file is held as its text, once, and a line as its place in it; the
// index of sections, and of the keys of sections of more than a few lines,
// is kept in open tables of their places, so that what a file costs in
// memory is a small multiple of its size whatever its lines hold. Sections
// and keys are indexed when the file is parsed, so a look-up costs the
// same in a large file as in a small one (a section of a few lines is
// read through); parsing and indexing cost what the file's size does. An
// edit costs what its own line (and, for a deleted key, its own section)
// does: a changed line is kept aside, an added key follows its section's
// last key where the file is written, and no other line or index entry
// moves. Deleting a section, or an edit whose names change the lines they
// make (a key that reads as a section header), reads the file again as it
// will be written. A section or key name longer than kMaxNameLength bytes
// names nothing that can be read (its line is kept): no program's name is
// that long, and a hostile file's would cost each look-up as much.

#include "WinExport.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class WINPORT_API CIniFile
{
public:
    enum class Encoding { Utf8, Utf8Bom, Utf16Le };

    // Parses the bytes of a file; anything of up to 4 GiB parses (unknown
    // lines are kept). Take keeps the bytes it is given instead of a copy.
    static CIniFile Parse(std::string_view bytes);
    static CIniFile Take(std::string bytes);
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
    // Writes bytes (a Serialize) to the path as Save does.
    static bool SaveBytes(const std::string& path, std::string_view bytes);

    Encoding GetEncoding() const { return m_encoding; }

private:
    static constexpr uint32_t kNone = UINT32_MAX;

    // A line: `size` bytes of m_text from `at`, or, once written,
    // m_written[at] (flag kWritten).
    struct Line
    {
        uint32_t at;
        uint32_t size;
    };
    enum LineFlag : uint8_t
    {
        kWritten = 1, // its text is m_written[at]
        kGone = 2,    // deleted
        kPlaced = 4,  // a key added to a section: written after its section's anchor, not in order
        kAnchor = 8,  // the keys added to its section are written after it
        kIndexed = 16, // a section header whose section's keys are indexed
    };
    // Sections of up to this many lines are read through for a key.
    static constexpr uint32_t kUnindexedLines = 16;
    // A section that is the first of its name: its header line and the
    // lines of m_lines after it up to `end`, then the keys added to it
    // (m_added[added], written after its anchor line).
    struct Section
    {
        uint32_t header;
        uint32_t end;
        uint32_t added = kNone;
    };
    // Open tables (linear probing, a power of two long, at most half full)
    // of the first section of each name and the first line of each key of
    // an indexed section; a slot is empty when its section is kNone. The
    // hash is of the name in lower case (and, for a key, its section's
    // number).
    struct SectionSlot
    {
        uint32_t hash;
        uint32_t section;
    };
    struct KeySlot
    {
        uint32_t hash;
        uint32_t section;
        uint32_t line;
    };

    // Takes the text as the file's lines and indexes them.
    void ReadText(std::string text);
    std::string_view TextOf(uint32_t line) const;
    uint32_t AddLine(std::string text, uint8_t flags);
    void ReplaceLine(uint32_t line, std::string text);
    bool Has(uint32_t line, LineFlag flag) const { return (m_flags[line] & flag) != 0; }
    // Calls `use` with each line of the file in the order it is written,
    // deleted ones left out.
    template <typename Use> void ForEachLine(Use use) const;
    // The same for the lines of one section after its header.
    template <typename Use> void ForEachLineOf(uint32_t section, Use use) const;

    void BuildIndex();
    // Reads the file again as it will be written: after edits that change
    // which lines are what.
    void Reread();
    std::optional<uint32_t> FindSection(std::string_view section) const;
    std::optional<uint32_t> FindLowerSection(std::string_view lowerName) const;
    std::optional<uint32_t> FindKey(std::string_view section, std::string_view key) const;
    // The slot of the section or key of the name (in lower case), or the
    // empty slot where it would go.
    size_t SectionSlotOf(std::string_view lowerName, uint32_t hash) const;
    size_t KeySlotOf(uint32_t section, std::string_view lowerName, uint32_t hash) const;
    std::optional<size_t> FindKeySlot(uint32_t section, std::string_view lowerName) const;
    // Indexes a section from its header line, unless one of its name is
    // indexed already; its number, or nothing.
    std::optional<uint32_t> IndexSection(uint32_t header, std::string_view lowerName);
    // Indexes the line as a key of the section, unless one of its name is
    // indexed already or it is no key.
    void IndexKey(uint32_t section, uint32_t line, std::string& lowerName);
    // Indexes the keys of a section once it has more than a few lines.
    void IndexKeysOf(uint32_t section);
    // The first line of the key in the section, deleted ones left out.
    std::optional<uint32_t> FirstLineOf(uint32_t section, std::string_view lowerName) const;
    void EraseKeySlot(size_t slot);
    // Whether the line reads as a key (not as a section header or other line).
    bool IsKeyLine(uint32_t line) const;

    std::string m_text; // the file's text as parsed (UTF-8)
    std::vector<Line> m_lines;
    std::vector<uint8_t> m_flags;         // a LineFlag set per line
    std::vector<std::string> m_written;   // lines written since parsing
    std::vector<Section> m_sections;
    std::vector<std::vector<uint32_t>> m_added;          // keys added to a section, in order
    std::unordered_map<uint32_t, uint32_t> m_anchors;    // anchor line -> m_added entry
    std::vector<SectionSlot> m_sectionSlots;
    size_t m_sectionCount = 0; // slots in use
    std::vector<KeySlot> m_keySlots;
    size_t m_keyCount = 0;
    Encoding m_encoding = Encoding::Utf8;
    std::string m_newline = "\n";
    bool m_finalNewline = true;
};
