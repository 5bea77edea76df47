// A test plug-in for the GPS export: it reads the fake format's recordings
// (FakeRecording.h, without terminal texts or IO names) but hands an
// information frame that follows a video frame over in the second record of
// that read, as recorders that store GPS beside their pictures do. The
// recording's alarm field, when positive, is a delay in microseconds before
// every read, standing in for a slow disk. A seek goes back to the first
// frame. It recognises no file name, so it never answers a folder check or a
// search.

#include "AutoLock.h"
#include "FakeRecording.h"
#include "PluginHooks.h"
#include "RecFile.h"
#include "RecSearch.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

uint64_t ReadLe(const std::string& bytes, size_t offset, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return value;
}

struct Frame
{
    int32_t type;
    int64_t pts;
    size_t offset;
    uint32_t length;
};

class CPairRecFile : public CRecFile
{
public:
    ~CPairRecFile() override { CloseFile(); }

    int OpenFile(const char* path, int, const char*, int, int) override
    {
        CAutoLock lock(&m_lock);
        std::ifstream in(path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (m_bytes.size() < fakeformat::kHeadSize || m_bytes.compare(0, 4, "FKR1") != 0 ||
            ReadLe(m_bytes, 4, 4) != 0) {
            return 1;
        }
        m_fileInfo.durationMs = static_cast<int32_t>(ReadLe(m_bytes, 8, 4));
        m_delay = std::chrono::microseconds(static_cast<int32_t>(ReadLe(m_bytes, 12, 4)));
        m_fileInfo.beginPts = static_cast<int64_t>(ReadLe(m_bytes, 16, 8));
        m_fileInfo.endPts = static_cast<int64_t>(ReadLe(m_bytes, 24, 8));
        for (size_t at = fakeformat::kHeadSize; m_bytes.size() - at >= 13;) {
            const auto length = static_cast<uint32_t>(ReadLe(m_bytes, at + 9, 4));
            if (length > m_bytes.size() - at - 13) break;
            m_frames.push_back({static_cast<int32_t>(ReadLe(m_bytes, at, 1)),
                                static_cast<int64_t>(ReadLe(m_bytes, at + 1, 8)), at + 13, length});
            at += 13 + length;
        }
        return 0;
    }

    int CloseFile() override
    {
        CAutoLock lock(&m_lock);
        m_frames.clear();
        m_next = 0;
        return 0;
    }

    int SeekBegin() override
    {
        CAutoLock lock(&m_lock);
        m_next = 0;
        return 0;
    }

    int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) override
    {
        CAutoLock lock(&m_lock);
        if (m_delay.count() > 0) std::this_thread::sleep_for(m_delay);
        if (m_next >= m_frames.size()) return 1;
        const bool video = m_frames[m_next].type != REC_FRAME_INFO && m_frames[m_next].type != REC_FRAME_AUDIO;
        Deliver(m_frames[m_next++], frame);
        if (video && m_next < m_frames.size() && m_frames[m_next].type == REC_FRAME_INFO) {
            Deliver(m_frames[m_next++], infoFrame);
        }
        return 0;
    }

    // The tests start from the beginning only.
    int SeekIFrame(int64_t, int) override { return SeekBegin(); }

    int BackwardIFrame(_tagFrameInfo*, _tagFrameInfo*) override { return 1; }
    int ForwardIFrame(_tagFrameInfo*, _tagFrameInfo*) override { return 1; }

private:
    void Deliver(const Frame& entry, _tagFrameInfo* record)
    {
        record->pts = entry.pts;
        record->data = reinterpret_cast<uint8_t*>(m_bytes.data() + entry.offset);
        record->length = entry.length;
        record->type = entry.type;
    }

    // Guarded by m_lock.
    std::string m_bytes;
    std::vector<Frame> m_frames;
    size_t m_next = 0;
    std::chrono::microseconds m_delay{0};
};

class CPairRecSearch : public CRecSearch
{
public:
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved, int checkPassword,
                            int* result) override
    {
        auto reader = std::make_unique<CPairRecFile>();
        *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
        return *result == 0 ? reader.release() : nullptr;
    }
    const char* CheckFileName(const char*) override { return nullptr; }
    int GetFileChn(const char*, std::vector<int32_t>&) override { return 0; }
    int GetFileAlarm(const char*) override { return 0; }
    int GetFileBTime(const char*, SYSTEMTIME*) override { return 0; }
    int GetFileFrameRate(const char*, int*) override { return 0; }
    int SearchFile(const char*, void*, SearchFileCallBack) override { return 0; }
};

} // namespace

CRecSearch* GetFileSearch()
{
    static CPairRecSearch search;
    return &search;
}

int PluginInitialize()
{
    return 0;
}

int PluginUnInitialize()
{
    return 0;
}

void PluginReadConfig(const char*)
{
}
