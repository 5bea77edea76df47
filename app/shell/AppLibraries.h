#pragma once

// The libraries the program starts and ends around its main window: the
// picture library, the GPS export library, the playback core and the map
// library (loaded when the first map is made; here only its language and
// its end). The application calls them through this table, so that a test
// can watch the order of the calls.

#include <string>

class CAppLibraries
{
public:
    virtual ~CAppLibraries() = default;

    virtual void InitPictures() = 0;
    virtual void InitGpsExport() = 0;
    // Loads the format plug-ins.
    virtual void InitPlayback() = 0;
    virtual void SetDefaultHardwareDecoding(int mode) = 0;
    // The language file name of the program's texts ("english").
    virtual void SetMapLanguage(const std::string& language) = 0;

    // The main window's run has ended; its windows go next.
    virtual void BeginEnd() = 0;
    virtual void EndGpsExport() = 0;
    virtual void EndPlayback() = 0;
    // False when the map's threads did not end in time (a busy machine
    // starves them): they still use the Qt application, so the process must
    // end without destroying it.
    virtual bool EndMap() = 0;
    virtual void EndPictures() = 0;
};

// The real libraries.
class CLinkedLibraries final : public CAppLibraries
{
public:
    void InitPictures() override;
    void InitGpsExport() override;
    void InitPlayback() override;
    void SetDefaultHardwareDecoding(int mode) override;
    void SetMapLanguage(const std::string& language) override;
    void BeginEnd() override;
    void EndGpsExport() override;
    void EndPlayback() override;
    bool EndMap() override;
    void EndPictures() override;
};
