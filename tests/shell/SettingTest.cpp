// The settings store: where its files are, the first run's copy, every
// key's default and round trip, the start path from the command line, the
// hidden status items and the hand-over file.

#include "GMap.h"
#include "IniFile.h"
#include "SettingKeys.h"
#include "ShellTestSupport.h"

#include <QComboBox>

#include <functional>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// Each test gets its own empty program folder in m_program, and writes into it only the shipped
// files it needs. The tests release the store with ReleaseSetting before Loaded whenever they want
// Load to read the files afresh.
class Settings : public testsupport::UserFoldersTest
{
protected:
    // A loaded store over the program folder.
    CSetting& Loaded(const std::vector<std::string>& args = {"/opt/zorvane/ZorvanePlayer"})
    {
        // Load runs on every call, even on a store that is already loaded. It takes the arguments
        // as argv (usually the program's path first) and the program folder that holds the shipped
        // files.
        CSetting& setting = *CSetting::GetInstance();
        setting.Load(args, m_program.Folder());
        return setting;
    }

    // The user's copy of the settings, the file a loaded store reads and writes; the first test
    // checks GetSettingsFile against it.
    std::string UserFile() const { return ConfigFolder() + "Player.ini"; }
    // Reads the file from disk rather than through the store, so a test sees exactly what a setter
    // wrote. A missing key gives nullopt, and a missing or unreadable file reads as an empty one.
    std::optional<std::string> UserValue(const char* section, const char* key) const
    {
        return CIniFile::Load(UserFile()).value_or(CIniFile{}).GetValue(section, key);
    }
    // Edits the user's file behind the store's back, as a text editor would. The folder is made
    // first because the store may not have written the file yet. A failed ASSERT here ends only
    // this helper, not the calling test.
    void SetUserValue(const char* section, const char* key, const std::string& value)
    {
        std::filesystem::create_directories(ConfigFolder());
        CIniFile ini = CIniFile::Load(UserFile()).value_or(CIniFile{});
        ini.SetValue(section, key, value);
        ASSERT_TRUE(ini.Save(UserFile()));
    }
    // Files written here after Load are still seen by getters that read them at each call, as the
    // map type tests rely on.
    void WriteProgramFile(const std::string& name, const std::string& text)
    {
        WriteFile(m_program.Path() / name, text);
    }

    // The folder Load gets as the program folder, fresh and empty for each test.
    testsupport::TempDir m_program;
};

