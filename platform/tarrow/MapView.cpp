#include "MapView.h"

#include "StreetTheme.h"

#include <marble/FileManager.h>
#include <marble/GeoPainter.h>
#include <marble/HttpDownloadManager.h>
#include <marble/MarbleDirs.h>
#include <marble/RenderPlugin.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int kLoadPollMs = 100;
constexpr int kDragThreshold = 4; // pixels before a press becomes a drag

// The theme's id, or the plain map's when the theme's data is not installed.
QString InstalledTheme(MapTheme theme)
{
    const QString id = ThemeId(theme);
    return Marble::MarbleDirs::path(QStringLiteral("maps/") + id).isEmpty() ? ThemeId(MapTheme::Plain) : id;
}

} // namespace

CMapView::CMapView(QWidget* parent, const MapCreation& creation, const QString& locale, Notices notices)
    : QWidget(parent), m_creation(creation), m_notices(std::move(notices)), m_locale(locale), m_map(&m_model)
{
    const MapTheme theme = ThemeForType(creation.type);
    // Without a tile address the street map is the plain atlas.
    const QString streets = theme == MapTheme::Streets
                                ? InstallStreetTheme(creation.parameters.tileUrl, creation.parameters.serviceKey)
                                : QString();
    m_streets = !streets.isEmpty();
    // Only the street map downloads (tiles while browsed, through Marble's
    // cache); everything else comes from the installed offline data.
    m_model.setWorkOffline(!m_streets);
    m_map.setProjection(Marble::Mercator);
    m_map.setMapThemeId(m_streets ? streets : InstalledTheme(theme));
    if (m_streets) {
        // The plain atlas is drawn beneath the street tiles and shows
        // wherever a tile has not been downloaded.
        m_atlasModel = std::make_unique<Marble::MarbleModel>();
        m_atlasModel->setWorkOffline(true);
        m_atlas = std::make_unique<Marble::MarbleMap>(m_atlasModel.get());
        m_atlas->setProjection(Marble::Mercator);
        m_atlas->setMapThemeId(InstalledTheme(MapTheme::Plain));
        m_atlas->setMapQualityForViewContext(Marble::HighQuality, Marble::Still);
        for (Marble::RenderPlugin* plugin : m_atlas->renderPlugins()) {
            plugin->setEnabled(false);
            plugin->setVisible(false);
        }
        connect(m_atlas.get(), &Marble::MarbleMap::repaintNeeded, this, [this] { update(); });
        WatchDownloads();
    }
    m_map.setMapQualityForViewContext(Marble::HighQuality, Marble::Still);
    // Only the scale is drawn over the map; the other decorations would
    // offer controls that this window does not have.
    for (Marble::RenderPlugin* plugin : m_map.renderPlugins()) {
        const bool scale = plugin->nameId() == QLatin1String("scalebar");
        plugin->setEnabled(scale);
        plugin->setVisible(scale);
    }
    m_map.addLayer(&m_layer);
    CentreOn(creation.longitude, creation.latitude);
    m_askedZoom = creation.zoom;
    SetZoomLevel(std::min(creation.zoom, AskedZoomLimit()));
    connect(&m_map, &Marble::MarbleMap::repaintNeeded, this, [this] { update(); });

    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    BuildToolbar();
    parent->installEventFilter(this);
    FillParent();
    show();

    connect(&m_loadTimer, &QTimer::timeout, this, [this] { CheckLoaded(); });
    m_loadTimer.start(kLoadPollMs);
}

CMapView::~CMapView()
{
    m_map.removeLayer(&m_layer);
}

void CMapView::BuildToolbar()
{
    m_toolbar = new QWidget(this);
    auto* row = new QHBoxLayout(m_toolbar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_toolbar->setStyleSheet(QStringLiteral(
        "QToolButton { background: rgba(255,255,255,235); color: #212121; border: 1px solid #8a8a8a;"
        " border-radius: 3px; padding: 3px 8px; }"
        "QToolButton:checked { background: #1e64dc; color: white; border-color: #1e64dc; }"));
    std::vector<int> types = m_creation.parameters.types;
    if (std::find(types.begin(), types.end(), m_creation.type) == types.end())
        types.insert(types.begin(), m_creation.type);
    for (const int type : types) {
        auto* button = new QToolButton(m_toolbar);
        button->setCheckable(true);
        button->setChecked(type == m_creation.type);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, type, button] {
            // The map keeps its type; the program decides what a choice does.
            button->setChecked(type == m_creation.type);
            for (const auto& [other, otherButton] : m_typeButtons)
                otherButton->setChecked(other == m_creation.type);
            if (type != m_creation.type && m_notices.typeChosen)
                m_notices.typeChosen(type, button->mapTo(this, button->rect().center()));
        });
        row->addWidget(button);
        m_typeButtons.emplace_back(type, button);
    }
    SetLocale(m_locale);
    m_toolbar->move(8, 8);
    m_toolbar->hide();
}

