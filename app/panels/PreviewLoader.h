#pragma once

// The worker that makes the preview pictures of one page of recording
// groups. For each group in order it posts the picture the group already
// has, or makes one: the group's first channel is opened through the core
// without a window (never asking for a password), its first frame captured
// and scaled down to the cell's size into a new file of the run's private
// temporary folder. A picture that cannot be made is posted with an empty
// path. The worker touches no window and no list: it posts owned copies,
// each carrying the load's generation, and the receiver drops those of a
// load it no longer waits for.
//
// Thread: Start, Stop and destruction on the user-interface thread, which
// never waits for a worker there: a stale worker runs on to its end (it
// stops before its next group) and is joined later. The destructor waits
// for every worker, so none outlives the playback core.

#include "RecGroupItem.h"
#include "StaleWorkers.h"
#include "WinWindow.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One cell's outcome, posted as the payload of the picture message.
struct PreviewPicture
{
    uint64_t generation = 0;
    uint64_t listGeneration = 0; // the job's, handed back
    int cell = 0;       // 0..7 on the page
    int group = -1;     // index in the group list
    std::string path;   // the picture; empty when none could be made
    bool made = false;  // a new file of this load, owned by the receiver
};

// Makes the preview picture of the group into a new temporary file and
// answers its path; empty when none can be made (nothing is left behind).
// Runs on the worker.
using PreviewMaker =
    std::function<std::string(const _tagRecGroupItem& group, const char* plugin, int width, int height)>;

// The maker the program uses (the playback core, a 24-bit BMP of at most
// width x height, aspect kept).
std::string MakePreviewPicture(const _tagRecGroupItem& group, const char* plugin, int width, int height);

struct PreviewJob
{
    uint64_t generation = 0;
    uint64_t listGeneration = 0;           // the receiver's own mark, handed back
    int firstGroup = 0;                    // the list index of groups[0]
    std::vector<_tagRecGroupItem> groups;  // copies; at most one page
    std::array<char, 48> plugin{};
    int width = 0;  // of a cell's picture
    int height = 0;
};

class CPreviewLoader
{
public:
    // Each picture goes to notify as pictureMessage (wParam the
    // generation, payload a PreviewPicture); the end of a load that was not
    // stopped as doneMessage with the generation as wParam.
    CPreviewLoader(HWND notify, UINT pictureMessage, UINT doneMessage);
    ~CPreviewLoader();
    CPreviewLoader(const CPreviewLoader&) = delete;
    CPreviewLoader& operator=(const CPreviewLoader&) = delete;

    // The maker of later loads (MakePreviewPicture when empty).
    void SetMaker(PreviewMaker maker);
    // Stops the load running and starts this one.
    void Start(PreviewJob job);
    // The load running is stale from now on: it posts nothing more.
    void Stop();

private:
    const HWND m_notify;
    const UINT m_pictureMessage;
    const UINT m_doneMessage;
    PreviewMaker m_maker;
    CStaleWorkers m_workers;
};
