/*
 * Runs a print job of the report's pages. The chooser (the dialogs, or a replacement set by tests)
 * gives a printer or a PDF path. DrawPages paints every page with one painter and the
 * printer-to-screen scale. The PDF path draws into memory, repairs the text layer, then writes
 * through a replacement file that is committed only when the write succeeded. Also writes window
 * snapshots as 24-bit BMP files and holds the font and drawing helpers the pages use.
 */
#include "PrintWnd.h"

#include "DialogFolders.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "ImgBase.h"
#include "PdfTextLayer.h"
#include "QtConvert.h"
#include "RegularFile.h"

#include <QBuffer>
#include <QFile>
#include <QFontDatabase>
#include <QFileDialog>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <fcntl.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

PrinterChooser& Chooser()
{
    // Made on first use; an empty function means the dialogs are used.
    static PrinterChooser chooser;
    return chooser;
}

void Put16(unsigned char* at, uint16_t value)
{
    // Least significant byte first, as BMP fields are stored: 0x4D42 goes out as 0x42, then 0x4D.
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

constexpr uint32_t kHeaderSize = 54;
// The pages' fonts are in printer pixels, sized for a common printer.
constexpr int kPdfResolution = 600;

} // namespace

PrinterChooser SetPrinterChooser(PrinterChooser chooser)
{
    // The current chooser is moved out before the new one is stored, so the caller gets it back
    // whole.
    PrinterChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

std::optional<PrintDestination> ChoosePrinter(QWidget* parent, const QString& documentName)
{
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
        auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        QPrintDialog dialog(printer.get(), parent);
        // Only whole jobs are offered, because DrawPages always draws every page and this path
        // never writes to a file.
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return PrintDestination{std::move(printer), {}};
    }
    // No printer: the pages go into a PDF file of the user's choice. The
    // dialog asks before an existing file is replaced.
    QFileDialog dialog(parent, QString(), CDialogFolders::Proposed(CDialogFolders::Kind::Reports, documentName + ".pdf"),
                       "PDF (*.pdf)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("pdf");
    // An accepted dialog that gives no file counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    CDialogFolders::RememberFile(CDialogFolders::Kind::Reports, dialog.selectedFiles().front());
    return PrintDestination{nullptr, dialog.selectedFiles().front()};
}

CPrintWnd::Result CPrintWnd::PrintPicture(QWidget* dialogParent)
{
    if (m_pages == nullptr) return Result::Failed;
    const QString name = m_pages->DocumentName();
    std::optional<PrintDestination> destination =
        Chooser() ? Chooser()(dialogParent, name) : ChoosePrinter(dialogParent, name);
    if (!destination) return Result::Cancelled;
    if (destination->printer == nullptr) return PrintPdf(destination->pdfFile);
    QPrinter& printer = *destination->printer;
    printer.setDocName(name);
    printer.setPrintRange(QPrinter::AllPages);
    if (!DrawPages(printer)) return Result::Failed;
    // DrawPages can answer true while the printer has gone into error, so its state is checked
    // after the job.
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        return Result::Failed;
    return Result::Printed;
}

CPrintWnd::Result CPrintWnd::PrintPdf(const QString& path)
{
    // Written under a temporary name and renamed over the chosen one only
    // when every write, the flush and the close went well.
    CReplacementFile file;
    QFile device;
    // The QFile only borrows the replacement file's handle (DontCloseHandle), so closing it leaves
    // the handle with CReplacementFile.
    if (!file.Open(path.toStdString()) ||
        !device.open(file.Get(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return Result::Failed;
    // Made in memory first: its text layer is repaired before it is written.
    QBuffer made;
    made.open(QIODevice::WriteOnly);
    {
        // Scoped so that the writer is gone before the buffer's bytes are taken.
        QPdfWriter pdf(&made);
        pdf.setTitle(m_pages->DocumentName());
        pdf.setResolution(kPdfResolution);
        // Leaving without Commit keeps whatever was at the chosen name.
        if (!DrawPages(pdf)) return Result::Failed;
    }
    std::vector<QRawFont> fonts;
    // The order decides which font's mapping wins when more than one draws a radical: simplified
    // Chinese first.
    for (const QFontDatabase::WritingSystem system :
         {QFontDatabase::SimplifiedChinese, QFontDatabase::TraditionalChinese, QFontDatabase::Japanese})
        fonts.push_back(QRawFont::fromFont(PrintFont(kPrintTextPoints), system));
    const QByteArray bytes = RepairPdfTextLayer(made.data(), fonts);
    // A short write, a failed flush or any device error fails the job.
    const bool written = device.write(bytes) == bytes.size() && device.flush() && device.error() == QFileDevice::NoError;
    device.close();
    return written && file.Commit() ? Result::Printed : Result::Failed;
}

bool CPrintWnd::DrawPages(QPagedPaintDevice& device)
{
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const double screenDpi = GetScreenDpi();
    // Printer pixels per screen pixel: a 600-dpi PDF against a screen of 96 dpi gives 6.25 across
    // and down.
    const report::PrintScale scale{device.logicalDpiX() / screenDpi, device.logicalDpiY() / screenDpi};
    const mfcx::Rect page(0, 0, device.width(), device.height());
    for (int number = 1; number <= kPageCount; ++number) {
        // Each page after the first needs a new page; begin already opened the first.
        if (number > 1 && !device.newPage()) {
            // A printer's job is taken back, not ended half printed.
            if (auto* printer = dynamic_cast<QPrinter*>(&device)) printer->abort();
            return false;
        }
        // Saved and restored so that one page's pen, font or transform does not carry into the
        // next.
        painter.save();
        m_pages->DrawPrintPage(painter, number, scale, page);
        painter.restore();
    }
    return painter.end();
}

bool SaveBitmap(const std::string& path, const unsigned char* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    // Computed in 64 bits: 40000 x 40000 x 3 is 4.8 billion, more than 32 bits hold.
    const uint64_t pixelBytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 3;
    // The 32-bit file-size field must hold the header as well.
    if (pixelBytes > UINT32_MAX - kHeaderSize) return false;
    std::array<unsigned char, kHeaderSize> header{};
    Put16(&header[0], 0x4D42);
    // For 4 x 2 pixels: 24 pixel bytes and a file size of 78.
    Put32(&header[2], static_cast<uint32_t>(pixelBytes) + kHeaderSize);
    Put32(&header[10], kHeaderSize);
    Put32(&header[14], 40);
    Put32(&header[18], static_cast<uint32_t>(width));
    // A positive height marks rows stored bottom row first.
    Put32(&header[22], static_cast<uint32_t>(height));
    Put16(&header[26], 1);
    Put16(&header[28], 24);
    CFileDescriptor file = CreateOutputFile(path.c_str(), O_WRONLY, 0600);
    if (!file.IsOpen()) return false;
    const bool written = WriteAllBytes(file.Get(), header.data(), header.size()) &&
                         WriteAllBytes(file.Get(), pixels, static_cast<size_t>(pixelBytes));
    return FinishOutputFile(file, path.c_str(), written);
}

bool CaptureWindowToBmp(QWidget* window, const std::string& path)
{
    if (window == nullptr) return false;
    // Rounded down to a multiple of 4, e.g. 1023 to 1020; a row of 3060 bytes is then already a
    // multiple of 4, as BMP rows must be.
    const int width = window->width() / 4 * 4;
    const int height = window->height();
    if (width <= 0 || height <= 0) return false;
    const QImage picture = window->grab(QRect(0, 0, width, height)).toImage().convertToFormat(QImage::Format_RGB888);
    // A grab of any other size would not fit the buffer, so it is refused.
    if (picture.width() != width || picture.height() != height) return false;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        // Source rows are read from the bottom up, the order the file stores them in.
        const unsigned char* source = picture.constScanLine(height - 1 - y);
        unsigned char* target = &pixels[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            // RGB888 holds red, green, blue; the file wants blue, green, red.
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    return SaveBitmap(path, pixels.data(), width, height);
}

QFont PrintFont(double points)
{
    QFont font("Arial");
    font.setPointSizeF(points);
    return font;
}

int DrawPrintTitle(QPainter& painter, const mfcx::Rect& page, int y, const QString& text)
{
    painter.setFont(PrintFont(kPrintTitlePoints));
    const int lineHeight = painter.fontMetrics().height();
    painter.drawText(QRect(page.left, y, page.Width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, text);
    return y + lineHeight;
}

int DrawPrintText(QPainter& painter, int x, int y, const QString& text)
{
    const QFontMetrics metrics = painter.fontMetrics();
    // drawText at a point places the baseline, so adding the ascent puts the top of the line at y.
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    return metrics.height();
}

mfcx::Rect DrawPictureFile(QPainter& painter, const std::string& path, const mfcx::Rect& rect)
{
    CImgBase* picture = CImgBase::SCreateImage();
    mfcx::Rect drawn = rect;
    if (picture != nullptr && picture->LoadFile(path.c_str()) != 0 && picture->HasPic() != 0) {
        drawn = FitPicture(rect, picture->GetWidth(), picture->GetHeight());
        picture->Draw(&painter, drawn, nullptr);
    } else {
        // When nothing could be drawn, the whole rectangle is blacked out and answered as the
        // place drawn.
        painter.fillRect(mfcx::ToQRect(rect), Qt::black);
    }
    CImgBase::SDeleteImage(picture);
    return drawn;
}
