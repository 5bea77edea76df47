#include "AnimatedPicture.h"

#include "DrawHelpers.h"
#include "FileUtil.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <memory>

namespace {

constexpr UINT kFrameTimer = 1;

} // namespace

bool CAnimatedPicture::Load(const QString& path)
{
    Stop();
    m_frames.clear();
    m_current = 0;
    // Read through the shared file reader, which takes regular files only:
    // the theme folder is outside input, and a pipe named like the picture
    // must not hang the window.
    char* data = nullptr;
    int length = 0;
    if (LoadFileData(path.toUtf8().constData(), &data, &length) == 1) {
        const std::unique_ptr<char[]> owned(data);
        QByteArray bytes = QByteArray::fromRawData(data, length);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        // The reader hands out each frame whole, with the frames before it
        // already laid under it as the file asks.
        while (reader.canRead()) {
            QImage picture = reader.read();
            if (picture.isNull()) break;
            // The reader gives the delay in milliseconds: ten per hundredth.
            m_frames.push_back(Frame{std::move(picture), reader.nextImageDelay() / 10});
        }
    }
    Invalidate();
    return !m_frames.empty();
}

void CAnimatedPicture::SetBkColor(COLORREF colour)
{
    if (m_frames.empty()) return;
    m_background = colour;
    Invalidate();
}

int CAnimatedPicture::FrameMilliseconds(int delay)
{
    return delay > 4 ? delay * 10 : 100;
}

QSize CAnimatedPicture::PictureSize() const
{
    return m_frames.empty() ? QSize() : m_frames.front().picture.size();
}

void CAnimatedPicture::Draw()
{
    if (m_frames.empty() || m_playing) return;
    m_playing = true;
    SetTimer(kFrameTimer, static_cast<UINT>(FrameMilliseconds(m_frames[m_current].delay)));
}

void CAnimatedPicture::Stop()
{
    if (!m_playing) return;
    m_playing = false;
    KillTimer(kFrameTimer);
}

void CAnimatedPicture::OnTimer(UINT id)
{
    if (id != kFrameTimer || m_frames.empty()) return;
    m_current = (m_current + 1) % m_frames.size();
    SetTimer(kFrameTimer, static_cast<UINT>(FrameMilliseconds(m_frames[m_current].delay)));
    Invalidate();
}

void CAnimatedPicture::OnPaint(mfcx::DC& dc)
{
    FillRectByColor(dc, GetClientRect(), m_background);
    if (!m_frames.empty()) dc.DrawImage(0, 0, m_frames[m_current].picture);
}

void CAnimatedPicture::OnDestroy()
{
    Stop();
}
