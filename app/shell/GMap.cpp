#include "GMap.h"

#include "Language.h"
#include "Setting.h"
#include "Tarrow.h"

namespace {

std::wstring Wide(const std::string& utf8)
{
    return QString::fromStdString(utf8).toStdWString();
}

} // namespace

std::string CGMap::GetMapTypeList()
{
    CSetting* setting = CSetting::GetInstance();
    std::string list;
    for (int n = 0; n < setting->GetMapTypeCount(); ++n) {
        if (!list.empty()) list += ',';
        list += std::to_string(setting->GetMapTypeValue(n));
    }
    return list.empty() ? "0,1,3" : list;
}

bool CGMap::InitMap(int type, HWND parent, const std::string& longitude, const std::string& latitude, int zoom)
{
    std::string parameters = GetMapTypeList();
    if (type == 0) parameters += "&keys=" + CSetting::GetInstance()->GetGoogleKey();
    int map = 0;
    if (MAP_InitMapW(type, parent, zoom, Wide(longitude).c_str(), Wide(latitude).c_str(), 0, L"default", 1,
                     Wide(parameters).c_str(), &map) != 0) {
        return false;
    }
    m_map = map;
    return true;
}

void CGMap::FreeMap()
{
    if (m_map == 0) return;
    MAP_FreeMap(m_map);
    m_map = 0;
    m_vehicle = -1;
}

bool CGMap::IsLoadComplete() const
{
    return m_map != 0 && MAP_IsLoadComplete(m_map) == 0;
}

int CGMap::ShowToolbar()
{
    if (m_map != 0)
        MAP_ShowToolbar(m_map, MAP_TOOLBAR_MAP_TYPES, CSetting::GetInstance()->GetMapTypeCount() > 1 ? 1 : 0);
    return 1;
}

void CGMap::SetCenter(const std::string& longitude, const std::string& latitude)
{
    if (m_map != 0) MAP_SetCenterW(m_map, Wide(longitude).c_str(), Wide(latitude).c_str(), 16, 0);
}

void CGMap::MoveWnd()
{
    if (m_map != 0) MAP_MoveWnd(m_map);
}

void CGMap::ShowVehicle(int id, const QString& name, const std::string& longitude, const std::string& latitude,
                        const QString& label, const QString& second, int direction)
{
    if (m_map == 0) return;
    const bool first = m_vehicle == -1;
    if (first) {
        m_vehicle = id;
        MAP_InsertVehicle(m_map, id);
        MAP_SetVehicleNameW(m_map, id, name.toStdWString().c_str());
    }
    const QString popup = MakePopupText(&second, nullptr, &label);
    MAP_UpdateVehicleW(m_map, id, Wide(longitude).c_str(), Wide(latitude).c_str(), direction, 0,
                       label.toStdWString().c_str(), second.toStdWString().c_str(), popup.toStdWString().c_str());
    if (first) MAP_SelectVehicle(m_map, m_vehicle);
}

int CGMap::DeleteVehicle(int id)
{
    if (m_map == 0 || m_vehicle == -1) return m_map;
    const int result = MAP_DeleteVehicle(m_map, id);
    m_vehicle = -1;
    return result;
}

QString CGMap::MakePopupText(const QString* time, const QString* place, const QString* status)
{
    CLanguage* language = CLanguage::GetInstance();
    QString text;
    for (const auto& [value, caption] : {std::pair{time, LangId::Time}, std::pair{place, LangId::MapLocation},
                                         std::pair{status, LangId::MapStatus}}) {
        if (value != nullptr)
            text += QString("<span class='b'>%1:</span>%2<br/>").arg(language->GetString(caption), value->toHtmlEscaped());
    }
    return text;
}
