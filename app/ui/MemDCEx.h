#pragma once

// The double buffer of the skinned windows: a device context over a picture
// of the rectangle (the target's clip box when none is given) whose window
// origin is the rectangle's top-left corner; what is drawn into it is copied
// to the target with one BitBlt when it goes out of scope. Over a printer it
// draws straight into the target (a print has nothing to flicker).
//
// Thread: the thread that owns the target.

#include "MemDC.h"

#include <memory>

namespace detail {
// Built before the DC that draws through it, destroyed after it.
struct BufferTarget
{
    BufferTarget(mfcx::DC& target, const RECT* rect);

    mfcx::DC& target;
    mfcx::Rect rect;
    bool buffered = false;
    std::unique_ptr<mfcx::MemDC> buffer; // while buffered
    QPainter* painter = nullptr;         // the buffer's, or the target's
};
} // namespace detail

class CMemDCEx : private detail::BufferTarget, public mfcx::DC
{
public:
    explicit CMemDCEx(mfcx::DC& target, const RECT* rect = nullptr);
    ~CMemDCEx() override;
    CMemDCEx(const CMemDCEx&) = delete;
    CMemDCEx& operator=(const CMemDCEx&) = delete;

    // The rectangle drawn into, in the target's coordinates.
    const mfcx::Rect& GetRect() const { return rect; }
};
