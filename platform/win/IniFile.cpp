#include "IniFile.h"

#include "RegularFile.h"
#include "UnicodeText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The index's form of a section or key name; nothing for a name too long
// to be one.
std::optional<std::string> IndexName(std::string_view name)
{
    name = Trim(name);
    if (name.size() > CIniFile::kMaxNameLength) return std::nullopt;
    std::string lower(name);
    for (char& c : lower) c = AsciiLower(c);
    return lower;
}

// "[name]" gives name; a header without its closing bracket names the rest of the line.
std::optional<std::string_view> SectionHeaderName(std::string_view line)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[') return std::nullopt;
    line.remove_prefix(1);
    const size_t close = line.find(']');
    return Trim(close == std::string_view::npos ? line : line.substr(0, close));
}

struct KeyValue
{
    std::string_view key;
    std::string_view value;
};

std::optional<KeyValue> ParseKeyLine(std::string_view line)
{
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return KeyValue{Trim(trimmed.substr(0, eq)), Trim(trimmed.substr(eq + 1))};
}

std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// A value its line would not give back is written as a MIME encoded word in
// the Q form: "=?UTF-8?Q?" and "?=" around the value's bytes, a space as
// '_', and '=', '?', '_' and every byte outside printable ASCII as '=' and
// two hex digits. The text of one line, without blanks at its ends or quotes
// around it.
constexpr std::string_view kWordStart = "=?UTF-8?Q?";
constexpr std::string_view kWordEnd = "?=";

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    c = AsciiLower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

bool IsWordByte(char c)
{
    return c > ' ' && c < 0x7F && c != '=' && c != '?' && c != '_';
}

std::string EncodeWord(std::string_view value)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string word(kWordStart);
    for (const char c : value) {
        if (c == ' ') {
            word += '_';
        } else if (IsWordByte(c)) {
            word += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            word += '=';
            word += kHex[byte >> 4];
            word += kHex[byte & 0xF];
        }
    }
    return word += kWordEnd;
}

