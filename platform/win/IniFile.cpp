#include "IniFile.h"

#include "RegularFile.h"
#include "UnicodeText.h"

#include <algorithm>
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

} // namespace

CIniFile CIniFile::Parse(std::string_view bytes)
{
    CIniFile ini;
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        ini.m_encoding = Encoding::Utf16Le;
        text = Utf16LeBytesToUtf8(bytes.substr(2));
    } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        ini.m_encoding = Encoding::Utf8Bom;
        text = bytes.substr(3);
    } else {
        text = bytes;
    }

    if (text.find("\r\n") != std::string::npos) ini.m_newline = "\r\n";
    ini.m_finalNewline = text.empty() || text.back() == '\n';
    ini.m_lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // Every carriage return before the line end belongs to the line break:
        // one kept would be written back before the newline and read again as
        // a CRLF break, so the line would change between writing and reading.
        while (!line.empty() && line.back() == '\r') line.pop_back();
        ini.m_lines.push_back({std::move(line)});
        start = end + 1;
    }
    ini.BuildIndex();
    return ini;
}

std::optional<CIniFile> CIniFile::Load(const std::string& path)
{
    const std::optional<std::string> bytes = ReadBytes(path);
    if (!bytes) {
        if (errno == ENOENT) return CIniFile{};
        return std::nullopt;
    }
    return Parse(*bytes);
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
    std::string bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        // The file may have grown since it was measured.
        if (bytes.size() + static_cast<size_t>(n) > kMaxFileSize) {
            errno = EFBIG;
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<size_t>(n));
    }
    return bytes;
}

size_t CIniFile::KeyNameHash::operator()(const KeyName& key) const
{
    size_t hash = std::hash<std::string>()(key.name);
    hash ^= key.section + 0x9E3779B97F4A7C15u + (hash << 6) + (hash >> 2);
    return hash;
}

void CIniFile::BuildIndex()
{
    m_sections.clear();
    m_ranges.clear();
    m_keys.clear();
    // Room for a key or section a line, so the index is not laid out again
    // as it grows.
    m_keys.reserve(m_lines.size());
    m_sections.reserve(m_lines.size());
    std::optional<size_t> current; // the section whose lines follow, when it is the first of its name
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (const auto header = SectionHeaderName(m_lines[i].text)) {
            if (current) m_ranges[*current].end = i;
            current.reset();
            auto name = IndexName(*header);
            if (name && m_sections.try_emplace(std::move(*name), m_ranges.size()).second) {
                current = m_ranges.size();
                m_ranges.push_back({i, i + 1, m_lines.size()});
            }
        } else if (current) {
            const auto kv = ParseKeyLine(m_lines[i].text);
            if (!kv) continue;
            if (auto key = IndexName(kv->key))
                m_keys.try_emplace(KeyName{*current, std::move(*key)}, i - m_ranges[*current].begin);
        }
    }
}

void CIniFile::IndexKeysOf(size_t section)
{
    const SectionRange& range = m_ranges[section];
    for (size_t i = range.begin; i < range.end; ++i) {
        const auto kv = ParseKeyLine(m_lines[i].text);
        if (!kv) continue;
        if (auto key = IndexName(kv->key))
            m_keys.try_emplace(KeyName{section, std::move(*key)}, i - range.begin);
    }
}

void CIniFile::ForgetKeysOf(size_t section)
{
    const SectionRange& range = m_ranges[section];
    for (size_t i = range.begin; i < range.end; ++i) {
        const auto kv = ParseKeyLine(m_lines[i].text);
        if (!kv) continue;
        if (auto key = IndexName(kv->key)) m_keys.erase(KeyName{section, std::move(*key)});
    }
}

void CIniFile::MoveSectionsAfter(size_t section, std::ptrdiff_t by)
{
    m_ranges[section].end += static_cast<size_t>(by);
    for (size_t later = section + 1; later < m_ranges.size(); ++later) {
        SectionRange& range = m_ranges[later];
        range.header += static_cast<size_t>(by);
        range.begin += static_cast<size_t>(by);
        range.end += static_cast<size_t>(by);
    }
}

bool CIniFile::IsKeyLine(size_t line) const
{
    return !SectionHeaderName(m_lines[line].text) && ParseKeyLine(m_lines[line].text);
}

std::optional<size_t> CIniFile::FindSection(std::string_view section) const
{
    const std::optional<std::string> name = IndexName(section);
    if (!name) return std::nullopt;
    const auto found = m_sections.find(*name);
    if (found == m_sections.end()) return std::nullopt;
    return found->second;
}

