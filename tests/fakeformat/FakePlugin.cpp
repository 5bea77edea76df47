// A format plug-in for tests, built on the plug-in framework: it recognises
// FAKE_*.fkr files and serves the frames they hold.

#include "AutoLock.h"
#include "FakeRecording.h"
#include "PluginHooks.h"
#include "PrivateProfile.h"
#include "RecFile.h"
#include "RecSearch.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace fakeformat;

namespace {

// From config.ini, set at load.
int g_audioCodecOverride = 0;
int g_initializeResult = 0;    // what AVFILE_Initialize answers
int g_checkFolderAnswer = -1;  // what every folder check answers; -1: walk the folder

// Reads sizeof(T) bytes at offset as little-endian, byte i shifted left by 8*i, then narrows to T,
// so the int16 bytes FF FF give -1; the caller must keep offset + sizeof(T) within bytes.
template <typename T>
T Get(const std::string& bytes, size_t offset)
{
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return static_cast<T>(value);
}

// One indexed frame; its bytes stay inside the loaded file instead of being copied out.
struct FrameEntry
{
    int32_t type;
    int64_t pts;
    size_t offset; // of the frame's bytes
    uint32_t length;
};

// OpenFile loads the whole file, fills the base's file information from the head and indexes every
// frame; the read and seek calls then only move m_next through that index, each under m_lock.
class CFakeRecFile : public CRecFile
{
public:
    ~CFakeRecFile() override { CloseFile(); }

    // passwords: `count` entries of kPasswordBytes, as the core hands them on.
    int OpenFile(const char* path, int, const char* passwords, int count, int) override
    {
        // Returns 1 if the file cannot be read, is shorter than the head, lacks FKR1 or has an
        // optional section cut short; 2 if it is locked or no given password matches; 0 once the
        // frames are indexed.
        CAutoLock lock(&m_lock);
        std::ifstream in(path, std::ios::binary);
        if (!in) return 1;
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (m_bytes.size() < kHeadSize || m_bytes.compare(0, 4, "FKR1") != 0) return 1;
        const uint32_t flags = Get<uint32_t>(m_bytes, 4);
        if (flags & kFlagLocked) return 2;
        std::strncpy(m_path, path, MAX_PATH - 1);
        m_fileInfo.durationMs = Get<int32_t>(m_bytes, 8);
        m_fileInfo.alarm = Get<int32_t>(m_bytes, 12);
        m_fileInfo.beginPts = Get<int64_t>(m_bytes, 16);
        m_fileInfo.endPts = Get<int64_t>(m_bytes, 24);
        m_fileInfo.frameRate = Get<uint8_t>(m_bytes, 32);
        m_fileInfo.videoCodec = Get<uint8_t>(m_bytes, 33);
        // Relies on SYSTEMTIME's eight WORD members lying in order from wYear, the order the
        // encoder writes them from offset 44.
        WORD* start = &m_fileInfo.start.wYear;
        for (int i = 0; i < 8; ++i) start[i] = Get<uint16_t>(m_bytes, 44 + 2 * i);
        // A nonzero AUDIO_CODEC from the config replaces the file's codec. SetWaveFormat gets
        // codec, channels (offset 40), rate (offset 36) and bits (offset 42) in that order.
        const int audioCodec = g_audioCodecOverride != 0 ? g_audioCodecOverride : Get<int16_t>(m_bytes, 34);
        SetWaveFormat(audioCodec, Get<uint16_t>(m_bytes, 40), static_cast<int>(Get<uint32_t>(m_bytes, 36)),
                      Get<uint16_t>(m_bytes, 42));
        // Optional sections follow in the fixed order terminal texts, IO names, password; each
        // length check comes before its copy so a truncated file fails with 1.
        size_t offset = kHeadSize;
        if (flags & kFlagTerminal) {
            if (m_bytes.size() < offset + sizeof m_terminalInfo) return 1;
            std::memcpy(&m_terminalInfo, m_bytes.data() + offset, sizeof m_terminalInfo);
            m_terminalValid = 1;
            offset += sizeof m_terminalInfo;
        }
        if (flags & kFlagIONames) {
            if (m_bytes.size() < offset + sizeof m_ioName) return 1;
            std::memcpy(&m_ioName, m_bytes.data() + offset, sizeof m_ioName);
            m_ioValid = 1;
            offset += sizeof m_ioName;
        }
        if (flags & kFlagPassword) {
            if (m_bytes.size() < offset + kPasswordBytes) return 1;
            // Both sides end at the first NUL or after 40 bytes, so a 40-byte password with no
            // terminator still compares whole.
            const std::string expected(m_bytes.c_str() + offset, strnlen(m_bytes.c_str() + offset, kPasswordBytes));
            bool given = false;
            // Entry i starts at passwords + i * 40; a null list or a count of 0 leaves given
            // false, so the open returns 2.
            for (int i = 0; passwords != nullptr && i < count && !given; ++i) {
                const char* entry = passwords + i * kPasswordBytes;
                given = expected == std::string(entry, strnlen(entry, kPasswordBytes));
            }
            if (!given) return 2;
            offset += kPasswordBytes;
        }
        // A frame that runs past the end of the file ends the recording there.
        while (m_bytes.size() - offset >= 13) {
            // Frame head: type (1 byte), pts (8), length (4, at +9). Example: a frame at offset 64
            // with length 100 has its bytes at 77 and the next frame at 177.
            const uint32_t length = Get<uint32_t>(m_bytes, offset + 9);
            // offset never exceeds m_bytes.size(), so these subtractions cannot wrap; a length
            // over 16 MiB ends the index the same way a truncated frame does.
            if (length > kMaxFrameBytes || length > m_bytes.size() - offset - 13) break;
            m_frames.push_back({Get<uint8_t>(m_bytes, offset), Get<int64_t>(m_bytes, offset + 1), offset + 13, length});
            offset += 13 + length;
        }
        return 0;
    }

