#pragma once

// The window of one recording copy while it runs, as a file manager shows
// one: the file copied and where it goes, a progress bar, the bytes copied
// of the whole and a Cancel button (closing the window or Esc cancel too).
// It owns the copy (CRecordingCopy) and watches it on a timer, so the
// program's windows stay usable while gigabytes go to a slow stick; when
// the copy has ended the window tells its owner, which takes it down.
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"
#include "RecordingCopy.h"

#include <QLabel>
#include <QProgressBar>

#include <functional>
#include <memory>

class CDlgCopyProgress : public CDlgPopupBase
{
public:
    static constexpr UINT kSourceId = 1301;
    static constexpr UINT kTargetId = 1302;
    static constexpr UINT kProgressId = 1303;
    static constexpr UINT kBytesId = 1304;
    static constexpr UINT kWatchTimer = 1;
    static constexpr UINT kWatchMs = 100;

    // Called once, from the window's timer, when the copy has ended.
    using Ended = std::function<void(CDlgCopyProgress& window, CRecordingCopy::State state)>;

    // Takes the running copy.
    CDlgCopyProgress(std::unique_ptr<CRecordingCopy> copy, Ended ended, QWidget* parent = nullptr);
    // Cancels a copy that still runs and waits for it to stop.
    ~CDlgCopyProgress() override;

    const CRecordingCopy& Copy() const { return *m_copy; }
    // "12.5 MB / 1.2 GB": the bytes copied of the whole (units of 1024).
    static QString BytesText(uint64_t copied, uint64_t total);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnOK() override {}
    void OnCancel() override;
    void OnTimer(UINT id) override;

private:
    void ShowProgress();

    std::unique_ptr<CRecordingCopy> m_copy;
    Ended m_ended; // empty once called
    QLabel m_source;
    QLabel m_target;
    QProgressBar m_progress;
    QLabel m_bytes;
    CCxTextButton m_cancel;
};
