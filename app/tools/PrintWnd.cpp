#include "PrintWnd.h"

#include "GlobalFont.h"
#include "ImgBase.h"
#include "RegularFile.h"

#include <QFileDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QStandardPaths>

#include <fcntl.h>

#include <array>
#include <cstdint>
#include <vector>

namespace {

PrinterChooser& Chooser()
{
    static PrinterChooser chooser;
    return chooser;
}

void Put16(unsigned char* at, uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}

void Put32(unsigned char* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

constexpr uint32_t kHeaderSize = 54;

} // namespace

PrinterChooser SetPrinterChooser(PrinterChooser chooser)
{
    PrinterChooser previous = std::move(Chooser());
    Chooser() = std::move(chooser);
    return previous;
}

std::unique_ptr<QPrinter> ChoosePrinter(QWidget* parent, const QString& documentName)
{
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!QPrinterInfo::availablePrinterNames().isEmpty()) {
        QPrintDialog dialog(printer.get(), parent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        if (dialog.exec() != QDialog::Accepted) return nullptr;
        return printer;
    }
    // No printer: the pages go into a PDF file of the user's choice. The
    // dialog asks before an existing file is replaced.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    QFileDialog dialog(parent, QString(), folder + '/' + documentName + ".pdf", "PDF (*.pdf)");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix("pdf");
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return nullptr;
    printer->setOutputFormat(QPrinter::PdfFormat);
    // The pages' fonts are in printer pixels, sized for a common printer.
    printer->setResolution(600);
    printer->setOutputFileName(dialog.selectedFiles().front());
    return printer;
}

CPrintWnd::Result CPrintWnd::PrintPicture(QWidget* dialogParent)
{
    if (m_pages == nullptr) return Result::Failed;
    const QString documentName = "Print";
    std::unique_ptr<QPrinter> printer =
        Chooser() ? Chooser()(dialogParent, documentName) : ChoosePrinter(dialogParent, documentName);
    if (printer == nullptr) return Result::Cancelled;
    printer->setDocName(documentName);
    printer->setPrintRange(QPrinter::AllPages);

    QPainter painter;
    if (!painter.begin(printer.get())) return Result::Failed;
    const double screenDpi = GetScreenDpi();
    const report::PrintScale scale{printer->logicalDpiX() / screenDpi, printer->logicalDpiY() / screenDpi};
    const mfcx::Rect page(0, 0, printer->width(), printer->height());
    for (int number = 1; number <= kPageCount; ++number) {
        if (number > 1 && !printer->newPage()) {
            printer->abort();
            return Result::Failed;
        }
        painter.save();
        m_pages->DrawPrintPage(painter, number, scale, page);
        painter.restore();
    }
    if (!painter.end() || printer->printerState() == QPrinter::Error || printer->printerState() == QPrinter::Aborted)
        return Result::Failed;
    return Result::Printed;
}

bool SaveBitmap(const std::string& path, const unsigned char* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return false;
    const uint64_t pixelBytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 3;
    if (pixelBytes > UINT32_MAX - kHeaderSize) return false;
    std::array<unsigned char, kHeaderSize> header{};
    Put16(&header[0], 0x4D42);
    Put32(&header[2], static_cast<uint32_t>(pixelBytes) + kHeaderSize);
    Put32(&header[10], kHeaderSize);
    Put32(&header[14], 40);
    Put32(&header[18], static_cast<uint32_t>(width));
    Put32(&header[22], static_cast<uint32_t>(height));
    Put16(&header[26], 1);
    Put16(&header[28], 24);
    CFileDescriptor file = CreateOutputFile(path.c_str(), O_WRONLY, 0600);
    return file.IsOpen() && WriteAllBytes(file.Get(), header.data(), header.size()) &&
           WriteAllBytes(file.Get(), pixels, static_cast<size_t>(pixelBytes)) && file.Close();
}

bool CaptureWindowToBmp(QWidget* window, const std::string& path)
{
    if (window == nullptr) return false;
    const int width = window->width() / 4 * 4;
    const int height = window->height();
    if (width <= 0 || height <= 0) return false;
    const QImage picture = window->grab(QRect(0, 0, width, height)).toImage().convertToFormat(QImage::Format_RGB888);
    if (picture.width() != width || picture.height() != height) return false;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    for (int y = 0; y < height; ++y) {
        const unsigned char* source = picture.constScanLine(height - 1 - y);
        unsigned char* target = &pixels[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
        for (int x = 0; x < width; ++x) {
            target[3 * x] = source[3 * x + 2];
            target[3 * x + 1] = source[3 * x + 1];
            target[3 * x + 2] = source[3 * x];
        }
    }
    return SaveBitmap(path, pixels.data(), width, height);
}

int DrawPrintTitle(QPainter& painter, const mfcx::Rect& page, int y, const QString& text, int height)
{
    QFont font("Arial");
    font.setPixelSize(height);
    painter.setFont(font);
    const int lineHeight = painter.fontMetrics().height();
    painter.drawText(QRect(page.left, y, page.Width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, text);
    return y + lineHeight;
}

int DrawPrintText(QPainter& painter, int x, int y, const QString& text)
{
    const QFontMetrics metrics = painter.fontMetrics();
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    return metrics.height();
}

void DrawPictureFile(QPainter& painter, const std::string& path, const mfcx::Rect& rect)
{
    CImgBase* picture = CImgBase::SCreateImage();
    if (picture != nullptr && picture->LoadFile(path.c_str()) != 0) {
        picture->Draw(&painter, rect, nullptr);
    } else {
        painter.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), Qt::black);
    }
    CImgBase::SDeleteImage(picture);
}
