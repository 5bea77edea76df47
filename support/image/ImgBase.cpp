/*
 * Reads pictures from files, memory or Qt images into one owned QImage, draws them, lays one over
 * another and writes them out as JPEG, BMP or PNG. Every load empties the object before it
 * decodes, and Keep is the one place where a decoded picture is stored. Saving looks up the save
 * type in a small table, asks GetEncoderClsid which Qt writer serves that MIME type, and encodes
 * into memory before SaveFileDataW writes anything. A process-wide started flag, set by
 * SInitGuidPlus and cleared by SFreeGuidPlus, decides whether SCreateImage hands out objects. Each
 * exported member wraps its Qt work in NoThrow, so an exception becomes that member's failure
 * value.
 */
#include "ImgBase.h"

#include "BindImage.h"
#include "CodePage.h"
#include "DebugTrace.h"
#include "FileUtil.h"
#include "NoThrow.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QString>

#include <atomic>
#include <new>

namespace {

// Set by SInitGuidPlus, cleared by SFreeGuidPlus; read on any thread.
std::atomic<bool> g_started{false};

// Limits on what a file may make the library allocate.
constexpr int kMaxFileBytes = 256 * 1024 * 1024;
// Example: an 8192 x 8192 header gives exactly this count and is decoded; 8193 x 8192 is refused.
constexpr qint64 kMaxPixels = 64LL * 1024 * 1024;

// MIME type and writer quality for one save type.
struct SaveFormat
{
    const wchar_t* mimeType;
    int quality;
};

// Qt's PNG writer reads a quality of 100 as "no compression"; its own
// default (-1) is what the other platforms' PNG encoders do with a quality.
const SaveFormat* FormatOfType(int type)
{
    static const SaveFormat kFormats[] = {
        {L"image/jpeg", 100},
        {L"image/bmp", -1},
        {L"image/png", -1},
    };
    // The save type is a 1-based index: type 3 gives kFormats[2], PNG. Type 0 or 4 gives null, and
    // the caller answers 0.
    return type >= 1 && type <= 3 ? &kFormats[type - 1] : nullptr;
}

// Decodes whatever the bytes hold, whatever the file is called (the
// watermark picture is a ".dat"). A header that claims more pixels than the
// limit is refused before anything is decoded.
QImage Decode(const char* data, int length)
{
    // fromRawData does not copy, so data must outlive the reader; read() finishes before this
    // function returns.
    QByteArray bytes = QByteArray::fromRawData(data, length);
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return {};
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // When the reader cannot tell the size from the header, the size is invalid and read() alone
    // decides.
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > kMaxPixels) return {};
    return reader.read();
}

QImage DecodeFile(const wchar_t* path)
{
    const int size = GetFileLengthW(path);
    // Empty files and files over the byte limit are refused before any bytes are read.
    if (size <= 0 || size > kMaxFileBytes) return {};
    char* data = nullptr;
    int length = 0;
    if (LoadFileDataW(path, &data, &length) == 0) return {};
    // Frees the loaded bytes when the function returns, after Decode has finished with them.
    const std::unique_ptr<char[]> owned(data);
    return Decode(data, length);
}

// Encodes the whole picture in memory first, then writes the file.
int SavePicture(const QImage& picture, int type, const wchar_t* path)
{
    const SaveFormat* saveFormat = FormatOfType(type);
    std::string format;
    // The writer is chosen by the Qt format name that GetEncoderClsid puts in format, not by the
    // MIME type.
    if (picture.isNull() || saveFormat == nullptr || CImgBase::GetEncoderClsid(saveFormat->mimeType, &format) < 0) return 0;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly)) return 0;
    QImageWriter writer(&buffer, format.c_str());
    writer.setQuality(saveFormat->quality);
    if (!writer.write(picture)) return 0;
    // Closing the buffer finishes the in-memory encoding before the bytes are handed on. The
    // answer is whatever SaveFileDataW answers.
    buffer.close();
    return SaveFileDataW(path, bytes.constData(), bytes.size());
}

std::wstring WidePath(const char* path) { return AnsiToUnicode(path, -1); }

} // namespace

CImgBase::CImgBase() = default;

// A null picture stays null; otherwise a new QImage object is made that shares the other one's
// pixels.
CImgBase::CImgBase(const CImgBase& other)
    : m_image(other.m_image ? std::make_unique<QImage>(*other.m_image) : nullptr)
{
}

CImgBase& CImgBase::operator=(const CImgBase& other)
{
    // Assigning an object to itself leaves it unchanged.
    if (this != &other) m_image = other.m_image ? std::make_unique<QImage>(*other.m_image) : nullptr;
    return *this;
}

