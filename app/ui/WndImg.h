#pragma once

// A window that shows one picture stretched to its size (or, when asked,
// in its own proportions on black): a picture of the image library's
// shared cache when the cache knows the path, else a picture of its own
// loaded from the file; black without either. An optional text is drawn
// in white at its centre, an optional caption on a dark band across the
// picture's foot. Clicks, double clicks and
// right clicks post the message chosen for each to the window chosen for
// it, with the window's user value as wParam.
//
// Thread: the user-interface thread.

#include "Wnd.h"

#include <QFont>
#include <QString>

class CImgBase;

class CWndImg : public mfcx::Wnd
{
public:
    explicit CWndImg(QWidget* parent = nullptr);
    ~CWndImg() override;

    // The cached picture of the path when the cache holds it (true, even
    // when the file is gone); else the file loaded into the own picture:
    // true when the file exists (also when it holds no picture, which shows
    // black), false for a missing file, which changes nothing but forgets
    // the cached picture.
    bool LoadImage(const wchar_t* path);
    bool LoadImage(const char* path);
    // Nothing shown any more.
    void Clear();
    bool HasPicture() const;

    // The picture's width and height; 0, 0 without one.
    mfcx::Size GetPictureSize() const;
    void SetKeepProportions(bool keep);

    void SetText(const QString& text);
    const QString& GetText() const { return m_text; }
    void SetCaption(const QString& caption);
    const QString& GetCaption() const { return m_caption; }
    void SetUserValue(int value) { m_userValue = value; }
    // Targets of the notifications; a null window sends none.
    void SetDblClickNotify(HWND wnd, UINT message) { m_dblClick = {wnd, message}; }
    void SetClickNotify(HWND wnd, UINT message) { m_click = {wnd, message}; }
    void SetRClickNotify(HWND wnd, UINT message) { m_rClick = {wnd, message}; }

protected:
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnRButtonDown(UINT flags, mfcx::Point point) override;

private:
    struct Target
    {
        HWND wnd = nullptr;
        UINT message = 0;
    };
    void Post(const Target& target) const;
    CImgBase* Shown() const;

    bool m_keepProportions = false;
    QString m_text;
    QString m_caption;
    QFont m_font; // of the text
    int m_userValue = 0;
    Target m_dblClick;
    Target m_click;
    Target m_rClick;
    CImgBase* m_own = nullptr;    // owned
    CImgBase* m_cached = nullptr; // the cache's; null when none
};
