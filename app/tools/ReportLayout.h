#pragma once

// The geometry of the picture report, its notes dialog and their two
// printed pages, as plain functions of sizes: the grid the pictures take,
// the places of the controls, the print margins, and the name proposed for
// a saved picture. No window is needed to call them.

#include "Geometry.h"

#include <ctime>
#include <string>
#include <vector>

namespace report {

// At most this many pictures are laid out and printed.
inline constexpr int kMaxGridPictures = 9;

struct GridShape
{
    int rows = 1;
    int cols = 1;
    friend constexpr bool operator==(const GridShape&, const GridShape&) = default;
};

// Up to 2 pictures: one row of that many; 3 or 4: 2 x 2; 5 or 6: 2 x 3;
// more: 3 x 3. No picture counts as one, so that a grid never has 0 columns.
GridShape GridShapeFor(int count);

// The cells of the grid over `area`, row by row: cell (i, j) starts at
// area.left + j x (width / cols), `gap` further in when j > 0, and ends
// `gap` short of the next; the last column and the last row end at the
// area's edges.
std::vector<mfcx::Rect> GridCells(const mfcx::Rect& area, GridShape shape, int gap);

// The proportions (height / width) of pictures of the size; those of a
// 16:9 picture for a size of nothing.
double PictureAspect(int width, int height);

// The map below the pictures keeps at least this height.
inline constexpr int kMinMapHeight = 120;

// The report's controls, in client coordinates.
struct ReportPlaces
{
    mfcx::Rect recorderText; // 1078
    mfcx::Rect speedText;    // 1077
    mfcx::Rect readingText;  // the picture's reading and the channels shown, under them
    mfcx::Rect band;         // the pictures
    std::vector<mfcx::Rect> cells;
    mfcx::Rect hint;   // 1080
    mfcx::Rect centre; // 1081
    mfcx::Rect map;    // 1020
};

// client: the report's client size; the texts and buttons keep their sizes.
// A reading text of no height takes no room. The cells have the pictures'
// proportions (aspect: height / width) unless the map would be left less
// than kMinMapHeight; then they are lower (the pictures keep their
// proportions inside them).
ReportPlaces LayoutReport(mfcx::Size client, GridShape shape, double aspect, mfcx::Size recorderText,
                          mfcx::Size speedText, mfcx::Size hint, mfcx::Size centre, mfcx::Size readingText = {});

struct NotesPlaces
{
    mfcx::Rect picture;
    mfcx::Rect notes;
    mfcx::Rect print;
    mfcx::Rect save;
};

// The notes box is never lower than this, nor than a third of the room
// the picture and the notes share.
inline constexpr int kMinNotesHeight = 90;

// The picture above the notes in its proportions (aspect: height / width),
// the notes box below it down to 90 pixels above the buttons' row (print at
// the bottom right, save to its left).
NotesPlaces LayoutNotes(mfcx::Size client, mfcx::Size button, double aspect);

// Printer pixels per screen pixel, across and down.
struct PrintScale
{
    double xs = 1;
    double ys = 1;
    int Top() const { return static_cast<int>(ys * 60); }
    int Side() const { return static_cast<int>(xs * 78); }
    int Gap() const { return static_cast<int>(ys * 10); }
};

// The grid of the first printed page: from `side` to pageWidth - side,
// starting at y, each row as tall as a column's width gives a picture of
// the proportions (aspect: height / width).
mfcx::Rect PrintGridArea(int pageWidth, int side, int y, GridShape shape, double aspect);

// The name proposed for saving picture `index` (from 0) taken at `time`:
// "YYYY-MM-DD hh-mm-ss_n" without a recorder text, else
// "<text>_YYYYMMDD_hhmmss_n", the text made safe as part of a file name.
std::string ProposedPictureName(const std::string& recorderText, const std::tm& time, int index);

// The printed report's name (its document name, PDF title and proposed PDF
// file name): the title, then the vehicle and the recording's file and the
// pictures' time ("YYYY-MM-DD hh:mm:ss", its ':' become '-') where known,
// each made safe as part of a file name, joined by " ".
std::string ReportName(const std::string& title, const std::string& vehicle, const std::string& recording,
                       const std::string& time);

} // namespace report
