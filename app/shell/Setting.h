#pragma once

// The program's settings store: where the program and its settings files
// are, the start-up values, the start path from the command line, the
// hidden status items and the two exit flags, and an accessor for every
// setting (SettingKeys.h). Settings live in ini files:
// - the user's "Player.ini" in the user's config folder, seeded from the
//   program folder's copy when the user has none; nearly every setting;
// - the program folder's "Player.ini": the shipped defaults, and
//   [CONFIG] EnableQuillmar, read from there only;
// - "MapType.ini": the map types, read only (the user's copy first);
// - the hand-over file of a second instance, in the user's config folder.
// Numbers are written as decimal text. Files are replaced whole (written
// aside and renamed), so a reader never sees half a file. A write that does
// not reach the file (no user folder, a full disk, a read-only file) is
// counted, so that the window that changed the setting can say so.
//
// Each replacement rewrites the whole user file, so the store writes it
// once per change the user makes: a setter saves at once, the setters run
// by one WriteTogether save together, and what the program keeps for the
// next run (the check states, the map centre, the hidden status items)
// waits for SaveChanges at the exit. A change not saved yet is what the
// getters of its key answer.
//
// Values marked "member" are read once by Load into public members and
// changed afterwards only through their setters, which write the file and
// the member together. Every other getter reads the file as it is at each
// call, so it always reflects the file (a file is parsed once while it
// stays unchanged, CIniCache). A text longer than its key allows is refused
// (the default applies), never cut.
//
// A count read from a file (COUNT of the languages and of the map types) is
// held to the entries the file holds, so a huge count reads no more.
//
// Paths and texts are UTF-8; folder texts end with '/'.
//
// Thread: the user-interface thread only (created there before any worker).

#include "SettingKeys.h"

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QComboBox;

class CSetting
{
public:
    // The one store, made on first use; ReleaseSetting deletes it.
    static CSetting* GetInstance();
    static void ReleaseSetting();

    // The start-up load: paths, the seeded user file, the language file
    // (handed to CLanguage), the member values, the start path from the
    // program's arguments (args[0] is the program), the association
    // question, the remembered password, the hidden status items. appPath
    // is the program folder (ending with '/').
    void Load(const std::vector<std::string>& args, const std::string& appPath);
    // Asked once by Load when the program starts without a path, [SYSTEM]
    // AUTOCHK is on and one of the recording extensions does not open with
    // the program; the program sets the start-up question here. Without one
    // nothing is asked.
    void SetAssociationQuestion(std::function<void()> question) { m_associationQuestion = std::move(question); }

    // The start path of a command line: with one argument the argument
    // itself unless it is the program (args[0] being the program, a lone
    // program gives nothing); with two or more the second. Empty for none.
    // A file after a start folder (as a restart passes them) is the start
    // file, played once the folder is searched.
    static std::string StartPathCandidate(const std::vector<std::string>& args,
                                          const std::string& programPath);

    // The user's "Player.ini"; the first call seeds it from the program
    // folder's copy when the user has none. Empty when the user has no
    // usable config folder (settings are then defaults and nothing is saved).
    const std::string& GetSettingsFile();
    // The same path without seeding; usable before Load.
    static std::string GetUserSettingsPath();
    std::string GetMapTypeFile() const;
    const std::string& GetAppPath() const { return m_appPath; }
    // The skin root: program folder + "Theme/".
    std::string GetThemePath() const { return m_appPath + "Theme/"; }
    const std::string& GetLastFolder() const { return m_lastFolder; }
    const std::string& GetStartFolder() const { return m_startFolder; }
    const std::string& GetStartFile() const { return m_startFile; }

    // Language: [LANGUAGE] LANG and the file names FILE<n> in "language/".
    int GetLanguage();
    // Writes LANG; 1 when it changed, 0 (nothing written) when equal.
    int SetLanguage(int language);
    // program folder + "language/" + FILE<language>; empty when the name
    // is refused.
    std::string GetLanguageFile(int language);
    // The file of the current language.
    void ChooseLanguage(std::string& languageFile);
    // The bare FILE<LANG> value (handed to the map library).
    std::string GetLanguageFileName();
    // The names of languages 1..COUNT in the current language's words
    // (NAME<LANG><n>), the current one selected. COUNT is held to the names
    // the file holds in that language (at least one, the default name).
    void FillLanguageCombo(QComboBox& box);