    int CloseFile() override
    {
        CAutoLock lock(&m_lock);
        m_frames.clear();
        m_bytes.clear();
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
        // Asked for information frames, it delivers only those, as a reader
        // that can find them does.
        if (infoFrame != nullptr && static_cast<uint32_t>(infoFrame->type) == REQ_READ_INFO_FRAME) {
            while (m_next < m_frames.size() && m_frames[m_next].type != REC_FRAME_INFO) ++m_next;
        }
        if (m_next >= m_frames.size()) return 1;
        Deliver(m_next++, frame);
        return 0;
    }

    // Makes the highest-index key frame with pts at or before the target the next ReadFrame
    // result; with none it returns 1 and keeps the position. Example: keys at 0 and 2000000,
    // target 2500000 picks 2000000.
    int SeekIFrame(int64_t pts, int) override
    {
        CAutoLock lock(&m_lock);
        for (size_t i = m_frames.size(); i-- > 0;) {
            if (m_frames[i].type == REC_FRAME_KEY_VIDEO && m_frames[i].pts <= pts) {
                m_next = i;
                return 0;
            }
        }
        return 1;
    }

    // Scans forward from m_next, delivers the first key frame found and moves past it; returns 1
    // when none remains.
    int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*) override
    {
        CAutoLock lock(&m_lock);
        for (size_t i = m_next; i < m_frames.size(); ++i) {
            if (m_frames[i].type == REC_FRAME_KEY_VIDEO) {
                Deliver(i, frame);
                m_next = i + 1;
                return 0;
            }
        }
        return 1;
    }

    int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo*) override
    {
        CAutoLock lock(&m_lock);
        // Before the frame delivered last, which is m_next - 1.
        for (size_t i = m_next >= 2 ? m_next - 1 : 0; i-- > 0;) {
            if (m_frames[i].type == REC_FRAME_KEY_VIDEO) {
                Deliver(i, frame);
                m_next = i + 1;
                return 0;
            }
        }
        return 1;
    }

private:
    // frame->data points into m_bytes without a copy, so it stays usable only until CloseFile or
    // another OpenFile changes them.
    void Deliver(size_t index, _tagFrameInfo* frame)
    {
        const FrameEntry& entry = m_frames[index];
        frame->pts = entry.pts;
        frame->data = reinterpret_cast<uint8_t*>(m_bytes.data() + entry.offset);
        frame->length = entry.length;
        frame->type = entry.type;
    }

    std::string m_bytes;               // guarded by m_lock
    std::vector<FrameEntry> m_frames;  // guarded by m_lock
    size_t m_next = 0;                 // guarded by m_lock
};

struct FakeName
{
    int channel;
    SYSTEMTIME start;
    bool alarm;
};

