/*
 * Draws a slider's track and thumb from pictures instead of flat colours, keeping the position and
 * mouse handling of CWndPickerSlider. Six pictures are created in the constructor and deleted in
 * the destructor: slots 0–2 hold the track's start, middle and end, and slots 3–5 hold the
 * thumb's. Each part is drawn as two end caps of fixed width with a stretched middle between them.
 */
#include "WndSliderEx.h"

#include "ImgBase.h"

namespace {

// The picture's pixels stretched over the rectangle; nothing without a
// picture or for an empty rectangle.
void Stretch(mfcx::DC& dc, CImgBase* picture, const mfcx::Rect& target)
{
    if (picture == nullptr || picture->HasPic() == 0 || target.IsEmpty()) return;
    const QImage& image = *picture->GetImage();
    dc.StretchImage(target, image, mfcx::Rect(0, 0, image.width(), image.height()));
}

bool AllLoaded(CImgBase* const* pictures)
{
    // The pointer must reach three slots; m_pictures + 3 checks the thumb's set.
    for (int i = 0; i < 3; ++i)
        if (pictures[i] == nullptr || pictures[i]->HasPic() == 0) return false;
    return true;
}

void Load(CImgBase* picture, const char* path)
{
    if (picture == nullptr) return;
    // A null path or a failed load frees the picture, so an earlier picture does not stay in that
    // slot.
    if (path == nullptr || picture->LoadFile(path) == 0) picture->FreeImg();
}

} // namespace

CWndSliderEx::CWndSliderEx(QWidget* parent) : CWndPickerSlider(parent)
{
    for (CImgBase*& picture : m_pictures) picture = CImgBase::SCreateImage();
}

CWndSliderEx::~CWndSliderEx()
{
    for (CImgBase*& picture : m_pictures) CImgBase::SDeleteImage(picture);
}

void CWndSliderEx::LoadBackImages(const char* start, const char* middle, const char* end)
{
    Load(m_pictures[0], start);
    Load(m_pictures[1], middle);
    Load(m_pictures[2], end);
}

void CWndSliderEx::LoadThumbImages(const char* start, const char* middle, const char* end)
{
    Load(m_pictures[3], start);
    Load(m_pictures[4], middle);
    Load(m_pictures[5], end);
}

void CWndSliderEx::DrawTrack(mfcx::DC& dc, const mfcx::Rect& r, bool vertical)
{
    // The track draws nothing unless all three pictures are loaded; the caps are 5 pixels each.
    if (!AllLoaded(m_pictures)) return;
    if (vertical) {
        Stretch(dc, m_pictures[0], mfcx::Rect(r.left, r.top, r.right, r.top + 5));
        Stretch(dc, m_pictures[1], mfcx::Rect(r.left, r.top + 5, r.right, r.bottom - 5));
        Stretch(dc, m_pictures[2], mfcx::Rect(r.left, r.bottom - 5, r.right, r.bottom));
        return;
    }
    Stretch(dc, m_pictures[0], mfcx::Rect(r.left, r.top, r.left + 5, r.bottom));
    Stretch(dc, m_pictures[1], mfcx::Rect(r.left + 5, r.top, r.right - 5, r.bottom));
    Stretch(dc, m_pictures[2], mfcx::Rect(r.right - 5, r.top, r.right, r.bottom));
}

void CWndSliderEx::DrawThumb(mfcx::DC& dc, const mfcx::Rect& t, bool vertical)
{
    // Only a horizontal thumb with all three pictures is drawn. Its end cap is 6 pixels wide and
    // its start cap 5.
    if (vertical || !AllLoaded(m_pictures + 3)) return;
    Stretch(dc, m_pictures[3], mfcx::Rect(t.left, t.top, t.left + 5, t.bottom));
    Stretch(dc, m_pictures[4], mfcx::Rect(t.left + 5, t.top, t.right - 6, t.bottom));
    Stretch(dc, m_pictures[5], mfcx::Rect(t.right - 6, t.top, t.right, t.bottom));
}
