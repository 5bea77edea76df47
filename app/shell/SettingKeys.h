#pragma once

// Every key of the settings files with its section and default, spelt
// letter for letter as the files hold them ("CHEAKSTAT", "TOWFRAMEDIFTIME",
// "WNDOFFEST" included). CSetting reads and writes through these.

#include <cstddef>

namespace SettingKeys {

struct IntKey
{
    const char* section;
    const char* key;
    int defaultValue;
};

struct TextKey
{
    const char* section;
    const char* key;
    const char* defaultValue;
};

inline constexpr const char kLanguage[] = "LANGUAGE";
inline constexpr const char kMap[] = "MAP";
inline constexpr const char kVideo[] = "VIDEO";
inline constexpr const char kConfig[] = "CONFIG";
inline constexpr const char kSystem[] = "SYSTEM";
inline constexpr const char kCheckState[] = "CHEAKSTAT";
inline constexpr const char kStatus[] = "STATUS";
inline constexpr const char kConvert[] = "CONVERT";
inline constexpr const char kPassword[] = "PASSWORD";
inline constexpr const char kPicker[] = "Picker";
inline constexpr const char kWndOffset[] = "WNDOFFEST";
inline constexpr const char kApp[] = "APP";

// User settings file, [LANGUAGE]. NAME and FILE take numbers after them.
inline constexpr IntKey kLang{kLanguage, "LANG", 1};
inline constexpr IntKey kLanguageCount{kLanguage, "COUNT", 1};
inline constexpr const char kLanguageNamePrefix[] = "NAME";
inline constexpr const char kLanguageFilePrefix[] = "FILE";
inline constexpr const char kDefaultLanguage[] = "chinese";

// [MAP]
inline constexpr IntKey kMapType{kMap, "TYPE", 0};
inline constexpr IntKey kFixGps{kMap, "FIXGPS", 0};
inline constexpr IntKey kTrackGps{kMap, "TRACKGPS", 0};
inline constexpr IntKey kCarTimeOut{kMap, "CARTIMEOUT", 2000};
inline constexpr TextKey kMapAddress{kMap, "ADDR", ""};
inline constexpr TextKey kLongitude{kMap, "LONGITUDE", "113.93428055555556"};
inline constexpr TextKey kLatitude{kMap, "LATITUDE", "22.553338888888891"};
inline constexpr IntKey kZoom{kMap, "ZOOM", 16};
// The street map's tile address: {z}, {x} and {y} name the tile, {key} the
// map service key. Empty keeps the street map type on the offline atlas.
inline constexpr TextKey kTileUrl{kMap, "TileUrl", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"};

// [VIDEO]
inline constexpr IntKey kRgb16{kVideo, "RGB16", 0};
inline constexpr IntKey kWatermark{kVideo, "WATERMARK", 0};
// The four on-screen texts: shown or not, and where.
struct OsdKeys
{
    IntKey show;
    IntKey left;
    IntKey top;
    IntKey position;
};
inline constexpr OsdKeys kIoAlarmOsd{
    {kVideo, "IOALARM", 1}, {kVideo, "OSDLEFT", 10}, {kVideo, "OSDTOP", 10}, {kVideo, "OSDPOS", 0}};
inline constexpr OsdKeys kAccOsd{
    {kVideo, "ACC", 0}, {kVideo, "ACCOSDLEFT", 10}, {kVideo, "ACCOSDTOP", 50}, {kVideo, "ACCOSDPOS", 0}};
inline constexpr OsdKeys kDriverOsd{{kVideo, "DRIVER", 0},
                                    {kVideo, "DRIVEROSDLEFT", 10},
                                    {kVideo, "DRIVEROSDTOP", 30},
                                    {kVideo, "DRIVEROSDPOS", 0}};
inline constexpr OsdKeys kLicenseNumOsd{{kVideo, "LICENSENUM", 0},
                                        {kVideo, "LICENSENUMOSDLEFT", 10},
                                        {kVideo, "LICENSENUMOSDTOP", 70},
                                        {kVideo, "LICENSENUMOSDPOS", 0}};
inline constexpr IntKey kFilmMode{kVideo, "FILMMODE", 1};
inline constexpr IntKey kWndNum{kVideo, "WNDNUM", 2};
inline constexpr IntKey kDxva2{kVideo, "Dxva2", 0};
inline constexpr IntKey kShowMap{kVideo, "ShowMap", 1};
inline constexpr IntKey kShowCurve{kVideo, "ShowCurve", 1};
inline constexpr IntKey kShowBar{kVideo, "ShowBar", 1};
inline constexpr IntKey kShowAlarmType{kVideo, "ShowAlarmType", 1};
inline constexpr IntKey kLoop{kVideo, "LOOP", 1};
inline constexpr IntKey kShowTimeChannel{kVideo, "ShowTimeChannel", 1};
inline constexpr IntKey kShowParamSetting{kVideo, "IsShowParamSetting", 1};
inline constexpr IntKey kShowMenuParamSetting{kVideo, "IsShowMenuParamSetting", 1};
inline constexpr IntKey kShowSpecialSpeed{kVideo, "ShowSpecialSpeed", 0};
inline constexpr IntKey kShowSpecialSensor{kVideo, "ShowSpecialSensor", 0};
inline constexpr IntKey kSpeedUnit{kVideo, "SPEEDUNIT", 0};
inline constexpr IntKey kShowQuillmarWatermark{kVideo, "ShowQuillmarWatermark", 0};
inline constexpr IntKey kShowCtrlInputTime{kVideo, "ShowCtrlInputTime", 1};

// [CONFIG]
inline constexpr TextKey kOutputPath{kConfig, "PATH", ""};
inline constexpr TextKey kGpsPath{kConfig, "GPSPATH", ""};
inline constexpr TextKey kLastFolder{kConfig, "LAST_FOLDER", ""};
inline constexpr TextKey kGoogleKey{kConfig, "GOOGLE_KEY", ""};
inline constexpr IntKey kShowDisk{kConfig, "ShowDisk", 1};
inline constexpr IntKey kMulti{kConfig, "Multi", 0};
// The hash that stands for the administrator's password while the user list
// holds none (32 lower-case hexadecimal digits).
inline constexpr TextKey kAdminDefaultHash{kConfig, "ADMINPWD", "3c9e51a7d04b6f28e8c37a15b9d2064f"};
// Read from the program folder's copy only.
inline constexpr IntKey kEnableQuillmar{kConfig, "EnableQuillmar", 0};

// Other sections of the user file. CHEAKSTAT keys are N1..N12.
inline constexpr IntKey kAutoCheck{kSystem, "AUTOCHK", 1};
inline constexpr const char kCheckStatePrefix[] = "N";
inline constexpr int kCheckStateDefault = 1;
inline constexpr TextKey kShield{kStatus, "SHIELD", ""};
inline constexpr IntKey kTwoFrameDiffTime{kConvert, "TOWFRAMEDIFTIME", 300000};
inline constexpr IntKey kPasswordSave{kPassword, "SAVE", 1};
inline constexpr IntKey kShowPicker{kPicker, "ShowPicker", 1};
inline constexpr IntKey kHidePicker{kPicker, "HidePicker", 0};
inline constexpr IntKey kWndOffsets[] = {
    {kWndOffset, "LEFT", 0}, {kWndOffset, "RIGHT", 0}, {kWndOffset, "TOP", 0}, {kWndOffset, "BOTTOM", 0}};
inline constexpr TextKey kAppTitle{kApp, "title", ""};

// "MapType.ini": [CONFIG] and [MAP_n] with VALUE and Caption_m.
inline constexpr IntKey kMapTypeCount{kConfig, "COUNT", 1};
inline constexpr IntKey kSeekGraphs{kConfig, "SeekGraphs", 1};
inline constexpr const char kMapTypeSectionPrefix[] = "MAP_";
inline constexpr const char kMapTypeValue[] = "VALUE";
inline constexpr const char kMapTypeCaptionPrefix[] = "Caption_";
// The map types offered at most: the map's toolbar shows one button each.
inline constexpr std::size_t kMaxMapTypes = 8;

// The hand-over file of a second instance.
inline constexpr IntKey kHandOverType{kConfig, "type", 0};
inline constexpr TextKey kHandOverPath{kConfig, "path", ""};

} // namespace SettingKeys
