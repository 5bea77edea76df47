#pragma once

// The one picture type of the program: a picture loaded from a file, from
// bytes in memory or from a Qt image, asked for its size, drawn, laid over
// another picture and saved as JPEG, BMP or PNG, at its own size or scaled.
// It stands on QImage, which works on any thread and in a process without a
// QGuiApplication; this header only declares the Qt types it names, so its
// users need no Qt headers.
//
// Objects live on this library's heap: made by SCreateImage (or by the
// bind-image cache, BindImage.h) and destroyed by SDeleteImage (or by the
// cache); the destructor is private. An object is used by one thread at a
// time; different objects may be used on different threads.
//
// Paths: narrow paths are UTF-8 and go through the wide forms; a path of
// MAX_PATH characters or more is refused like a file that cannot be opened.

#include "PelsomeExport.h"
#include "WinTypes.h"

#include <memory>
#include <string>

class QImage;
class QPainter;

class PELSOME_API CImgBase
{
public:
    CImgBase();
    // The copy holds the same picture; the pixels are shared until one side
    // changes them, so either object may be destroyed on its own.
    CImgBase(const CImgBase& other);
    CImgBase& operator=(const CImgBase& other);

    // Starts the library for the process; pictures can be made from then on.
    // Safe to call again; loads the image-format plug-ins' index once.
    static void SInitGuidPlus();
    // Destroys every cached picture (pointers from LoadImgByFile* dangle
    // from then on) and refuses new pictures until SInitGuidPlus.
    static void SFreeGuidPlus();
    // A new empty object owned by the caller, given back with SDeleteImage;
    // null while the library is not started.
    static CImgBase* SCreateImage();
    // Destroys the object and sets the pointer to null; null is ignored.
    static void SDeleteImage(CImgBase*& image);
    // The index of the encoder whose MIME type equals the given one exactly
    // (case-sensitive, "image/jpeg"), and its format name in `format` when
    // that is not null (an encoder is known by its name on Linux); -1 when
    // none matches.
    static int GetEncoderClsid(const wchar_t* mimeType, std::string* format);

    // Each load first frees the current picture. 1 when a picture was
    // decoded; 0 when there is none (missing or unreadable file, bytes that
    // are no picture, a file of more than 256 MB or a picture of more than
    // 64 million pixels). The content decides the format, not the name.
    int LoadFile(const wchar_t* path);
    int LoadFileW(const wchar_t* path);
    int LoadFile(const char* path);
    int LoadFileA(const char* path);
    // The bytes are decoded at once, so the caller may free them at once.
    // The last argument is not used.
    int LoadBuf(char* data, int length, int unused);
    // A copy of a picture the caller already holds: the Linux meaning of a
    // bitmap or icon handle. 1 when the image is not null.
    int LoadHBITMAP(const QImage& bitmap);
    int LoadHICON(const QImage& icon);
    void FreeImg();

    // The picture, still owned by this object; null when it holds none.
    QImage* GetImage();
    // 0 without a picture.
    int GetWidth();
    int GetHeight();
    // 1 (bitmap) with a picture, 0 without; metafiles are not read.
    int GetType();
    // 1 when there is a picture of non-zero width and height.
    int HasPic();

    // Draws the whole picture stretched into (x, y, w, h) through the
    // painter, which stands for the device context; a width or height of
    // exactly -1 means the picture's own. 1 when there is no picture (nothing
    // drawn), else 0. The last argument is not used.
    long Draw(QPainter* dc, long x, long y, long w, long h, RECT* unused);
    long Draw(QPainter* dc, const RECT& destination, RECT* unused);

    // Save types: 1 JPEG (quality 100), 2 BMP, 3 PNG. 1 when the file was
    // written; 0 without a picture, for any other type (nothing is written)
    // or when encoding or writing fails. The picture is encoded before the
    // file is opened, so a failed encoding leaves an existing file alone.
    int SaveToFile(int type, const wchar_t* path);
    int SaveToFileW(int type, const wchar_t* path);
    int SaveToFile(int type, const char* path);
    int SaveToFileA(int type, const char* path);
    int SaveToJPGFile(const wchar_t* path);
    int SaveToJPGFileW(const wchar_t* path);
    int SaveToJPGFile(const char* path);
    int SaveToJPGFileA(const char* path);
    int SaveToBMPFile(const wchar_t* path);
    int SaveToBMPFileW(const wchar_t* path);
    int SaveToBMPFile(const char* path);
    int SaveToBMPFileA(const char* path);
    int SaveToPNGFile(const wchar_t* path);
    int SaveToPNGFileW(const wchar_t* path);
    int SaveToPNGFile(const char* path);
    int SaveToPNGFileA(const char* path);
    // Saves the picture scaled to width x height (a side of 0 or less keeps
    // the picture's own) as a 32-bit ARGB picture; at the picture's own size
    // exactly as SaveToFile.
    int SaveAndChangeSizeToFile(int type, const wchar_t* path, int width, int height);
    int SaveAndChangeSizeToFileW(int type, const wchar_t* path, int width, int height);
    int SaveAndChangeSizeToFile(int type, const char* path, int width, int height);
    int SaveAndChangeSizeToFileA(int type, const char* path, int width, int height);

    // Draws the other picture over this one, stretched to this picture's
    // full size; the other's transparency decides what shows through. Only
    // the picture in memory changes. 1 when drawn; 0 when either side is
    // null or holds no picture.
    int AppendDrawImage(QImage* other);
    int AppendDrawImage(CImgBase* other);

private:
    virtual ~CImgBase();

    // Replaces the picture; 1 when the new one is not null.
    int Keep(QImage&& picture);

    std::unique_ptr<QImage> m_image; // null when the object holds no picture
};
