/*
 * Wraps one map of the external map library. InitMap loads the library and creates the map, and
 * its handle m_map is needed by every other call; each method that touches the map does nothing
 * while m_map is 0. One vehicle and one track are kept at a time, their ids held in m_vehicle and
 * m_track with -1 for none, and FreeMap resets both. Text goes to the library as wide strings, and
 * popups are built as HTML with every value escaped.
 */
#include "GMap.h"

#include "Language.h"
#include "MsgBox.h"
#include "Setting.h"
#include "MapLibrary.h"
#include "TimeHelpers.h"

#include <QUrl>

#include <cwchar>

namespace {

std::wstring Wide(const std::string& utf8)
{
    // Converts UTF-8 to the wide text that the library's W functions take.
    return QString::fromStdString(utf8).toStdWString();
}

// The library's functions; loaded whenever a map exists.
const CMapLibrary::Functions& Map()
{
    // Dereferenced without a check: callers reach it only with m_map non-zero, and only a
    // successful InitMap, after Load, sets m_map.
    return *CMapLibrary::GetInstance().Loaded();
}

} // namespace

std::string CGMap::GetMapTypeList()
{
    std::string list;
    // The values are joined by commas, so types 0 and 3 give "0,3"; when no type is configured,
    // the fixed list is used.
    for (const CSetting::MapTypeItem& type : CSetting::GetInstance()->GetMapTypes(0)) {
        if (!list.empty()) list += ',';
        list += std::to_string(type.value);
    }
    return list.empty() ? "0,1,3" : list;
}

bool CGMap::InitMap(int type, HWND parent, const std::string& longitude, const std::string& latitude, int zoom)
{
    std::string parameters = GetMapTypeList();
    // Only type 0 gets the key, the tile URL and the notice. The tile URL and the notice are
    // percent-encoded; the key is appended as it stands.
    if (type == 0) {
        const CSetting* setting = CSetting::GetInstance();
        const auto encoded = [](const QString& text) { return QUrl::toPercentEncoding(text).toStdString(); };
        parameters += "&keys=" + setting->GetGoogleKey();
        parameters += "&tiles=" + encoded(QString::fromStdString(setting->GetTileUrl()));
        parameters += "&notice=" + encoded(CLanguage::GetInstance()->GetString(LangId::MapNeedsNetwork));
    }
    const CMapLibrary::Functions* library = CMapLibrary::GetInstance().Load();
    int map = 0;
    if (library == nullptr || library->InitMapW(type, parent, zoom, Wide(longitude).c_str(), Wide(latitude).c_str(), 0, L"default", 1,
                     Wide(parameters).c_str(), &map) != 0) {
        // A failed load or creation leaves m_map as it was.
        return false;
    }
    m_map = map;
    return true;
}

void CGMap::FreeMap()
{
    if (m_map == 0) return;
    Map().FreeMap(m_map);
    m_map = 0;
    // The track and the vehicle belong to the freed map, so both return to none.
    m_track = -1;
    m_vehicle = -1;
}

bool CGMap::IsLoadComplete() const
{
    // The library reports completion as 0.
    return m_map != 0 && Map().IsLoadComplete(m_map) == 0;
}

int CGMap::ShowToolbar()
{
    // The map-type toolbar is offered only when more than one type is configured; the result is
    // always 1.
    if (m_map != 0)
        Map().ShowToolbar(m_map, MAP_TOOLBAR_MAP_TYPES, CSetting::GetInstance()->GetMapTypeCount() > 1 ? 1 : 0);
    return 1;
}

void CGMap::SetCenter(const std::string& longitude, const std::string& latitude)
{
    if (m_map != 0) Map().SetCenterW(m_map, Wide(longitude).c_str(), Wide(latitude).c_str(), 16, 0);
}

void CGMap::MoveWnd()
{
    if (m_map != 0) Map().MoveWnd(m_map);
}

bool CGMap::InsertVehicleOnce(int id, const QString& name)
{
    // Only one vehicle is inserted until DeleteVehicle or FreeMap. A later call with another id
    // inserts nothing, and m_vehicle keeps the first id.
    if (m_vehicle != -1) return false;
    m_vehicle = id;
    Map().InsertVehicle(m_map, id);
    Map().SetVehicleNameW(m_map, id, name.toStdWString().c_str());
    // Returns true only on insertion, so callers select the vehicle after its first update.
    return true;
}

void CGMap::ShowVehicle(int id, const QString& name, const std::string& longitude,
                        const std::string& latitude, const QString& label, const PopupFields& fields,
                        int direction)
{
    if (m_map == 0) return;
    const bool first = InsertVehicleOnce(id, name);
    // Empty fields are passed as null and left out of the popup.
    const auto given = [](const QString& field) { return field.isEmpty() ? nullptr : &field; };
    const QString popup = MakePopupText(given(fields.time), given(fields.place), given(fields.status));
    Map().UpdateVehicleW(m_map, id, Wide(longitude).c_str(), Wide(latitude).c_str(), direction, 0,
                         label.toStdWString().c_str(), L"", popup.toStdWString().c_str());
    if (first) Map().SelectVehicle(m_map, m_vehicle);
}

