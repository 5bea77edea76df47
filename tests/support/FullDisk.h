#pragma once

// A folder on a disk that is full: once Fill() was called, no file there
// can hold more than `room` bytes, and an output written there fails part
// of the way through (with room 0 at its first write). Where the test may
// mount (root with the right to), the folder lies on a small tmpfs of its
// own whose space is taken up but for `room` (in whole pages of 4 KiB);
// elsewhere Fill() sets the process's file size limit (RLIMIT_FSIZE, with
// SIGXFSZ ignored so that a write past it fails with EFBIG), which holds for
// every file the process writes until the object goes: make the test's
// other files before Fill().

#include "TestSupport.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>

namespace testsupport {

class FullDisk
{
public:
    static constexpr size_t kPage = 4096;

    explicit FullDisk(size_t room = 0) : m_room(room)
    {
        // One page more, for the file that takes up the space.
        const size_t size = ((room + kPage - 1) / kPage + 1) * kPage;
        const std::string options = "size=" + std::to_string(size) + ",mode=0700";
        m_mounted = mount("zvtest-full", m_mount.Path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
                          options.c_str()) == 0;
        std::filesystem::create_directory(Path());
    }
    ~FullDisk()
    {
        if (m_limited) {
            setrlimit(RLIMIT_FSIZE, &m_savedLimit);
            std::signal(SIGXFSZ, m_savedHandler);
        }
        if (m_mounted) umount2(m_mount.Path().c_str(), MNT_DETACH);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // The folder, ending with '/'; empty until something is written there.
    std::string Folder() const { return Path().string() + "/"; }
    std::filesystem::path Path() const { return m_mount.Path() / "disk"; }

    void Fill()
    {
        if (m_mounted) {
            std::ofstream(m_mount.Path() / "taken", std::ios::binary) << std::string(kPage, 'x');
            return;
        }
        if (m_limited) return;
        getrlimit(RLIMIT_FSIZE, &m_savedLimit);
        rlimit limit = m_savedLimit;
        limit.rlim_cur = m_room;
        m_limited = setrlimit(RLIMIT_FSIZE, &limit) == 0;
        m_savedHandler = std::signal(SIGXFSZ, SIG_IGN);
    }

    // What makes it full, for a test's messages.
    const char* Kind() const { return m_mounted ? "a full tmpfs" : "the file size limit"; }

private:
    TempDir m_mount;
    size_t m_room;
    bool m_mounted = false;
    bool m_limited = false;
    rlimit m_savedLimit{};
    void (*m_savedHandler)(int) = SIG_DFL;
};

} // namespace testsupport