// The value an encoded word spells; nothing for any other text, which is a
// value as it stands.
std::optional<std::string> DecodeWord(std::string_view text)
{
    const auto startsWord = [&] {
        for (size_t i = 0; i < kWordStart.size(); ++i)
            if (AsciiLower(text[i]) != AsciiLower(kWordStart[i])) return false;
        return true;
    };
    if (text.size() < kWordStart.size() + kWordEnd.size() || !startsWord() || !text.ends_with(kWordEnd))
        return std::nullopt;
    text = text.substr(kWordStart.size(), text.size() - kWordStart.size() - kWordEnd.size());
    std::string value;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_') {
            value += ' ';
        } else if (text[i] == '=') {
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            value += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (IsWordByte(text[i])) {
            value += text[i];
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// The value that the text after a key's '=' reads as.
std::string ReadValue(std::string_view text)
{
    const std::string_view raw = Unquote(Trim(text));
    std::optional<std::string> decoded = DecodeWord(raw);
    return decoded ? std::move(*decoded) : std::string(raw);
}

std::string Utf16LeBytesToUtf8(std::string_view bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return Utf16ToUtf8(units);
}

std::string Utf8ToUtf16LeBytes(std::string_view text)
{
    const std::u16string units = Utf8ToUtf16(text);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    return bytes;
}

// What to write after a key's '=' so that the line reads back as the value:
// the value as it stands where it does, so that other programs read it as
// before, else its encoded word (a line break would start lines of their
// own, blanks at the ends and quotes around it would be dropped, a UTF-16
// file cannot hold bytes that are not UTF-8).
std::string ValueText(std::string_view value, CIniFile::Encoding encoding)
{
    const bool oneLine = value.find_first_of("\r\n") == std::string_view::npos;
    const bool held = encoding != CIniFile::Encoding::Utf16Le || Utf16ToUtf8(Utf8ToUtf16(value)) == value;
    if (oneLine && held && ReadValue(value) == value) return std::string(value);
    return EncodeWord(value);
}

// The index's form of a name into `lower`: blanks trimmed, in lower
// case; false for a name too long to be one.
bool LowerName(std::string_view name, std::string& lower)
{
    name = Trim(name);
    if (name.size() > CIniFile::kMaxNameLength) return false;
    lower.assign(name);
    for (char& c : lower) c = AsciiLower(c);
    return true;
}

bool EqualsLower(std::string_view text, std::string_view lower)
{
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (AsciiLower(text[i]) != lower[i]) return false;
    return true;
}

uint32_t Fold(uint64_t hash)
{
    return static_cast<uint32_t>(hash ^ (hash >> 32));
}

uint32_t SectionHash(std::string_view lower)
{
    return Fold(std::hash<std::string_view>()(lower));
}

uint32_t KeyHash(uint32_t section, std::string_view lower)
{
    uint64_t hash = std::hash<std::string_view>()(lower);
    hash ^= (section + 0x9E3779B97F4A7C15u) * 0xBF58476D1CE4E5B9u;
    return Fold(hash ^ (hash >> 29));
}

// An open table's slots (SectionSlot or KeySlot), a power of two long: the
// slot's place among them, probed on from its hash's.
template <typename Slot> void Place(std::vector<Slot>& slots, const Slot& slot, uint32_t none)
{
    const size_t mask = slots.size() - 1;
    for (size_t i = slot.hash & mask;; i = (i + 1) & mask) {
        if (slots[i].section == none) {
            slots[i] = slot;
            return;
        }
    }
}

// Room for one more slot in a table of `count`, kept at most half full.
template <typename Slot> void MakeRoom(std::vector<Slot>& slots, size_t count, uint32_t none)
{
    if ((count + 1) * 2 <= slots.size()) return;
    Slot empty{};
    empty.section = none;
    std::vector<Slot> larger(std::max<size_t>(16, slots.size() * 2), empty);
    for (const Slot& slot : slots)
        if (slot.section != none) Place(larger, slot, none);
    slots.swap(larger);
}

} // namespace

CIniFile CIniFile::Parse(std::string_view bytes)
{
    return Take(std::string(bytes));
}

CIniFile CIniFile::Take(std::string bytes)
{
    CIniFile ini;
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        ini.m_encoding = Encoding::Utf16Le;
        text = Utf16LeBytesToUtf8(std::string_view(bytes).substr(2));
        bytes = std::string();
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        ini.m_encoding = Encoding::Utf8Bom;
        bytes.erase(0, 3);
        text = std::move(bytes);
    } else {
        text = std::move(bytes);
    }
    if (text.find("\r\n") != std::string::npos) ini.m_newline = "\r\n";
    ini.m_finalNewline = text.empty() || text.back() == '\n';
    ini.ReadText(std::move(text));
    return ini;
}

void CIniFile::ReadText(std::string text)
{
    // Places in the text are 32-bit.
    if (text.size() > UINT32_MAX) text.clear();
    m_text = std::move(text);
    m_lines.clear();
    m_written.clear();
    // Room for the lines of a few edits, so that the first of them does not
    // copy every line.
    constexpr size_t kEditRoom = 64;
    const size_t lines = static_cast<size_t>(std::count(m_text.begin(), m_text.end(), '\n')) + 1;
    m_lines.reserve(lines + kEditRoom);
    m_flags.reserve(lines + kEditRoom);
    size_t start = 0;
    while (start < m_text.size()) {
        size_t end = m_text.find('\n', start);
        if (end == std::string::npos) end = m_text.size();
        // Every carriage return before the line end belongs to the line break:
        // one kept would be written back before the newline and read again as
        // a CRLF break, so the line would change between writing and reading.
        size_t stop = end;
        while (stop > start && m_text[stop - 1] == '\r') --stop;
        m_lines.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(stop - start)});
        start = end + 1;
    }
    m_flags.assign(m_lines.size(), 0);
    BuildIndex();
}

std::optional<CIniFile> CIniFile::Load(const std::string& path)
{
    const std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes) {
        if (errno == ENOENT) return CIniFile{};
        return std::nullopt;
    }
    return Take(std::move(*bytes));
}

