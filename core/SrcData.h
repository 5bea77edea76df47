#pragma once

// The sources of one conversion: up to 16 channels of one recording group
// read side by side (one of them the reference whose clock the output
// follows), or several files of one channel read one after another. Frames
// are either copied from source 0 as they are, or every source's pictures
// are composed into a grid and encoded as H.264 again. Used by the
// conversion's worker; opened and ranged on the application's thread
// before the worker starts.

#include "ConvertEnd.h"
#include "H264Encore.h"
#include "SrcFile.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CAVFileMgr;
class CRecWriterMp4;

class CSrcData
{
public:
    static constexpr int kMaxSources = 16;
    static constexpr int kPasswordBytes = 40;
    static constexpr int kMaxPasswords = 16;

    explicit CSrcData(CAVFileMgr* manager);
    virtual ~CSrcData();
    CSrcData(const CSrcData&) = delete;
    CSrcData& operator=(const CSrcData&) = delete;

    // Opens `count` (1..16) channels through the plug-in named (null: every
    // plug-in is tried); `merge` counts for more than one, and for a single
    // MPEG-4 Visual channel, which is always re-encoded. The hook takes the
    // main source's sound (merged) and every source's information frames.
    // widths/heights (count entries, may be null) get each picture size. A
    // track the player does not decode is left out (its plug-in named it
    // when it opened it): a channel whose pictures are left out stays black
    // in a grid, and a single one gives its sound alone. 0, the first
    // failing file's answer, or 1 (also when the output would hold nothing:
    // a grid without pictures, a channel with neither pictures nor sound).
    int Open(const char* plugin, const char (*files)[MAX_PATH], const int* channels, int count, int merge,
             int mainIndex, const char* passwords, int passwordCount, SrcFrameHook hook, void* user, int* widths,
             int* heights);
    // Opens `count` (1 or more) files of one channel to be read one after
    // another, re-encoded into one picture when `merge` is set.
    int OpenSequence(const char* plugin, const char (*files)[MAX_PATH], int channel, int count, int merge,
                     const char* passwords, int passwordCount, SrcFrameHook hook, void* user);
    void Close();

    // Positions the reference at startMs from the group start, limits it
    // at endMs and aligns the others to it.
    void SetRange(int startMs, int endMs);
    void SetFrameInterval(int ms) { m_frameInterval = ms > 0 ? ms : 0; }
    // Reads one step and writes what it gives. *position: ms from the group
    // start; *progress: percent (99 at most until the end, 100 at the end).
    // 1 while data remain, 0 at the end.
    int Step(CRecWriterMp4& output, int* position, int* progress);

    // Source 0 (the output's file information), the main (sound) source.
    const CSrcFile* GetFirst() const { return m_sources.empty() ? nullptr : m_sources[0].get(); }
    const CSrcFile* GetMain() const;
    // The reference's begin pts: the output's earliest start.
    int64_t GetGroupStart() const { return m_groupStart; }
    // Where the output starts, after SetRange: at the range's start, or at
    // the key frame the reference's reading starts at where that is earlier.
    int64_t GetStartPts() const;
    // The tracks the output leaves out as the player does not play them:
    // each source's pictures it does not decode, the sound of the source
    // that gives the sound where it does not decode it, and the sound
    // tracks beyond the one it plays that the reader told of; with the
    // reasons `heard` from their readers at the open.
    std::vector<CConvertEnd::LeftOutTrack> LeftOutTracks(const std::vector<ReadProblem>& heard) const;
    int IsMerge() const { return m_merge; }
    // The reference's pictures a grid left out as read more than a second
    // behind the latest it composed (data out of its place).
    int PicturesLeftOut() const { return m_leftOut; }
    // The output picture size when re-encoding; 0 x 0 when copying.
    int GetOutputWidth() const { return m_merge != 0 ? m_gridWidth : 0; }
    int GetOutputHeight() const { return m_merge != 0 ? m_gridHeight : 0; }
    int GetRows() const { return m_rows; }
    int GetColumns() const { return m_columns; }

private:
    // Keeps the plug-in name (or none), the password entries (at most 16)
    // and the hook for every source to come.
    void KeepOpenArguments(const char* plugin, const char* passwords, int passwordCount, SrcFrameHook hook,
                           void* user);
    // Makes and opens one source with the information hook.
    int OpenSource(const char* file, int channel, int decode, std::unique_ptr<CSrcFile>& source);
    // Whether the output would hold anything of the sources opened.
    bool HoldsSomething() const;
    int SetUpOutput(int width, int height, int tiles);
    int NextFile();
    void ReadSources();
    void ComposeGrid();
    void WriteComposed(CRecWriterMp4& output);
    int Progress(int64_t position) const;

    CAVFileMgr* const m_manager;
    std::optional<std::string> m_plugin; // none: every plug-in is tried
    std::vector<char> m_passwords; // kPasswordBytes each
    int m_passwordCount = 0;
    SrcFrameHook m_hook = nullptr;
    void* m_hookUser = nullptr;

    std::vector<std::unique_ptr<CSrcFile>> m_sources;
    // Of each source opened (each file of a sequence): what it gives.
    struct Opened
    {
        std::string path;
        int channel = 0; // in a grid, from 1; else 0
        bool picturesNotDecoded = false; // of a codec the player does not decode
        bool soundHeard = false;         // its sound is the output's
        int audioCodec = AUDIO_CODEC_NONE;
    };
    std::vector<Opened> m_opened;
    int m_reference = 0;
    int m_main = 0;
    int64_t m_groupStart = 0;
    int64_t m_groupEnd = 0;
    int m_merge = 0;
    int m_decodeThreads = 1; // of each decoding source
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_rows = 1;
    int m_columns = 1;
    int m_gridWidth = 0;
    int m_gridHeight = 0;
    std::vector<uint8_t> m_composed; // I420, m_gridWidth x m_gridHeight
    std::vector<uint8_t> m_encoded;
    CH264Encore m_encoder;
    std::optional<int64_t> m_lastComposedPts; // none before the first composed picture
    std::optional<int64_t> m_latestComposedPts; // of the file (this file of a sequence)
    int m_leftOut = 0;                          // composed pictures left out as read out of their place
    int64_t m_leftoverMs = 0;
    int m_frameInterval = 0;

    // Sequence mode.
    int m_sequence = 0;
    int m_sequenceChannel = 0;
    std::vector<std::string> m_sequenceFiles;
    size_t m_nextFile = 0; // of m_sequenceFiles
    int m_fileCount = 0;
    int m_filesOpened = 0;

    int m_rangeStart = 0;
    int m_rangeEnd = 0;
};