void CGMap::UpdateVehicle(int id, const QString& name, const std::string& longitude, const std::string& latitude,
                          const QString& speedText, int direction, const _tagStatusInfo& status,
                          const SYSTEMTIME& time, const QString& driver)
{
    if (m_map == 0) return;
    const bool first = InsertVehicleOnce(id, name);
    const std::wstring lon = Wide(longitude);
    const std::wstring lat = Wide(latitude);
    if (m_track != -1) {
        // A point joins the track only while a track exists.
        Map().TKPushPointW(m_track, lon.c_str(), lat.c_str());
        Map().TKDrawPoint(m_track);
    }
    const QString popup = MakeVehiclePopup(time, speedText, driver, longitude, latitude, status);
    Map().UpdateVehicleW(m_map, id, lon.c_str(), lat.c_str(), direction, 0, speedText.toStdWString().c_str(), L"",
                       popup.toStdWString().c_str());
    if (first) Map().SelectVehicle(m_map, m_vehicle);
}

int CGMap::DeleteVehicle(int id)
{
    // With no map or no vehicle, nothing is deleted.
    if (m_map == 0 || m_vehicle == -1) return m_map;
    const int result = Map().DeleteVehicle(m_map, id);
    // The vehicle counts as gone whatever the library returns.
    m_vehicle = -1;
    return result;
}

void CGMap::InsertTrack()
{
    // The track is inserted once; further calls keep the same track.
    if (m_map != 0 && m_track == -1) Map().TKInsertTrack(m_map, &m_track);
}

void CGMap::DeleteTrack()
{
    if (m_map == 0 || m_track == -1) return;
    Map().TKDeleteTrack(m_track);
    m_track = -1;
}

void CGMap::SetMarkerCallback(MapMarkerCallbackW callback)
{
    if (m_map != 0) Map().SetMapMarkerCBW(m_map, this, callback);
}

bool CGMap::ChangeMapType(const wchar_t* text)
{
    CSetting* setting = CSetting::GetInstance();
    // The type is read as a decimal number, and null text reads as 0; a type equal to the current
    // one changes nothing.
    const int type = text != nullptr ? static_cast<int>(std::wcstol(text, nullptr, 10)) : 0;
    if (type == setting->GetMapType()) return false;
    // The new type is stored with the current track and FIXGPS settings. The map shown keeps its
    // type, as nothing here recreates it; the restart flag is set instead.
    setting->SetMapConfig(type, setting->GetTrackGps(), setting->GetFixGps());
    ShowMessageBox(LangId::RestartNeeded, MB_OK);
    setting->m_restartRequested = 1;
    return true;
}

QString CGMap::MakePopupText(const QString* time, const QString* place, const QString* status)
{
    CLanguage* language = CLanguage::GetInstance();
    QString text;
    for (const auto& [value, caption] : {std::pair{time, LangId::Time}, std::pair{place, LangId::MapLocation},
                                         std::pair{status, LangId::MapStatus}}) {
        // Lines follow in the order time, place, status. Captions are the language's texts, and
        // only the values are escaped.
        if (value != nullptr)
            text += QString("<span class='b'>%1:</span>%2<br/>").arg(language->GetString(caption), value->toHtmlEscaped());
    }
    return text;
}

QString CGMap::MakeVehiclePopup(const SYSTEMTIME& time, const QString& speedText, const QString& driver,
                                const std::string& longitude, const std::string& latitude,
                                const _tagStatusInfo& status)
{
    CLanguage* language = CLanguage::GetInstance();
    QString text;
    const auto line = [&](LangId caption, const QString& value) {
        text += "<span class ='b'>" + language->GetString(caption) + ":" + "</span>" + value.toHtmlEscaped() +
                "<br/>";
    };
    line(LangId::Time, FormatSystemTime(time));
    line(LangId::Speed, speedText);
    // The driver and status lines appear only when they are not empty; time, speed and position
    // always appear.
    if (!driver.isEmpty()) line(LangId::Driver, driver);
    line(LangId::Position, QString::fromStdString(longitude) + ", " + QString::fromStdString(latitude));
    const QString state = StatusText(status);
    if (!state.isEmpty()) line(LangId::Status, state);
    return text + "&nbsp;";
}

QString CGMap::StatusText(const _tagStatusInfo& status)
{
    CLanguage* language = CLanguage::GetInstance();
    QStringList parts;
    // An acc other than 0 or 1, such as the 255 used when no state is known, names nothing.
    if (status.acc == 1) parts << language->GetString(LangId::MapAccOn);
    if (status.acc == 0) parts << language->GetString(LangId::MapAccOff);
    // Any non-zero first byte names the brake. Bits 1 and 2 of the second byte mark left and right
    // turns, so a second byte of 3 names both.
    if (status.perFormat1[0] != 0) parts << language->GetString(LangId::MapBrake);
    if ((status.perFormat1[1] & 1) != 0) parts << language->GetString(LangId::MapLeftTurn);
    if ((status.perFormat1[1] & 2) != 0) parts << language->GetString(LangId::MapRightTurn);
    return parts.join(",");
}
