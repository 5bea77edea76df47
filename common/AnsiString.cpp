/*
 * Implements CAnsiString over its single std::string member. Byte-level edits and searches map
 * onto std::string calls: int positions become size_t after range checks, and npos becomes -1
 * through PositionOf. Format measures with vsnprintf and then writes into the string's own
 * storage, and FromInt, FromUInt and FromDouble are built on it. The file loaders all end in
 * LoadFromStream, which clears the text, reads from an offset and closes the stream it was given;
 * wide paths are converted to UTF-8 first. MakeReverse uses CharacterLength to move whole UTF-8
 * characters.
 */
#include "AnsiString.h"

#include "RegularFile.h"
#include "StringUtil.h"
#include "UnicodeText.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <stdexcept>

namespace {

// Every range check in this file throws through here, so all range errors carry the same message.
void ThrowInvalidPosition()
{
    throw std::out_of_range("invalid string position");
}

int PositionOf(size_t at)
{
    // Turns a std::string search result into the class's int convention: npos becomes -1, and any
    // other position is narrowed to int.
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

// _strnicmp over ASCII: stops at the first difference or a NUL.
int CompareNoCaseBytes(const char* a, const char* b, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const int ca = AsciiToLower(static_cast<unsigned char>(a[i]));
        const int cb = AsciiToLower(static_cast<unsigned char>(b[i]));
        // Differences come from the lowered bytes, so "Ab" against "aB" gives 0. The ca == 0 test
        // only fires when both bytes are NUL, because unequal bytes have already returned.
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

// The bytes of one UTF-8 character from `at`: its lead byte and the
// continuation bytes after it (a stray byte stands alone).
size_t CharacterLength(const std::string& text, size_t at)
{
    size_t end = at + 1;
    // A byte whose top two bits are 10 is a UTF-8 continuation byte. The scan starts after `at`,
    // so the byte at `at` is counted and the result is at least 1.
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return end - at;
}

} // namespace

CAnsiString::CAnsiString(const char* text) : m_text(text != nullptr ? text : "") {}

CAnsiString& CAnsiString::operator=(const char* text)
{
    m_text = text != nullptr ? text : "";
    return *this;
}

CAnsiString& CAnsiString::operator=(const std::string& text)
{
    m_text = text;
    return *this;
}

CAnsiString& CAnsiString::operator=(char c)
{
    m_text.assign(1, c);
    return *this;
}

void CAnsiString::Clear()
{
    // Swapping with an empty temporary frees the capacity, which clear() would keep.
    std::string().swap(m_text);
}

char* CAnsiString::GetBuffer(int length)
{
    // The resize fills the new bytes with NUL and keeps the old ones. The extra writable byte is
    // the terminator slot std::string keeps after its last character.
    if (length > GetLength()) m_text.resize(static_cast<size_t>(length), '\0');
    return m_text.data();
}

void CAnsiString::TrimNul()
{
    const size_t last = m_text.find_last_not_of('\0');
    m_text.erase(last == std::string::npos ? 0 : last + 1);
}

char CAnsiString::GetAt(int index) const
{
    if (index < 0 || index >= GetLength()) ThrowInvalidPosition();
    return m_text[static_cast<size_t>(index)];
}

void CAnsiString::SetAt(int index, char c)
{
    if (index < 0 || index >= GetLength()) ThrowInvalidPosition();
    m_text[static_cast<size_t>(index)] = c;
}

int CAnsiString::Find(char c, int start) const
{
    // A negative start is rejected before the cast, which would turn it into a huge offset. A
    // start past the end gives npos and so -1.
    return start < 0 ? -1 : PositionOf(m_text.find(c, static_cast<size_t>(start)));
}

int CAnsiString::Find(const char* text, int start) const
{
    return (text == nullptr || start < 0) ? -1 : PositionOf(m_text.find(text, static_cast<size_t>(start)));
}

int CAnsiString::FindLast(char c) const
{
    return PositionOf(m_text.rfind(c));
}

int CAnsiString::FindAnyOf(const char* set) const
{
    return set == nullptr ? -1 : PositionOf(m_text.find_first_of(set));
}

int CAnsiString::Compare(const char* other) const
{
    if (other == nullptr) return m_text.empty() ? 0 : static_cast<signed char>(m_text[0]);
    return m_text.compare(other);
}

int CAnsiString::CompareNoCase(const std::string& other) const
{
    if (other.size() != m_text.size()) return -1;
    return CompareNoCaseBytes(m_text.data(), other.data(), m_text.size());
}

int CAnsiString::CompareNoCase(const char* other) const
{
    if (other == nullptr) return Compare(other);
    // The length test comes first, so the byte scan never reads past the end of `other`.
    if (std::strlen(other) != m_text.size()) return -1;
    return CompareNoCaseBytes(m_text.data(), other, m_text.size());
}

CAnsiString& CAnsiString::Append(const char* text)
{
    if (text != nullptr) m_text += text;
    return *this;
}

CAnsiString& CAnsiString::operator+=(char c)
{
    m_text += c;
    return *this;
}

CAnsiString& CAnsiString::operator+=(const CAnsiString& other)
{
    m_text += other.m_text;
    return *this;
}

CAnsiString& CAnsiString::AppendIfNotEmpty(const char* text)
{
    return m_text.empty() ? *this : Append(text);
}

CAnsiString& CAnsiString::AppendWithSeparator(const char* item, const char* separator)
{
    if (item == nullptr || item[0] == 0) return *this;
    // The separator is added only after the item is known to be non-empty and only when the text
    // already holds something, so empty items never leave doubled separators.
    return AppendIfNotEmpty(separator).Append(item);
}

int CAnsiString::Insert(int index, char c)
{
    if (index < 0 || index > GetLength()) ThrowInvalidPosition();
    m_text.insert(static_cast<size_t>(index), 1, c);
    return GetLength();
}

int CAnsiString::Insert(int index, const char* text)
{
    if (index < 0 || index > GetLength()) ThrowInvalidPosition();
    if (text != nullptr) m_text.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CAnsiString::Delete(int index, int count)
{
    if (index < 0) ThrowInvalidPosition();
    // erase clamps the count to the bytes left, so Delete(2, 100) on "abcdef" gives "ab". An index
    // at or past the end, or count <= 0, changes nothing.
    if (index < GetLength() && count > 0)
        m_text.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

int CAnsiString::Remove(char c)
{
    // std::erase returns how many elements it removed; the count is narrowed to int here.
    return static_cast<int>(std::erase(m_text, c));
}

void CAnsiString::Replace(char from, char to)
{
    // Equal bytes would rewrite every match with itself, so the pass is skipped.
    if (from != to) std::replace(m_text.begin(), m_text.end(), from, to);
}

int CAnsiString::Replace(const char* from, const char* to)
{
    if (m_text.empty()) return 1;
    if (from == nullptr || to == nullptr || from[0] == 0 || std::strcmp(from, to) == 0) return 0;
    ReplaceAll(m_text, from, to);
    return -1;
}

void CAnsiString::MakeUpper()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiToUpper<char>);
}

void CAnsiString::MakeLower()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), AsciiToLower<char>);
}

