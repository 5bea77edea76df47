#include "MapRules.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>

MapTheme ThemeForType(int type)
{
    switch (type) {
    case 1:
        return MapTheme::Relief;
    case 2:
        return MapTheme::Political;
    case 0:
        return MapTheme::Streets;
    default:
        return MapTheme::Plain;
    }
}

QString ThemeId(MapTheme theme)
{
    switch (theme) {
    case MapTheme::Relief:
        return QStringLiteral("earth/srtm/srtm.dgml");
    case MapTheme::Political:
        return QStringLiteral("earth/political/political.dgml");
    case MapTheme::Streets:
    case MapTheme::Plain:
        break;
    }
    return QStringLiteral("earth/plain/plain.dgml");
}

QString LocaleForLanguage(const QString& languageFileName)
{
    return languageFileName.trimmed().compare(QLatin1String("chinese"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("zh_CN")
               : QStringLiteral("en");
}

QString TypeCaption(int type, const std::vector<int>& shownTypes, const QString& locale)
{
    const bool chinese = locale == QLatin1String("zh_CN");
    const MapTheme theme = ThemeForType(type);
    QString caption;
    switch (theme) {
    case MapTheme::Relief:
        caption = chinese ? QStringLiteral("地形") : QStringLiteral("Relief");
        break;
    case MapTheme::Political:
        caption = chinese ? QStringLiteral("政区") : QStringLiteral("Political");
        break;
    case MapTheme::Streets:
        caption = chinese ? QStringLiteral("街道") : QStringLiteral("Streets");
        break;
    case MapTheme::Plain:
        caption = chinese ? QStringLiteral("地图") : QStringLiteral("Map");
        break;
    }
    const bool shared = std::any_of(shownTypes.begin(), shownTypes.end(),
                                    [&](int other) { return other != type && ThemeForType(other) == theme; });
    return shared ? QStringLiteral("%1 (%2)").arg(caption).arg(type) : caption;
}

int RadiusForZoomLevel(int level)
{
    // Marble's flat projections draw the equator 4 radii long.
    return static_cast<int>(
        std::lround(256.0 / 4 * std::ldexp(1.0, std::clamp(level, kMinZoomLevel, kMaxZoomLevel))));
}

std::optional<double> ParseDegrees(const QString& text, double limit)
{
    bool ok = false;
    // QString::toDouble reads the C locale's form whatever the user's locale.
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
    return value;
}

MapParameters ParseMapParameters(const QString& text)
{
    MapParameters parameters;
    const QStringList parts = text.split(QLatin1Char('&'));
    for (const QStringRef& item : parts.front().splitRef(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int type = item.trimmed().toInt(&ok);
        std::vector<int>& types = parameters.types;
        if (ok && std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
        if (types.size() == kMaxOfferedTypes) break;
    }
    for (int i = 1; i < parts.size(); ++i) {
        const int equals = parts[i].indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        const QString name = parts[i].left(equals).trimmed();
        const QString value = parts[i].mid(equals + 1);
        if (name == QLatin1String("keys")) parameters.serviceKey = value;
        if (name == QLatin1String("tiles")) parameters.tileUrl = QUrl::fromPercentEncoding(value.toUtf8());
        if (name == QLatin1String("notice")) parameters.networkNotice = QUrl::fromPercentEncoding(value.toUtf8());
    }
    return parameters;
}