void CMapView::ShowTypeToolbar(bool show)
{
    m_toolbar->setVisible(show);
    PlaceToolbar();
    PlaceNotice();
}

void CMapView::PlaceToolbar()
{
    // As many buttons as the map's width holds, in their order, and the
    // map's own type's always.
    const int spacing = m_toolbar->layout()->spacing();
    const auto needs = [spacing](const QToolButton* button) { return button->sizeHint().width() + spacing; };
    int room = width() - 16;
    for (const auto& [type, button] : m_typeButtons)
        if (type == m_creation.type) room -= needs(button);
    bool full = false;
    for (const auto& [type, button] : m_typeButtons) {
        if (type == m_creation.type) continue;
        full = full || needs(button) > room;
        button->setHidden(full);
        if (!full) room -= needs(button);
    }
    m_toolbar->adjustSize();
}

QStringList CMapView::ToolbarCaptions() const
{
    QStringList captions;
    for (const auto& [type, button] : m_typeButtons)
        if (!button->isHidden()) captions << button->text();
    return captions;
}

bool CMapView::ToolbarShown() const
{
    return !m_toolbar->isHidden();
}

void CMapView::SetLocale(const QString& locale)
{
    m_locale = locale;
    std::vector<int> shown;
    for (const auto& entry : m_typeButtons)
        shown.push_back(entry.first);
    for (const auto& [type, button] : m_typeButtons)
        button->setText(TypeCaption(type, shown, locale));
    PlaceToolbar();
    PlaceNotice();
    update();
}

void CMapView::SetCentre(double longitude, double latitude, int zoom)
{
    CentreOn(longitude, latitude);
    if (zoom != m_askedZoom) {
        m_askedZoom = zoom;
        SetZoomLevel(std::min(zoom, AskedZoomLimit()));
    }
    update();
}

void CMapView::CentreOn(double longitude, double latitude)
{
    m_map.centerOn(longitude, latitude);
    if (m_atlas) m_atlas->centerOn(longitude, latitude);
}

int CMapView::AskedZoomLimit() const
{
    return m_streets ? kMaxZoomLevel : kDetailZoomLevel;
}

void CMapView::WatchDownloads()
{
    // A tile asked for and not delivered once the downloads have stopped
    // means the service cannot be reached: the cached tiles and the world
    // beneath still show, and the corner says once why streets are missing.
    Marble::HttpDownloadManager* downloads = m_model.downloadManager();
    connect(downloads, &Marble::HttpDownloadManager::jobAdded, this, [this] { ++m_tilesAsked; });
    // Marble reports a tile as data, as a file, or both: counted once by id.
    connect(downloads,
            qOverload<const QString&, const QString&>(&Marble::HttpDownloadManager::downloadComplete), this,
            [this](const QString&, const QString& id) { m_tilesReceived.insert(id); });
    connect(downloads,
            qOverload<const QByteArray&, const QString&>(&Marble::HttpDownloadManager::downloadComplete), this,
            [this](const QByteArray&, const QString& id) { m_tilesReceived.insert(id); });
    // A finished download leaves the queue before it is reported: counted
    // once the reports are through.
    connect(downloads, &Marble::HttpDownloadManager::progressChanged, this, [this](int active, int queued) {
        if (active != 0 || queued != 0) return;
        QTimer::singleShot(0, this, [this] {
            if (m_tilesReceived.size() < m_tilesAsked) ShowNetworkNotice();
        });
    });
}

void CMapView::ShowNetworkNotice()
{
    if (m_notice != nullptr || m_creation.parameters.networkNotice.isEmpty()) return;
    m_notice = new QLabel(m_creation.parameters.networkNotice, this);
    m_notice->setStyleSheet(QStringLiteral(
        "QLabel { background: rgba(255,255,255,220); color: #212121; border: 1px solid #8a8a8a; padding: 2px 6px; }"));
    PlaceNotice();
    m_notice->show();
}

void CMapView::PlaceNotice()
{
    if (m_notice == nullptr) return;
    // On one line where it fits, else wrapped within the map's margins.
    const int room = std::max(1, width() - 16);
    m_notice->setWordWrap(false);
    const QSize line = m_notice->sizeHint();
    if (line.width() > room) {
        m_notice->setWordWrap(true);
        m_notice->resize(room, m_notice->heightForWidth(room));
    } else {
        m_notice->resize(line);
    }
    // Top right: the scale takes the bottom left, and on a narrow map the
    // two would meet at the bottom; below the toolbar where they would meet.
    QRect place(QPoint(std::max(8, width() - m_notice->width() - 8), 8), m_notice->size());
    if (!m_toolbar->isHidden() && place.intersects(m_toolbar->geometry()))
        place.moveTop(m_toolbar->geometry().bottom() + 5);
    m_notice->move(place.topLeft());
    m_layer.SetCovered(place);
}