void CAnsiString::MakeReverse()
{
    std::string reversed(m_text.size(), '\0');
    size_t end = reversed.size();
    // Characters are read from the front of the source and placed at the back of the result, so
    // their order flips while each character's bytes stay in order. For "a" followed by a two-byte
    // character (3 bytes), 'a' lands at index 2, then end drops to 0 and the two bytes land at 0
    // and 1.
    for (size_t at = 0; at < m_text.size();) {
        const size_t length = CharacterLength(m_text, at);
        end -= length;
        m_text.copy(reversed.data() + end, length, at);
        at += length;
    }
    m_text.swap(reversed);
}

void CAnsiString::TrimRunOf(char c, bool leading)
{
    if (leading) {
        // find_first_not_of gives npos when every byte is c; clamping to the size then erases the
        // whole text.
        m_text.erase(0, std::min(m_text.find_first_not_of(c), m_text.size()));
    } else {
        const size_t last = m_text.find_last_not_of(c);
        m_text.erase(last == std::string::npos ? 0 : last + 1);
    }
}

void CAnsiString::TrimLeft(char c)
{
    TrimRunOf(c, true);
}

void CAnsiString::TrimRight(char c)
{
    TrimRunOf(c, false);
}

void CAnsiString::TrimLeft(const char* text)
{
    // An empty prefix would match at every position without advancing start, so it is refused
    // first.
    if (text == nullptr || text[0] == 0) return;
    const std::string_view prefix(text);
    size_t start = 0;
    // Each pass checks the rest after the prefixes already counted, so one erase drops them all:
    // "ababc" with "ab" gives start 4 and leaves "c".
    while (std::string_view(m_text).substr(start).starts_with(prefix))
        start += prefix.size();
    m_text.erase(0, start);
}

void CAnsiString::TrimRight(const char* text)
{
    if (text == nullptr || text[0] == 0) return;
    const std::string_view suffix(text);
    // Shrinks from the end one suffix at a time. The empty-suffix check above keeps this loop
    // finite, since every view ends with an empty suffix.
    while (std::string_view(m_text).ends_with(suffix))
        m_text.resize(m_text.size() - suffix.size());
}

std::string CAnsiString::Left(int n) const
{
    // substr clamps n to the length, so an n beyond it yields the whole text.
    return n <= 0 ? std::string() : m_text.substr(0, static_cast<size_t>(n));
}

