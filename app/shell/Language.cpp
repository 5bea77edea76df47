/*
 * Keeps one process-wide CLanguage that reads texts by their numeric LangId from the [STRING]
 * section of the chosen file through CIniCache. Found texts are cached. A mutex guards both the
 * path and the cache.
 */
#include "Language.h"

#include "IniCache.h"
#include "RegularFile.h"

#include <fcntl.h>

namespace {

CLanguage* g_language = nullptr; // made before any worker, released after them

} // namespace

CLanguage* CLanguage::GetInstance()
{
    if (g_language == nullptr) g_language = new CLanguage;
    return g_language;
}

void CLanguage::ReleaseLanguage()
{
    delete g_language;
    g_language = nullptr;
}

int CLanguage::SetLanguageFile(const std::string& path)
{
    std::lock_guard guard(m_lock);
    // A repeated path or an unreadable file returns 0 and keeps the previous file and cache.
    if (path == m_path || !OpenRegularFile(path.c_str(), O_RDONLY).IsOpen()) return 0;
    m_path = path;
    // Cached texts belong to the previous file, so the cache is cleared.
    m_cache.clear();
    return 1;
}

int CLanguage::Lookup(LangId id, QString& text)
{
    std::lock_guard guard(m_lock);
    const int number = static_cast<int>(id);
    if (const auto cached = m_cache.find(number); cached != m_cache.end()) {
        text = cached->second;
        return 1;
    }
    if (m_path.empty()) return 0;
    const std::optional<std::string> value = CIniCache::Get(m_path)->GetValue("STRING", std::to_string(number));
    // A missing or empty value is not cached, so every later lookup of that id reads the file
    // again.
    if (!value || value->empty()) return 0;
    QString found = QString::fromStdString(*value);
    if (found.size() > kMaxTextLength) {
        // Cut between characters, never inside a surrogate pair.
        found.truncate(found.at(kMaxTextLength - 1).isHighSurrogate() ? kMaxTextLength - 1 : kMaxTextLength);
    }
    m_cache.emplace(number, found);
    text = found;
    return 1;
}

QString CLanguage::GetString(LangId id)
{
    QString text;
    // An empty text is returned when the lookup fails.
    Lookup(id, text);
    return text;
}