TEST_F(Settings, TheFirstRunCopiesTheShippedSettingsForTheUser)
{
    // A shipped file with one key in each of the two sections the test reads back.
    WriteProgramFile("Player.ini", "[VIDEO]\nShowMap=0\n[CONFIG]\nEnableQuillmar=1\n");
    CSetting& setting = Loaded();
    EXPECT_EQ(setting.GetSettingsFile(), UserFile());
    EXPECT_EQ(ReadFile(UserFile()), "[VIDEO]\nShowMap=0\n[CONFIG]\nEnableQuillmar=1\n");
    EXPECT_EQ(setting.GetShowMap(), 0) << "read from the user's copy";
    // Only the group and other permission bits (mask 0077) are checked, and all must be clear; a
    // file of mode 0600 gives 0 & 0077 = 0.
    struct stat st
    {
    };
    ASSERT_EQ(stat(UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the user's settings are the user's alone";

    // The user's copy is theirs from now on: no second copy over it.
    setting.SetShowMap(1);
    // Releasing and loading again runs the first-run path a second time. Because the user's file
    // now exists, it is not copied over, so ShowMap stays 1.
    CSetting::ReleaseSetting();
    EXPECT_EQ(Loaded().GetShowMap(), 1);
    // EnableQuillmar comes from the program folder's Player.ini, so setting it to 0 in the user's
    // file below still reads 1.
    EXPECT_EQ(Loaded().GetEnableQuillmar(), 1) << "read from the program folder's file only";
    SetUserValue("CONFIG", "EnableQuillmar", "0");
    CSetting::ReleaseSetting();
    EXPECT_EQ(Loaded().GetEnableQuillmar(), 1);
}

TEST_F(Settings, WithoutShippedSettingsDefaultsApplyUntilTheFirstSetterWrites)
{
    // With no Player.ini in the program folder, nothing is copied and getters answer their
    // defaults. Only the first setter creates the user's file.
    CSetting& setting = Loaded();
    EXPECT_FALSE(std::filesystem::exists(UserFile()));
    EXPECT_EQ(setting.GetShowMap(), 1);
    setting.SetLoop(0);
    EXPECT_EQ(UserValue("VIDEO", "LOOP"), "0");
}

// A key read from the file at every call: its default, its setter, and an
// edit of the file seen at once.
struct FileKey
{
    // Section and key in the user's file that the getter and setter use.
    const char* section;
    const char* key;
    int defaultValue;
    int other; // a value that is not the default
    // A plain member pointer, or a lambda where the getter takes an index; the table pairs
    // GetCheckState(3) with key N3 and GetWndOffset(2) with key TOP.
    std::function<int(CSetting&)> get;
    std::function<void(CSetting&, int)> set; // empty: no setter
};

TEST_F(Settings, KeysReadAtEachCallHaveTheirDefaultsAndRoundTrip)
{
    using S = CSetting;
    // Each row's other value differs from its default, so a getter that ignored the file would
    // fail one of the checks.
    const FileKey keys[] = {
        {"VIDEO", "ShowMap", 1, 0, &S::GetShowMap, &S::SetShowMap},
        {"VIDEO", "ShowCurve", 1, 0, &S::GetShowCurve, &S::SetShowCurve},
        {"VIDEO", "ShowBar", 1, 0, &S::GetShowBar, &S::SetShowBar},
        {"VIDEO", "ShowAlarmType", 1, 0, &S::GetShowAlarmType, {}},
        {"VIDEO", "LOOP", 1, 0, &S::GetLoop, &S::SetLoop},
        {"VIDEO", "ShowTimeChannel", 1, 0, &S::GetShowTimeChannel, {}},
        {"VIDEO", "IsShowParamSetting", 1, 0, &S::GetShowParamSetting, {}},
        {"VIDEO", "IsShowMenuParamSetting", 1, 0, &S::GetShowMenuParamSetting, {}},
        {"VIDEO", "ShowSpecialSpeed", 0, 1, &S::GetShowSpecialSpeed, {}},
        {"VIDEO", "ShowSpecialSensor", 0, 1, &S::GetShowSpecialSensor, {}},
        {"CONFIG", "Multi", 0, 1, &S::GetMulti, &S::SetMulti},
        {"CONFIG", "ShowDisk", 1, 0, &S::GetShowDisk, {}},
        {"CONVERT", "TOWFRAMEDIFTIME", 300000, 5000, &S::GetTwoFrameDiffTime, {}},
        {"PASSWORD", "SAVE", 1, 0, &S::GetPasswordSave, &S::SetPasswordSave},
        {"Picker", "ShowPicker", 1, 0, &S::GetShowPicker, &S::SetShowPicker},
        {"Picker", "HidePicker", 0, 1, &S::GetHidePicker, {}},
        {"CHEAKSTAT", "N3", 1, 0, [](S& s) { return s.GetCheckState(3); }, {}},
        {"WNDOFFEST", "TOP", 0, 7, [](S& s) { return s.GetWndOffset(2); }, {}},
        {"LANGUAGE", "LANG", 1, 2, &S::GetLanguage, [](S& s, int v) { s.SetLanguage(v); }},
    };
    CSetting& setting = Loaded();
    for (const FileKey& k : keys) {
        SCOPED_TRACE(std::string(k.section) + " " + k.key);
        // Read before anything is written, so this is the default: for example 300000 for
        // TOWFRAMEDIFTIME.
        EXPECT_EQ(k.get(setting), k.defaultValue);
        if (k.set) {
            // With a setter: set the other value, find it in the file as text, and get it back.
            // Then edit the file to the default; the getter must follow at once, which proves it
            // reads the file on every call.
            k.set(setting, k.other);
            EXPECT_EQ(UserValue(k.section, k.key), std::to_string(k.other));
            EXPECT_EQ(k.get(setting), k.other);
            SetUserValue(k.section, k.key, std::to_string(k.defaultValue));
            EXPECT_EQ(k.get(setting), k.defaultValue) << "the getter reflects the file";
        } else {
            // Without a setter, a file edit alone must change the answer. The edit stays in the
            // file, which harms no later row because each row has its own key.
            SetUserValue(k.section, k.key, std::to_string(k.other));
            EXPECT_EQ(k.get(setting), k.other) << "the getter reflects the file";
        }
    }
}

TEST_F(Settings, MemberValuesAreReadOnceAndChangedByTheirSetters)
{
    CSetting& setting = Loaded();
    // Keys under VIDEO whose values Load copies into members, read once per load.
    const struct
    {
        const char* key;
        int defaultValue;
        int value;
        std::function<int(CSetting&)> member;
        std::function<void(CSetting&, int)> set;
    } members[] = {
        {"FILMMODE", 1, 3, [](CSetting& s) { return s.m_filmMode; }, &CSetting::SetFilmMode},
        {"WNDNUM", 2, 4, [](CSetting& s) { return s.m_wndNum; }, &CSetting::SetWndNum},
        {"Dxva2", 0, 1, &CSetting::GetDxva2, &CSetting::SetDxva2},
        {"WATERMARK", 0, 1, [](CSetting& s) { return s.m_watermark; }, &CSetting::SetWatermark},
        {"IOALARM", 1, 0, [](CSetting& s) { return s.m_ioAlarmOsd.show; }, &CSetting::SetIOAlarm},
        {"ACC", 0, 1, [](CSetting& s) { return s.m_accOsd.show; }, &CSetting::SetAcc},
        {"DRIVER", 0, 1, [](CSetting& s) { return s.m_driverOsd.show; }, &CSetting::SetDriver},
        {"LICENSENUM", 0, 1, [](CSetting& s) { return s.m_licenseNumOsd.show; }, &CSetting::SetLicenseNum},
        {"ShowCtrlInputTime", 1, 0, &CSetting::GetShowCtrlInputTime, &CSetting::SetShowCtrlInputTime},
        {"ShowQuillmarWatermark", 0, 1, &CSetting::GetShowQuillmarWatermark,
         &CSetting::SetShowQuillmarWatermark},
    };
    for (const auto& m : members) {
        SCOPED_TRACE(m.key);
        // Fresh from Load, for example WNDNUM gives 2.
        EXPECT_EQ(m.member(setting), m.defaultValue);
        SetUserValue("VIDEO", m.key, std::to_string(m.value));
        // The edit is not seen: the member keeps what Load read.
        EXPECT_EQ(m.member(setting), m.defaultValue) << "an edit of the file waits for the next start";
        // Setting the default writes it over the test's edit even though the member already held
        // it, so the file and the member agree again.
        m.set(setting, m.defaultValue);
        EXPECT_EQ(UserValue("VIDEO", m.key), std::to_string(m.defaultValue));
    }
    // Loaded values for keys the loop does not cover.
    EXPECT_EQ(setting.m_carTimeOut, 2000);
    EXPECT_EQ(setting.m_autoCheck, 1);
    EXPECT_EQ((std::vector<int>{setting.m_accOsd.left, setting.m_accOsd.top, setting.m_accOsd.position}),
              (std::vector<int>{10, 50, 0}));
    // One call writes all three position keys and updates the member.
    setting.SetLicenseNumOsdPos(30, 40, 1);
    EXPECT_EQ(UserValue("VIDEO", "LICENSENUMOSDLEFT"), "30");
    EXPECT_EQ(UserValue("VIDEO", "LICENSENUMOSDTOP"), "40");
    EXPECT_EQ(UserValue("VIDEO", "LICENSENUMOSDPOS"), "1");
    EXPECT_EQ(setting.m_licenseNumOsd.top, 40);

    // The arguments go to TYPE, TRACKGPS and FIXGPS, in that order.
    setting.SetMapConfig(3, 1, 0);
    EXPECT_EQ(UserValue("MAP", "TYPE"), "3");
    EXPECT_EQ(UserValue("MAP", "TRACKGPS"), "1");
    EXPECT_EQ(UserValue("MAP", "FIXGPS"), "0");
    EXPECT_EQ(setting.m_trackGps, 1);
}

TEST_F(Settings, AnUnknownPaneCountLoadsAsTwo)
{
    // Of these texts, 1 and 4 load as written, while 0, 5 and -1 load as 2.
    const std::pair<const char*, int> cases[] = {{"0", 2}, {"5", 2}, {"-1", 2}, {"1", 1}, {"4", 4}};
    for (const auto& [text, loaded] : cases) {
        SetUserValue("VIDEO", "WNDNUM", text);
        // Without the release, Load would run on the same store; the fresh load here makes each
        // case start clean.
        CSetting::ReleaseSetting();
        EXPECT_EQ(Loaded().m_wndNum, loaded) << text;
    }
}

// An output folder that cannot be used gives way to the user's data
// folder, and the refusal waits, once, to be told; the file keeps the
// folder. Folders deeper than a recording's path may be are used.
TEST_F(Settings, FoldersFallBackToTheUsersDataFolder)
{
    const std::string tooLong(5000, 'x'); // longer than a path may be
    // An empty PATH means the default folder and is not refused. The 5000-character GPSPATH is
    // refused with ENAMETOOLONG.
    SetUserValue("CONFIG", "PATH", "");
    SetUserValue("CONFIG", "GPSPATH", tooLong);
    CSetting& setting = Loaded();
    // Passing true asks for the folder to be made, as the is_directory check after
    // GetOutputPath(true) shows.
    EXPECT_EQ(setting.GetOutputPath(false), DataFolder() + "Output/");
    EXPECT_EQ(setting.GetGpsDataPath(false), DataFolder() + "GPSDATA/");
    EXPECT_EQ(UserValue("CONFIG", "PATH"), "") << "the fallback is not written";
    EXPECT_FALSE(setting.TakeRefusedOutputPath()) << "an empty folder is the default";
    // The refusal is handed out once and then cleared, so the second call below returns an empty
    // optional.
    const auto refused = setting.TakeRefusedGpsDataPath();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->folder, tooLong);
    EXPECT_EQ(refused->error, ENAMETOOLONG);
    EXPECT_FALSE(setting.TakeRefusedGpsDataPath()) << "told once";

    // Two 200-character names, deeper than a recording path, are used as given, with a slash added
    // at the end.
    const std::string wanted =
        Home().Folder() + "exports/" + std::string(200, 'd') + "/" + std::string(200, 'e');
    setting.SetPath(wanted);
    EXPECT_EQ(setting.GetOutputPath(true), wanted + "/");
    EXPECT_TRUE(std::filesystem::is_directory(wanted)) << "made when asked for";
    EXPECT_FALSE(setting.TakeRefusedOutputPath());

    // Nothing can be made under /proc/1, so the getter falls back to GPSDATA in the data folder
    // and makes it. The file keeps the user's choice.
    setting.SetGpsPath("/proc/1/no/such/place");
    EXPECT_EQ(setting.GetGpsDataPath(true), DataFolder() + "GPSDATA/") << "a folder that cannot be made";
    EXPECT_TRUE(std::filesystem::is_directory(DataFolder() + "GPSDATA/"));
    EXPECT_EQ(UserValue("CONFIG", "GPSPATH"), "/proc/1/no/such/place");
    const auto notMade = setting.TakeRefusedGpsDataPath();
    ASSERT_TRUE(notMade);
    // The refusal names the folder with the trailing slash the getter adds.
    EXPECT_EQ(notMade->folder, "/proc/1/no/such/place/");
    EXPECT_NE(notMade->error, 0);
}

// A folder whose name holds line breaks, as a Linux folder's may, is the
// last folder again at the next start, and plants no other setting.
TEST_F(Settings, ALastFolderWithLineBreaksComesBackWholeAtTheNextStart)
{
    // The name holds lines shaped like a [MAP] section with a TileUrl key. If they were written
    // raw, the next load would read that key, so the check on GetTileUrl below would catch it.
    const std::string folder = Home().Folder() + "trip\n[MAP]\nTileUrl=http://198.51.100.7/{z}/{x}/{y}.png\n";
    std::filesystem::create_directories(folder);
    Loaded().SetLastFolder(folder);
    CSetting::ReleaseSetting();
    CSetting& setting = Loaded();
    EXPECT_EQ(setting.GetLastFolder(), folder);
    EXPECT_EQ(setting.GetTileUrl(), SettingKeys::kTileUrl.defaultValue);
}

TEST_F(Settings, TheCommandLineGivesTheStartFolderOrFile)
{
    WriteFile(Home().Path() / "day" / "rec.264", "x");
    const std::string folder = Home().Folder() + "day";
    const std::string file = folder + "/rec.264";
    const std::string program = "/opt/zorvane/ZorvanePlayer";
    struct Case
    {
        std::vector<std::string> args;
        std::string startFolder;
        std::string startFile;
    };
    // Each row gives the argv, then the start folder and start file expected. A missing path gives
    // neither, and with two paths only the first after the program counts.
    const Case cases[] = {
        {{program}, "", ""},
        {{program, folder}, folder, ""},
        {{program, file}, "", file},
        {{program, folder + "/missing"}, "", ""},
        {{program, file, folder}, "", file},
        {{folder}, folder, ""}, // one argument that is not the program
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        // Labels each case by its last argument, or "none" when there are no arguments.
        SCOPED_TRACE(c.args.empty() ? std::string("none") : c.args.back());
        CSetting::ReleaseSetting();
        CSetting& setting = Loaded(c.args);
        EXPECT_EQ(setting.GetStartFolder(), c.startFolder);
        EXPECT_EQ(setting.GetStartFile(), c.startFile);
    }
    // The candidate is empty when the only argument is the program itself; any other single
    // argument comes back unchanged.
    EXPECT_EQ(CSetting::StartPathCandidate({program}, program), "");
    EXPECT_EQ(CSetting::StartPathCandidate({"/other"}, program), "/other");
    // The test's own binary, named here by a path relative to the current folder, must still count
    // as the program.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(CSetting::StartPathCandidate({std::filesystem::relative(self).string()}, self.string()), "")
        << "the program named by a relative path";
}

TEST_F(Settings, HiddenStatusItems)
{
    // Empty items between and after the semicolons are skipped; only 5 and 7 are hidden.
    SetUserValue("STATUS", "SHIELD", "5;;7;");
    CSetting& setting = Loaded();
    EXPECT_TRUE(setting.IsShielded(5));
    EXPECT_TRUE(setting.IsShielded(7));
    EXPECT_FALSE(setting.IsShielded(6));
    // 2002 goes into the list and is saved, yet IsShielded still answers false for it.
    setting.AddShield(2002);
    EXPECT_FALSE(setting.IsShielded(2002)) << "status item 2002 is always shown";
    setting.AddShield(0);
    setting.RemoveShield(5);
    setting.AddShield(3);
    // SaveShieldList leaves the disk alone (the write-count test shows this); SaveChanges writes.
    setting.SaveShieldList();
    ASSERT_TRUE(setting.SaveChanges());
    // Starting from {5,7}: add 3 and 2002, remove 5, and 0 is not kept. The list is saved
    // ascending as 3;7;2002.
    EXPECT_EQ(UserValue("STATUS", "SHIELD"), "3;7;2002");
    for (int id : {3, 7, 2002})
        setting.RemoveShield(id);
    setting.SaveShieldList();
    ASSERT_TRUE(setting.SaveChanges());
    EXPECT_FALSE(UserValue("STATUS", "SHIELD").has_value()) << "an empty set removes the line";
}

TEST_F(Settings, LanguageFilesAndNames)
{
    CSetting& setting = Loaded();
    EXPECT_EQ(setting.GetLanguageFile(1), m_program.Folder() + "language/chinese") << "no [LANGUAGE] section";
    EXPECT_EQ(setting.GetLanguageFileName(), "chinese");
    QComboBox box;
    setting.FillLanguageCombo(box);
    ASSERT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), "chinese");

    // A name key is NAME followed by the current language and the entry; NAME21 and NAME22 name
    // entries 1 and 2 while language 2 is current.
    SetUserValue("LANGUAGE", "COUNT", "2");
    SetUserValue("LANGUAGE", "FILE2", "english");
    SetUserValue("LANGUAGE", "NAME21", "Chinese");
    SetUserValue("LANGUAGE", "NAME22", "English");
    const std::string before = ReadFile(UserFile());
    // SetLanguage returns 1 when the language changes and 0 when it is already the current one.
    EXPECT_EQ(setting.SetLanguage(1), 0);
    EXPECT_EQ(ReadFile(UserFile()), before) << "the same language writes nothing";
    EXPECT_EQ(setting.SetLanguage(2), 1);
    EXPECT_EQ(setting.GetLanguageFileName(), "english");
    setting.FillLanguageCombo(box);
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(1), "English");
    // The combo selects the entry of the current language, language 2 at index 1.
    EXPECT_EQ(box.currentIndex(), 1);

    // A language file of the user's own is taken before the program's.
    WriteFile(std::filesystem::path(ConfigFolder()) / "language" / "english", "[STRING]\n");
    // The user's config folder is looked at before the program folder.
    EXPECT_EQ(setting.GetLanguageFile(2), ConfigFolder() + "language/english");

    // The count is held to the names the file holds in the current
    // language (a huge one once added 2^31 entries to the list).
    for (const char* count : {"2147483647", "3"}) {
        SetUserValue("LANGUAGE", "COUNT", count);
        setting.FillLanguageCombo(box);
        EXPECT_EQ(box.count(), 2) << count;
    }
    SetUserValue("LANGUAGE", "LANG", "3");
    setting.FillLanguageCombo(box);
    // Language 3 has no NAME3x keys, so the list falls back to the single default file name.
    ASSERT_EQ(box.count(), 1) << "no names in language 3: the default one";
    EXPECT_EQ(box.itemText(0), "chinese");
}

