#pragma once

// Hex text of byte blocks, random identifiers and number text.

#include "WinTypes.h"

#include <string>

// "%02X " for each byte shown into a buffer of `size` characters: as many
// bytes as fit with the terminating zero ((size - 3) / 3 when not all do).
// A size below 1 writes nothing.
void HexDump(char* out, int size, const BYTE* data, int length);
int HexDumpW(wchar_t* out, int size, const BYTE* data, int length);

// A new random identifier as 32 upper-case hex digits; returns 32. The buffer
// holds at least 33 characters.
int NewGuidText(char* out);
void NewGuidTextW(wchar_t* out);

// 0-9 and A-F/a-f give their value, anything else 0.
int HexDigitValue(int c);
int HexByteValue(const char* twoDigits);

// A new[]-allocated zeroed array with "%02X" per byte, also stored in *out;
// the caller releases it with delete[].
char* BytesToHexAlloc(const BYTE* data, int length, char** out);

// prefix, then for every byte its two upper-case digits followed by the
// separator (after the last byte too). Null prefix or separator: none.
std::string& BytesToHexString(std::string& result, const BYTE* data, int length, const char* prefix,
                              const char* separator);
std::wstring& BytesToHexStringW(std::wstring& result, const BYTE* data, int length, const wchar_t* prefix,
                                const wchar_t* separator);

// length / 2 bytes from pairs of digits (length 0: the text's own length; an
// odd last digit is ignored; a negative length gives nothing).
std::string& HexStringToBytes(std::string& result, const char* hex, int length);

std::string& IntToString(std::string& result, int value);
std::wstring& IntToStringW(std::wstring& result, int value);
// Upper-case hex without leading zeros; a negative value shows its 32 bits.
std::string& IntToHexString(std::string& result, int value);
std::wstring& IntToHexStringW(std::wstring& result, int value);

namespace CommonUtil {
using ::BytesToHexAlloc;
using ::BytesToHexString;
using ::BytesToHexStringW;
using ::HexByteValue;
using ::HexDigitValue;
using ::HexDump;
using ::HexDumpW;
using ::HexStringToBytes;
using ::IntToHexString;
using ::IntToHexStringW;
using ::IntToString;
using ::IntToStringW;
using ::NewGuidText;
using ::NewGuidTextW;
} // namespace CommonUtil
