#pragma once

// The customer watermark: one picture ("Theme/watermark.dat", the user's
// copy first, then the application folder's) that the display library draws
// over the video while the overlay is on, and that is burnt into every
// captured picture meanwhile. The picture is loaded through the image
// library, whose SInitGuidPlus must have run first (otherwise nothing loads
// and nothing is composed). All methods are safe from any thread; Compose
// runs on the capturing thread.

#include <mutex>
#include <string>

class CImgBase;

class CWaterMark
{
public:
    CWaterMark() = default;
    ~CWaterMark();
    CWaterMark(const CWaterMark&) = delete;
    CWaterMark& operator=(const CWaterMark&) = delete;

    // Loads the picture (dropping one loaded before) and, when it loads,
    // hands its path to the display library. A missing or unreadable file
    // leaves the service unloaded and is no error.
    void Load();
    void Unload();
    // Switches the overlay on (non-zero) or off, here and in the display
    // library.
    void Enable(int on);
    // Burns the picture, stretched to the capture's size, into the captured
    // file: kind 0 a BMP, 1 a JPEG, saved again in its own format. The new
    // file replaces the capture only once it is completely written, so a
    // failure leaves the capture as it was. 1 when the capture was marked;
    // 0 when the service is not loaded or not enabled, for another kind, or
    // when the capture cannot be read or the marked picture cannot be saved.
    int Compose(const char* path, int kind);

private:
    void UnloadLocked();

    std::mutex m_lock;
    std::string m_path;            // guarded by m_lock
    CImgBase* m_picture = nullptr; // guarded by m_lock; owned
    int m_loaded = 0;              // guarded by m_lock
    int m_enabled = 0;             // guarded by m_lock
};

// The process's one service, made on first use and destroyed at exit.
CWaterMark& GetTheWaterMark();