    // [MAP]
    void GetMapSettings(int& type, std::string& page, std::string& longitude, std::string& latitude,
                        int& zoom);
    void SetMapConfig(int type, int trackGps, int fixGps);
    int GetMapType() const { return m_mapType; }
    int GetTrackGps() const { return m_trackGps; }
    int GetFixGps() const { return m_fixGps; }
    // Milliseconds between two moves of the playing vehicle on the map.
    int GetCarTimeOut() const { return m_carTimeOut; }
    // Saved at the exit (it follows the playing vehicle).
    void SetMapCenter(const std::string& longitude, const std::string& latitude);

    // [VIDEO] members and their setters.
    void ApplyDDrawParam() const;
    void ApplyVideoParam() const;
    void SetWatermark(int on);
    void SetIOAlarm(int show);
    void SetAcc(int show);
    void SetDriver(int show);
    void SetLicenseNum(int show);
    void SetOsdPos(int left, int top, int position);
    void SetAccOsdPos(int left, int top, int position);
    void SetDriverOsdPos(int left, int top, int position);
    void SetLicenseNumOsdPos(int left, int top, int position);
    void SetFilmMode(int mode);
    void SetWndNum(int count);
    int GetDxva2() const { return m_dxva2; }
    void SetDxva2(int mode);
    int GetShowQuillmarWatermark() const { return m_showQuillmarWatermark; }
    void SetShowQuillmarWatermark(int show);
    int GetShowCtrlInputTime() const { return m_showCtrlInputTime; }
    void SetShowCtrlInputTime(int show);
    int GetEnableQuillmar() const { return m_enableQuillmar; }

    // [VIDEO] keys read at each call.
    int GetShowMap();
    void SetShowMap(int show);
    int GetShowCurve();
    void SetShowCurve(int show);
    int GetShowBar();
    void SetShowBar(int show);
    int GetShowAlarmType();
    int GetLoop();
    void SetLoop(int loop);
    int GetShowTimeChannel();
    int GetShowParamSetting();
    int GetShowMenuParamSetting();
    int GetShowSpecialSpeed();
    int GetShowSpecialSensor();
    // 1 km/h, 2 mph, 3 knots; 0 or missing: 1 under the default language
    // (file "chinese"), else 2.
    int GetSpeedUnit();
    void SetSpeedUnit(int unit);

    // [CONFIG]
    void SetPath(const std::string& folder);
    void SetGpsPath(const std::string& folder);
    void SetLastFolder(const std::string& folder);
    // The output or GPS export folder, of up to a path's length (outputs go
    // where recordings can be read from). With `create`, a missing folder
    // is made with its parents; when it still does not exist the member
    // falls back to the user's data folder + "Output/" (or "GPSDATA/"),
    // made too, for the rest of the run (the file keeps its value), and the
    // refusal waits to be told (TakeRefusedOutputPath). A text longer than
    // a path may be falls back so from the start.
    const std::string& GetOutputPath(bool create);
    const std::string& GetGpsDataPath(bool create);
    // A folder of the settings that the outputs could not go to, and why
    // (an errno; ENAMETOOLONG for a text longer than a path may be), once:
    // the default folder stands in its place.
    struct RefusedFolder
    {
        std::string folder;
        int error = 0;
    };
    std::optional<RefusedFolder> TakeRefusedOutputPath();
    std::optional<RefusedFolder> TakeRefusedGpsDataPath();
    const std::string& GetGoogleKey() const { return m_googleKey; }
    const std::string& GetTileUrl() const { return m_tileUrl; }
    // An empty key removes the line.
    void SetGoogleKey(const std::string& key);
    // 0 or 1; read through the user path, so usable before Load.
    int GetShowDisk();
    int GetMulti();
    void SetMulti(int multi);
    // The administrator's default password hash (the user list checks it).
    std::string GetAdminDefaultHash();

