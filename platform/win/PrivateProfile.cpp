/*
 * Implements the Windows private-profile calls over CIniFile. Reads take the parsed file from
 * CIniCache::Get. Lookup builds the whole answer (a value, section names or key names), and
 * CopyAnswer then fits it to the caller's buffer. The wide entry points convert to UTF-8 and call
 * the narrow path, keeping null arguments null. Writes go through EditPrivateProfile, which loads,
 * edits and saves under one lock and then hands the edited file to the cache.
 */
#include "PrivateProfile.h"

#include "IniCache.h"
#include "UnicodeText.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::mutex g_writeLock; // serialises read-modify-write of ini files

// The whole answer of GetPrivateProfileString before it is fitted to the
// caller's buffer: either one value or a list of names.
struct ProfileAnswer
{
    std::string value;
    std::vector<std::string> names;
    bool isList = false;
};

ProfileAnswer Lookup(const char* section, const char* key, const char* defaultValue, const std::string& file)
{
    // Holding the shared pointer keeps the parsed file alive for as long as this call reads it.
    const std::shared_ptr<const CIniFile> kept = CIniCache::Get(file);
    const CIniFile& ini = *kept;
    ProfileAnswer answer;
    // A null section lists every section name and a null key lists the section's key names; only
    // when both are given is a value looked up.
    if (section == nullptr) {
        answer.isList = true;
        answer.names = ini.SectionNames();
    } else if (key == nullptr) {
        answer.isList = true;
        answer.names = ini.KeyNames(section);
    } else if (auto value = ini.GetValue(section, key)) {
        answer.value = std::move(*value);
    } else {
        std::string fallback = defaultValue != nullptr ? defaultValue : "";
        while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.pop_back();
        answer.value = std::move(fallback);
    }
    return answer;
}

// Copies the answer into a buffer of `size` characters with the Windows
// counting rules; CharT is char (UTF-8) or wchar_t.
template <typename CharT>
DWORD CopyAnswer(const ProfileAnswer& answer, CharT* out, DWORD size)
{
    using String = std::basic_string<CharT>;
    auto convert = [](const std::string& text) {
        if constexpr (std::is_same_v<CharT, wchar_t>) {
            return Utf8ToWide(text);
        } else {
            return text;
        }
    };
    // A null or zero-size buffer gets nothing written, and the call returns 0.
    if (out == nullptr || size == 0) return 0;
    if (!answer.isList) {
        const String value = convert(answer.value);
        // One place is kept for the terminator: "hello" into size 4 copies "hel" and returns 3.
        const size_t n = std::min<size_t>(value.size(), size - 1);
        std::copy_n(value.begin(), n, out);
        out[n] = 0;
        return static_cast<DWORD>(n);
    }
    // Each name is followed by its own NUL, and one more NUL after the last ends the list.
    String list;
    for (const std::string& name : answer.names) {
        list += convert(name);
        list += CharT(0);
    }
    // The list fits when it and a closing NUL do: names "a" and "bc" make "a\0bc\0" (5
    // characters), which need size 6 and return 5.
    if (list.size() + 1 <= size) {
        std::copy(list.begin(), list.end(), out);
        out[list.size()] = 0;
        return static_cast<DWORD>(list.empty() ? 0 : list.size());
    }
    // With size 1 there is room for one NUL only.
    if (size < 2) {
        out[0] = 0;
        return 0;
    }
    // Otherwise the list is cut to size-2 characters and closed with two NULs: "a\0bc\0" into size
    // 5 gives "a\0b" and two NULs, returning 3.
    std::copy_n(list.begin(), size - 2, out);
    out[size - 2] = 0;
    out[size - 1] = 0;
    return size - 2;
}

std::string NarrowOrEmpty(const wchar_t* text)
{
    return text != nullptr ? WideToUtf8(text) : std::string();
}

// The converted string must outlive the returned pointer, which points into it.
const char* NullOr(const wchar_t* original, const std::string& converted)
{
    return original != nullptr ? converted.c_str() : nullptr;
}

} // namespace

