/*
 * Shows one picture, taking it from the image library's cache when the cache holds the path, else
 * loading it into an image object the window owns. Shown picks between the two, cached first, and
 * painting, GetPictureSize and HasPicture all go through that choice. The setters only store a
 * value and invalidate. Mouse presses post the notification set for each, with the user value;
 * single presses also go on to the base handler.
 */
#include "WndImg.h"

#include "BindImage.h"
#include "DrawHelpers.h"
#include "ImgBase.h"
#include "MemDCEx.h"
#include "QtConvert.h"
#include "UnicodeText.h"

#include <QPainter>

#include <filesystem>

// m_own may come back null here; every later use checks it before touching it.
CWndImg::CWndImg(QWidget* parent) : mfcx::Wnd(parent), m_own(CImgBase::SCreateImage())
{
    m_font.setPixelSize(12);
}

CWndImg::~CWndImg()
{
    // Only the own image is freed; the cached picture belongs to the cache and is never deleted
    // here.
    CImgBase::SDeleteImage(m_own);
}

bool CWndImg::LoadImage(const wchar_t* path)
{
    // A null wide path stays null, so the narrow overload clears both pictures and returns false.
    return LoadImage(path != nullptr ? WideToUtf8(path).c_str() : nullptr);
}

bool CWndImg::LoadImage(const char* path)
{
    m_cached = path != nullptr ? LoadImgByFileA(path, 0) : nullptr;
    if (m_cached != nullptr) {
        // Freeing the own picture on a cache hit means Shown can never fall back to an older own
        // picture.
        if (m_own != nullptr) m_own->FreeImg();
        Invalidate();
        return true;
    }
    // The cached picture is forgotten either way, so the window shows what
    // it holds from now on.
    Invalidate();
    // A window made before the picture library started gets its picture now.
    if (m_own == nullptr) m_own = CImgBase::SCreateImage();
    std::error_code error;
    if (m_own == nullptr || path == nullptr || !std::filesystem::exists(path, error)) {
        // Nor the picture shown before: a cell emptied for another folder
        // must not keep the last folder's preview.
        if (m_own != nullptr) m_own->FreeImg();
        return false;
    }
    m_own->LoadFile(path);
    return true;
}

void CWndImg::Clear()
{
    m_cached = nullptr;
    if (m_own != nullptr) m_own->FreeImg();
    Invalidate();
}

bool CWndImg::HasPicture() const
{
    // While a cached picture is set, its state alone decides, matching the order Shown uses.
    if (m_cached != nullptr) return m_cached->HasPic() != 0;
    return m_own != nullptr && m_own->HasPic() != 0;
}

void CWndImg::SetText(const QString& text)
{
    m_text = text;
    Invalidate();
}

void CWndImg::SetCaption(const QString& caption)
{
    m_caption = caption;
    Invalidate();
}

void CWndImg::SetKeepProportions(bool keep)
{
    m_keepProportions = keep;
    Invalidate();
}

CImgBase* CWndImg::Shown() const
{
    // Null when neither holds a picture, which OnPaint takes as the black case.
    if (m_cached != nullptr && m_cached->HasPic()) return m_cached;
    return m_own != nullptr && m_own->HasPic() ? m_own : nullptr;
}

mfcx::Size CWndImg::GetPictureSize() const
{
    CImgBase* shown = Shown();
    return shown != nullptr ? mfcx::Size(shown->GetWidth(), shown->GetHeight()) : mfcx::Size();
}

void CWndImg::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    CMemDCEx mem(dc, &client);
    mem.SetBkMode(mfcx::BkMode::Transparent);
    const mfcx::Size pictureSize = GetPictureSize();
    const mfcx::Rect picture = m_keepProportions ? FitPicture(client, pictureSize.cx, pictureSize.cy) : client;
    // Black fills the margins a proportional fit leaves, or the whole client when nothing is
    // shown; a stretched picture covers the client, so it needs no fill.
    if (picture != client || Shown() == nullptr) FillRectByColor(mem, client, RGB(0, 0, 0));
    if (CImgBase* shown = Shown()) shown->Draw(&mem.Painter(), picture, nullptr);
    if (!m_caption.isEmpty()) {
        mem.Painter().setFont(m_font);
        DrawPictureCaption(mem.Painter(), mfcx::ToQRect(picture), m_caption);
    }
    if (m_text.isEmpty()) return;
    mem.SelectFont(m_font);
    mem.SetTextColor(RGB(255, 255, 255));
    const mfcx::Size size = mem.GetTextExtent(m_text);
    // Centred on the client, not on the picture: a 60 by 12 text in a 200 by 100 client starts at
    // (70, 44).
    mem.TextOut(client.Width() / 2 - size.cx / 2, client.Height() / 2 - size.cy / 2, m_text);
}

void CWndImg::Post(const Target& target) const
{
    // The user value goes as wParam and lParam is 0.
    if (target.wnd != nullptr) mfcx::PostMsg(target.wnd, target.message, m_userValue, 0);
}

void CWndImg::OnLButtonDblClk(UINT, mfcx::Point)
{
    // Not passed on: the widget's default would take it for one more press.
    Post(m_dblClick);
}

void CWndImg::OnLButtonDown(UINT flags, mfcx::Point point)
{
    Post(m_click);
    mfcx::Wnd::OnLButtonDown(flags, point);
}

void CWndImg::OnRButtonDown(UINT flags, mfcx::Point point)
{
    Post(m_rClick);
    mfcx::Wnd::OnRButtonDown(flags, point);
}