std::optional<std::string> CIniFile::ReadBytes(const std::string& path)
{
    off_t size = 0;
    CFileDescriptor file = OpenRegularFile(path.c_str(), O_RDONLY, &size);
    if (!file.IsOpen()) return std::nullopt;
    if (size < 0 || static_cast<size_t>(size) > kMaxFileSize) {
        errno = EFBIG;
        return std::nullopt;
    }
    // Read into its place at once; a byte more tells a file that grew since
    // it was measured.
    std::string bytes(static_cast<size_t>(size) + 1, '\0');
    size_t held = 0;
    for (;;) {
        if (held == bytes.size()) bytes.resize(std::min(2 * bytes.size(), kMaxFileSize + 1));
        const ssize_t n = read(file.Get(), bytes.data() + held, bytes.size() - held);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        held += static_cast<size_t>(n);
        if (held > kMaxFileSize) {
            errno = EFBIG;
            return std::nullopt;
        }
    }
    bytes.resize(held);
    return bytes;
}

std::string_view CIniFile::TextOf(uint32_t line) const
{
    const Line& place = m_lines[line];
    if (Has(line, kWritten)) return m_written[place.at];
    return std::string_view(m_text.data() + place.at, place.size);
}

uint32_t CIniFile::AddLine(std::string text, uint8_t flags)
{
    const auto line = static_cast<uint32_t>(m_lines.size());
    m_lines.push_back({static_cast<uint32_t>(m_written.size()), 0});
    m_flags.push_back(static_cast<uint8_t>(flags | kWritten));
    m_written.push_back(std::move(text));
    return line;
}

void CIniFile::ReplaceLine(uint32_t line, std::string text)
{
    m_lines[line] = {static_cast<uint32_t>(m_written.size()), 0};
    m_flags[line] |= kWritten;
    m_written.push_back(std::move(text));
}

template <typename Use> void CIniFile::ForEachLine(Use use) const
{
    for (uint32_t i = 0; i < m_lines.size(); ++i) {
        if (Has(i, kPlaced)) continue;
        if (!Has(i, kGone)) use(i);
        if (Has(i, kAnchor)) {
            for (const uint32_t added : m_added[m_anchors.at(i)])
                if (!Has(added, kGone)) use(added);
        }
    }
}

template <typename Use> void CIniFile::ForEachLineOf(uint32_t section, Use use) const
{
    const Section& range = m_sections[section];
    const auto added = [&] {
        for (const uint32_t line : m_added[range.added])
            if (!Has(line, kGone)) use(line);
    };
    if (Has(range.header, kAnchor)) added();
    for (uint32_t i = range.header + 1; i < range.end; ++i) {
        if (!Has(i, kGone)) use(i);
        if (Has(i, kAnchor)) added();
    }
}

void CIniFile::BuildIndex()
{
    m_sections.clear();
    m_added.clear();
    m_anchors.clear();
    m_keySlots.clear();
    m_keyCount = 0;
    // Every section header, with the line that ends its section; then into
    // the table in their order, the slots of the next few looked up ahead,
    // so that a large file's headers cost a pass over its text and the
    // table's memory, not a wait on each slot; those that are not the first
    // of their name (or whose names are too long to be one) go again.
    for (uint32_t i = 0; i < m_lines.size(); ++i) {
        if (!SectionHeaderName(TextOf(i))) continue;
        if (!m_sections.empty()) m_sections.back().end = i;
        m_sections.push_back({i, static_cast<uint32_t>(m_lines.size())});
    }
    size_t slots = 16;
    while (slots < 2 * m_sections.size()) slots *= 2;
    m_sectionSlots.assign(slots, SectionSlot{0, kNone});
    m_sectionCount = 0;
    constexpr size_t kAhead = 8;
    // The names in lower case and their hashes of the sections from n on,
    // section n's at n % their count; no hash for a name too long to be one.
    struct Name
    {
        std::string lower;
        std::optional<uint32_t> hash;
    };
    std::array<Name, kAhead + 1> names;
    const auto nameOf = [&](size_t section) {
        Name& name = names[section % names.size()];
        name.hash = LowerName(*SectionHeaderName(TextOf(m_sections[section].header)), name.lower)
                        ? std::optional(SectionHash(name.lower))
                        : std::nullopt;
        return name.hash;
    };
    for (size_t n = 0; n < kAhead && n < m_sections.size(); ++n) nameOf(n);
    size_t kept = 0;
    for (size_t n = 0; n < m_sections.size(); ++n) {
        if (n + kAhead < m_sections.size()) {
            if (const std::optional<uint32_t> ahead = nameOf(n + kAhead))
                __builtin_prefetch(&m_sectionSlots[*ahead & (slots - 1)]);
        }
        const Name& name = names[n % names.size()];
        if (!name.hash) continue;
        const size_t slot = SectionSlotOf(name.lower, *name.hash);
        if (m_sectionSlots[slot].section != kNone) continue;
        m_sectionSlots[slot] = {*name.hash, static_cast<uint32_t>(kept)};
        ++m_sectionCount;
        m_sections[kept++] = m_sections[n];
    }
    m_sections.resize(kept);
    for (uint32_t section = 0; section < m_sections.size(); ++section)
        IndexKeysOf(section);
}