void CMapView::SetZoomLevel(int level)
{
    m_zoomLevel = std::clamp(level, kMinZoomLevel, kMaxZoomLevel);
    m_map.setRadius(RadiusForZoomLevel(m_zoomLevel));
    if (m_atlas) m_atlas->setRadius(m_map.radius());
    update();
}

void CMapView::FillParent()
{
    if (parentWidget() != nullptr) setGeometry(parentWidget()->rect());
}

void CMapView::InsertVehicle(int id)
{
    m_layer.InsertVehicle(id);
}

void CMapView::SetVehicleName(int id, const QString& name)
{
    if (m_layer.SetVehicleName(id, name)) update();
}

void CMapView::UpdateVehicle(int id, double longitude, double latitude, int direction, const QString& label,
                             const QString& second, const QString& popup)
{
    const Marble::GeoDataCoordinates position(longitude, latitude, 0, Marble::GeoDataCoordinates::Degree);
    if (!m_layer.UpdateVehicle(id, position, direction, label, second, popup)) return;
    if (m_follow && id == m_selected) CentreOnSelected();
    update();
}

void CMapView::SelectVehicle(int id)
{
    if (!m_layer.HasVehicle(id)) return;
    // A vehicle without a position yet is followed once it has one.
    m_selected = id;
    m_follow = true;
    m_layer.OpenPopup(id);
    CentreOnSelected();
    update();
}

void CMapView::DeleteVehicle(int id)
{
    m_layer.DeleteVehicle(id);
    if (id == m_selected) {
        m_selected = -1;
        m_follow = false;
    }
    update();
}

void CMapView::CentreOnSelected()
{
    const Marble::GeoDataPlacemark* vehicle = m_layer.PlacedVehicle(m_selected);
    if (vehicle == nullptr) return;
    const Marble::GeoDataCoordinates& at = vehicle->coordinate();
    CentreOn(at.longitude(Marble::GeoDataCoordinates::Degree), at.latitude(Marble::GeoDataCoordinates::Degree));
}

void CMapView::InsertTrack(int track)
{
    m_layer.InsertTrack(track);
}

void CMapView::PushTrackPoint(int track, double longitude, double latitude)
{
    m_layer.PushTrackPoint(
        track, Marble::GeoDataCoordinates(longitude, latitude, 0, Marble::GeoDataCoordinates::Degree));
}

void CMapView::DrawTrack(int track)
{
    if (m_layer.DrawTrack(track)) update();
}

void CMapView::DeleteTrack(int track)
{
    if (m_layer.DeleteTrack(track)) update();
}

bool CMapView::ScreenPoint(double longitude, double latitude, QPointF* point) const
{
    qreal x = 0;
    qreal y = 0;
    if (!m_map.screenCoordinates(longitude, latitude, x, y)) return false;
    *point = QPointF(x, y);
    return true;
}

void CMapView::CheckLoaded()
{
    if (m_model.fileManager()->pendingFiles() > 0) return;
    if (m_atlasModel && m_atlasModel->fileManager()->pendingFiles() > 0) return;
    m_loadTimer.stop();
    m_loaded = true;
    if (m_retired) {
        deleteLater();
        return;
    }
    update();
    if (m_notices.loaded) m_notices.loaded();
}

void CMapView::Retire()
{
    if (m_loaded) {
        delete this;
        return;
    }
    // Deleting the model now would wait for its loading threads.
    m_retired = true;
    m_notices = {};
    hide();
    parentWidget()->removeEventFilter(this);
    setParent(nullptr);
}

bool CMapView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) FillParent();
    return false;
}

void CMapView::resizeEvent(QResizeEvent*)
{
    m_map.setSize(size());
    if (m_atlas) m_atlas->setSize(size());
    PlaceToolbar();
    PlaceNotice();
}

void CMapView::paintEvent(QPaintEvent* event)
{
    Marble::GeoPainter painter(this, m_map.viewport(), m_map.mapQuality());
    if (m_atlas) m_atlas->paint(painter, event->rect());
    m_map.paint(painter, event->rect());
}

void CMapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    m_pressAt = event->pos();
    m_lastMove = event->pos();
    m_dragging = false;
}

void CMapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton)) return;
    if (!m_dragging && (event->pos() - m_pressAt).manhattanLength() < kDragThreshold) return;
    m_dragging = true;
    // Dragging by hand ends following the selected vehicle.
    m_follow = false;
    const QPoint delta = event->pos() - m_lastMove;
    m_lastMove = event->pos();
    qreal longitude = 0;
    qreal latitude = 0;
    if (m_map.geoCoordinates(width() / 2 - delta.x(), height() / 2 - delta.y(), longitude, latitude)) {
        CentreOn(longitude, latitude);
        update();
    }
}

void CMapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragging) return;
    const int id = m_layer.VehicleAt(event->pos(), *m_map.viewport());
    m_layer.OpenPopup(id >= 0 && id != m_layer.PopupVehicle() ? id : -1);
    update();
}

void CMapView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0;
    if (steps != 0) SetZoomLevel(m_zoomLevel + steps);
    event->accept();
}
