#pragma once

// The picture variant of the scroll slider: track and thumb drawn from
// three-part pictures (start, middle stretched, end), as the curve windows'
// time slider. A part whose pictures did not all load is not drawn; the
// slider still reacts to the mouse. A vertical picture slider draws no
// thumb.
//
// Thread: the user-interface thread.

#include "WndPickerSlider.h"

class CImgBase;

class CWndSliderEx : public CWndPickerSlider
{
public:
    explicit CWndSliderEx(QWidget* parent = nullptr);
    ~CWndSliderEx() override;

    // UTF-8 paths of the start, middle and end pictures.
    void LoadBackImages(const char* start, const char* middle, const char* end);
    void LoadThumbImages(const char* start, const char* middle, const char* end);

protected:
    void DrawTrack(mfcx::DC& dc, const mfcx::Rect& rect, bool vertical) override;
    void DrawThumb(mfcx::DC& dc, const mfcx::Rect& thumb, bool vertical) override;

private:
    // Owned, made at construction: track start, middle, end, then thumb
    // start, middle, end.
    CImgBase* m_pictures[6] = {};
};