CImgBase::~CImgBase() = default;

void CImgBase::SInitGuidPlus()
{
    // The flag is set before the plug-in scan, so objects can be made even when the scan throws.
    g_started = true;
    // The first look-up scans the image-format plug-ins; doing it here keeps
    // it off the first capture. No application object is needed for it.
    NoThrow([] {
        if (!QImageWriter::supportedImageFormats().contains("jpeg")) DebugTrace("pelsome: no JPEG image-format plug-in found");
    });
}

void CImgBase::SFreeGuidPlus()
{
    // The cache is emptied first, then SCreateImage starts answering null.
    FreeBindImages();
    g_started = false;
}

CImgBase* CImgBase::SCreateImage()
{
    // Null also when memory runs short.
    return g_started ? new (std::nothrow) CImgBase : nullptr;
}

void CImgBase::SDeleteImage(CImgBase*& image)
{
    // Only members may delete, because the destructor is private; deleting null does nothing.
    delete image;
    image = nullptr;
}

int CImgBase::GetEncoderClsid(const wchar_t* mimeType, std::string* format)
{
    if (mimeType == nullptr) return -1;
    return NoThrow(-1, [&] {
        const QByteArray wanted = QString::fromWCharArray(mimeType).toUtf8();
        // The answer is the position in Qt's writer MIME list, which depends on the plug-ins
        // found; format takes the first writer name for that type.
        const int index = QImageWriter::supportedMimeTypes().indexOf(wanted);
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(wanted);
        if (index < 0 || formats.isEmpty()) return -1;
        if (format != nullptr) *format = formats.first().toStdString();
        return index;
    });
}

int CImgBase::Keep(QImage&& picture)
{
    // Freed first, so a null picture leaves the object empty and answers 0.
    FreeImg();
    if (picture.isNull()) return 0;
    m_image = std::make_unique<QImage>(std::move(picture));
    return 1;
}

int CImgBase::LoadFileW(const wchar_t* path)
{
    // Freed before the guarded work, so an exception still leaves the object empty rather than
    // holding the old picture.
    FreeImg();
    return NoThrow(0, [&] { return Keep(DecodeFile(path)); });
}

int CImgBase::LoadFile(const wchar_t* path) { return LoadFileW(path); }

int CImgBase::LoadFileA(const char* path)
{
    FreeImg();
    return NoThrow(0, [&] { return LoadFileW(WidePath(path).c_str()); });
}

int CImgBase::LoadFile(const char* path) { return LoadFileA(path); }

int CImgBase::LoadBuf(char* data, int length, int /*unused*/)
{
    FreeImg();
    // Null or non-positive input answers 0 with the old picture already gone.
    if (data == nullptr || length <= 0) return 0;
    return NoThrow(0, [&] { return Keep(Decode(data, length)); });
}

int CImgBase::LoadHBITMAP(const QImage& bitmap)
{
    // Keep frees the current picture even when bitmap is null.
    return NoThrow(0, [&] { return Keep(QImage(bitmap)); });
}

int CImgBase::LoadHICON(const QImage& icon) { return LoadHBITMAP(icon); }

void CImgBase::FreeImg() { m_image.reset(); }

QImage* CImgBase::GetImage() { return m_image.get(); }

int CImgBase::GetWidth() { return m_image ? m_image->width() : 0; }

int CImgBase::GetHeight() { return m_image ? m_image->height() : 0; }

int CImgBase::GetType() { return m_image ? 1 : 0; }

int CImgBase::HasPic() { return GetWidth() > 0 && GetHeight() > 0 ? 1 : 0; }

long CImgBase::Draw(QPainter* dc, long x, long y, long w, long h, RECT* /*unused*/)
{
    // With no picture the answer is 1 and nothing is drawn; a null painter answers 0.
    if (!m_image) return 1;
    if (dc == nullptr) return 0;
    // Only exactly -1 means the picture's own size; other values are used as they stand. Example:
    // a 100x50 picture with w -1 and h 100 is drawn 100x100.
    const int width = w == -1 ? m_image->width() : static_cast<int>(w);
    const int height = h == -1 ? m_image->height() : static_cast<int>(h);
    // Saving and restoring the painter state keeps the smoothing hint from staying on the caller's
    // painter.
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform);
    dc->drawImage(QRect(static_cast<int>(x), static_cast<int>(y), width, height), *m_image, m_image->rect());
    dc->restore();
    return 0;
}

