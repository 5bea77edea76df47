#include "MapView.h"

#include "StreetTheme.h"

#include <marble/GeoPainter.h>
#include <marble/MarbleDirs.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <numbers>

namespace {

constexpr double kDegree = std::numbers::pi / 180;
constexpr int kDragThreshold = 4; // pixels before a press becomes a drag

// The theme's id, or the plain map's when the theme's data is not installed.
QString InstalledTheme(MapTheme theme)
{
    const QString id = ThemeId(theme);
    return Marble::MarbleDirs::path(QStringLiteral("maps/") + id).isEmpty() ? ThemeId(MapTheme::Plain) : id;
}

} // namespace

CMapView::CMapView(QWidget* parent, const MapCreation& creation, const QString& locale, Notices notices)
    : QWidget(parent), m_creation(creation), m_notices(std::move(notices)), m_locale(locale),
      m_viewport(Marble::Mercator)
{
    const MapTheme theme = ThemeForType(creation.type);
    // Without a tile address the street map is the plain atlas.
    const QString streets = theme == MapTheme::Streets
                                ? InstallStreetTheme(creation.parameters.tileUrl, creation.parameters.serviceKey)
                                : QString();
    m_streets = !streets.isEmpty();
    m_theme = m_streets ? streets : InstalledTheme(theme);
    // On the street map the plain atlas is drawn beneath the street tiles
    // and shows wherever a tile has not been downloaded.
    const CMapRenderer::Setup setup{m_theme, m_streets,
                                    m_streets ? InstalledTheme(MapTheme::Plain) : QString()};
    CMapRenderer::Reports reports;
    reports.drawn = [this](const CMapRenderer::Frame& frame) {
        m_frame = frame;
        update();
    };
    reports.loaded = [this] { OnLoaded(); };
    reports.tilesMissing = [this] { ShowNetworkNotice(); };
    m_renderer = std::make_unique<CMapRenderer>(setup, this, std::move(reports));
    CentreOn(creation.longitude, creation.latitude);
    m_askedZoom = creation.zoom;
    SetZoomLevel(std::min(creation.zoom, AskedZoomLimit()));

    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    BuildToolbar();
    parent->installEventFilter(this);
    FillParent();
    show();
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
    m_viewport.centerOn(longitude * kDegree, latitude * kDegree);
    ShowView();
}

double CMapView::CentreLongitude() const
{
    return m_viewport.centerLongitude() / kDegree;
}

double CMapView::CentreLatitude() const
{
    return m_viewport.centerLatitude() / kDegree;
}

void CMapView::ShowView()
{
    // A hidden map (in full screen) draws nothing; it draws its view when it
    // shows again.
    if (isVisible())
        m_renderer->Show({CentreLongitude(), CentreLatitude(), m_viewport.radius(), m_viewport.size()});
    update();
}

void CMapView::showEvent(QShowEvent*)
{
    ShowView();
}

int CMapView::AskedZoomLimit() const
{
    return m_streets ? kMaxZoomLevel : kDetailZoomLevel;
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
    m_viewport.setRadius(RadiusForZoomLevel(m_zoomLevel));
    ShowView();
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
    if (!m_viewport.screenCoordinates(longitude * kDegree, latitude * kDegree, x, y)) return false;
    *point = QPointF(x, y);
    return true;
}

void CMapView::OnLoaded()
{
    if (m_notices.loaded) m_notices.loaded();
}

bool CMapView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) FillParent();
    return false;
}

void CMapView::resizeEvent(QResizeEvent*)
{
    m_viewport.setSize(size());
    ShowView();
    PlaceToolbar();
    PlaceNotice();
}

void CMapView::paintEvent(QPaintEvent*)
{
    Marble::GeoPainter painter(this, &m_viewport, Marble::HighQuality);
    // Until the map thread draws the view, its latest picture stands in,
    // placed where the view now shows its centre at the view's scale.
    const CMapRenderer::View& drawn = m_frame.view;
    qreal x = 0;
    qreal y = 0;
    if (m_frame.image.isNull() || drawn.radius <= 0 ||
        !m_viewport.screenCoordinates(drawn.longitude * kDegree, drawn.latitude * kDegree, x, y)) {
        painter.fillRect(rect(), palette().window());
    } else {
        const double scale = static_cast<double>(m_viewport.radius()) / drawn.radius;
        const QSizeF size = QSizeF(m_frame.image.size()) * scale;
        const QRectF target(QPointF(x, y) - QPointF(size.width(), size.height()) / 2, size);
        if (!target.contains(QRectF(rect()))) painter.fillRect(rect(), palette().window());
        painter.drawImage(target, m_frame.image);
    }
    m_layer.render(&painter, &m_viewport, QString(), nullptr);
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
    if (m_viewport.geoCoordinates(width() / 2 - delta.x(), height() / 2 - delta.y(), longitude, latitude,
                                  Marble::GeoDataCoordinates::Degree))
        CentreOn(longitude, latitude);
}

void CMapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_dragging) return;
    const int id = m_layer.VehicleAt(event->pos(), m_viewport);
    m_layer.OpenPopup(id >= 0 && id != m_layer.PopupVehicle() ? id : -1);
    update();
}

void CMapView::wheelEvent(QWheelEvent* event)
{
    const int steps = event->angleDelta().y() > 0 ? 1 : event->angleDelta().y() < 0 ? -1 : 0;
    if (steps != 0) SetZoomLevel(m_zoomLevel + steps);
    event->accept();
}
