#pragma once

// Text conversions between the narrow ("ANSI") text, UTF-8, wide text and the
// Chinese code pages 936 (GBK) and 950 (Big5), the UTF-8 byte-order-mark test
// of a file, and two hex-digit routines.
//
// Narrow ("ANSI") text is UTF-8, so the Ansi and Utf8 names convert alike;
// both are kept for the callers that name one or the other. Wide ("Unicode")
// text is wchar_t, one character per unit. Malformed UTF-8 becomes U+FFFD;
// a character that code page 936 or 950 cannot hold becomes '?', as do bytes
// that are no character of it. Nothing throws except on allocation failure.
//
// Each direction comes in up to four forms under one name:
// - allocated (source, &out): a new[] array with the text and its terminating
//   zero, released by the caller with delete[]; returns the characters (bytes)
//   written with the zero, or 0 for a null source or out;
// - buffer (source, buffer, size in characters or bytes): the text and its
//   zero; returns the count written with the zero, or 0 for a null argument,
//   a size below 1 or a buffer too small (which is left untouched);
// - counted (source, length in characters or bytes, -1: up to the zero): the
//   text without a terminating zero; a null or empty source gives "";
// - string (std::string or std::wstring).

#include "WinTypes.h"

#include <string>

int Utf8ToUnicode(const char* source, wchar_t** out);
int Utf8ToUnicode(const char* source, wchar_t* buffer, int size);
std::wstring Utf8ToUnicode(const char* source, int length);
std::wstring Utf8ToUnicode(const std::string& source);

int AnsiToUnicode(const char* source, wchar_t** out);
int AnsiToUnicode(const char* source, wchar_t* buffer, int size);
std::wstring AnsiToUnicode(const char* source, int length);
std::wstring AnsiToUnicode(const std::string& source);

int UnicodeToAnsi(const wchar_t* source, char** out);
int UnicodeToAnsi(const wchar_t* source, char* buffer, int size);
std::string UnicodeToAnsi(const wchar_t* source, int length);
std::string UnicodeToAnsi(const std::wstring& source);

int UnicodeToUtf8(const wchar_t* source, char** out);
int UnicodeToUtf8(const wchar_t* source, char* buffer, int size);
std::string UnicodeToUtf8(const wchar_t* source, int length);
std::string UnicodeToUtf8(const std::wstring& source);

// Through wide text, so malformed UTF-8 comes out as U+FFFD. The buffer
// forms copy at most size - 1 bytes, never a part of a character, zero the
// rest of the buffer and return the length of the whole converted text (more
// than size - 1 when it was cut); 0 for a null argument or a size below 1.
int Utf8ToAnsi(const char* source, char** out);
int Utf8ToAnsi(const char* source, char* buffer, int size);
std::string Utf8ToAnsi(const char* source, int length);
std::string Utf8ToAnsi(const std::string& source);

int AnsiToUtf8(const char* source, char** out);
int AnsiToUtf8(const char* source, char* buffer, int size);
std::string AnsiToUtf8(const char* source, int length);
std::string AnsiToUtf8(const std::string& source);

int UnicodeToGbk(const wchar_t* source, char* buffer, int size);
std::string UnicodeToGbk(const wchar_t* source, int length);
std::string UnicodeToGbk(const std::wstring& source);

int UnicodeToBig5(const wchar_t* source, char* buffer, int size);

std::string Utf8ToGbk(const char* source, int length);
std::string Utf8ToGbk(const std::string& source);

// Code page 936 or 950 bytes (such as texts a recorder wrote) as wide text.
std::wstring GbkToUnicode(const char* source, int length);
std::wstring GbkToUnicode(const std::string& source);
std::wstring Big5ToUnicode(const char* source, int length);
std::wstring Big5ToUnicode(const std::string& source);

// The UTF-8 text in code page 936 into the buffer, with a terminating zero
// when there is room for it; returns the byte count without the zero, or 0
// for a null argument or a buffer too small. Traditional characters are not
// mapped to Simplified ones: they come out as code page 936 holds them.
int Utf8ToSimplifiedGbk(const char* source, char* buffer, int size);

// True when the file begins with the bytes EF BB BF; false when it cannot be
// opened or is shorter.
bool IsUtf8File(const char* path);
bool IsUtf8FileW(const wchar_t* path);

// 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', 0xFF for anything else.
BYTE HexCharValue(char c);
// (HexCharValue(first) << 4) | HexCharValue(second), as a byte: "4f" gives
// 0x4F, "G1" gives 0xF1.
BYTE HexPairValue(const char* twoDigits);

namespace CommonUtil {
using ::AnsiToUnicode;
using ::AnsiToUtf8;
using ::Big5ToUnicode;
using ::GbkToUnicode;
using ::HexCharValue;
using ::HexPairValue;
using ::IsUtf8File;
using ::IsUtf8FileW;
using ::UnicodeToAnsi;
using ::UnicodeToBig5;
using ::UnicodeToGbk;
using ::UnicodeToUtf8;
using ::Utf8ToAnsi;
using ::Utf8ToGbk;
using ::Utf8ToSimplifiedGbk;
using ::Utf8ToUnicode;
} // namespace CommonUtil
