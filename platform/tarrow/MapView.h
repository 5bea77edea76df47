#pragma once

// One map window: a child of the program's window that it fills, showing a
// Marble map (the street map or an offline theme) in the Mercator projection with the map's
// vehicles and tracks above it, a scale, and the map-type toolbar when it is
// shown. The user drags the map, turns the wheel to zoom and clicks a
// vehicle to open or close its popup. Marble loads and draws the map on a
// thread of its own (CMapRenderer); the window paints its latest picture,
// moved and scaled to the view until the picture of the view arrives, and
// draws the vehicles above it. User-interface thread only.

#include "MapRenderer.h"
#include "MapRules.h"
#include "VehicleLayer.h"
#include "WinWindow.h"

#include <marble/ViewportParams.h>

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QToolButton;

// What a new map is made of.
struct MapCreation
{
    int type = 0;
    HWND parent = nullptr;
    int zoom = 16;
    double longitude = 0;
    double latitude = 0;
    MapParameters parameters;
};

class CMapView final : public QWidget
{
public:
    struct Notices
    {
        std::function<void()> loaded;                        // once, when the theme's data has loaded
        std::function<void(int type, QPoint at)> typeChosen; // another map type chosen on the toolbar
    };

    CMapView(QWidget* parent, const MapCreation& creation, const QString& locale, Notices notices);

    void ShowTypeToolbar(bool show);
    void SetCentre(double longitude, double latitude, int zoom);
    void FillParent();
    void SetLocale(const QString& locale);

    void InsertVehicle(int id);
    void SetVehicleName(int id, const QString& name);
    void UpdateVehicle(int id, double longitude, double latitude, int direction, const QString& label,
                       const QString& second, const QString& popup);
    void SelectVehicle(int id);
    void DeleteVehicle(int id);
    void InsertTrack(int track);
    void PushTrackPoint(int track, double longitude, double latitude);
    void DrawTrack(int track);
    void DeleteTrack(int track);

    // What the map shows, for tests.
    const MapCreation& Creation() const { return m_creation; }
    const CVehicleLayer& Layer() const { return m_layer; }
    double CentreLongitude() const;
    double CentreLatitude() const;
    int ZoomLevel() const { return m_zoomLevel; }
    QString Theme() const { return m_theme; }
    // The corner notice that street detail needs a network, when shown.
    const QLabel* NetworkNotice() const { return m_notice; }
    bool Following() const { return m_follow; }
    // The captions of the map-type buttons the map's width holds.
    QStringList ToolbarCaptions() const;
    bool ToolbarShown() const;
    // Where the position is drawn in the window; false when it is not in view.
    bool ScreenPoint(double longitude, double latitude, QPointF* point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void SetZoomLevel(int level);
    void CentreOn(double longitude, double latitude);
    int AskedZoomLimit() const;
    // The view changed: the map draws it and the window paints it.
    void ShowView();
    void ShowNetworkNotice();
    void PlaceNotice();
    // Lays the map-type buttons out in the map's width.
    void PlaceToolbar();
    void OnLoaded();
    void CentreOnSelected();
    void BuildToolbar();

    MapCreation m_creation;
    Notices m_notices;
    QString m_locale;
    QString m_theme; // Marble's id of what the map draws
    CVehicleLayer m_layer;
    Marble::ViewportParams m_viewport; // the view shown, in which the vehicles are drawn
    std::unique_ptr<CMapRenderer> m_renderer;
    CMapRenderer::Frame m_frame; // the latest picture drawn

    int m_zoomLevel = 0;
    int m_askedZoom = 0; // the zoom level last asked for through the interface
    int m_selected = -1; // the vehicle the map follows while m_follow
    bool m_follow = false;
    bool m_streets = false;       // the street map shows
    QLabel* m_notice = nullptr;   // child; made when first needed
    QWidget* m_toolbar = nullptr; // child; hidden until shown
    std::vector<std::pair<int, QToolButton*>> m_typeButtons;
    QPoint m_pressAt;
    QPoint m_lastMove;
    bool m_dragging = false;
};