// km/h goes with the Chinese texts whatever number the language list gives
// them (the shipped list numbers English first).
TEST_F(Settings, TheSpeedUnitFollowsTheLanguageUntilChosen)
{
    CSetting& setting = Loaded();
    // Unit 1 is km/h, as the message says; with English the unit is 2.
    EXPECT_EQ(setting.GetSpeedUnit(), 1) << "km/h without a language list: Chinese";
    setting.SetLanguage(2);
    EXPECT_EQ(setting.GetSpeedUnit(), 1) << "language 2 without a file name is Chinese too";
    SetUserValue("LANGUAGE", "FILE1", "english");
    SetUserValue("LANGUAGE", "FILE2", "chinese");
    // FILE1 is english and FILE2 is chinese, so the unit follows the file name, not the number:
    // language 1 gives 2 and language 2 gives 1.
    for (const auto& [language, unit] : {std::pair{1, 2}, {2, 1}}) {
        setting.SetLanguage(language);
        EXPECT_EQ(setting.GetSpeedUnit(), unit) << setting.GetLanguageFileName();
    }
    // Once chosen, the unit stays whatever the language.
    setting.SetSpeedUnit(3);
    EXPECT_EQ(setting.GetSpeedUnit(), 3);
}

TEST_F(Settings, MapSettingsAndTheServiceKey)
{
    CSetting& setting = Loaded();
    int type = -1;
    int zoom = 0;
    std::string page;
    std::string longitude;
    std::string latitude;
    // Defaults with no map keys in any file: the page sits in the program folder.
    setting.GetMapSettings(type, page, longitude, latitude, zoom);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(page, m_program.Folder() + "Map/google/gmap.html");
    EXPECT_EQ(longitude, "113.93428055555556");
    EXPECT_EQ(latitude, "22.553338888888891");
    EXPECT_EQ(zoom, 16);

    setting.SetMapCenter("114.1", "22.6");
    setting.GetMapSettings(type, page, longitude, latitude, zoom);
    EXPECT_EQ(longitude, "114.1");
    EXPECT_EQ(latitude, "22.6");

    // A non-empty key is written; an empty one deletes the line instead of writing an empty value.
    setting.SetGoogleKey("k-123");
    EXPECT_EQ(UserValue("CONFIG", "GOOGLE_KEY"), "k-123");
    setting.SetGoogleKey("");
    EXPECT_FALSE(UserValue("CONFIG", "GOOGLE_KEY").has_value()) << "an empty key removes the line";
    EXPECT_EQ(setting.GetGoogleKey(), "");
    // Indexes 4 and -1 both answer 0 here.
    EXPECT_EQ(setting.GetWndOffset(4), 0);
    EXPECT_EQ(setting.GetWndOffset(-1), 0);
}

