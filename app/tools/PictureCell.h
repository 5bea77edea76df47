#pragma once

// A window that shows one picture file stretched to its size, black when it
// holds none, and posts a chosen message to a chosen window on a click and
// on a double click, with its index as wParam. The report's grid and the
// notes dialog show the captured pictures in it.
//
// Thread: the user-interface thread.

#include "Wnd.h"

#include <string>

class CImgBase;

class CPictureCell : public mfcx::Wnd
{
public:
    explicit CPictureCell(QWidget* parent = nullptr);
    ~CPictureCell() override;
    CPictureCell(const CPictureCell&) = delete;
    CPictureCell& operator=(const CPictureCell&) = delete;

    // Loads the file; false (and black) when it holds no picture.
    bool LoadImage(const std::string& path);
    bool HasPicture() const;
    void SetIndex(int index) { m_index = index; }
    // Where a click and a double click are posted; a null window: nowhere.
    void SetNotify(HWND target, UINT message)
    {
        m_target = target;
        m_message = message;
    }

protected:
    void OnPaint(mfcx::DC& dc) override;
    void OnLButtonDown(UINT flags, mfcx::Point point) override;
    void OnLButtonDblClk(UINT flags, mfcx::Point point) override;

private:
    void Notify() const;

    CImgBase* m_picture = nullptr; // owned
    int m_index = 0;
    HWND m_target = nullptr;
    UINT m_message = 0;
};
