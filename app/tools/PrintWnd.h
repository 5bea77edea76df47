#pragma once

// Printing the picture report: the printer is chosen (the print dialog
// where a printer is installed; a PDF file otherwise), then two pages are
// drawn by the report's pages (the report, then the notes) in printer
// pixels with the printer-to-screen scale. A PDF file is written whole or
// not at all: one that cannot be written (a full disk) is a failed print
// that leaves what was at its name as it was. Also the writer of a
// window's picture into a 24-bit BMP file (the map snapshot of the first
// page).
//
// Tests replace the printer choice (SetPrinterChooser) with one that prints
// into a PDF file of their own.
//
// Thread: the user-interface thread.

#include "ReportLayout.h"
#include "Wnd.h"

#include <QFont>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

// What draws the pages of a print job.
class IPrintPages
{
public:
    virtual ~IPrintPages() = default;
    // Draws page `page` (from 1) over `pageRect` (printer pixels, from 0, 0).
    virtual void DrawPrintPage(QPainter& painter, int page, const report::PrintScale& scale,
                               const mfcx::Rect& pageRect) = 0;
    // The job's name: the printer's document name, the PDF file's title and
    // the name its save dialog proposes.
    virtual QString DocumentName() const = 0;
};

// Where a print job goes, as the user chose it: a printer set up in the
// print dialog, or a PDF file.
struct PrintDestination
{
    std::unique_ptr<QPrinter> printer; // null: the PDF file
    QString pdfFile;
};
// The user's choice; nothing when the user cancelled.
using PrinterChooser =
    std::function<std::optional<PrintDestination>(QWidget* parent, const QString& documentName)>;
// Replaces the choice (an empty one restores the dialogs); returns the one
// it replaces.
PrinterChooser SetPrinterChooser(PrinterChooser chooser);
// The print dialog when a printer is installed, else a save dialog for a PDF
// file, proposed where a report was last saved, else in the user's
// documents folder (CDialogFolders), never in the program's working folder.
std::optional<PrintDestination> ChoosePrinter(QWidget* parent, const QString& documentName);

class CPrintWnd : public mfcx::Wnd
{
public:
    static constexpr int kPageCount = 2;

    enum class Result
    {
        Printed,
        Cancelled,
        Failed, // the printer or file could not take the job, or a page failed
    };

    using mfcx::Wnd::Wnd;

    void SetPages(IPrintPages* pages) { m_pages = pages; }
    // Asks for the printer (its dialog in front of `dialogParent`) and prints
    // both pages.
    Result PrintPicture(QWidget* dialogParent);

private:
    // Both pages on the device; false when the painter or a page failed.
    bool DrawPages(QPagedPaintDevice& device);
    Result PrintPdf(const QString& path);

    IPrintPages* m_pages = nullptr; // the owner report's
};

// Writes a 24-bit BMP file (bottom row first, no padding between rows):
// `pixels` holds width x height x 3 bytes, blue, green, red. The file is
// made anew (an empty file reserved for it is taken, nothing else is
// replaced). False when it cannot be written whole (nothing is then left).
bool SaveBitmap(const std::string& path, const unsigned char* pixels, int width, int height);
// The window's client area as it shows on screen, its width cut down to a
// multiple of 4 so that rows need no padding, into a BMP file. False for an
// empty window or a file that cannot be written.
bool CaptureWindowToBmp(QWidget* window, const std::string& path);

// Drawing helpers of the printed pages, in printer pixels.
// The sizes of the pages' texts, in points: whatever the printer's
// resolution, they print at the size a reader expects.
inline constexpr double kPrintTitlePoints = 16;
inline constexpr double kPrintTextPoints = 10;
inline constexpr double kPrintCaptionPoints = 8;
inline constexpr double kPrintNotesPoints = 11;
// The pages' font ("Arial" as fontconfig finds it) of that size.
QFont PrintFont(double points);
// The text centred across the page with its top at y, in the title's
// font; answers y below the text.
int DrawPrintTitle(QPainter& painter, const mfcx::Rect& page, int y, const QString& text);
// The text with the top left of its line at (x, y), in the painter's font;
// answers the line's height.
int DrawPrintText(QPainter& painter, int x, int y, const QString& text);
// The picture file in its proportions, as large as the rectangle holds and
// centred in it; the rectangle black when the file holds no picture.
// Answers where the picture went.
mfcx::Rect DrawPictureFile(QPainter& painter, const std::string& path, const mfcx::Rect& rect);