using MapTypes = std::vector<std::pair<int, std::string>>;

// Reduces items to pairs of value and caption so that a whole list compares in one EXPECT_EQ.
MapTypes ValuesAndCaptions(const std::vector<CSetting::MapTypeItem>& items)
{
    MapTypes pairs;
    for (const CSetting::MapTypeItem& item : items) pairs.emplace_back(item.value, item.caption);
    return pairs;
}

TEST_F(Settings, MapTypes)
{
    CSetting& setting = Loaded();
    EXPECT_EQ(ValuesAndCaptions(setting.GetMapTypes(0)), (MapTypes{{0, ""}})) << "no MapType.ini: one type, 0";
    EXPECT_EQ(setting.GetSeekGraphs(), 1);

    // Written after Load, yet seen below, so MapType.ini is read at each call. Caption_N is the
    // caption in language N; a missing one gives "".
    WriteProgramFile("MapType.ini",
                     "[CONFIG]\nCOUNT=2\nSeekGraphs=0\n[MAP_0]\nVALUE=3\nCaption_0=Road\n[MAP_1]\nVALUE=12\n"
                     "Caption_1=卫星\n");
    EXPECT_EQ(setting.GetMapTypeCount(), 2);
    EXPECT_EQ(setting.GetSeekGraphs(), 0);
    EXPECT_EQ(ValuesAndCaptions(setting.GetMapTypes(0)), (MapTypes{{3, "Road"}, {12, ""}}));
    EXPECT_EQ(ValuesAndCaptions(setting.GetMapTypes(1)), (MapTypes{{3, ""}, {12, "卫星"}}));
}

