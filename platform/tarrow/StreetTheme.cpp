#include "StreetTheme.h"

#include "LogFile2.h"
#include "TileGateway.h"

#include <marble/MarbleDirs.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace {

const QString kThemeName = QStringLiteral("zv-streets");

// The theme: tiles of web maps in the Mercator projection, fetched through
// the gateway while the map is browsed (never in bulk) and kept for a week
// as the usual services ask.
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

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// The map library's log, "libtarrow.log" in the user's log folder: why a
// tile was not served. Made at its first line; any thread.
void WriteLog(const QByteArray& line)
{
    struct Log : CLogFile2
    {
        Log() : CLogFile2(nullptr) { SetLogName("libtarrow"); }
    };
    static Log log;
    log.WriteStrInfoEx(1, "%s", line.constData());
}

QPointer<CTileGateway>& Gateway()
{
    static QPointer<CTileGateway> gateway;
    return gateway;
}

// The process's gateway to the service, kept with the application; one to
// another service takes its place.
const CTileGateway& GatewayFor(const QString& upstream)
{
    QPointer<CTileGateway>& gateway = Gateway();
    if (gateway && gateway->Upstream() != upstream) delete gateway;
    if (!gateway) gateway = new CTileGateway(upstream, QCoreApplication::instance(), WriteLog);
    return *gateway;
}

} // namespace

void EndStreetGateway()
{
    delete Gateway();
}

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
    const QString upstream = MarbleTileTemplate(tileUrl, QString::fromLatin1(QUrl::toPercentEncoding(key)));
    if (upstream.isEmpty()) return {};
    const QString address = GatewayFor(upstream).Address();
    if (address.isEmpty()) return {};
    const QString folder = Marble::MarbleDirs::localPath() + QStringLiteral("/maps/earth/") + kThemeName;
    // Tiles cached from another service must not show as this one's; the
    // same service with another key serves the same tiles.
    const QByteArray service =
        QCryptographicHash::hash(tileUrl.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    if (ReadFile(folder + QStringLiteral("/service")) != service) {
        QDir(folder).removeRecursively();
        if (!QDir().mkpath(folder + QStringLiteral("/0/0")) || !WriteFile(folder + QStringLiteral("/service"), service))
            return {};
    }
    // The theme holds the gateway's token: the folder is the user's alone,
    // and the theme is a new file, so that nobody holds the old one open.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return {};
    const QString theme = folder + QLatin1Char('/') + kThemeName + QStringLiteral(".dgml");
    const QByteArray text = ThemeText(QUrl(address)).toUtf8();
    if (ReadFile(theme) != text && !WriteFile(theme, text)) return {};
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