std::string CAnsiString::Right(int n) const
{
    if (n <= 0) return std::string();
    // The n >= length case is handled first because size - n would wrap around as size_t.
    return n >= GetLength() ? m_text : m_text.substr(m_text.size() - static_cast<size_t>(n));
}

std::string CAnsiString::Mid(int start) const
{
    const size_t from = static_cast<size_t>(std::max(start, 0));
    // substr throws for a start past the end, so that case returns the empty text instead.
    return from >= m_text.size() ? std::string() : m_text.substr(from);
}

std::string CAnsiString::Mid(int start, int count) const
{
    const size_t from = static_cast<size_t>(std::max(start, 0));
    if (count <= 0 || from >= m_text.size()) return std::string();
    return m_text.substr(from, static_cast<size_t>(count));
}

int CAnsiString::Format(const char* format, ...)
{
    if (format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    va_list counting;
    // The counting pass consumes a copy, because a va_list can be walked only once and args is
    // still needed for the real write.
    va_copy(counting, args);
    const int count = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    if (count >= 0) {
        // The string is sized to exactly count bytes. vsnprintf is given size + 1 so its
        // terminating NUL lands in the byte std::string keeps after its last character. For count
        // 0 the assign alone yields the empty text.
        m_text.assign(static_cast<size_t>(count), '\0');
        if (count > 0) std::vsnprintf(m_text.data(), m_text.size() + 1, format, args);
    }
    va_end(args);
    return count < 0 ? -1 : count;
}

CAnsiString CAnsiString::FromInt(int value, const char* format)
{
    CAnsiString text;
    text.Format(format != nullptr ? format : "%d", value);
    return text;
}

CAnsiString CAnsiString::FromUInt(unsigned value, const char* format)
{
    CAnsiString text;
    text.Format(format != nullptr ? format : "%u", value);
    return text;
}

CAnsiString CAnsiString::FromDouble(double value, const char* format)
{
    CAnsiString text;
    // With "%lf" the value gets six decimals, so 2 becomes "2.000000", then "2." after trimming,
    // and the appended '0' gives "2.0".
    text.Format(format != nullptr ? format : "%lf", value);
    // Only zeros after a decimal point are spare: "100" must stay "100".
    if (text.Find('.') >= 0) {
        text.TrimRight('0');
        if (text.m_text.ends_with('.')) text += '0';
    }
    return text;
}

int CAnsiString::LoadFromFile(const char* path, unsigned length)
{
    return LoadFromFile(path, 0, length);
}

int CAnsiString::LoadFromFile(const char* path, unsigned offset, unsigned length)
{
    // Clearing first makes a null path leave the empty text. The stream opened here is handed to
    // LoadFromStream, which owns and closes it.
    Clear();
    return path == nullptr ? 0 : LoadFromStream(OpenRegularFileStream(path), offset, length);
}

int CAnsiString::LoadFromFile(const wchar_t* path, unsigned length)
{
    return LoadFromFile(path, 0, length);
}

int CAnsiString::LoadFromFile(const wchar_t* path, unsigned offset, unsigned length)
{
    Clear();
    // The wide path is converted to UTF-8 and goes through the narrow loader, which clears again.
    return path == nullptr ? 0 : LoadFromFile(WideToUtf8(path).c_str(), offset, length);
}

int CAnsiString::LoadFromStream(FILE* stream, unsigned length)
{
    return LoadFromStream(stream, 0, length);
}

int CAnsiString::LoadFromStream(FILE* stream, unsigned offset, unsigned length)
{
    Clear();
    if (stream == nullptr) return 0;
    off_t size = -1;
    // The size is learned by seeking to the end. If that seek or ftello fails, size is -1, no
    // offset passes the test below, and nothing is read.
    if (fseeko(stream, 0, SEEK_END) == 0) size = ftello(stream);
    if (size > static_cast<off_t>(offset) && fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0) {
        const off_t rest = size - static_cast<off_t>(offset);
        // A length of 0, or one beyond the rest, means read to the end. With size 100 and offset
        // 10, length 0 gives 90 bytes and length 50 gives 50.
        const off_t wanted = (length != 0 && length < rest) ? length : rest;
        // The length is reported as an int: a larger read is refused.
        if (wanted <= INT_MAX) {
            m_text.assign(static_cast<size_t>(wanted), '\0');
            // fread may deliver fewer bytes; the resize keeps only those actually read.
            m_text.resize(std::fread(m_text.data(), 1, m_text.size(), stream));
        }
    }
    // The stream is closed on every path past the null check, including a failed seek or a refused
    // read, because it belongs to this call.
    std::fclose(stream);
    return GetLength();
}
