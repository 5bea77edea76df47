#pragma once

// The vehicles and tracks of one map, drawn above the map and its place
// labels: a track as a line through the positions shown so far, a vehicle
// as a placemark whose marker turns with the vehicle's heading, its name
// and label beside it, and the popup of one vehicle. User-interface thread
// only.

#include <marble/GeoDataCoordinates.h>
#include <marble/GeoDataLineString.h>
#include <marble/GeoDataPlacemark.h>
#include <marble/LayerInterface.h>

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

#include <array>
#include <map>

namespace Marble {
class ViewportParams;
}

class CVehicleLayer final : public Marble::LayerInterface
{
public:
    CVehicleLayer();

    // False when the id is on the map already.
    bool InsertVehicle(int id);
    // False for an unknown id (likewise below).
    bool SetVehicleName(int id, const QString& name);
    // direction: eight 45-degree sectors, 0 north, taken modulo 8.
    bool UpdateVehicle(int id, const Marble::GeoDataCoordinates& position, int direction,
                       const QString& label, const QString& second, const QString& popup);
    bool DeleteVehicle(int id);
    bool HasVehicle(int id) const { return m_vehicles.count(id) != 0; }
    // The vehicle once it has a position, else null.
    const Marble::GeoDataPlacemark* PlacedVehicle(int id) const;
    // The vehicle whose marker covers the point, or -1.
    int VehicleAt(QPoint point, const Marble::ViewportParams& viewport) const;

    // The popup shows for one vehicle at a time; -1 closes it.
    void OpenPopup(int id) { m_popupVehicle = id; }
    int PopupVehicle() const { return m_popupVehicle; }
    QString PopupText() const;
    // Where the popup was drawn last (map pixels); empty before.
    QRectF PopupBox() const { return m_popupBox; }
    // Map pixels that a widget over the map hides (the network notice); the
    // popup is drawn clear of them where the map has room.
    void SetCovered(const QRectF& covered) { m_covered = covered; }

    bool InsertTrack(int track);
    bool PushTrackPoint(int track, const Marble::GeoDataCoordinates& position);
    // Shows the points pushed so far.
    bool DrawTrack(int track);
    bool DeleteTrack(int track);
    // The part of the track that shows, or null.
    const Marble::GeoDataLineString* TrackLine(int track) const;

    QStringList renderPosition() const override;
    bool render(Marble::GeoPainter* painter, Marble::ViewportParams* viewport, const QString& renderPos,
                Marble::GeoSceneLayer* layer) override;

private:
    struct VehicleMark
    {
        Marble::GeoDataPlacemark placemark; // name, position and the marker of its heading
        bool placed = false;
        QString label;
        QString second;
        QString popup;
    };
    struct Track
    {
        Marble::GeoDataLineString shown;
        QVector<Marble::GeoDataCoordinates> pushed; // not shown yet
        // The shown line in the map's pixels at Marble's `radius`, each point
        // a pixel or more from the one before; made afresh when the scale
        // changes, extended as points show.
        double radius = 0;
        QVector<QPointF> pixels;
        qsizetype drawn = 0; // the points in the tracks' picture
    };
    // The tracks drawn at one scale into a picture a margin larger than the
    // view, so that a paint draws one picture and the points shown since
    // rather than every point; drawn afresh when the scale changes, the
    // view leaves it or a track goes.
    struct TrackPicture
    {
        QImage image;
        double radius = 0;
        QPointF origin; // the map pixel of its top left
    };

    void DrawTracks(Marble::GeoPainter& painter, const Marble::ViewportParams& viewport);
    void DrawVehicle(Marble::GeoPainter& painter, const Marble::ViewportParams& viewport,
                     const VehicleMark& vehicle) const;
    void DrawPopup(Marble::GeoPainter& painter, const Marble::ViewportParams& viewport) const;

    std::map<int, VehicleMark> m_vehicles;
    std::map<int, Track> m_tracks;
    TrackPicture m_trackPicture;
    int m_popupVehicle = -1;
    mutable QRectF m_popupBox; // set by each drawing of the popup
    QRectF m_covered;
    std::array<QImage, 8> m_markers; // one per heading sector
};
