/*
 * Loads the program's settings from the user's settings file, which is first copied from the one
 * shipped beside the program, and keeps the most used values in members. Every write is first
 * recorded as a pending change, keyed by section and key without regard to case. SaveWhen::Now
 * saves at once unless a WriteTogether is running, which saves once when the outermost call ends.
 * AtExit changes wait for the next SaveChanges. Reads look at the pending changes before the file
 * (read through CIniCache), so a value written but not yet saved reads back. Load must run first,
 * because it sets the program and application paths that the other methods build their file names
 * from.
 */
#include "Setting.h"

#include "AVPlay.h"
#include "AsciiCase.h"
#include "FileAssociation.h"
#include "FolderAlias.h"
#include "IniCache.h"
#include "Language.h"
#include "LogMgr.h"
#include "ModulePath.h"
#include "PrivateProfile.h"
#include "RegularFile.h"
#include "SkinNames.h"
#include "StringUtil.h"
#include "UserFolders.h"
#include "WinModule.h"

#include <QComboBox>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

using namespace SettingKeys;

namespace {

// The longest texts the settings hold (as the buffers that read them).
constexpr size_t kFolderLength = 259;
constexpr size_t kNameLength = 258;
// A path of the system's length (PATH_MAX without its end): the last folder
// opened and a path handed over by a later start may lie deeper than the
// recordings' records allow (FolderAlias.h).
constexpr size_t kPathLength = 4095;
constexpr size_t kShieldLength = 1023;
constexpr size_t kHashLength = 32;

// Made by GetInstance and deleted by ReleaseSetting. A GetInstance after the release builds a
// fresh object, which must be loaded again.
CSetting* g_setting = nullptr; // user-interface thread only

// The number of a value as the profile functions read it; the default when
// there is no value.
int IntOf(const std::optional<std::string>& value, int defaultValue)
{
    // Both branches give the unsigned type that ParseProfileInt returns, so the default is cast to
    // it and the result is cast back to int.
    return static_cast<int>(value ? ParseProfileInt(*value, defaultValue) : static_cast<UINT>(defaultValue));
}

// The text of a value, or the default when there is none or it is longer
// than maxLength.
std::string TextOf(const std::optional<std::string>& value, const char* defaultValue, size_t maxLength)
{
    // A value that is too long is dropped whole, not cut: with maxLength 32, a 33-character value
    // gives the default. A value that is present but empty is kept as empty.
    return value && value->size() <= maxLength ? *value : std::string(defaultValue);
}

int ReadIntFrom(const std::string& file, const IntKey& key)
{
    // An empty file name (no user config folder) gives the key's default without touching the
    // cache.
    if (file.empty()) return key.defaultValue;
    return IntOf(CIniCache::Get(file)->GetValue(key.section, key.key), key.defaultValue);
}

std::string ReadTextFrom(const std::string& file, const TextKey& key, size_t maxLength)
{
    if (file.empty()) return key.defaultValue;
    return TextOf(CIniCache::Get(file)->GetValue(key.section, key.key), key.defaultValue, maxLength);
}

// The number after a name's prefix (matched without regard to case), when
// the rest is a number of at most 9 digits written without leading zeros.
std::optional<int> NumberAfter(std::string_view name, std::string_view prefix)
{
    // The name must hold at least one character after the prefix and at most 9. Nine digits stay
    // below 2^31, so stoi cannot overflow.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 ||
        !EqualsIgnoringAsciiCase(name.substr(0, prefix.size()), prefix))
        return std::nullopt;
    const std::string number(name.substr(prefix.size()));
    // Only digits pass: a sign, a space or a letter makes it no number.
    if (number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const int n = std::stoi(number);
    // The round trip rejects leading zeros: "07" parses to 7, which prints as "7", not "07". A
    // lone "0" passes and gives 0.
    if (std::to_string(n) != number) return std::nullopt;
    return n;
}

bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    // An empty path is treated as absent without calling stat. stat succeeds for folders as well
    // as files.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::string AsFolder(std::string folder)
{
    // Adds the trailing slash that callers rely on before appending file names. An empty folder
    // stays empty, so an unset folder can still be told apart.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The user's first copy of the shipped settings, written aside and renamed
// so that no reader sees it half written.
void SeedFile(const std::string& source, const std::string& target)
{
    // Any failure gives up silently and makes no copy: a source that cannot be opened as a regular
    // file, one larger than CIniFile::kMaxFileSize, or a single read that does not return every
    // byte. The user file then stays absent and is seeded again on a later start.
    off_t size = 0;
    CFileDescriptor in = OpenRegularFile(source.c_str(), O_RDONLY, &size);
    if (!in.IsOpen() || size > static_cast<off_t>(CIniFile::kMaxFileSize)) return;
    std::string bytes(static_cast<size_t>(size), '\0');
    if (read(in.Get(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
    CReplacementFile out;
    // The copy is readable by the user only (0600), and it is committed only after every byte was
    // written.
    if (out.Open(target, 0600) && WriteAllBytes(out.Get(), bytes.data(), bytes.size())) out.Commit();
}

// A folder under the user's data folder; empty when the user has none.
std::string UserDataFolder(const char* relative)
{
    const std::string data = CUserFolders::DataFolder();
    return data.empty() ? std::string() : data + relative;
}

IntKey NumberedIntKey(const char* section, const std::string& key, int defaultValue)
{
    // The key holds key.c_str(), a pointer into the caller's string. The IntKey is only usable
    // while that string lives: in GetCheckState the temporary string lasts to the end of the full
    // expression, which covers the ReadInt call.
    return IntKey{section, key.c_str(), defaultValue};
}

} // namespace

CSetting* CSetting::GetInstance()
{
    // Created on first use. Nothing is read until Load runs.
    if (g_setting == nullptr) g_setting = new CSetting;
    return g_setting;
}

void CSetting::ReleaseSetting()
{
    delete g_setting;
    g_setting = nullptr;
}

std::string CSetting::StartPathCandidate(const std::vector<std::string>& args, const std::string& programPath)
{
    // With two or more arguments, the one after the first is taken as it stands.
    if (args.size() >= 2) return args[1];
    // The program may be named by another path than its own (a relative
    // one, a link), so the files are compared.
    std::error_code error;
    // If equivalent fails (for example, args[0] does not exist), error is set and the result is
    // false, so the argument is still returned. CFolderAlias::Exists filters it out later.
    if (args.size() == 1 && args[0] != programPath && !std::filesystem::equivalent(args[0], programPath, error))
        return args[0];
    return {};
}

void CSetting::Load(const std::vector<std::string>& args, const std::string& appPath)
{
    char program[MAX_PATH] = {};
    // The buffer starts zeroed, so m_programPath is empty if no name is written into it.
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    m_programPath = program;
    m_appPath = appPath;
    // The shipped settings beside the program. It must be set before GetSettingsFile, which seeds
    // the user's file from it.
    m_programSettingsFile = m_appPath + "Player.ini";
    GetSettingsFile();

    std::string languageFile;
    // The language number comes from the settings file, which GetSettingsFile has just made ready.
    // A language file that fails to open is only logged, and loading goes on.
    ChooseLanguage(languageFile);
    if (!CLanguage::GetInstance()->SetLanguageFile(languageFile))
        CLogMgr::GetInstance()->Write(3, "No language file could be opened: %s", languageFile.c_str());

    m_mapType = ReadInt(kMapType);
    m_fixGps = ReadInt(kFixGps);
    m_carTimeOut = ReadInt(kCarTimeOut);
    m_trackGps = ReadInt(kTrackGps);
    m_rgb16 = ReadInt(kRgb16);
    // Hands m_rgb16 to the player library, so it must follow the read above it. The same holds for
    // m_watermark and ApplyVideoParam below.
    ApplyDDrawParam();
    m_watermark = ReadInt(kWatermark);
    ApplyVideoParam();

    m_ioAlarmOsd = ReadOsd(kIoAlarmOsd);
    m_accOsd = ReadOsd(kAccOsd);
    m_driverOsd = ReadOsd(kDriverOsd);
    m_licenseNumOsd = ReadOsd(kLicenseNumOsd);
    m_filmMode = ReadInt(kFilmMode);
    m_wndNum = ReadInt(kWndNum);
    // A window count outside 1 to 4, such as 0 or 9, falls back to the key's default.
    if (m_wndNum < 1 || m_wndNum > 4) m_wndNum = kWndNum.defaultValue;
    m_dxva2 = ReadInt(kDxva2);
    m_autoCheck = ReadInt(kAutoCheck);

    // A configured folder longer than kPathLength is replaced by the user data folder, and the
    // refusal is kept for TakeRefusedOutputPath and TakeRefusedGpsDataPath.
    m_outputPath = ReadOutputFolder(kOutputPath, "Output/", m_refusedOutputPath);
    m_gpsDataPath = ReadOutputFolder(kGpsPath, "GPSDATA/", m_refusedGpsDataPath);
    m_lastFolder = ReadText(kLastFolder, kPathLength);
    m_googleKey = ReadText(kGoogleKey, kFolderLength);
    m_tileUrl = ReadText(kTileUrl, kFolderLength);

    // Read only from the shipped program file, not from the user's file or the pending changes.
    m_enableQuillmar = ReadIntFrom(m_programSettingsFile, kEnableQuillmar);
    m_showQuillmarWatermark = ReadInt(kShowQuillmarWatermark);
    m_showCtrlInputTime = ReadInt(kShowCtrlInputTime);

    // Cleared first, so a second Load does not keep an earlier start path.
    m_startFolder.clear();
    m_startFile.clear();
    const std::string candidate = StartPathCandidate(args, m_programPath);
    bool isFolder = false;
    // At any length: a folder too deep for the recordings' records is
    // searched by its short name.
    if (CFolderAlias::Exists(candidate, isFolder)) (isFolder ? m_startFolder : m_startFile) = candidate;
    // A restart names the folder shown and then the file of the group that
    // played.
    bool fileIsFolder = true;
    // A third argument counts only when the candidate was a folder and the third names something
    // that exists and is not a folder. fileIsFolder starts true, so only a report of a non-folder
    // sets the file.
    if (!m_startFolder.empty() && args.size() >= 3 && CFolderAlias::Exists(args[2], fileIsFolder) &&
        !fileIsFolder)
        m_startFile = args[2];

    // Asked only on a plain start (no path given), with automatic checking on and a question
    // callback set. The first extension not associated with the program asks the question, and the
    // break limits it to once per Load.
    if (m_startFolder.empty() && m_startFile.empty() && m_autoCheck != 0 && m_associationQuestion) {
        for (const char* extension : {".264", ".avi", ".h264", ".grec", ".mdv", ".mdvx"}) {
            if (IsFileRelated(extension) != 0) continue;
            CLogMgr::GetInstance()->Write(2, "The start-up question on file associations is asked (%s)",
                                          extension);
            m_associationQuestion();
            break;
        }
    }

    LoadShieldList();
    LoadPasswordFile();
}

bool CSetting::SetFileRelation(const std::string& extension, bool on)
{
    // For example, ".avi" gives "ZORVANE.avi". Registering, removing and testing must all use this
    // same type name.
    const std::string typeName = "ZORVANE" + extension;
    if (on) {
        const std::string icon = m_appPath + SkinNames::kLogoFolder + SkinNames::kProgramIcon;
        return RegisterFileAssociation(extension, m_programPath, typeName, icon, typeName);
    }
    // Turning off an extension that is not associated succeeds without touching the system.
    return IsFileRelated(extension) == 0 || RemoveFileAssociation(extension, typeName);
}

int CSetting::IsFileRelated(const std::string& extension)
{
    return IsFileAssociated(extension, "ZORVANE" + extension, m_programPath);
}

std::string CSetting::GetUserSettingsPath()
{
    return CUserFolders::ConfigPath("Player.ini");
}

const std::string& CSetting::GetSettingsFile()
{
    // Once found, the path is kept for the session. An empty result is not kept, so each later
    // call tries again and logs again.
    if (m_settingsFile.empty()) {
        m_settingsFile = GetUserSettingsPath();
        if (m_settingsFile.empty()) {
            CLogMgr::GetInstance()->Write(3, "No user config folder: settings are not saved");
        } else if (!Exists(m_settingsFile) && !m_programSettingsFile.empty() &&
                   Exists(m_programSettingsFile)) {
            // Seeded only when the user file is missing and the shipped one exists, so the user's
            // own settings are never overwritten.
            SeedFile(m_programSettingsFile, m_settingsFile);
        }
    }
    return m_settingsFile;
}

std::string CSetting::GetMapTypeFile() const
{
    return CUserFolders::ReadablePath(m_appPath, "MapType.ini");
}

void CSetting::NoteWrite(bool written)
{
    // Counts the saves that failed. For example, after two failures TakeFailedWrites returns 2,
    // and the next call returns 0.
    if (!written) ++m_failedWrites;
}

int CSetting::TakeFailedWrites()
{
    return std::exchange(m_failedWrites, 0);
}

CSetting::Change* CSetting::FindChange(std::string_view section, std::string_view key)
{
    // At most one pending change exists per section and key, because Record replaces rather than
    // appends on a match.
    const auto found = std::find_if(m_changes.begin(), m_changes.end(), [&](const Change& change) {
        return EqualsIgnoringAsciiCase(change.section, section) && EqualsIgnoringAsciiCase(change.key, key);
    });
    return found != m_changes.end() ? &*found : nullptr;
}

void CSetting::Record(const char* section, const std::string& key, std::optional<std::string> value,
                      SaveWhen when)
{
    // A later write replaces the pending value. A null value means the key is deleted on save.
    if (Change* change = FindChange(section, key)) {
        change->value = std::move(value);
    } else {
        m_changes.push_back(Change{section, key, std::move(value)});
    }
    // While WriteTogether is running, a Now write waits for the outermost call to end.
    if (when == SaveWhen::Now && m_writingTogether == 0) SaveChanges();
}

void CSetting::WriteTogether(const std::function<void()>& writes)
{
    // A counter rather than a flag, so nested WriteTogether calls save only once, when the
    // outermost ends. That save also carries any AtExit changes still pending.
    ++m_writingTogether;
    writes();
    if (--m_writingTogether == 0) SaveChanges();
}

bool CSetting::SaveChanges()
{
    // Nothing pending: true, with no file edit and no count.
    if (m_changes.empty()) return true;
    const std::string& file = GetSettingsFile();
    const auto apply = [this](CIniFile& ini) {
        for (const Change& change : m_changes) {
            if (change.value) {
                ini.SetValue(change.section, change.key, *change.value);
            } else {
                ini.DeleteKey(change.section, change.key);
            }
        }
    };
    // Every pending change is applied in one edit of the file, in the order recorded. Without a
    // user file, or when the edit fails, the changes are kept so that a later save retries them.
    const bool saved = !file.empty() && EditPrivateProfile(file.c_str(), apply) != FALSE;
    NoteWrite(saved);
    if (saved) m_changes.clear();
    return saved;
}

int CSetting::ReadInt(const IntKey& key)
{
    return ReadIntIn(GetSettingsFile(), key);
}

int CSetting::ReadIntIn(const std::string& userFile, const IntKey& key)
{
    // A pending deletion reads as the default, because IntOf is given no value.
    if (const Change* change = FindChange(key.section, key.key))
        return IntOf(change->value, key.defaultValue);
    return ReadIntFrom(userFile, key);
}

std::string CSetting::ReadText(const TextKey& key, size_t maxLength)
{
    return ReadTextIn(GetSettingsFile(), key, maxLength);
}

std::string CSetting::ReadTextIn(const std::string& userFile, const TextKey& key, size_t maxLength)
{
    if (const Change* change = FindChange(key.section, key.key))
        return TextOf(change->value, key.defaultValue, maxLength);
    return ReadTextFrom(userFile, key, maxLength);
}

void CSetting::WriteInt(const IntKey& key, int value, SaveWhen when)
{
    Record(key.section, key.key, std::to_string(value), when);
}

void CSetting::WriteText(const TextKey& key, const std::string& value, SaveWhen when)
{
    Record(key.section, key.key, value, when);
}

int CSetting::GetLanguage()
{
    return ReadInt(kLang);
}

int CSetting::SetLanguage(int language)
{
    // Returns 0 and writes nothing when the language is unchanged, and 1 when it was written.
    if (language == GetLanguage()) return 0;
    WriteInt(kLang, language);
    return 1;
}

std::string CSetting::GetLanguageFile(int language)
{
    // The file name comes from the numbered key. A missing or overlong name gives
    // kDefaultLanguage, and the path is resolved under "language/" by CUserFolders::ReadablePath.
    const std::string key = kLanguageFilePrefix + std::to_string(language);
    const std::string name = ReadText(TextKey{kLanguage, key.c_str(), kDefaultLanguage}, kNameLength);
    return CUserFolders::ReadablePath(m_appPath, "language/" + name);
}

void CSetting::ChooseLanguage(std::string& languageFile)
{
    languageFile = GetLanguageFile(GetLanguage());
}

std::string CSetting::GetLanguageFileName()
{
    const std::string key = kLanguageFilePrefix + std::to_string(GetLanguage());
    return ReadText(TextKey{kLanguage, key.c_str(), kDefaultLanguage}, kNameLength);
}

void CSetting::FillLanguageCombo(QComboBox& box)
{
    box.clear();
    const int language = GetLanguage();
    // One reading of the file serves every name.
    const std::shared_ptr<const CIniFile> file = CIniCache::Get(GetSettingsFile());
    const std::string namePrefix = kLanguageNamePrefix + std::to_string(language);
    int names = 0;
    for (const std::string& key : file->KeyNames(kLanguage))
        names += NumberAfter(key, namePrefix).value_or(0) > 0 ? 1 : 0;
    // For example, a count setting of 5 with 3 names in the file gives 3 entries, and with no
    // names it gives 1 entry showing the default name. A count setting of 0 leaves the box empty.
    const int count = std::min(ReadInt(kLanguageCount), std::max(names, 1));
    for (int n = 1; n <= count; ++n) {
        const std::optional<std::string> name = file->GetValue(kLanguage, namePrefix + std::to_string(n));
        box.addItem(QString::fromStdString(TextOf(name, kDefaultLanguage, kNameLength)));
    }
    // Languages are numbered from 1, the box's entries from 0.
    box.setCurrentIndex(language - 1);
}

void CSetting::GetMapSettings(int& type, std::string& page, std::string& longitude, std::string& latitude,
                              int& zoom)
{
    type = m_mapType;
    page = ReadText(kMapAddress, kNameLength);
    // A configured page that does not exist is replaced. For map type 0 the replacement is the
    // page shipped under the program folder.
    if (!Exists(page)) page = m_appPath + (m_mapType == 0 ? "Map/google/gmap.html" : "");
    longitude = ReadText(kLongitude, kNameLength);
    latitude = ReadText(kLatitude, kNameLength);
    zoom = ReadInt(kZoom);
}

void CSetting::SetMapConfig(int type, int trackGps, int fixGps)
{
    // The members change before the writes, so the getters show the new values at once. The three
    // keys reach the file in one save.
    m_mapType = type;
    m_fixGps = fixGps;
    m_trackGps = trackGps;
    WriteTogether([&] {
        WriteInt(kMapType, type);
        WriteInt(kFixGps, fixGps);
        WriteInt(kTrackGps, trackGps);
    });
}

void CSetting::SetMapCenter(const std::string& longitude, const std::string& latitude)
{
    // Both keys are saved only at the next save, such as the one at exit.
    WriteText(kLongitude, longitude, SaveWhen::AtExit);
    WriteText(kLatitude, latitude, SaveWhen::AtExit);
}

void CSetting::ApplyDDrawParam() const
{
    AVPLAY_SetDDrawParam(m_rgb16);
}

void CSetting::ApplyVideoParam() const
{
    AVPLAY_SetVideoParam(m_watermark);
}

void CSetting::SetWatermark(int on)
{
    m_watermark = on;
    WriteInt(kWatermark, on);
    ApplyVideoParam();
}

CSetting::OsdText CSetting::ReadOsd(const OsdKeys& keys)
{
    // Each of the four keys is read on its own, with its own default.
    return OsdText{ReadInt(keys.show), ReadInt(keys.position), ReadInt(keys.top), ReadInt(keys.left)};
}

void CSetting::WriteOsdShow(OsdText& text, const OsdKeys& keys, int show)
{
    text.show = show;
    WriteInt(keys.show, show);
}

void CSetting::WriteOsdPlace(OsdText& text, const OsdKeys& keys, int left, int top, int position)
{
    text.left = left;
    text.top = top;
    text.position = position;
    // The three position keys reach the file in one save, never one without the others.
    WriteTogether([&] {
        WriteInt(keys.left, left);
        WriteInt(keys.top, top);
        WriteInt(keys.position, position);
    });
}

void CSetting::SetIOAlarm(int show)
{
    WriteOsdShow(m_ioAlarmOsd, kIoAlarmOsd, show);
}

void CSetting::SetAcc(int show)
{
    WriteOsdShow(m_accOsd, kAccOsd, show);
}

void CSetting::SetDriver(int show)
{
    WriteOsdShow(m_driverOsd, kDriverOsd, show);
}

void CSetting::SetLicenseNum(int show)
{
    WriteOsdShow(m_licenseNumOsd, kLicenseNumOsd, show);
}

void CSetting::SetOsdPos(int left, int top, int position)
{
    WriteOsdPlace(m_ioAlarmOsd, kIoAlarmOsd, left, top, position);
}

void CSetting::SetAccOsdPos(int left, int top, int position)
{
    WriteOsdPlace(m_accOsd, kAccOsd, left, top, position);
}

void CSetting::SetDriverOsdPos(int left, int top, int position)
{
    WriteOsdPlace(m_driverOsd, kDriverOsd, left, top, position);
}

void CSetting::SetLicenseNumOsdPos(int left, int top, int position)
{
    WriteOsdPlace(m_licenseNumOsd, kLicenseNumOsd, left, top, position);
}

void CSetting::SetFilmMode(int mode)
{
    m_filmMode = mode;
    WriteInt(kFilmMode, mode);
}

void CSetting::SetWndNum(int count)
{
    m_wndNum = count;
    WriteInt(kWndNum, count);
}

void CSetting::SetDxva2(int mode)
{
    m_dxva2 = mode;
    WriteInt(kDxva2, mode);
}

void CSetting::SetShowQuillmarWatermark(int show)
{
    m_showQuillmarWatermark = show;
    WriteInt(kShowQuillmarWatermark, show);
}

void CSetting::SetShowCtrlInputTime(int show)
{
    m_showCtrlInputTime = show;
    WriteInt(kShowCtrlInputTime, show);
}

int CSetting::GetShowMap()
{
    return ReadInt(kShowMap);
}

void CSetting::SetShowMap(int show)
{
    WriteInt(kShowMap, show);
}

int CSetting::GetShowCurve()
{
    return ReadInt(kShowCurve);
}

void CSetting::SetShowCurve(int show)
{
    WriteInt(kShowCurve, show);
}

int CSetting::GetShowBar()
{
    return ReadInt(kShowBar);
}

void CSetting::SetShowBar(int show)
{
    WriteInt(kShowBar, show);
}

int CSetting::GetShowAlarmType()
{
    return ReadInt(kShowAlarmType);
}

int CSetting::GetLoop()
{
    return ReadInt(kLoop);
}

void CSetting::SetLoop(int loop)
{
    WriteInt(kLoop, loop);
}

int CSetting::GetShowTimeChannel()
{
    return ReadInt(kShowTimeChannel);
}

int CSetting::GetShowParamSetting()
{
    return ReadInt(kShowParamSetting);
}

int CSetting::GetShowMenuParamSetting()
{
    return ReadInt(kShowMenuParamSetting);
}

int CSetting::GetShowSpecialSpeed()
{
    return ReadInt(kShowSpecialSpeed);
}

int CSetting::GetShowSpecialSensor()
{
    return ReadInt(kShowSpecialSensor);
}

int CSetting::GetSpeedUnit()
{
    const int unit = ReadInt(kSpeedUnit);
    // 0 means no unit was chosen.
    if (unit != 0) return unit;
    // km/h belongs to the default language (the one a file without a
    // language list reads), not to whichever language is numbered 1: the
    // shipped list numbers English first.
    return GetLanguageFileName() == kDefaultLanguage ? 1 : 2;
}

void CSetting::SetSpeedUnit(int unit)
{
    WriteInt(kSpeedUnit, unit);
}

void CSetting::SetPath(const std::string& folder)
{
    // The member gets a trailing slash, but the file keeps the folder as given. Its length is not
    // checked here, so the next Load may refuse it. An earlier refusal is cleared, since the user
    // chose again.
    m_outputPath = AsFolder(folder);
    m_refusedOutputPath.reset();
    WriteText(kOutputPath, folder);
}

void CSetting::SetGpsPath(const std::string& folder)
{
    m_gpsDataPath = AsFolder(folder);
    m_refusedGpsDataPath.reset();
    WriteText(kGpsPath, folder);
}

void CSetting::SetLastFolder(const std::string& folder)
{
    m_lastFolder = folder;
    WriteText(kLastFolder, folder);
}

std::string CSetting::ReadOutputFolder(const TextKey& key, const char* fallback,
                                       std::optional<RefusedFolder>& refused)
{
    refused.reset();
    // Read with no length limit, so an overlong value is seen and reported rather than quietly
    // turned into the default.
    const std::string folder = ReadText(key, std::string::npos);
    // For example, a 5000-byte path is refused with ENAMETOOLONG, and the user data folder is used
    // instead.
    if (folder.size() > kPathLength) refused = RefusedFolder{folder, ENAMETOOLONG};
    // Everything the program writes goes to the user's folders.
    return folder.empty() || refused ? UserDataFolder(fallback) : AsFolder(folder);
}

const std::string& CSetting::PreparedFolder(std::string& member, const char* fallback, bool create,
                                            std::optional<RefusedFolder>& refused)
{
    // Without create, the folder is returned as it stands and may not exist.
    if (!create) return member;
    const std::string defaultFolder = UserDataFolder(fallback);
    // The member holds the default only when it equals the user data folder's path exactly,
    // trailing slash included.
    if (member != defaultFolder) {
        // At any length a path may have: the utility library's folder calls
        // stop at 260 bytes.
        std::error_code made;
        std::filesystem::create_directories(member, made);
        std::error_code checked;
        if (std::filesystem::is_directory(member, checked)) return member;
        // Records the creation error, or ENOTDIR when creation reported none (for example, a file
        // already stands there). The member falls back to the default for the rest of the session,
        // but the setting in the file is not changed.
        refused = RefusedFolder{member, made ? made.value() : ENOTDIR};
        member = defaultFolder;
    }
    // The default folder is made through CUserFolders, both on the fallback path and when no
    // custom folder was set.
    CUserFolders::MakeFolders(member);
    return member;
}

const std::string& CSetting::GetOutputPath(bool create)
{
    return PreparedFolder(m_outputPath, "Output/", create, m_refusedOutputPath);
}

const std::string& CSetting::GetGpsDataPath(bool create)
{
    return PreparedFolder(m_gpsDataPath, "GPSDATA/", create, m_refusedGpsDataPath);
}

std::optional<CSetting::RefusedFolder> CSetting::TakeRefusedOutputPath()
{
    // Each refusal is handed out once. The next call returns nothing until another refusal occurs.
    return std::exchange(m_refusedOutputPath, std::nullopt);
}

std::optional<CSetting::RefusedFolder> CSetting::TakeRefusedGpsDataPath()
{
    return std::exchange(m_refusedGpsDataPath, std::nullopt);
}

void CSetting::SetGoogleKey(const std::string& key)
{
    m_googleKey = key;
    // An empty key removes the entry instead of storing an empty value, saved at once.
    if (key.empty()) {
        Record(kGoogleKey.section, kGoogleKey.key, std::nullopt, SaveWhen::Now);
    } else {
        WriteText(kGoogleKey, key);
    }
}

int CSetting::GetShowDisk()
{
    // Any value other than 0 becomes 1; for example, 5 reads as 1.
    return ReadIntIn(GetUserSettingsPath(), kShowDisk) != 0 ? 1 : 0;
}

int CSetting::GetMulti()
{
    return ReadIntIn(GetUserSettingsPath(), kMulti) != 0 ? 1 : 0;
}

void CSetting::SetMulti(int multi)
{
    WriteInt(kMulti, multi);
}

std::string CSetting::GetAdminDefaultHash()
{
    return ReadText(kAdminDefaultHash, kHashLength);
}

void CSetting::SetAutoCheck(int on)
{
    m_autoCheck = on;
    WriteInt(kAutoCheck, on);
}

int CSetting::GetCheckState(int n)
{
    return ReadInt(NumberedIntKey(kCheckState, kCheckStatePrefix + std::to_string(n), kCheckStateDefault));
}

void CSetting::SetCheckState(int n, int state)
{
    // Saved only at the next save, unlike WriteInt's default.
    Record(kCheckState, kCheckStatePrefix + std::to_string(n), std::to_string(state), SaveWhen::AtExit);
}

int CSetting::GetTwoFrameDiffTime()
{
    return ReadInt(kTwoFrameDiffTime);
}

int CSetting::GetPasswordSave()
{
    return ReadInt(kPasswordSave);
}

void CSetting::SetPasswordSave(int save)
{
    WriteInt(kPasswordSave, save);
}

int CSetting::GetShowPicker()
{
    return ReadInt(kShowPicker);
}

void CSetting::SetShowPicker(int show)
{
    WriteInt(kShowPicker, show);
}

int CSetting::GetHidePicker()
{
    return ReadInt(kHidePicker);
}

int CSetting::GetWndOffset(int index)
{
    // An index outside kWndOffsets gives 0 without reading anything.
    if (index < 0 || index >= static_cast<int>(std::size(kWndOffsets))) return 0;
    return ReadIntIn(GetUserSettingsPath(), kWndOffsets[index]);
}

std::string CSetting::GetAppTitle()
{
    return ReadText(kAppTitle, kFolderLength);
}

int CSetting::GetMapTypeCount()
{
    // Caption language 0 affects only the captions, not how many entries there are.
    return static_cast<int>(GetMapTypes(0).size());
}

int CSetting::GetSeekGraphs()
{
    return ReadIntFrom(GetMapTypeFile(), kSeekGraphs);
}

std::vector<CSetting::MapTypeItem> CSetting::GetMapTypes(int captionLanguage)
{
    // One reading of the file serves every entry, and only the entries it
    // holds are read: a count or a section number far beyond them costs
    // nothing.
    const std::shared_ptr<const CIniFile> file = CIniCache::Get(GetMapTypeFile());
    // Read from the map types file directly, so pending changes play no part here.
    const int count =
        IntOf(file->GetValue(kMapTypeCount.section, kMapTypeCount.key), kMapTypeCount.defaultValue);
    std::vector<std::pair<int, std::string>> sections; // number, name
    for (const std::string& section : file->SectionNames()) {
        const std::optional<int> n = NumberAfter(section, kMapTypeSectionPrefix);
        // Only sections numbered below the count are kept. For example, with count 3, sections
        // numbered 0, 2 and 5 give two entries, 0 then 2: the gap closes and the numbers are not
        // kept.
        if (n && *n < count) sections.emplace_back(*n, section);
    }
    // Sorting the pairs orders them by number and then by name, so among equal numbers the kept
    // section is the one whose name sorts first.
    std::sort(sections.begin(), sections.end());
    // A name given twice is one section (the first one is read).
    sections.erase(std::unique(sections.begin(), sections.end(),
                               [](const auto& a, const auto& b) { return a.first == b.first; }),
                   sections.end());
    // As many as the map's toolbar shows.
    if (sections.size() > kMaxMapTypes) sections.resize(kMaxMapTypes);
    // With no usable section, a positive count still gives one default item, and a count of 0 or
    // less gives none.
    if (sections.empty()) return count > 0 ? std::vector<MapTypeItem>(1) : std::vector<MapTypeItem>();
    std::vector<MapTypeItem> items;
    items.reserve(sections.size());
    const std::string captionKey = kMapTypeCaptionPrefix + std::to_string(captionLanguage);
    for (const auto& [n, section] : sections)
        items.push_back({IntOf(file->GetValue(section, kMapTypeValue), 0),
                         TextOf(file->GetValue(section, captionKey), "", kNameLength)});
    return items;
}

bool CSetting::IsShielded(int id) const
{
    // Status item 2002 is always shown.
    return id != 2002 && m_shield.count(id) != 0;
}

void CSetting::AddShield(int id)
{
    // An id of 0 is never stored.
    if (id != 0) m_shield.insert(id);
}

void CSetting::RemoveShield(int id)
{
    m_shield.erase(id);
}

void CSetting::LoadShieldList()
{
    std::vector<int> ids;
    SplitToIntVector(ReadTextIn(GetUserSettingsPath(), kShield, kShieldLength), ';', ids);
    // Cleared before refilling, so a second load replaces the list instead of adding to it. Ids
    // given twice are stored once.
    m_shield.clear();
    for (int id : ids)
        AddShield(id);
}

void CSetting::SaveShieldList()
{
    std::string text;
    for (int id : m_shield)
        text += (text.empty() ? "" : ";") + std::to_string(id);
    Record(kShield.section, kShield.key, text.empty() ? std::nullopt : std::optional<std::string>(text),
           SaveWhen::AtExit);
}

std::string CSetting::GetHandOverPath()
{
    // A file named after the executable in the config folder. A later start writes it, and a
    // running instance reads and removes it.
    return CUserFolders::ConfigPath(std::string(GetExeName()) + ".ini");
}

void CSetting::WriteHandOverIni(int type, const std::string& path)
{
    const std::string file = GetHandOverPath();
    if (file.empty()) return;
    // Both keys in one replacement of the file: the running instance never
    // reads a type without its path.
    CIniFile ini;
    ini.SetValue(kHandOverType.section, kHandOverType.key, std::to_string(type));
    ini.SetValue(kHandOverPath.section, kHandOverPath.key, path);
    ini.Save(file);
}

int CSetting::ReadHandOverIni(int& type, std::string& path)
{
    const std::string file = GetHandOverPath();
    type = ReadIntFrom(file, kHandOverType);
    path = ReadTextFrom(file, kHandOverPath, kPathLength);
    // A type without a path counts as no hand-over.
    if (path.empty()) type = 0;
    // Removed after reading, so each hand-over is taken once. It returns 1 only when a type and a
    // path were both there.
    if (!file.empty()) unlink(file.c_str());
    return type != 0 ? 1 : 0;
}