// Skips leading blanks, takes one optional sign, then reads decimal digits up to the first other
// character. An all-blank text gives the default, but "abc" gives 0. Overflow wraps modulo 2^32,
// and "-5" gives 0u-5.
UINT ParseProfileInt(const std::string& text, int defaultValue)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    if (i == text.size()) return static_cast<UINT>(defaultValue);
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
    UINT value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + UINT(text[i] - '0');
    return negative ? 0u - value : value;
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR out, DWORD size,
                               LPCSTR fileName)
{
    // Without a file the answer is empty, so a non-empty buffer gets a single NUL and 0 is
    // returned.
    if (fileName == nullptr) return CopyAnswer<char>(ProfileAnswer{}, out, size);
    return CopyAnswer(Lookup(section, key, defaultValue, fileName), out, size);
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR out, DWORD size,
                               LPCWSTR fileName)
{
    if (fileName == nullptr) return CopyAnswer<wchar_t>(ProfileAnswer{}, out, size);
    // These strings live until the call returns, because NullOr hands out pointers into them.
    const std::string s = NarrowOrEmpty(section), k = NarrowOrEmpty(key), d = NarrowOrEmpty(defaultValue);
    return CopyAnswer(Lookup(NullOr(section, s), NullOr(key, k), NullOr(defaultValue, d), WideToUtf8(fileName)),
                      out, size);
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName)
{
    // A null section, key or file gives the default cast to UINT, so -1 becomes 0xFFFFFFFF.
    if (section == nullptr || key == nullptr || fileName == nullptr) return static_cast<UINT>(defaultValue);
    const auto value = CIniCache::Get(fileName)->GetValue(section, key);
    return value ? ParseProfileInt(*value, defaultValue) : static_cast<UINT>(defaultValue);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, int defaultValue, LPCWSTR fileName)
{
    if (section == nullptr || key == nullptr || fileName == nullptr) return static_cast<UINT>(defaultValue);
    return GetPrivateProfileIntA(WideToUtf8(section).c_str(), WideToUtf8(key).c_str(), defaultValue,
                                 WideToUtf8(fileName).c_str());
}

BOOL EditPrivateProfile(LPCSTR fileName, const std::function<void(CIniFile&)>& edit)
{
    if (fileName == nullptr) return FALSE;
    // One lock spans load, edit and save, so two writers in this process cannot each save an edit
    // of the same earlier text.
    std::lock_guard lock(g_writeLock);
    std::optional<CIniFile> loaded = CIniFile::Load(fileName);
    if (!loaded) return FALSE;
    edit(*loaded);
    const std::string bytes = loaded->Serialize();
    if (!CIniFile::SaveBytes(fileName, bytes)) {
        // After a failed save the cached copy is dropped, so the next read goes to the file.
        CIniCache::Forget(fileName);
        return FALSE;
    }
    // The next reads take the file as edited, without parsing it again.
    CIniCache::Keep(fileName, std::make_shared<const CIniFile>(std::move(*loaded)), bytes);
    return TRUE;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    // A null key deletes the whole section, and a null value deletes just the key.
    if (section == nullptr) return FALSE;
    return EditPrivateProfile(fileName, [&](CIniFile& ini) {
        if (key == nullptr) {
            ini.DeleteSection(section);
        } else if (value == nullptr) {
            ini.DeleteKey(section, key);
        } else {
            ini.SetValue(section, key, value);
        }
    });
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName)
{
    // The file name is checked here because it is converted before the narrow call could refuse
    // it.
    if (section == nullptr || fileName == nullptr) return FALSE;
    const std::string k = NarrowOrEmpty(key), v = NarrowOrEmpty(value);
    return WritePrivateProfileStringA(WideToUtf8(section).c_str(), NullOr(key, k), NullOr(value, v),
                                      WideToUtf8(fileName).c_str());
}