// The count comes from the file: the map types are the entries it holds
// below the count, so a huge count or a far entry reads no more (the four
// lines of the last case once hung the start).
TEST_F(Settings, TheMapTypeCountIsHeldToTheEntriesOfTheFile)
{
    CSetting& setting = Loaded();
    // MAP_0 appears twice, along with a lower-case map_2, a zero-padded MAP_02 and a non-numeric
    // MAP_x. In the first case only 3 and 5 come back: names match regardless of case, the later
    // MAP_0 is ignored, and MAP_02 and MAP_x are not entries.
    const std::string entries = "[MAP_0]\nVALUE=3\n[map_2]\nVALUE=5\n[MAP_02]\nVALUE=9\n[MAP_x]\nVALUE=9\n"
                                "[MAP_0]\nVALUE=4\n";
    // COUNT=2 keeps entries below 2, so map_2 drops out. Zero, negative and 4294967295 counts give
    // none. A lone MAP_999999999 is still found. The last two files both give one type of value 0.
    const std::vector<std::pair<std::string, MapTypes>> cases = {
        {"[CONFIG]\nCOUNT=2147483647\n" + entries, {{3, ""}, {5, ""}}},
        {"[CONFIG]\nCOUNT=3\n" + entries, {{3, ""}, {5, ""}}},
        {"[CONFIG]\nCOUNT=2\n" + entries, {{3, ""}}},
        {"[CONFIG]\nCOUNT=0\n" + entries, {}},
        {"[CONFIG]\nCOUNT=-7\n" + entries, {}},
        {"[CONFIG]\nCOUNT=4294967295\n" + entries, {}},
        {"[CONFIG]\nCOUNT=2147483647\n[MAP_999999999]\nVALUE=6\nCaption_0=Far\n", {{6, "Far"}}},
        {"[CONFIG]\nCOUNT=2147483647\n[MAP_999999999]\n", {{0, ""}}},
        {"[CONFIG]\nCOUNT=2147483647\n", {{0, ""}}},
    };
    for (const auto& [file, expected] : cases) {
        WriteProgramFile("MapType.ini", file);
        EXPECT_EQ(ValuesAndCaptions(setting.GetMapTypes(0)), expected) << file;
        EXPECT_EQ(setting.GetMapTypeCount(), static_cast<int>(expected.size())) << file;
    }
}

