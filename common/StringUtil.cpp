/*
 * Narrow and wide text helpers. Each public function is a thin wrapper over one template in the
 * anonymous namespace, so both character widths share one body. Splitting runs through
 * ForEachPiece, whose isRest flag lets a caller treat the piece after the last separator apart
 * from the others. The number splitters build on it and skip empty pieces. Fixed-size buffers
 * receive at most their size less one character, followed by a zero.
 */
#include "StringUtil.h"

#include "FileUtil.h"
#include "HexText.h"
#include "WinModule.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

// Calls visit(piece, isRest) for every piece before a separator and then for
// the rest after the last one.
template <typename String, typename Visit>
void ForEachPiece(const String& text, typename String::value_type separator, Visit visit)
{
    // start marks the first character of the current piece, and each later search begins one past
    // the separator just found, so "a;;b" yields "a", then "" from between the two separators,
    // then "b" as the rest.
    size_t start = 0;
    for (size_t at = text.find(separator); at != String::npos; at = text.find(separator, start)) {
        visit(text.substr(start, at - start), false);
        start = at + 1;
    }
    visit(text.substr(start), true);
}

// atoi's reading (leading blanks, a sign, digits up to the first other
// character, 0 when there are none), clamped instead of overflowing.
int PieceToInt(const std::string& piece)
{
    // strtol already saturates at LONG_MIN or LONG_MAX on overflow; where long is wider than int,
    // the clamp brings the value into int range, so "99999999999" gives INT_MAX rather than a
    // truncated number.
    return static_cast<int>(std::clamp<long>(std::strtol(piece.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

int PieceToInt(const std::wstring& piece)
{
    return static_cast<int>(std::clamp<long>(std::wcstol(piece.c_str(), nullptr, 10), INT_MIN, INT_MAX));
}

template <typename String, typename Add>
void SplitToInts(const String& text, typename String::value_type separator, Add add)
{
    // The isRest flag is ignored, so an empty piece anywhere, the rest included, adds no number:
    // "1,,2," gives 1 and 2.
    ForEachPiece(text, separator, [&](const String& piece, bool) {
        if (!piece.empty()) add(PieceToInt(piece));
    });
}

template <typename CharT>
void SplitToSlotsOf(const CharT* text, CharT separator, CharT (*slots)[kSlotLength], int count)
{
    if (text == nullptr || slots == nullptr) return;
    const std::basic_string_view<CharT> all(text);
    size_t start = 0;
    for (int i = 0; i < count; ++i) {
        const size_t at = all.find(separator, start);
        const auto piece = all.substr(start, at == all.npos ? all.npos : at - start);
        // copy takes at most 63 characters, so a longer piece is cut and the zero always lands
        // inside the slot, at index copied.
        const size_t copied = piece.copy(slots[i], kSlotLength - 1);
        slots[i][copied] = 0;
        // Example: "ab;cd" with count 3 puts "ab" in slot 0 and "cd" in slot 1, then returns at
        // the end of the text and leaves slot 2 as it was.
        if (at == all.npos) return;
        start = at + 1;
    }
}

template <typename String>
void ReplaceAllOf(String& text, const typename String::value_type* search,
                  const typename String::value_type* replacement)
{
    // An empty search text matches at every position; with an empty replacement too, the search
    // would never move on.
    if (search == nullptr || replacement == nullptr || search[0] == 0) return;
    const String from(search);
    const String to(replacement);
    if (from == to) return;
    // The next search starts after the inserted text, so replacing "a" by "aa" in "aaa" doubles
    // each original a and ends with six characters.
    for (size_t at = text.find(from); at != String::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

template <typename String> bool IsAllDigitsOf(const String& text)
{
    // Signs, blanks and digits outside ASCII all make the result false.
    return std::all_of(text.begin(), text.end(), [](auto c) { return IsAsciiDigit(c); });
}

template <typename CharT, typename Map> void MapInPlace(CharT* text, Map map)
{
    if (text == nullptr) return;
    for (; *text != 0; ++text)
        *text = map(*text);
}

template <typename CharT> void ReplaceCharOf(CharT* text, CharT from, CharT to)
{
    if (from == to || from == 0) return;
    MapInPlace(text, [=](CharT c) { return c == from ? to : c; });
}

} // namespace

void SplitString(const std::string& text, char separator, std::vector<std::string>& list)
{
    ForEachPiece(text, separator, [&](const std::string& piece, bool) { list.push_back(piece); });
}

void SplitStringW(const std::wstring& text, wchar_t separator, std::vector<std::wstring>& list)
{
    ForEachPiece(text, separator, [&](const std::wstring& piece, bool isRest) {
        // Only the rest may be dropped, and only when it is empty; inner empty pieces are kept, so
        // "a;;b" gives a, "" and b.
        if (!isRest || !piece.empty()) list.push_back(piece);
    });
}

void SplitToIntVector(const std::string& text, char separator, std::vector<int>& list)
{
    SplitToInts(text, separator, [&](int value) { list.push_back(value); });
}

void SplitToIntVectorW(const std::wstring& text, wchar_t separator, std::vector<int>& list)
{
    SplitToInts(text, separator, [&](int value) { list.push_back(value); });
}

void SplitToIntMap(const std::string& text, char separator, std::map<int, int>& map)
{
    SplitToInts(text, separator, [&](int value) { map[value] = 0; });
}

void SplitToIntMapW(const std::wstring& text, wchar_t separator, std::map<int, int>& map)
{
    SplitToInts(text, separator, [&](int value) { map[value] = 0; });
}

void SplitToSlots(const char* text, char separator, char (*slots)[kSlotLength], int count)
{
    SplitToSlotsOf(text, separator, slots, count);
}

void SplitToSlotsW(const wchar_t* text, wchar_t separator, wchar_t (*slots)[kSlotLength], int count)
{
    SplitToSlotsOf(text, separator, slots, count);
}

std::string& SplitFixedFields(std::string& result, const char* text, std::span<const FixedField> fields)
{
    std::string_view rest = text == nullptr ? std::string_view() : std::string_view(text);
    for (const FixedField& field : fields) {
        // Once the text is used up, the remaining fields are not written at all, not even
        // terminated.
        if (rest.empty()) break;
        if (field.buffer == nullptr || field.size < 1) continue;
        // Example: "abcdef" with sizes 3 and 3 puts "ab" and "cd" in the fields and leaves "ef"
        // for the result.
        const size_t copied = rest.copy(field.buffer, static_cast<size_t>(field.size) - 1);
        field.buffer[copied] = 0;
        rest.remove_prefix(copied);
    }
    result = rest;
    return result;
}

std::string& SplitFixedFields(std::string& result, const char* text, char* field1, int size1, char* field2,
                              int size2)
{
    const FixedField fields[] = {{field1, size1}, {field2, size2}};
    return SplitFixedFields(result, text, fields);
}

std::string& SplitFixedFields(std::string& result, const char* text, char* field1, int size1, char* field2,
                              int size2, char* field3, int size3)
{
    const FixedField fields[] = {{field1, size1}, {field2, size2}, {field3, size3}};
    return SplitFixedFields(result, text, fields);
}

std::string& JoinPieces(std::string& result, std::span<const TextPiece> pieces)
{
    result.clear();
    for (const TextPiece& piece : pieces) {
        if (piece.text == nullptr) continue;
        if (piece.length == -1) {
            result += piece.text;
        } else if (piece.length > 0) {
            // strnlen stops at the first zero within the length, so {"abc", 10} adds three
            // characters and {"abc", 2} adds two.
            result.append(piece.text, strnlen(piece.text, static_cast<size_t>(piece.length)));
        }
    }
    return result;
}

std::string& JoinPieces(std::string& result, const char* text1, int length1, const char* text2, int length2)
{
    const TextPiece pieces[] = {{text1, length1}, {text2, length2}};
    return JoinPieces(result, pieces);
}

std::string& JoinPieces(std::string& result, const char* text1, int length1, const char* text2, int length2,
                        const char* text3, int length3)
{
    const TextPiece pieces[] = {{text1, length1}, {text2, length2}, {text3, length3}};
    return JoinPieces(result, pieces);
}

void ReplaceAll(std::string& text, const char* search, const char* replacement)
{
    ReplaceAllOf(text, search, replacement);
}

void ReplaceAllW(std::wstring& text, const wchar_t* search, const wchar_t* replacement)
{
    ReplaceAllOf(text, search, replacement);
}

std::string& ReplaceAllCopy(std::string& result, const std::string& text, const char* search,
                            const char* replacement)
{
    result = text;
    ReplaceAllOf(result, search, replacement);
    return result;
}

std::wstring& ReplaceAllCopyW(std::wstring& result, const std::wstring& text, const wchar_t* search,
                              const wchar_t* replacement)
{
    result = text;
    ReplaceAllOf(result, search, replacement);
    return result;
}

bool IsAllDigits(const std::string& text)
{
    return IsAllDigitsOf(text);
}

bool IsAllDigitsW(const std::wstring& text)
{
    return IsAllDigitsOf(text);
}

void StrToUpper(char* text)
{
    MapInPlace(text, AsciiToUpper<char>);
}

void StrToUpperW(wchar_t* text)
{
    MapInPlace(text, AsciiToUpper<wchar_t>);
}

void StrToLower(char* text)
{
    MapInPlace(text, AsciiToLower<char>);
}

void StrToLowerW(wchar_t* text)
{
    MapInPlace(text, AsciiToLower<wchar_t>);
}

void ReplaceChar(char* text, char from, char to)
{
    ReplaceCharOf(text, from, to);
}

void ReplaceCharW(wchar_t* text, wchar_t from, wchar_t to)
{
    ReplaceCharOf(text, from, to);
}

void HexToBytesAlloc(const std::string& hex, BYTE** out, int* length)
{
    // An odd length drops the last digit through integer division: "0a1" gives count 1, a single
    // byte made from "0a".
    const size_t count = hex.size() / 2;
    if (length != nullptr) *length = static_cast<int>(std::min<size_t>(count, INT_MAX));
    // With a null out, only the length is reported and nothing is allocated.
    if (out == nullptr) return;
    *out = new BYTE[count + 1]();
    // The array was value-initialized, so its extra byte at index count stays 0 after this loop
    // fills the bytes before it.
    for (size_t i = 0; i < count; ++i)
        (*out)[i] = static_cast<BYTE>(HexByteValue(hex.c_str() + 2 * i));
}

void GetExeVersionText(char* out)
{
    char path[MAX_PATH];
    // GetModuleFileNameA returns 0 on failure, and out is then left as the caller gave it.
    if (GetModuleFileNameA(nullptr, path, MAX_PATH) != 0) GetFileVersionText(path, out);
}
