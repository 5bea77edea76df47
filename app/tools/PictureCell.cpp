/*
 * Shows one picture in a window: the picture object lives as long as the cell, each load repaints,
 * painting fills the client area with the picture or with black, and every click or double click
 * posts the cell's index to the target when one is set.
 */
#include "PictureCell.h"

#include "DC.h"
#include "ImgBase.h"

CPictureCell::CPictureCell(QWidget* parent) : mfcx::Wnd(parent), m_picture(CImgBase::SCreateImage()) {}

CPictureCell::~CPictureCell()
{
    CImgBase::SDeleteImage(m_picture);
}

bool CPictureCell::LoadImage(const std::string& path)
{
    // A cell whose picture object could not be made loads nothing and answers false.
    const bool loaded = m_picture != nullptr && m_picture->LoadFile(path.c_str()) != 0;
    Invalidate();
    return loaded;
}

bool CPictureCell::HasPicture() const
{
    return m_picture != nullptr && m_picture->HasPic() != 0;
}

void CPictureCell::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    if (HasPicture()) {
        m_picture->Draw(&dc.Painter(), client, nullptr);
    } else {
        dc.FillSolidRect(client, RGB(0, 0, 0));
    }
}

void CPictureCell::OnLButtonDown(UINT flags, mfcx::Point point)
{
    Notify();
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CPictureCell::OnLButtonDblClk(UINT flags, mfcx::Point point)
{
    Notify();
    mfcx::Wnd::OnLButtonDblClk(flags, point);
}

void CPictureCell::Notify() const
{
    if (m_target != nullptr) mfcx::PostMsg(m_target, m_message, static_cast<WPARAM>(m_index));
}
