#pragma once

// Pictures for the image library's tests, made in memory with QImage, and a
// fixture that starts and stops the library around each test.

#include "ImgBase.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

namespace imagetest {

// Four quadrants: red, green / blue, white; opaque.
inline QImage Quadrants(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const QColor colour = bottom ? (right ? Qt::white : Qt::blue) : (right ? Qt::green : Qt::red);
            image.setPixel(x, y, colour.rgb());
        }
    }
    return image;
}

inline QImage Filled(int width, int height, QRgb argb)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(argb));
    return image;
}

// True when each channel differs by at most `tolerance` (JPEG is lossy).
inline bool Near(QRgb actual, QRgb expected, int tolerance)
{
    return std::abs(qRed(actual) - qRed(expected)) <= tolerance &&
           std::abs(qGreen(actual) - qGreen(expected)) <= tolerance &&
           std::abs(qBlue(actual) - qBlue(expected)) <= tolerance &&
           std::abs(qAlpha(actual) - qAlpha(expected)) <= tolerance;
}

// Owns a picture made by the library.
class Picture
{
public:
    Picture() : m_image(CImgBase::SCreateImage()) {}
    explicit Picture(const QImage& content) : Picture()
    {
        if (m_image != nullptr) m_image->LoadHBITMAP(content);
    }
    ~Picture() { CImgBase::SDeleteImage(m_image); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    CImgBase* operator->() const { return m_image; }
    CImgBase* get() const { return m_image; }

private:
    CImgBase* m_image;
};

class StartedLibrary : public ::testing::Test
{
protected:
    void SetUp() override { CImgBase::SInitGuidPlus(); }
    void TearDown() override { CImgBase::SFreeGuidPlus(); }
};

} // namespace imagetest
