#pragma once

// The texts the program shows, looked up by id in the current language
// file: an ini file with one section [STRING] whose keys are the ids
// ("10001=OK"), UTF-8 (or UTF-16LE with a byte-order mark). The file is
// parsed once while it stays unchanged (CIniCache). Found texts are kept
// once read; a missing or empty text is the empty text and is looked up
// again at the next request. Texts longer than 258 characters are cut.
//
// Thread: any thread; one lock makes the look-up, the file read and the
// cache insert one step.

#include "LanguageIds.h"

#include <QString>

#include <map>
#include <mutex>
#include <string>

class CLanguage
{
public:
    // The one object, made on first use; ReleaseLanguage deletes it.
    static CLanguage* GetInstance();
    static void ReleaseLanguage();

    // 1 when the path differs from the current one and the file can be
    // opened: it becomes current and the cache is emptied. Otherwise 0 and
    // nothing changes.
    int SetLanguageFile(const std::string& path);
    // 1 with the text in `text`; 0 (text untouched) when missing or empty.
    int Lookup(LangId id, QString& text);
    // The text of the id, or the empty text.
    QString GetString(LangId id);

    static constexpr int kMaxTextLength = 258;

private:
    CLanguage() = default;

    std::mutex m_lock;              // guards the two below
    std::string m_path;             // the current file; empty until set
    std::map<int, QString> m_cache; // found texts only
};
