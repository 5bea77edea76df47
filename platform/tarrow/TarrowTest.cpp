/*
 * Readers for tests of what a map shows. Each one finds the map's view through the book and copies
 * its state into plain values, with Qt texts turned into std::string. A missing view or a null out
 * pointer makes a reader answer false. TarrowModelsLeftAtEnd only passes on the renderer's count.
 */
#include "TarrowTest.h"

#include "MapBook.h"
#include "MapRenderer.h"

#include <QLabel>

QWidget* TarrowMapWidget(int map)
{
    return CMapBook::Instance().View(map);
}

int TarrowModelsLeftAtEnd()
{
    return CMapRenderer::ModelsLeftAtEnd();
}

bool TarrowReadMap(int map, TarrowMapView* view)
{
    const CMapView* shown = CMapBook::Instance().View(map);
    if (shown == nullptr || view == nullptr) return false;
    const MapCreation& creation = shown->Creation();
    view->type = creation.type;
    view->offeredTypes = creation.parameters.types;
    view->serviceKey = creation.parameters.serviceKey.toStdString();
    view->theme = shown->Theme().toStdString();
    view->centreLongitude = shown->CentreLongitude();
    view->centreLatitude = shown->CentreLatitude();
    view->zoomLevel = shown->ZoomLevel();
    view->following = shown->Following();
    view->toolbarShown = shown->ToolbarShown();
    view->toolbarCaptions.clear();
    for (const QString& caption : shown->ToolbarCaptions())
        view->toolbarCaptions.push_back(caption.toStdString());
    view->popup = shown->Layer().PopupText().toStdString();
    // Without a network notice the text is empty, and the box below comes from an empty QRect, so
    // all four values are zeros.
    view->notice = shown->NetworkNotice() != nullptr ? shown->NetworkNotice()->text().toStdString() : std::string();
    const QRect popup = shown->Layer().PopupBox().toAlignedRect();
    // Right and bottom are left plus width and top plus height, one past QRect's own right() and
    // bottom(); for example, a box 100 wide at left 10 gives 10 and 110.
    view->popupBox = {popup.left(), popup.top(), popup.left() + popup.width(), popup.top() + popup.height()};
    const QRect notice = shown->NetworkNotice() != nullptr ? shown->NetworkNotice()->geometry() : QRect();
    view->noticeBox = {notice.left(), notice.top(), notice.left() + notice.width(), notice.top() + notice.height()};
    return true;
}

bool TarrowScreenPoint(int map, double longitude, double latitude, QPointF* point)
{
    const CMapView* shown = CMapBook::Instance().View(map);
    return shown != nullptr && point != nullptr && shown->ScreenPoint(longitude, latitude, point);
}
