#pragma once

// One opened recording: the object whose pointer is a plug-in handle. It
// keeps what the getter exports copy out and declares the reading operations
// each format implements. Made by the format's CreateRecFile, which runs
// OpenFile once; destroyed only through AVFILE_FECloseFile. Every operation
// takes the reader's lock, so calls on one handle are serialised.

#include "AVFileContract.h"
#include "MutexLock.h"

class CRecFile
{
public:
    CRecFile();
    // A format's destructor calls its CloseFile first and frees its buffers.
    virtual ~CRecFile();
    CRecFile(const CRecFile&) = delete;
    CRecFile& operator=(const CRecFile&) = delete;

    // 0 opened, 1 failed, 2 password-locked; fills the file information,
    // audio format, terminal texts and IO names.
    virtual int OpenFile(const char* path, int channel, const char* password, int reserved,
                         int checkPassword) = 0;
    // Closes the file and keeps the object; may run more than once.
    virtual int CloseFile() = 0;
    virtual int SeekBegin() = 0;
    // The next frame of the opened stream; 0 delivered, 1 end or error.
    virtual int ReadFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) = 0;
    virtual int SeekIFrame(int64_t pts, int reserved) = 0;
    // The next key frame after the current position.
    virtual int BackwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) = 0;
    // The key frame before the current position.
    virtual int ForwardIFrame(_tagFrameInfo* frame, _tagFrameInfo* infoFrame) = 0;

    // Sets the audio format from codec, channels, rate and bit depth; a depth
    // other than 8 or 16 restores the default format (keeping the codec and
    // frame size just set) and answers 1.
    virtual int SetWaveFormat(int audioCodec, int channels, int samplesPerSec, int bitsPerSample);
    virtual int GetVideoDecode(int* videoCodec);

    int CopyWaveFormat(WAVEFORMATEX* format, int* frameBytes, int* audioCodec, int* codecParam);
    int CopyFileInfo(_tagRecFileInfo* info);
    // Always copy; 0 when the recording carries the record, else 1.
    int CopyTerminalInfo(_tagTerminalInfo* info);
    int CopyIOName(_tagIOName* names);

protected:
    // Guards the members below for the operations of derived formats too.
    CMutexLock m_lock;
    char m_path[MAX_PATH] = {};
    WAVEFORMATEX m_waveFormat{};
    int m_frameBytes = kDefaultAudioFrameBytes;
    int m_audioCodec = AUDIO_CODEC_DEFAULT;
    int m_codecParam = 1;
    _tagRecFileInfo m_fileInfo{};
    int m_terminalValid = 0;
    _tagTerminalInfo m_terminalInfo{};
    int m_ioValid = 0;
    _tagIOName m_ioName{};

private:
    void SetDefaultWaveFormat();
};