void CIniFile::Reread()
{
    std::string text;
    ForEachLine([&](uint32_t line) {
        text += TextOf(line);
        text += '\n';
    });
    ReadText(std::move(text));
}

std::optional<uint32_t> CIniFile::IndexSection(uint32_t header, std::string_view lowerName)
{
    MakeRoom(m_sectionSlots, m_sectionCount, kNone);
    const uint32_t hash = SectionHash(lowerName);
    const size_t slot = SectionSlotOf(lowerName, hash);
    if (m_sectionSlots[slot].section != kNone) return std::nullopt;
    const auto section = static_cast<uint32_t>(m_sections.size());
    m_sections.push_back({header, static_cast<uint32_t>(m_lines.size())});
    m_sectionSlots[slot] = {hash, section};
    ++m_sectionCount;
    return section;
}

void CIniFile::IndexKeysOf(uint32_t section)
{
    const Section& range = m_sections[section];
    const size_t lines = range.end - range.header - 1 + (range.added == kNone ? 0 : m_added[range.added].size());
    if (Has(range.header, kIndexed) || lines <= kUnindexedLines) return;
    m_flags[range.header] |= kIndexed;
    std::string lower;
    ForEachLineOf(section, [&](uint32_t line) { IndexKey(section, line, lower); });
}

void CIniFile::IndexKey(uint32_t section, uint32_t line, std::string& lowerName)
{
    const auto kv = ParseKeyLine(TextOf(line));
    if (!kv || !LowerName(kv->key, lowerName)) return;
    MakeRoom(m_keySlots, m_keyCount, kNone);
    const uint32_t hash = KeyHash(section, lowerName);
    const size_t slot = KeySlotOf(section, lowerName, hash);
    if (m_keySlots[slot].section != kNone) return;
    m_keySlots[slot] = {hash, section, line};
    ++m_keyCount;
}

std::optional<uint32_t> CIniFile::FirstLineOf(uint32_t section, std::string_view lowerName) const
{
    std::optional<uint32_t> first;
    ForEachLineOf(section, [&](uint32_t line) {
        if (first) return;
        const auto kv = ParseKeyLine(TextOf(line));
        if (kv && EqualsLower(kv->key, lowerName)) first = line;
    });
    return first;
}

void CIniFile::EraseKeySlot(size_t slot)
{
    // Later slots of the run move up, unless their own place lies between
    // the hole and them: no probe then passes an empty slot before its key.
    const size_t mask = m_keySlots.size() - 1;
    size_t hole = slot;
    for (size_t i = (hole + 1) & mask; m_keySlots[i].section != kNone; i = (i + 1) & mask) {
        const size_t home = m_keySlots[i].hash & mask;
        const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
        if (!stays) {
            m_keySlots[hole] = m_keySlots[i];
            hole = i;
        }
    }
    m_keySlots[hole].section = kNone;
    --m_keyCount;
}

bool CIniFile::IsKeyLine(uint32_t line) const
{
    return !SectionHeaderName(TextOf(line)) && ParseKeyLine(TextOf(line));
}