std::optional<size_t> CIniFile::FindKey(std::string_view section, std::string_view key) const
{
    const std::optional<size_t> number = FindSection(section);
    std::optional<std::string> name = IndexName(key);
    if (!number || !name) return std::nullopt;
    const auto found = m_keys.find(KeyName{*number, std::move(*name)});
    if (found == m_keys.end()) return std::nullopt;
    return m_ranges[*number].begin + found->second;
}

std::optional<std::string> CIniFile::GetValue(std::string_view section, std::string_view key) const
{
    const auto index = FindKey(section, key);
    if (!index) return std::nullopt;
    return ReadValue(ParseKeyLine(m_lines[*index].text)->value);
}

std::vector<std::string> CIniFile::SectionNames() const
{
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        const auto name = SectionHeaderName(line.text);
        if (name && name->size() <= kMaxNameLength) names.emplace_back(*name);
    }
    return names;
}

std::vector<std::string> CIniFile::KeyNames(std::string_view section) const
{
    std::vector<std::string> names;
    if (const auto number = FindSection(section)) {
        const SectionRange& range = m_ranges[*number];
        for (size_t i = range.begin; i < range.end; ++i) {
            const auto kv = ParseKeyLine(m_lines[i].text);
            if (kv && kv->key.size() <= kMaxNameLength) names.emplace_back(kv->key);
        }
    }
    return names;
}

void CIniFile::SetValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string text = ValueText(value, m_encoding);
    std::string line = std::string(Trim(key)) + "=" + text;
    const std::optional<size_t> found = FindSection(section);
    if (!found) {
        const size_t header = m_lines.size();
        m_lines.push_back({"[" + std::string(Trim(section)) + "]"});
        m_lines.push_back({std::move(line)});
        // The lines are what they were meant to be unless the names hold
        // what ends a name or starts another line; then the file is indexed
        // anew, as it will be read.
        const auto name = SectionHeaderName(m_lines[header].text);
        std::optional<std::string> indexName = IndexName(section);
        if (!name || IndexName(*name) != indexName || !IsKeyLine(header + 1)) {
            BuildIndex();
            return;
        }
        // A name too long to be read is not indexed.
        if (!indexName) return;
        m_sections.try_emplace(std::move(*indexName), m_ranges.size());
        m_ranges.push_back({header, header + 1, header + 2});
        IndexKeysOf(m_ranges.size() - 1);
    } else if (const auto index = FindKey(section, key)) {
        // The key keeps the spelling the file gave it.
        m_lines[*index].text = std::string(ParseKeyLine(m_lines[*index].text)->key) + "=" + text;
    } else {
        // After the section's last key, so trailing blank lines and comments
        // stay below it. Only this section's index and the places of the
        // sections after it change: a file of many lines takes many keys
        // without being indexed again for each.
        const SectionRange range = m_ranges[*found];
        size_t insertAt = range.begin;
        for (size_t i = range.begin; i < range.end; ++i) {
            if (ParseKeyLine(m_lines[i].text)) insertAt = i + 1;
        }
        m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insertAt), {std::move(line)});
        if (!IsKeyLine(insertAt)) {
            BuildIndex();
            return;
        }
        MoveSectionsAfter(*found, 1);
        // Every other key of the section comes before the new line: it is
        // indexed only when its name is new to the section.
        const auto kv = ParseKeyLine(m_lines[insertAt].text);
        if (auto name = IndexName(kv->key))
            m_keys.try_emplace(KeyName{*found, std::move(*name)}, insertAt - range.begin);
    }
}

void CIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    const auto index = FindKey(section, key);
    if (!index) return;
    // A later line of the same key in the section becomes the one read.
    const size_t number = *FindSection(section);
    ForgetKeysOf(number);
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*index));
    MoveSectionsAfter(number, -1);
    IndexKeysOf(number);
}

void CIniFile::DeleteSection(std::string_view section)
{
    const std::optional<size_t> found = FindSection(section);
    if (!found) return;
    const SectionRange range = m_ranges[*found];
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(range.header),
                  m_lines.begin() + static_cast<std::ptrdiff_t>(range.end));
    BuildIndex();
}

std::string CIniFile::Serialize() const
{
    std::string text;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        text += m_lines[i].text;
        if (i + 1 < m_lines.size() || m_finalNewline) text += m_newline;
    }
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
    const std::string bytes = Serialize();
    CReplacementFile file;
    // Settings the user keeps elsewhere and links to stay where they are.
    if (!file.Open(path, 0666, CReplacementFile::Links::WriteThrough)) return false;
    return WriteAllBytes(file.Get(), bytes.data(), bytes.size()) && file.Commit();
}
