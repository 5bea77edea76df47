/*
 * Geometry for the report as pure functions. GridShapeFor picks rows and columns from a picture
 * count, and GridCells divides an area among them. The layout functions stack the controls from
 * fixed margins, in client or printer pixels, and the name builders format the proposed file
 * names. Nothing here keeps state.
 */
#include "ReportLayout.h"

#include "UniqueFile.h"

#include <algorithm>
#include <cstdio>

namespace report {

GridShape GridShapeFor(int count)
{
    // Zero or negative counts give 1 x 1; one picture gives 1 x 1, two give 1 x 2.
    if (count <= 2) return {1, count < 1 ? 1 : count};
    if (count <= 4) return {2, 2};
    if (count <= 6) return {2, 3};
    return {3, 3};
}

std::vector<mfcx::Rect> GridCells(const mfcx::Rect& area, GridShape shape, int gap)
{
    // Integer division leaves the remainder to the last column and row. With a width of 100, 3
    // columns and a gap of 2, cw is 33 and the columns run 0-31, 35-66 and 68-100.
    const int cw = area.Width() / shape.cols;
    const int ch = area.Height() / shape.rows;
    std::vector<mfcx::Rect> cells;
    cells.reserve(static_cast<size_t>(shape.rows * shape.cols));
    for (int i = 0; i < shape.rows; ++i) {
        for (int j = 0; j < shape.cols; ++j) {
            mfcx::Rect cell;
            cell.left = area.left + j * cw + (j > 0 ? gap : 0);
            cell.right = j == shape.cols - 1 ? area.right : cell.left + cw - gap;
            cell.top = area.top + i * ch + (i > 0 ? gap : 0);
            cell.bottom = i == shape.rows - 1 ? area.bottom : cell.top + ch - gap;
            cells.push_back(cell);
        }
    }
    return cells;
}

double PictureAspect(int width, int height)
{
    // Height over width, so 1920 x 1080 gives 0.5625, the same as no size.
    return width > 0 && height > 0 ? static_cast<double>(height) / width : 9.0 / 16;
}

ReportPlaces LayoutReport(mfcx::Size client, GridShape shape, double aspect, mfcx::Size recorderText,
                          mfcx::Size speedText, mfcx::Size hint, mfcx::Size centre, mfcx::Size readingText)
{
    const int w = client.cx - 20;
    ReportPlaces places;
    places.recorderText = mfcx::Rect(mfcx::Point(10, 30), recorderText);
    places.speedText = mfcx::Rect(mfcx::Point(client.cx / 2, 30), speedText);
    places.readingText = mfcx::Rect(mfcx::Point(10, places.recorderText.bottom + 4), readingText);
    const int rowBottom = client.cy - 30;
    places.hint = mfcx::Rect(mfcx::Point(10, rowBottom - hint.cy), hint);
    places.centre = mfcx::Rect(mfcx::Point(client.cx - 10 - centre.cx, rowBottom - centre.cy), centre);
    const int mapBottom = std::min(places.hint.top, places.centre.top) - 30;
    // Without a reading text the band starts 10 below the bottom of recorderText (30 plus its
    // height), just as it does below a reading text.
    const int bandTop = readingText.cy > 0 ? places.readingText.bottom + 10 : recorderText.cy + 40;
    const int rowHeight = static_cast<int>(static_cast<double>(w) / shape.cols * aspect);
    // Keeps kMinMapHeight plus the 10-pixel gap above the map; never negative, so a crowded client
    // gives an empty band.
    const int room = std::max(0, mapBottom - kMinMapHeight - 10 - bandTop);
    const int bandHeight = std::min(shape.rows * rowHeight, room);
    places.band = mfcx::Rect(10, bandTop, client.cx - 10, bandTop + bandHeight);
    places.cells = GridCells(places.band, shape, 2);
    places.map = mfcx::Rect(10, places.band.bottom + 10, 10 + w, mapBottom);
    return places;
}

NotesPlaces LayoutNotes(mfcx::Size client, mfcx::Size button, double aspect)
{
    const int w = client.cx - 20;
    NotesPlaces places;
    places.print = mfcx::Rect(mfcx::Point(client.cx - 10 - button.cx, client.cy - 30 - button.cy), button);
    // The save button sits one button width plus 30 to the left of print.
    places.save = places.print.Offset(-(button.cx + 30), 0);
    // The picture is as tall as its proportions make it at the full width,
    // but leaves the notes at least a third of the height between the
    // picture and the buttons; a picture made lower keeps its proportions
    // and is centred.
    const int notesBottom = places.print.top - 90;
    // The room from the picture's top at 30 down to notesBottom, less the 30 between the picture
    // and the notes.
    const int space = notesBottom - 30 - 30;
    // A third rounded up: a space of 400 gives 134.
    const int notesHeight = std::max(kMinNotesHeight, (space + 2) / 3);
    const int pictureHeight = std::max(0, std::min(static_cast<int>(w * aspect), space - notesHeight));
    // The width is recomputed from a lowered height: with w 600, aspect 0.5625 and space 400, the
    // height is min(337, 266) = 266, the width 473, and the picture is placed at x 73.
    const int pictureWidth = std::min(w, static_cast<int>(pictureHeight / aspect + 0.5));
    places.picture = mfcx::Rect(mfcx::Point(10 + (w - pictureWidth) / 2, 30), mfcx::Size(pictureWidth, pictureHeight));
    places.notes = mfcx::Rect(10, places.picture.bottom + 30, 10 + w, notesBottom);
    return places;
}

mfcx::Rect PrintGridArea(int pageWidth, int side, int y, GridShape shape, double aspect)
{
    const int width = pageWidth - 2 * side;
    // Same row rule as the report's band, with no room limit: the height is rows x rowHeight.
    const int rowHeight = static_cast<int>(static_cast<double>(width) / shape.cols * aspect);
    return {side, y, pageWidth - side, y + shape.rows * rowHeight};
}

std::string ProposedPictureName(const std::string& recorderText, const std::tm& time, int index)
{
    char name[256];
    if (recorderText.empty()) {
        // tm counts years from 1900 and months from 0; the index in the name counts from 1. Output
        // longer than 255 characters is cut.
        std::snprintf(name, sizeof name, "%04d-%02d-%02d %02d-%02d-%02d_%d", time.tm_year + 1900, time.tm_mon + 1,
                      time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec, index + 1);
    } else {
        std::snprintf(name, sizeof name, "%s_%04d%02d%02d_%02d%02d%02d_%d", CleanFileName(recorderText).c_str(),
                      time.tm_year + 1900, time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec,
                      index + 1);
    }
    return name;
}

std::string ReportName(const std::string& title, const std::string& vehicle, const std::string& recording,
                       const std::string& time)
{
    std::string clock = time;
    std::replace(clock.begin(), clock.end(), ':', '-');
    std::string name = CleanFileName(title);
    for (const std::string& part : {vehicle, recording, clock})
        if (!part.empty()) name += (name.empty() ? "" : " ") + CleanFileName(part);
    return name;
}

} // namespace report