    // Other sections.
    void SetAutoCheck(int on);
    // n = 1..12. The states are saved at the exit.
    int GetCheckState(int n);
    void SetCheckState(int n, int state);
    int GetTwoFrameDiffTime();
    int GetPasswordSave();
    void SetPasswordSave(int save);
    int GetShowPicker();
    void SetShowPicker(int show);
    int GetHidePicker();
    // Index 0..3: left, right, top, bottom; any other index gives 0.
    int GetWndOffset(int index);
    std::string GetAppTitle();

    // "MapType.ini": the map types, the sections [MAP_n] the file holds for
    // n below [CONFIG] COUNT in the order of n, the first
    // SettingKeys::kMaxMapTypes of them, each with its VALUE and its
    // Caption_<m> in the language of index m (empty when missing or too
    // long). Without such a section, one type of value 0 (none for a COUNT
    // below 1).
    struct MapTypeItem
    {
        int value = 0;
        std::string caption;
    };
    std::vector<MapTypeItem> GetMapTypes(int captionLanguage);
    int GetMapTypeCount();
    int GetSeekGraphs();

    // The remembered recording password: one 40-byte entry (the password,
    // NUL-terminated, at most 36 bytes, zero behind), kept across runs in
    // the user's "Theme/authz.dat" (data folder; mode 0600, replaced whole,
    // its bytes shifted by a table of the program). The file holds the
    // password only while [PASSWORD] SAVE is on; with SAVE off an entered
    // password lives in memory only. Passwords are never logged.
    using PasswordEntry = std::array<char, 40>;
    // Reads the file (Load does it once); a missing, short, foreign or
    // malformed file leaves nothing remembered.
    void LoadPasswordFile();
    // Writes the file from the remembered entry (only the empty state when
    // SAVE is off); a file that cannot be written leaves the password for
    // this run only.
    void SavePasswordFile();
    // The entry becomes the one remembered password (replacing any other)
    // and the file is written.
    void AddPassword(const PasswordEntry& entry);
    // The list follows the remembered entry: one entry, or none.
    void RebuildPasswordList();
    // Nothing remembered; the file keeps its header only.
    void ClearPasswords();
    bool HasPassword() const { return m_passwordRemembered; }
    // The list handed to the core: consecutive 40-byte entries; null with
    // a count of 0 when nothing is remembered.
    const char* GetPasswordList() const { return m_passwordList.empty() ? nullptr : m_passwordList.data(); }
    int GetPasswordCount() const { return m_passwordList.empty() ? 0 : 1; }
    // The file: the user's data folder + "Theme/authz.dat"; empty when the
    // user has none.
    static std::string GetPasswordFile();

    // File associations of an extension (".264"): on opens files of the
    // type with this program; off removes the program's association (one
    // of another program stays). The type is "ZORVANE" + the extension.
    // False when the association files could not be written.
    bool SetFileRelation(const std::string& extension, bool on);
    int IsFileRelated(const std::string& extension);

    // The writes of the user file that failed since the last call, and the
    // count starts again.
    int TakeFailedWrites();
    // Runs `writes` (calls of setters) and saves what they changed in one
    // replacement of the user file.
    void WriteTogether(const std::function<void()>& writes);
    // Saves every change not saved yet in one replacement of the user file
    // (the exit calls it). False when the file could not be written: that is
    // counted, and the changes stay for this run and the next save.
    bool SaveChanges();

    // Hidden status items ([STATUS] SHIELD, ids separated by ';').
    bool IsShielded(int id) const;
    void AddShield(int id);
    void RemoveShield(int id);
    void LoadShieldList();
    // The set as the value saved at the exit.
    void SaveShieldList();