long CImgBase::Draw(QPainter* dc, const RECT& destination, RECT* unused)
{
    // Example: {10, 20, 110, 70} draws at (10, 20) with size 100x50.
    return Draw(dc, destination.left, destination.top, destination.right - destination.left,
                destination.bottom - destination.top, unused);
}

int CImgBase::SaveToFileW(int type, const wchar_t* path)
{
    // HasPic guards the dereference of m_image below.
    if (HasPic() == 0) return 0;
    return NoThrow(0, [&] { return SavePicture(*m_image, type, path); });
}

int CImgBase::SaveToFile(int type, const wchar_t* path) { return SaveToFileW(type, path); }

int CImgBase::SaveToFileA(int type, const char* path)
{
    // The path conversion allocates, so it runs inside the guard.
    return NoThrow(0, [&] { return SaveToFileW(type, WidePath(path).c_str()); });
}

int CImgBase::SaveToFile(int type, const char* path) { return SaveToFileA(type, path); }

// The numbers are the save types that FormatOfType reads: 1 JPEG, 2 BMP, 3 PNG.
int CImgBase::SaveToJPGFile(const wchar_t* path) { return SaveToFileW(1, path); }
int CImgBase::SaveToJPGFileW(const wchar_t* path) { return SaveToFileW(1, path); }
int CImgBase::SaveToJPGFile(const char* path) { return SaveToFileA(1, path); }
int CImgBase::SaveToJPGFileA(const char* path) { return SaveToFileA(1, path); }
int CImgBase::SaveToBMPFile(const wchar_t* path) { return SaveToFileW(2, path); }
int CImgBase::SaveToBMPFileW(const wchar_t* path) { return SaveToFileW(2, path); }
int CImgBase::SaveToBMPFile(const char* path) { return SaveToFileA(2, path); }
int CImgBase::SaveToBMPFileA(const char* path) { return SaveToFileA(2, path); }
int CImgBase::SaveToPNGFile(const wchar_t* path) { return SaveToFileW(3, path); }
int CImgBase::SaveToPNGFileW(const wchar_t* path) { return SaveToFileW(3, path); }
int CImgBase::SaveToPNGFile(const char* path) { return SaveToFileA(3, path); }
int CImgBase::SaveToPNGFileA(const char* path) { return SaveToFileA(3, path); }

int CImgBase::SaveAndChangeSizeToFileW(int type, const wchar_t* path, int width, int height)
{
    if (HasPic() == 0) return 0;
    // Example: a 640x480 picture with width 320 and height 0 is saved at 320x480, without keeping
    // the aspect ratio.
    if (width <= 0) width = m_image->width();
    if (height <= 0) height = m_image->height();
    // At its own size the picture is saved unscaled and without the ARGB conversion.
    if (width == m_image->width() && height == m_image->height()) return SaveToFileW(type, path);
    return NoThrow(0, [&] {
        const QImage scaled = m_image->scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        return SavePicture(scaled, type, path);
    });
}

int CImgBase::SaveAndChangeSizeToFile(int type, const wchar_t* path, int width, int height)
{
    return SaveAndChangeSizeToFileW(type, path, width, height);
}

int CImgBase::SaveAndChangeSizeToFileA(int type, const char* path, int width, int height)
{
    return NoThrow(0, [&] { return SaveAndChangeSizeToFileW(type, WidePath(path).c_str(), width, height); });
}

int CImgBase::SaveAndChangeSizeToFile(int type, const char* path, int width, int height)
{
    return SaveAndChangeSizeToFileA(type, path, width, height);
}

int CImgBase::AppendDrawImage(QImage* other)
{
    if (other == nullptr || other->isNull() || HasPic() == 0) return 0;
    return NoThrow(0, [&] {
        // A copy shares the pixels, and painting detaches this picture from
        // them, so drawing a picture over itself reads unchanged pixels.
        const QImage overlay = *other;
        // Qt cannot paint on a palette picture; it gets its pixels first.
        if (m_image->format() == QImage::Format_Indexed8) {
            *m_image = m_image->convertToFormat(m_image->hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        }
        QPainter painter;
        // A failed begin answers 0 and leaves the picture unchanged.
        if (!painter.begin(m_image.get())) return 0;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Example: a 50x50 overlay on a 200x100 picture is stretched 4 times wide and 2 times
        // high.
        painter.drawImage(QRectF(m_image->rect()), overlay, QRectF(overlay.rect()));
        return painter.end() ? 1 : 0;
    });
}

int CImgBase::AppendDrawImage(CImgBase* other)
{
    if (other == nullptr || other->HasPic() == 0) return 0;
    // HasPic has just shown that other holds a picture, so GetImage is not null here.
    return AppendDrawImage(other->GetImage());
}
