#include "VehicleLayer.h"

#include <marble/GeoDataIconStyle.h>
#include <marble/GeoDataStyle.h>
#include <marble/GeoPainter.h>
#include <marble/ViewportParams.h>

#include <QAbstractTextDocumentLayout>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

namespace {

using Marble::GeoDataCoordinates;

constexpr int kMarkerSize = 28;
constexpr int kHitRadius = kMarkerSize / 2;
constexpr int kPopupWidth = 280;
// Pixels of the tracks' picture beyond each side of the view.
constexpr int kTrackMargin = 256;

// An arrow pointing to the heading: red with a white rim, so that it stands
// out on every theme.
QImage MakeMarker(int sector)
{
    QImage image(kMarkerSize, kMarkerSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(kMarkerSize / 2.0, kMarkerSize / 2.0);
    painter.rotate(45.0 * sector);
    QPainterPath arrow;
    arrow.moveTo(0, -11);
    arrow.lineTo(9, 10);
    arrow.lineTo(0, 5);
    arrow.lineTo(-9, 10);
    arrow.closeSubpath();
    painter.setPen(QPen(QColor(255, 255, 255), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(211, 47, 47));
    painter.drawPath(arrow);
    return image;
}

bool ScreenPoint(const Marble::ViewportParams& viewport, const GeoDataCoordinates& position, QPointF* point)
{
    qreal x = 0;
    qreal y = 0;
    if (!viewport.screenCoordinates(position, x, y)) return false;
    *point = QPointF(x, y);
    return true;
}

// Text with a light halo, legible on any map; drawn as plain text.
void DrawHaloText(QPainter& painter, QPointF baseline, const QString& text)
{
    QPainterPath path;
    path.addText(baseline, painter.font(), text);
    painter.strokePath(path,
                       QPen(QColor(255, 255, 255, 230), 3.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.fillPath(path, QColor(33, 33, 33));
}

// Where Mercator draws a position, in pixels from the crossing of the
// equator and the prime meridian at Marble's radius (the world is four
// radii wide), as Marble's own projection does.
QPointF MercatorPixel(double longitude, double latitude, double radius)
{
    constexpr double kLatitudeLimit = 85.0511287798 * std::numbers::pi / 180;
    const double scale = 2 * radius / std::numbers::pi;
    return {longitude * scale,
            -std::atanh(std::sin(std::clamp(latitude, -kLatitudeLimit, kLatitudeLimit))) * scale};
}

// The world's width in the map's pixels at Marble's radius.
double WorldWidth(double radius)
{
    return 4 * radius;
}

// Adds the position unless it lies within a pixel of the last point; across
// the 180th meridian the line goes on beyond the world's edge rather than
// back across the world.
void AppendPixel(QVector<QPointF>& pixels, const GeoDataCoordinates& position, double radius)
{
    QPointF at = MercatorPixel(position.longitude(), position.latitude(), radius);
    if (pixels.isEmpty()) {
        pixels.append(at);
        return;
    }
    const double world = WorldWidth(radius);
    at.rx() += world * std::round((pixels.last().x() - at.x()) / world);
    if ((at - pixels.last()).manhattanLength() >= 1) pixels.append(at);
}

// The pieces of the line from point `first` on that cross `area`.
std::vector<QPolygonF> Runs(const QVector<QPointF>& pixels, qsizetype first, const QRectF& area)
{
    std::vector<QPolygonF> runs;
    QPolygonF run;
    for (qsizetype i = first + 1; i < pixels.size(); ++i) {
        const QPointF& from = pixels[i - 1];
        const QPointF& to = pixels[i];
        const bool crosses =
            std::max(from.x(), to.x()) >= area.left() && std::min(from.x(), to.x()) <= area.right() &&
            std::max(from.y(), to.y()) >= area.top() && std::min(from.y(), to.y()) <= area.bottom();
        if (crosses) {
            if (run.isEmpty()) run << from;
            run << to;
        } else if (!run.isEmpty()) {
            runs.push_back(std::exchange(run, {}));
        }
    }
    if (!run.isEmpty()) runs.push_back(std::move(run));
    return runs;
}

} // namespace

CVehicleLayer::CVehicleLayer()
{
    for (int sector = 0; sector < 8; ++sector)
        m_markers[sector] = MakeMarker(sector);
}

bool CVehicleLayer::InsertVehicle(int id)
{
    if (m_vehicles.count(id) != 0) return false;
    VehicleMark& vehicle = m_vehicles[id];
    auto style = Marble::GeoDataStyle::Ptr(new Marble::GeoDataStyle);
    style->iconStyle().setIcon(m_markers[0]);
    vehicle.placemark.setStyle(style);
    return true;
}

bool CVehicleLayer::SetVehicleName(int id, const QString& name)
{
    const auto it = m_vehicles.find(id);
    if (it == m_vehicles.end()) return false;
    it->second.placemark.setName(name);
    return true;
}

bool CVehicleLayer::UpdateVehicle(int id, const GeoDataCoordinates& position, int direction,
                                  const QString& label, const QString& second, const QString& popup)
{
    const auto it = m_vehicles.find(id);
    if (it == m_vehicles.end()) return false;
    VehicleMark& vehicle = it->second;
    vehicle.placemark.setCoordinate(position);
    auto style = Marble::GeoDataStyle::Ptr(new Marble::GeoDataStyle(*vehicle.placemark.style()));
    style->iconStyle().setIcon(m_markers[((direction % 8) + 8) % 8]);
    vehicle.placemark.setStyle(style);
    vehicle.placed = true;
    vehicle.label = label;
    vehicle.second = second;
    vehicle.popup = popup;
    return true;
}

bool CVehicleLayer::DeleteVehicle(int id)
{
    if (m_vehicles.erase(id) == 0) return false;
    if (m_popupVehicle == id) m_popupVehicle = -1;
    return true;
}

const Marble::GeoDataPlacemark* CVehicleLayer::PlacedVehicle(int id) const
{
    const auto it = m_vehicles.find(id);
    return it != m_vehicles.end() && it->second.placed ? &it->second.placemark : nullptr;
}

int CVehicleLayer::VehicleAt(QPoint point, const Marble::ViewportParams& viewport) const
{
    for (auto it = m_vehicles.rbegin(); it != m_vehicles.rend(); ++it) {
        QPointF at;
        if (!it->second.placed || !ScreenPoint(viewport, it->second.placemark.coordinate(), &at)) continue;
        if (std::hypot(at.x() - point.x(), at.y() - point.y()) <= kHitRadius) return it->first;
    }
    return -1;
}

QString CVehicleLayer::PopupText() const
{
    const auto it = m_vehicles.find(m_popupVehicle);
    return it != m_vehicles.end() ? it->second.popup : QString();
}

bool CVehicleLayer::InsertTrack(int track)
{
    return m_tracks.try_emplace(track).second;
}

bool CVehicleLayer::PushTrackPoint(int track, const GeoDataCoordinates& position)
{
    const auto it = m_tracks.find(track);
    if (it == m_tracks.end()) return false;
    it->second.pushed.append(position);
    return true;
}

bool CVehicleLayer::DrawTrack(int track)
{
    const auto it = m_tracks.find(track);
    if (it == m_tracks.end()) return false;
    Track& line = it->second;
    for (const GeoDataCoordinates& position : line.pushed) {
        line.shown.append(position);
        if (line.radius > 0) AppendPixel(line.pixels, position, line.radius);
    }
    line.pushed.clear();
    return true;
}

bool CVehicleLayer::DeleteTrack(int track)
{
    if (m_tracks.erase(track) == 0) return false;
    m_trackPicture.image = QImage();
    return true;
}

const Marble::GeoDataLineString* CVehicleLayer::TrackLine(int track) const
{
    const auto it = m_tracks.find(track);
    return it != m_tracks.end() ? &it->second.shown : nullptr;
}

QStringList CVehicleLayer::renderPosition() const
{
    return {QStringLiteral("ALWAYS_ON_TOP")};
}

bool CVehicleLayer::render(Marble::GeoPainter* painter, Marble::ViewportParams* viewport, const QString&,
                           Marble::GeoSceneLayer*)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    DrawTracks(*painter, *viewport);
    for (const auto& [id, vehicle] : m_vehicles) {
        if (vehicle.placed && id != m_popupVehicle) DrawVehicle(*painter, *viewport, vehicle);
    }
    const auto open = m_vehicles.find(m_popupVehicle);
    if (open != m_vehicles.end() && open->second.placed) {
        DrawVehicle(*painter, *viewport, open->second);
        DrawPopup(*painter, *viewport);
    }
    painter->restore();
    return true;
}

void CVehicleLayer::DrawTracks(Marble::GeoPainter& geoPainter, const Marble::ViewportParams& viewport)
{
    const double radius = viewport.radius();
    bool any = false;
    for (auto& [handle, track] : m_tracks) {
        if (track.shown.size() < 2) continue;
        any = true;
        if (track.radius == radius) continue;
        track.radius = radius;
        track.pixels.clear();
        // Marble's const iterators fail on a line string; at() does not.
        const Marble::GeoDataLineString& shown = track.shown;
        for (int i = 0; i < shown.size(); ++i)
            AppendPixel(track.pixels, shown.at(i), radius);
    }
    if (!any) return;
    const QPointF viewOrigin = MercatorPixel(viewport.centerLongitude(), viewport.centerLatitude(), radius) -
                               QPointF(viewport.width() / 2.0, viewport.height() / 2.0);
    const QRectF view(viewOrigin, QSizeF(viewport.width(), viewport.height()));
    TrackPicture& picture = m_trackPicture;
    if (picture.image.isNull() || picture.radius != radius ||
        !QRectF(picture.origin, QSizeF(picture.image.size())).contains(view)) {
        picture.radius = radius;
        picture.origin = viewOrigin - QPointF(kTrackMargin, kTrackMargin);
        picture.image = QImage(viewport.width() + 2 * kTrackMargin, viewport.height() + 2 * kTrackMargin,
                               QImage::Format_ARGB32_Premultiplied);
        picture.image.fill(Qt::transparent);
        for (auto& [handle, track] : m_tracks)
            track.drawn = 0;
    }
    // The points not in the picture yet; a line joining one drawn before
    // redraws its last piece above the new casing.
    QPainter painter(&picture.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-picture.origin);
    // The picture with room for the line's width.
    const QRectF area = QRectF(picture.origin, QSizeF(picture.image.size())).adjusted(-8, -8, 8, 8);
    // A line that went on beyond the world's edge shows again on its other
    // side.
    const double world = WorldWidth(radius);
    const auto stroke = [&](const Track& track, qsizetype first, const QPen& pen) {
        painter.setPen(pen);
        for (const double shift : {-world, 0.0, world}) {
            painter.translate(shift, 0);
            for (const QPolygonF& run :
                 Runs(track.pixels, std::max<qsizetype>(first, 0), area.translated(-shift, 0)))
                painter.drawPolyline(run);
            painter.translate(-shift, 0);
        }
    };
    for (auto& [handle, track] : m_tracks) {
        if (track.shown.size() < 2 || track.drawn == track.pixels.size()) continue;
        // A white casing under the line keeps it visible on every colour.
        stroke(track, track.drawn - 1,
               QPen(QColor(255, 255, 255, 220), 7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        stroke(track, track.drawn - 2,
               QPen(QColor(30, 100, 220), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        track.drawn = track.pixels.size();
    }
    painter.end();
    QPainter& map = geoPainter;
    map.drawImage(picture.origin - viewOrigin, picture.image);
}

void CVehicleLayer::DrawVehicle(Marble::GeoPainter& geoPainter, const Marble::ViewportParams& viewport,
                                const VehicleMark& vehicle) const
{
    QPainter& painter = geoPainter; // the plain drawing calls, which the map's painter hides
    QPointF at;
    if (!ScreenPoint(viewport, vehicle.placemark.coordinate(), &at)) return;
    const QImage& marker = vehicle.placemark.style()->iconStyle().icon();
    painter.drawImage(at - QPointF(marker.width() / 2.0, marker.height() / 2.0), marker);

    QString first = vehicle.placemark.name().trimmed();
    if (!vehicle.label.isEmpty())
        first = first.isEmpty() ? vehicle.label : first + QStringLiteral("  ") + vehicle.label;
    QFont font = painter.font();
    font.setBold(true);
    painter.save();
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QPointF baseline = at + QPointF(kMarkerSize / 2.0 + 2, metrics.ascent() / 2.0 - 1);
    if (!first.isEmpty()) DrawHaloText(painter, baseline, first);
    if (!vehicle.second.isEmpty())
        DrawHaloText(painter, baseline + QPointF(0, metrics.height()), vehicle.second);
    painter.restore();
}

void CVehicleLayer::DrawPopup(Marble::GeoPainter& geoPainter, const Marble::ViewportParams& viewport) const
{
    QPainter& painter = geoPainter;
    const QString text = PopupText();
    QPointF at;
    if (text.isEmpty() || !ScreenPoint(viewport, m_vehicles.at(m_popupVehicle).placemark.coordinate(), &at))
        return;
    QTextDocument document;
    QFont font = painter.font();
    font.setBold(false);
    document.setDefaultFont(font);
    // The popup texts mark their captions with class "b".
    document.setDefaultStyleSheet(QStringLiteral(".b { font-weight: bold; }"));
    document.setDocumentMargin(6);
    document.setHtml(text);
    // Wrapped to fit a map narrower than the popup would be.
    document.setTextWidth(std::min<qreal>({document.idealWidth(), kPopupWidth, viewport.width() - 4.0}));
    const QSizeF size = document.size();
    const auto inside = [&](qreal left, qreal top) {
        return QRectF(
            QPointF(std::clamp<qreal>(left, 2, std::max<qreal>(2, viewport.width() - size.width() - 2)),
                    std::clamp<qreal>(top, 2, std::max<qreal>(2, viewport.height() - size.height() - 2))),
            size);
    };
    // Above and to the right of the marker, kept inside the map; where that
    // hides the marker or the notice hides the popup, the first other corner
    // of the marker that is clear of both, else of the marker, else of the
    // notice (a map smaller than the popup has room for no better).
    const qreal above = at.y() - kHitRadius - size.height();
    const qreal below = at.y() + kHitRadius;
    const qreal right = at.x() + kHitRadius;
    const qreal left = at.x() - kHitRadius - size.width();
    const std::array<QRectF, 4> places = {inside(right, above), inside(left, above), inside(right, below),
                                          inside(left, below)};
    const QRectF marker(at - QPointF(kHitRadius, kHitRadius), QSizeF(2 * kHitRadius, 2 * kHitRadius));
    const auto first = [&](bool clearOfMarker, bool clearOfNotice) {
        return std::find_if(places.begin(), places.end(), [&](const QRectF& place) {
            return !(clearOfMarker && place.intersects(marker)) &&
                   !(clearOfNotice && place.intersects(m_covered));
        });
    };
    auto chosen = first(true, true);
    if (chosen == places.end()) chosen = first(true, false);
    if (chosen == places.end()) chosen = first(false, true);
    const QRectF box = chosen != places.end() ? *chosen : places[0];
    m_popupBox = box;
    painter.setPen(QPen(QColor(120, 120, 120), 1));
    painter.setBrush(QColor(255, 255, 255, 238));
    painter.drawRoundedRect(box, 4, 4);
    painter.translate(box.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, QColor(33, 33, 33));
    document.documentLayout()->draw(&painter, context);
    painter.translate(-box.topLeft());
}