std::optional<uint32_t> CIniFile::FindSection(std::string_view section) const
{
    std::string lower;
    if (!LowerName(section, lower)) return std::nullopt;
    return FindLowerSection(lower);
}

std::optional<uint32_t> CIniFile::FindLowerSection(std::string_view lowerName) const
{
    if (m_sectionSlots.empty()) return std::nullopt;
    const size_t slot = SectionSlotOf(lowerName, SectionHash(lowerName));
    if (m_sectionSlots[slot].section == kNone) return std::nullopt;
    return m_sectionSlots[slot].section;
}

size_t CIniFile::SectionSlotOf(std::string_view lowerName, uint32_t hash) const
{
    const size_t mask = m_sectionSlots.size() - 1;
    size_t i = hash & mask;
    for (; m_sectionSlots[i].section != kNone; i = (i + 1) & mask) {
        const SectionSlot& slot = m_sectionSlots[i];
        if (slot.hash == hash && EqualsLower(*SectionHeaderName(TextOf(m_sections[slot.section].header)), lowerName))
            break;
    }
    return i;
}

size_t CIniFile::KeySlotOf(uint32_t section, std::string_view lowerName, uint32_t hash) const
{
    const size_t mask = m_keySlots.size() - 1;
    size_t i = hash & mask;
    for (; m_keySlots[i].section != kNone; i = (i + 1) & mask) {
        const KeySlot& slot = m_keySlots[i];
        if (slot.hash == hash && slot.section == section &&
            EqualsLower(ParseKeyLine(TextOf(slot.line))->key, lowerName))
            break;
    }
    return i;
}

std::optional<size_t> CIniFile::FindKeySlot(uint32_t section, std::string_view lowerName) const
{
    if (m_keySlots.empty()) return std::nullopt;
    const size_t slot = KeySlotOf(section, lowerName, KeyHash(section, lowerName));
    if (m_keySlots[slot].section == kNone) return std::nullopt;
    return slot;
}

std::optional<uint32_t> CIniFile::FindKey(std::string_view section, std::string_view key) const
{
    const std::optional<uint32_t> number = FindSection(section);
    std::string lower;
    if (!number || !LowerName(key, lower)) return std::nullopt;
    if (!Has(m_sections[*number].header, kIndexed)) return FirstLineOf(*number, lower);
    const std::optional<size_t> slot = FindKeySlot(*number, lower);
    if (!slot) return std::nullopt;
    return m_keySlots[*slot].line;
}

std::optional<std::string> CIniFile::GetValue(std::string_view section, std::string_view key) const
{
    const auto line = FindKey(section, key);
    if (!line) return std::nullopt;
    return ReadValue(ParseKeyLine(TextOf(*line))->value);
}

std::vector<std::string> CIniFile::SectionNames() const
{
    std::vector<std::string> names;
    ForEachLine([&](uint32_t line) {
        const auto name = SectionHeaderName(TextOf(line));
        if (name && name->size() <= kMaxNameLength) names.emplace_back(*name);
    });
    return names;
}

std::vector<std::string> CIniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    if (const auto number = FindSection(section)) {
        ForEachLineOf(*number, [&](uint32_t line) {
            const auto kv = ParseKeyLine(TextOf(line));
            if (kv && kv->key.size() <= kMaxNameLength) names.emplace_back(kv->key);
        });
    }
    return names;
}

void CIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string text = ValueText(value, m_encoding);
    std::string line = std::string(Trim(key)) + "=" + text;
    std::string lower;
    const std::optional<uint32_t> found = FindSection(section);
    if (!found) {
        const uint32_t header = AddLine("[" + std::string(Trim(section)) + "]", 0);
        const uint32_t first = AddLine(std::move(line), 0);
        // The lines are what they were meant to be unless the names hold
        // what ends a name or starts another line; then the file is read
        // anew, as it will be.
        const auto name = SectionHeaderName(TextOf(header));
        const std::optional<std::string> indexName = IndexName(section);
        if (!name || IndexName(*name) != indexName || !IsKeyLine(first)) {
            Reread();
            return;
        }
        // A name too long to be read is not indexed.
        if (!indexName) return;
        IndexSection(header, *indexName);
    } else if (const auto index = FindKey(section, key)) {
        // The key keeps the spelling the file gave it.
        ReplaceLine(*index, std::string(ParseKeyLine(TextOf(*index))->key) + "=" + text);
    } else {
        // After the section's last key, so trailing blank lines and comments
        // stay below it; the keys added later follow it there. No other
        // line moves.
        if (m_sections[*found].added == kNone) {
            uint32_t anchor = m_sections[*found].header;
            ForEachLineOf(*found, [&](uint32_t i) {
                if (ParseKeyLine(TextOf(i))) anchor = i;
            });
            m_flags[anchor] |= kAnchor;
            m_sections[*found].added = static_cast<uint32_t>(m_added.size());
            m_anchors.emplace(anchor, m_sections[*found].added);
            m_added.emplace_back();
        }
        const uint32_t added = AddLine(std::move(line), kPlaced);
        m_added[m_sections[*found].added].push_back(added);
        if (!IsKeyLine(added)) {
            Reread();
            return;
        }
        if (Has(m_sections[*found].header, kIndexed)) {
            IndexKey(*found, added, lower);
        } else {
            IndexKeysOf(*found);
        }
    }
}

void CIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    const std::optional<uint32_t> line = FindKey(section, key);
    if (!line) return;
    m_flags[*line] |= kGone;
    const uint32_t number = *FindSection(section);
    if (!Has(m_sections[number].header, kIndexed)) return;
    // A later line of the same key in the section becomes the one read.
    std::string lower;
    LowerName(key, lower);
    const size_t slot = *FindKeySlot(number, lower);
    if (const std::optional<uint32_t> later = FirstLineOf(number, lower)) {
        m_keySlots[slot].line = *later;
    } else {
        EraseKeySlot(slot);
    }
}

void CIniFile::DeleteSection(std::string_view section)
{
    const std::optional<uint32_t> found = FindSection(section);
    if (!found) return;
    m_flags[m_sections[*found].header] |= kGone;
    ForEachLineOf(*found, [&](uint32_t line) { m_flags[line] |= kGone; });
    // A later section of the name comes forward.
    Reread();
}

std::string CIniFile::Serialize() const
{
    std::string text;
    text.reserve(m_text.size() + m_written.size() * 32);
    // Lines as the file had them, one after another with the file's line
    // break between them, are copied as one run of its text.
    const std::string_view original(m_text);
    size_t runStart = 0;
    size_t runEnd = 0;
    bool inRun = false;
    bool first = true;
    ForEachLine([&](uint32_t line) {
        const Line& place = m_lines[line];
        const bool asParsed = !Has(line, kWritten);
        if (asParsed && inRun && place.at == runEnd + m_newline.size() &&
            original.compare(runEnd, m_newline.size(), m_newline) == 0) {
            runEnd = place.at + place.size;
            return;
        }
        if (inRun) text.append(original.substr(runStart, runEnd - runStart));
        inRun = false;
        if (!first) text += m_newline;
        first = false;
        if (asParsed) {
            inRun = true;
            runStart = place.at;
            runEnd = place.at + place.size;
        } else {
            text += TextOf(line);
        }
    });
    if (inRun) text.append(original.substr(runStart, runEnd - runStart));
    if (!first && m_finalNewline) text += m_newline;
    switch (m_encoding) {
    case Encoding::Utf16Le:
        return "\xFF\xFE" + Utf8ToUtf16LeBytes(text);
    case Encoding::Utf8Bom:
        return "\xEF\xBB\xBF" + text;
    case Encoding::Utf8:
        break;
    }
    return text;
}

bool CIniFile::Save(const std::string& path) const
{
    return SaveBytes(path, Serialize());
}

bool CIniFile::SaveBytes(const std::string& path, std::string_view bytes)
{
    CReplacementFile file;
    // Settings the user keeps elsewhere and links to stay where they are.
    if (!file.Open(path, 0666, CReplacementFile::Links::WriteThrough)) return false;
    return WriteAllBytes(file.Get(), bytes.data(), bytes.size()) && file.Commit();
}