// A file of more map types than the map's toolbar shows (a hostile one of
// 200,000) offers the first ones, in the order of their numbers.
TEST_F(Settings, TheMapTypesAreHeldToWhatTheToolbarShows)
{
    CSetting& setting = Loaded();
    std::string file = "[CONFIG]\nCOUNT=2147483647\n";
    // Written in descending order, to show the result is sorted by number rather than by file
    // order.
    for (int n = 199999; n >= 0; --n)
        file += "[MAP_" + std::to_string(n) + "]\nVALUE=" + std::to_string(n) + "\n";
    WriteProgramFile("MapType.ini", file);
    MapTypes first;
    for (int n = 0; n < static_cast<int>(SettingKeys::kMaxMapTypes); ++n)
        first.emplace_back(n, "");
    EXPECT_EQ(ValuesAndCaptions(setting.GetMapTypes(0)), first);
    EXPECT_EQ(setting.GetMapTypeCount(), static_cast<int>(SettingKeys::kMaxMapTypes));
    // The map's type list carries the same first values, joined by commas.
    EXPECT_EQ(CGMap::GetMapTypeList(), "0,1,2,3,4,5,6,7");
}

// Each replacement rewrites the whole file, so one change the user makes is
// one write, and what the run keeps for the next one (the check states, the
// map centre following the vehicle, the hidden items) is written once, at
// the exit; until then the getters answer the new values.
TEST_F(Settings, EachChangeIsOneWriteAndTheRunsOwnWaitForTheExit)
{
    // LOOP starts at 1, so SetLoop(0) below is a real change and writes.
    SetUserValue("VIDEO", "LOOP", "1");
    CSetting& setting = Loaded();
    // Counts the writes to the user's file from here on.
    testsupport::FileWrites writes(UserFile());

    setting.SetLoop(0);
    EXPECT_EQ(writes.Count(), 1) << "a setter saves at once";
    setting.SetMapConfig(3, 1, 0);
    EXPECT_EQ(writes.Count(), 2) << "three keys, one change";
    setting.SetDriverOsdPos(30, 40, 1);
    EXPECT_EQ(writes.Count(), 3);
    // The lambda's setters are saved together in one write when it returns; inside it, getters
    // already answer the new values.
    setting.WriteTogether([&] {
        setting.SetShowMap(0);
        setting.SetShowCurve(0);
        setting.SetLanguage(2);
        EXPECT_EQ(setting.GetShowMap(), 0) << "answered before it is saved";
    });
    EXPECT_EQ(writes.Count(), 4) << "the setters of one dialog's OK";
    EXPECT_EQ(UserValue("VIDEO", "ShowCurve"), "0");
    EXPECT_EQ(UserValue("MAP", "TRACKGPS"), "1");
    EXPECT_EQ(UserValue("VIDEO", "DRIVEROSDTOP"), "40");

    // Odd n gets 1 and even n gets 0, so N2 reads 0 and N3 reads 1 after the save.
    for (int n = 1; n <= 12; ++n)
        setting.SetCheckState(n, n % 2);
    // A hundred centre changes; only the last, 114.99, ends up in the file.
    for (int i = 0; i < 100; ++i)
        setting.SetMapCenter("114." + std::to_string(i), "22.6");
    setting.AddShield(17);
    setting.SaveShieldList();
    EXPECT_EQ(writes.Count(), 4) << "nothing of the run's own yet";
    EXPECT_EQ(setting.GetCheckState(2), 0);
    int type = 0, zoom = 0;
    std::string page, longitude, latitude;
    setting.GetMapSettings(type, page, longitude, latitude, zoom);
    EXPECT_EQ(longitude, "114.99");

    // All pending values of the run go out in one write. A second call with nothing pending writes
    // nothing and still returns true.
    ASSERT_TRUE(setting.SaveChanges());
    EXPECT_EQ(writes.Count(), 5) << "all of it in one write";
    EXPECT_TRUE(setting.SaveChanges());
    EXPECT_EQ(writes.Count(), 5) << "nothing left to write";
    EXPECT_EQ(UserValue("CHEAKSTAT", "N2"), "0");
    EXPECT_EQ(UserValue("CHEAKSTAT", "N3"), "1");
    EXPECT_EQ(UserValue("MAP", "LONGITUDE"), "114.99");
    EXPECT_EQ(UserValue("STATUS", "SHIELD"), "17");
    EXPECT_EQ(UserValue("VIDEO", "LOOP"), "0");
    // After the save, GetCheckState reads the file again, so an outside edit shows; before it, the
    // getter answered the pending value.
    SetUserValue("CHEAKSTAT", "N2", "1");
    EXPECT_EQ(setting.GetCheckState(2), 1) << "saved, the getter reads the file again";

    // A change that cannot be saved stays for this run and the next save.
    std::filesystem::remove(UserFile());
    // A folder in place of the file makes every save fail.
    std::filesystem::create_directory(UserFile());
    // Clears the failure count first, so that only the save below counts.
    setting.TakeFailedWrites();
    setting.SetCheckState(5, 0);
    EXPECT_FALSE(setting.SaveChanges());
    EXPECT_EQ(setting.TakeFailedWrites(), 1);
    EXPECT_EQ(setting.GetCheckState(5), 0);
    // With the empty folder gone, the save keeps the pending change and succeeds.
    std::filesystem::remove(UserFile());
    EXPECT_TRUE(setting.SaveChanges());
    EXPECT_EQ(UserValue("CHEAKSTAT", "N5"), "0");
}

