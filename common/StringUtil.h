#pragma once

// Text helpers: cutting a text at a separator into pieces, numbers or fixed
// slots, joining pieces, replacing every occurrence of a text, digit tests,
// in-place case change and character replacement, and hex text to bytes.
//
// Case change and digit tests know only the ASCII letters and digits; they do
// not depend on the process locale, so a UTF-8 text keeps its other bytes.
// Routines that append to a list or map keep what it already holds.

#include "WinTypes.h"

#include <map>
#include <span>
#include <string>
#include <vector>

template <typename CharT> constexpr CharT AsciiToUpper(CharT c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<CharT>(c - 'a' + 'A') : c;
}

template <typename CharT> constexpr CharT AsciiToLower(CharT c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<CharT>(c - 'A' + 'a') : c;
}

template <typename CharT> constexpr bool IsAsciiDigit(CharT c)
{
    return c >= '0' && c <= '9';
}

// Every piece between separators and the rest after the last one. The narrow
// form keeps an empty rest ("a;b;" gives a, b and ""; "" gives one empty
// piece); the wide form drops it ("a;b;" gives a and b; "" gives none).
void SplitString(const std::string& text, char separator, std::vector<std::string>& list);
void SplitStringW(const std::wstring& text, wchar_t separator, std::vector<std::wstring>& list);

// The number of every non-empty piece; a piece that is no number reads as 0,
// one out of range as the nearest int.
void SplitToIntVector(const std::string& text, char separator, std::vector<int>& list);
void SplitToIntVectorW(const std::wstring& text, wchar_t separator, std::vector<int>& list);
// The same numbers as keys, each mapped to 0: the map serves as a set.
void SplitToIntMap(const std::string& text, char separator, std::map<int, int>& map);
void SplitToIntMapW(const std::wstring& text, wchar_t separator, std::map<int, int>& map);

// Slot i receives piece i, at most 63 characters and a terminating zero.
// Pieces beyond the last slot are ignored; slots after the last piece stay as
// they were. A null text or a count below 1 does nothing.
inline constexpr int kSlotLength = 64;
void SplitToSlots(const char* text, char separator, char (*slots)[kSlotLength], int count);
void SplitToSlotsW(const wchar_t* text, wchar_t separator, wchar_t (*slots)[kSlotLength], int count);

// A caller's buffer for SplitFixedFields.
struct FixedField
{
    char* buffer;
    int size; // in bytes, with the terminating zero
};

// Field by field, the next (size - 1) characters of the text (fewer at its
// end), always terminated; stops early when the text is used up. A field
// with a null buffer or a size below 1 is left alone and takes nothing.
// The result receives what is left of the text.
std::string& SplitFixedFields(std::string& result, const char* text, std::span<const FixedField> fields);
std::string& SplitFixedFields(std::string& result, const char* text, char* field1, int size1, char* field2,
                              int size2);
std::string& SplitFixedFields(std::string& result, const char* text, char* field1, int size1, char* field2,
                              int size2, char* field3, int size3);

// A piece for JoinPieces: length -1 takes the whole zero-terminated text;
// another length takes that many characters up to the first zero among them
// (0 or a negative length: none). A null text adds nothing.
struct TextPiece
{
    const char* text;
    int length;
};

// The pieces one after the other, replacing the result's old text.
std::string& JoinPieces(std::string& result, std::span<const TextPiece> pieces);
std::string& JoinPieces(std::string& result, const char* text1, int length1, const char* text2, int length2);
std::string& JoinPieces(std::string& result, const char* text1, int length1, const char* text2, int length2,
                        const char* text3, int length3);

// Replaces every occurrence of search from the start; inserted text is not
// searched again, so "a" by "aa" ends. Nothing happens for a null or empty
// search text, a null replacement, or equal texts.
void ReplaceAll(std::string& text, const char* search, const char* replacement);
void ReplaceAllW(std::wstring& text, const wchar_t* search, const wchar_t* replacement);
// A copy of the text after ReplaceAll, in result.
std::string& ReplaceAllCopy(std::string& result, const std::string& text, const char* search,
                            const char* replacement);
std::wstring& ReplaceAllCopyW(std::wstring& result, const std::wstring& text, const wchar_t* search,
                              const wchar_t* replacement);

// True when every character is one of '0' to '9'; true for the empty text.
bool IsAllDigits(const std::string& text);
bool IsAllDigitsW(const std::wstring& text);

// In place, up to the terminating zero; a null text is left alone.
void StrToUpper(char* text);
void StrToUpperW(wchar_t* text);
void StrToLower(char* text);
void StrToLowerW(wchar_t* text);
// Every `from` becomes `to`. Nothing happens when they are equal or `from`
// is the zero character (the terminator stays).
void ReplaceChar(char* text, char from, char to);
void ReplaceCharW(wchar_t* text, wchar_t from, wchar_t to);

// length / 2 bytes from pairs of hex digits (an odd last digit is ignored;
// any other character counts as 0), in a new[]-allocated array of length + 1
// bytes whose last byte is 0. The caller releases *out with delete[].
void HexToBytesAlloc(const std::string& hex, BYTE** out, int* length);

// GetFileVersionText of the running program's file: `out` as it takes it.
void GetExeVersionText(char* out);

namespace CommonUtil {
using ::GetExeVersionText;
using ::HexToBytesAlloc;
using ::IsAllDigits;
using ::IsAllDigitsW;
using ::JoinPieces;
using ::ReplaceAll;
using ::ReplaceAllCopy;
using ::ReplaceAllCopyW;
using ::ReplaceAllW;
using ::ReplaceChar;
using ::ReplaceCharW;
using ::SplitFixedFields;
using ::SplitString;
using ::SplitStringW;
using ::SplitToIntMap;
using ::SplitToIntMapW;
using ::SplitToIntVector;
using ::SplitToIntVectorW;
using ::SplitToSlots;
using ::SplitToSlotsW;
using ::StrToLower;
using ::StrToLowerW;
using ::StrToUpper;
using ::StrToUpperW;
} // namespace CommonUtil