// FAKE_cc_yyyymmdd_hhmmss[_A].fkr
bool ParseFakeName(const char* path, FakeName* out)
{
    const char* slash = std::strrchr(path, '/');
    const std::string name = slash != nullptr ? slash + 1 : path;
    // FAKE_ (5) + channel (2) + _ + date (8) + _ + time (6) + .fkr (4) makes 27 characters; _A
    // before .fkr makes 29. Only digits are checked, not ranges, so month 13 passes.
    const bool alarm = name.size() == 29;
    if ((name.size() != 27 && !alarm) || name.compare(0, 5, "FAKE_") != 0 || name[7] != '_' || name[16] != '_' ||
        (alarm && name.compare(23, 2, "_A") != 0) || name.compare(name.size() - 4, 4, ".fkr") != 0) {
        return false;
    }
    auto digits = [&](size_t at, size_t count, int& value) {
        value = 0;
        for (size_t i = at; i < at + count; ++i) {
            if (name[i] < '0' || name[i] > '9') return false;
            value = value * 10 + (name[i] - '0');
        }
        return true;
    };
    int channel, year, month, day, hour, minute, second;
    if (!digits(5, 2, channel) || !digits(8, 4, year) || !digits(12, 2, month) || !digits(14, 2, day) ||
        !digits(17, 2, hour) || !digits(19, 2, minute) || !digits(21, 2, second)) {
        return false;
    }
    // out is null when only validity matters; the day of week and milliseconds stay 0.
    if (out != nullptr) {
        out->channel = channel;
        out->start = SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                                static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
        out->alarm = alarm;
    }
    return true;
}

class CFakeRecSearch : public CRecSearch
{
public:
    using CRecSearch::SearchFile;

    // reserved reaches OpenFile as the count of password entries; the reader goes to the caller
    // only when the open returns 0, otherwise it is destroyed here and result keeps the open's
    // code.
    CRecFile* CreateRecFile(const char* path, int channel, const char* password, int reserved, int checkPassword,
                            int* result) override
    {
        auto reader = std::make_unique<CFakeRecFile>();
        *result = 1;
        *result = reader->OpenFile(path, channel, password, reserved, checkPassword);
        return *result == 0 ? reader.release() : nullptr;
    }

    const char* CheckFileName(const char* path) override
    {
        if (!ParseFakeName(path, nullptr)) return nullptr;
        const char* slash = std::strrchr(path, '/');
        return slash != nullptr ? slash + 1 : path;
    }

    int GetFileChn(const char* path, std::vector<int32_t>& channels) override
    {
        FakeName name{};
        if (!ParseFakeName(path, &name)) return 0;
        channels.push_back(name.channel);
        return 1;
    }

    int GetFileAlarm(const char* path) override
    {
        FakeName name{};
        return ParseFakeName(path, &name) && name.alarm ? 1 : 0;
    }

    int GetFileBTime(const char* path, SYSTEMTIME* start) override
    {
        FakeName name{};
        if (!ParseFakeName(path, &name)) return 0;
        *start = name.start;
        return 1;
    }

    // Reports 25 for every path, whatever frame rate the file's head stores.
    int GetFileFrameRate(const char*, int* fps) override
    {
        *fps = 25;
        return 1;
    }

    // Delegates to the base's four-argument SearchFile; the using declaration keeps that overload
    // visible, since this override would otherwise hide it.
    int SearchFile(const char* folder, void* user, SearchFileCallBack cb) override
    {
        return SearchFile(folder, "FAKE_*.fkr", user, cb);
    }

    int CheckFolder(const char* folder, const char* password, int reserved, int checkPassword,
                    _tagTerminalInfo* terminal, _tagIOName* ioName, int topLevel) override
    {
        // A value of 0 or more answers every check without looking at the folder; the default -1
        // runs the base check.
        if (g_checkFolderAnswer >= 0) return g_checkFolderAnswer;
        return CRecSearch::CheckFolder(folder, password, reserved, checkPassword, terminal, ioName, topLevel);
    }
};

} // namespace

CRecSearch* GetFileSearch()
{
    static CFakeRecSearch search;
    return &search;
}

int PluginInitialize()
{
    return g_initializeResult;
}

int PluginUnInitialize()
{
    return 0;
}

// Missing keys give 0, 0 and -1; OpenFile, PluginInitialize and CheckFolder read the globals when
// they run, so only calls after this one see new values.
void PluginReadConfig(const char* configPath)
{
    g_audioCodecOverride = static_cast<int>(GetPrivateProfileIntA("CONFIG", "AUDIO_CODEC", 0, configPath));
    g_initializeResult = static_cast<int>(GetPrivateProfileIntA("CONFIG", "INITIALIZE_RESULT", 0, configPath));
    g_checkFolderAnswer = static_cast<int>(GetPrivateProfileIntA("CONFIG", "CHECK_FOLDER", -1, configPath));
}
