#include "StreetTheme.h"

#include <marble/MarbleDirs.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QUrl>

namespace {

const QString kThemeName = QStringLiteral("zv-streets");

// The theme: tiles of web maps in the Mercator projection, fetched while the
// map is browsed (never in bulk) and kept for a week as the usual services
// ask.
QString ThemeText(const QUrl& url)
{
    const auto attribute = [](const QString& text) { return text.toHtmlEscaped(); };
    QString server = QStringLiteral("<downloadUrl protocol=\"%1\" host=\"%2\"").arg(url.scheme(), attribute(url.host()));
    if (url.port() > 0) server += QStringLiteral(" port=\"%1\"").arg(url.port());
    server += QStringLiteral(" path=\"%1\"").arg(attribute(url.path(QUrl::FullyDecoded)));
    if (url.hasQuery()) server += QStringLiteral(" query=\"%1\"").arg(attribute(url.query()));
    server += QStringLiteral("/>");
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<dgml xmlns="http://edu.kde.org/marble/dgml/2.0">
  <document>
    <head>
      <name>Streets</name>
      <target>earth</target>
      <theme>%1</theme>
      <visible>false</visible>
      <zoom><minimum>900</minimum><maximum>3500</maximum><discrete>true</discrete></zoom>
    </head>
    <map bgcolor="#e8e4dc">
      <canvas/>
      <target/>
      <layer name="%1" backend="texture">
        <texture name="tiles" expire="604800">
          <sourcedir format="PNG">earth/%1</sourcedir>
          <tileSize width="256" height="256"/>
          <storageLayout levelZeroColumns="1" levelZeroRows="1" maximumTileLevel="19" mode="Custom"/>
          <projection name="Mercator"/>
          %2
          <downloadPolicy usage="Browse" maximumConnections="2"/>
          <downloadPolicy usage="Bulk" maximumConnections="0"/>
        </texture>
      </layer>
    </map>
    <settings/>
    <legend/>
  </document>
</dgml>
)")
        .arg(kThemeName, server);
}

} // namespace

QString MarbleTileTemplate(const QString& tileUrl, const QString& key)
{
    QString text = tileUrl.trimmed();
    text.replace(QLatin1String("{z}"), QLatin1String("{zoomLevel}"));
    text.replace(QLatin1String("{key}"), key);
    const QUrl url(text);
    const bool web = url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty() || !text.contains(QLatin1String("{x}"))
        || !text.contains(QLatin1String("{y}")) || !text.contains(QLatin1String("{zoomLevel}")))
        return {};
    return text;
}

QString InstallStreetTheme(const QString& tileUrl, const QString& key)
{
    const QString address = MarbleTileTemplate(tileUrl, QString::fromLatin1(QUrl::toPercentEncoding(key)));
    if (address.isEmpty()) return {};
    const QString folder = Marble::MarbleDirs::localPath() + QStringLiteral("/maps/earth/") + kThemeName;
    const QByteArray text = ThemeText(QUrl(address)).toUtf8();
    QFile file(folder + QLatin1Char('/') + kThemeName + QStringLiteral(".dgml"));
    const bool same = file.open(QIODevice::ReadOnly) && file.readAll() == text;
    file.close();
    if (!same) {
        // Tiles cached from another service must not show as this one's.
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder + QStringLiteral("/0/0"))
            || !(file.open(QIODevice::WriteOnly) && file.write(text) == text.size()))
            return {};
        file.close();
    }
    // Marble needs a world tile to take the theme; a clear one lets every
    // tile not yet downloaded show the offline atlas drawn beneath.
    const QString world = folder + QStringLiteral("/0/0/0.png");
    if (!QFile::exists(world)) {
        QImage clear(256, 256, QImage::Format_ARGB32);
        clear.fill(Qt::transparent);
        if (!clear.save(world, "PNG")) return {};
    }
    return QStringLiteral("earth/%1/%1.dgml").arg(kThemeName);
}
