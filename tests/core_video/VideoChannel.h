/*
 * Channel owns a decoder: the constructor wires its draw target, owner callback and decode hook,
 * and the destructor undoes them in reverse order. Decode forwards MediaFrames to the decoder, and
 * Calls reads the display library's shared call log back for this channel's handle. HookedPicture
 * holds width-packed copies of each picture the hook receives.
 */
#pragma once

// A video decoder as a channel uses it: drawing through a CDraw into an
// off-screen window, with the owner's init-draw requests counted and every
// picture the hook hands over kept.

#include "Draw.h"
#include "FennardTest.h"
#include "MediaFrame.h"
#include "VDEC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace videotest {

struct HookedPicture
{
    int width = 0;
    int height = 0;
    int yStride = 0;
    int uvStride = 0;
    std::int64_t pts = 0;
    std::vector<std::uint8_t> y, u, v;

    // The planes are stored width-packed, so Y is read at row * width + x and U and V at half
    // resolution in both directions: (10, 7) reads chroma index 3 * (width / 2) + 5.
    int Y(int x, int row) const { return y[static_cast<size_t>(row) * width + x]; }
    int U(int x, int row) const { return u[static_cast<size_t>(row / 2) * (width / 2) + x / 2]; }
    int V(int x, int row) const { return v[static_cast<size_t>(row / 2) * (width / 2) + x / 2]; }
};

class Channel
{
public:
    explicit Channel(std::unique_ptr<CVDEC> decoder, bool display = true) : m_decoder(std::move(decoder))
    {
        SetWindowClientSize(m_wnd, 96, 64);
        m_draw.SetHwnd(m_wnd);
        // With display false no draw target is set, so the decoder has nowhere to draw.
        if (display) m_decoder->SetDraw(&m_draw);
        m_decoder->SetOwner([this] { ++initDrawRequests; });
        // this comes back as user in Hook, which casts it to the Channel.
        m_decoder->SetDecCallBack(this, &Channel::Hook);
        m_decoder->InitDecoder(0);
    }
    ~Channel()
    {
        // The decoder holds a pointer to m_draw, so it is closed and destroyed before the window
        // it draws into is unregistered.
        m_decoder->CloseDecoder();
        m_decoder.reset();
        UnregisterWindow(m_wnd);
    }
    // Copying is refused because the decoder's callbacks hold this.
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int Decode(const testkit::MediaFrame& frame, int show = 1)
    {
        // Key frames go in as frame type 0 and all others as 1.
        return m_decoder->Decode(frame.key ? 0 : 1, frame.bytes.data(), static_cast<int>(frame.bytes.size()),
                                 frame.pts, show);
    }

    CVDEC& Decoder() { return *m_decoder; }
    int DrawHandle() const { return m_draw.GetHandle(); }

    // The display library's calls of `call` ("InitDraw", "DrawYUV420", ...)
    // on this channel's handle: what their log lines tell after the handle.
    std::vector<std::string> Calls(const std::string& call) const
    {
        const std::string prefix = call + " h=" + std::to_string(m_draw.GetHandle());
        std::vector<std::string> lines;
        for (const std::string& line : FennardCallLog()) {
            // A line equal to the prefix has no details and gives an empty entry. Otherwise a
            // space must follow the prefix, so h=3 does not match lines of h=31; "InitDraw h=3
            // 96x64" gives "96x64".
            if (line == prefix) lines.emplace_back();
            if (line.rfind(prefix + " ", 0) == 0) lines.push_back(line.substr(prefix.size() + 1));
        }
        return lines;
    }

    std::vector<HookedPicture> pictures;
    int initDrawRequests = 0;

private:
    static void Hook(const std::uint8_t* y, int yStride, const std::uint8_t* u, const std::uint8_t* v,
                     int uvStride, int width, int height, std::int64_t pts, int reserved, void* user)
    {
        EXPECT_EQ(reserved, 0);
        HookedPicture p{width, height, yStride, uvStride, pts, {}, {}, {}};
        // The copies take width * height luma bytes and a quarter of that for each chroma plane,
        // read contiguously from each plane's start.
        p.y.assign(y, y + static_cast<size_t>(width) * height);
        p.u.assign(u, u + static_cast<size_t>(width / 2) * (height / 2));
        p.v.assign(v, v + p.u.size());
        static_cast<Channel*>(user)->pictures.push_back(std::move(p));
    }

    HWND m_wnd = RegisterWindow(nullptr, {});
    CDraw m_draw;
    std::unique_ptr<CVDEC> m_decoder;
};

} // namespace videotest