    // The hand-over file: type 1 a file, 2 a folder. Read answers 1 and
    // deletes the file when a type was there.
    static void WriteHandOverIni(int type, const std::string& path);
    static int ReadHandOverIni(int& type, std::string& path);
    static std::string GetHandOverPath();

    // Members: read once by Load, changed through their setters.
    int m_carTimeOut = 1000;
    int m_mapType = 0;
    int m_fixGps = 0;
    int m_trackGps = 0;
    int m_rgb16 = 0;
    int m_watermark = 0;
    std::string m_outputPath;
    std::string m_gpsDataPath;
    // The four on-screen texts: IO alarm, ACC state, driver, plate number.
    struct OsdText
    {
        int show = 0;
        int position = 0;
        int top = 70;
        int left = 60;
    };
    OsdText m_ioAlarmOsd;
    OsdText m_accOsd;
    OsdText m_driverOsd;
    OsdText m_licenseNumOsd;
    int m_autoCheck = 0;
    int m_filmMode = 1;
    int m_wndNum = 2; // panes per row and column, 1..4
    // Set by the windows that end the program for a restart or a hand-off
    // to the legacy player.
    int m_restartRequested = 0;
    int m_handOffRequested = 0;

private:
    CSetting() = default;

    // A change of a key of the user file: a value, or none to delete the
    // key. Saved at once (unless inside WriteTogether) or at the exit.
    enum class SaveWhen
    {
        Now,
        AtExit
    };
    struct Change
    {
        std::string section;
        std::string key;
        std::optional<std::string> value;
    };
    void Record(const char* section, const std::string& key, std::optional<std::string> value, SaveWhen when);
    Change* FindChange(std::string_view section, std::string_view key);

    // Keys of the user file (seeded on first use), with the changes not
    // saved yet. The In forms read the given user file (the path computed
    // before Load).
    int ReadInt(const SettingKeys::IntKey& key);
    int ReadIntIn(const std::string& userFile, const SettingKeys::IntKey& key);
    std::string ReadText(const SettingKeys::TextKey& key, size_t maxLength);
    std::string ReadTextIn(const std::string& userFile, const SettingKeys::TextKey& key, size_t maxLength);
    void WriteInt(const SettingKeys::IntKey& key, int value, SaveWhen when = SaveWhen::Now);
    void WriteText(const SettingKeys::TextKey& key, const std::string& value, SaveWhen when = SaveWhen::Now);
    void NoteWrite(bool written);
    OsdText ReadOsd(const SettingKeys::OsdKeys& keys);
    void WriteOsdShow(OsdText& text, const SettingKeys::OsdKeys& keys, int show);
    void WriteOsdPlace(OsdText& text, const SettingKeys::OsdKeys& keys, int left, int top, int position);
    std::string ReadOutputFolder(const SettingKeys::TextKey& key, const char* fallback,
                                 std::optional<RefusedFolder>& refused);
    const std::string& PreparedFolder(std::string& member, const char* fallback, bool create,
                                      std::optional<RefusedFolder>& refused);

    // Output folders of the settings not used, until they are told.
    std::optional<RefusedFolder> m_refusedOutputPath;
    std::optional<RefusedFolder> m_refusedGpsDataPath;
    std::string m_settingsFile; // filled by the first GetSettingsFile
    std::string m_programSettingsFile;
    std::string m_appPath;
    std::string m_programPath;
    std::string m_lastFolder;
    std::string m_startFolder;
    std::string m_startFile;
    std::string m_googleKey;
    std::string m_tileUrl;
    std::set<int> m_shield;
    int m_dxva2 = 0;
    int m_enableQuillmar = 0;
    int m_showQuillmarWatermark = 0;
    int m_showCtrlInputTime = 1;
    int m_failedWrites = 0;
    // Changes of the user file not saved yet, in the order made, one per
    // key; and the depth of WriteTogether calls.
    std::vector<Change> m_changes;
    int m_writingTogether = 0;
    std::function<void()> m_associationQuestion;
    bool m_passwordRemembered = false;
    PasswordEntry m_password{};
    std::vector<char> m_passwordList; // empty, or a copy of m_password
};
