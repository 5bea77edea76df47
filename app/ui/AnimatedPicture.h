#pragma once

// A window that plays an animated picture (a GIF file) over a background
// colour: the loading popup's animation. Each frame shows for its delay,
// 10 ms per hundredth of a second when the delay is above 4 hundredths,
// else 100 ms; after the last frame the first comes again. The frames are
// read once, when the file is loaded; the animation runs on the window's
// own timer.
//
// Thread: the user-interface thread.

#include "Wnd.h"

#include <QImage>

#include <vector>

class CAnimatedPicture : public mfcx::Wnd
{
public:
    using mfcx::Wnd::Wnd;

    // Reads every frame of the file; false (and no picture) when it holds
    // none or is not a readable regular file. A running animation stops.
    bool Load(const QString& path);
    // The colour behind the frames; nothing while no picture is loaded.
    void SetBkColor(COLORREF colour);
    // Starts or stops the animation; starting without a picture does nothing.
    void Draw();
    void Stop();
    bool IsPlaying() const { return m_playing; }
    bool HasPicture() const { return !m_frames.empty(); }
    // The picture's size (of its first frame).
    QSize PictureSize() const;
    int CurrentFrame() const { return m_current; }
    // How long a frame with this delay (hundredths of a second) shows, in
    // milliseconds.
    static int FrameMilliseconds(int delay);

protected:
    void OnPaint(mfcx::DC& dc) override;
    void OnTimer(UINT id) override;
    void OnDestroy() override;

private:
    struct Frame
    {
        QImage picture;
        int delay = 0; // hundredths of a second
    };

    std::vector<Frame> m_frames;
    COLORREF m_background = RGB(255, 255, 255);
    size_t m_current = 0;
    bool m_playing = false;
};