TEST_F(Settings, TheHandOverFileCarriesOnePathOnce)
{
    CSetting::WriteHandOverIni(2, "/media/card/2024-03-05");
    // Here the hand-over file is shell_tests.ini in the config folder.
    const std::string file = CSetting::GetHandOverPath();
    EXPECT_EQ(file, ConfigFolder() + "shell_tests.ini");
    EXPECT_EQ(ReadFile(file), "[CONFIG]\ntype=2\npath=/media/card/2024-03-05\n");
    int type = 0;
    std::string path;
    // A read returns 1, fills type and path, and deletes the file; a second read returns 0 and
    // sets type to 0.
    EXPECT_EQ(CSetting::ReadHandOverIni(type, path), 1);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(path, "/media/card/2024-03-05");
    EXPECT_FALSE(std::filesystem::exists(file)) << "read once";
    EXPECT_EQ(CSetting::ReadHandOverIni(type, path), 0);
    EXPECT_EQ(type, 0);

    // A path deeper than the recordings' records hold is handed over (the
    // program searches its folder by a short name); one longer than the
    // system allows is refused, not cut.
    const std::string deep = "/" + std::string(300, 'p');
    // A 301-character path is handed over whole.
    CSetting::WriteHandOverIni(1, deep);
    EXPECT_EQ(CSetting::ReadHandOverIni(type, path), 1);
    EXPECT_EQ(path, deep);
    // 4097 characters is more than a Linux path may take (4096 bytes including the terminator), so
    // the read returns 0 and empties path.
    CSetting::WriteHandOverIni(1, "/" + std::string(4096, 'p'));
    EXPECT_EQ(CSetting::ReadHandOverIni(type, path), 0);
    EXPECT_EQ(path, "");
}

} // namespace
