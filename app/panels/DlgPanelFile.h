#pragma once

// The main window's panel in file mode, where the user browses what a
// search found. Its windows (day navigator, filter panel, preview pages,
// file list, recording strip) come with their own classes; until then the
// panel answers the main window's questions as they would with nothing
// chosen: the day is the first day with recordings, every recording type
// and hour is shown, and the preview page is done at once.
//
// Thread: the user-interface thread.

#include "Dialog.h"
#include "RecordingLists.h"

#include <vector>

class CDlgPanelFile : public mfcx::Dialog
{
public:
    explicit CDlgPanelFile(QWidget* parent = nullptr);

    // The days with recordings after a search (the groups' start dates
    // when no day was found); the first of them becomes the chosen date.
    void SetRecordDays(const std::vector<_tagRecDay>& days, const std::vector<_tagRecGroupItem>& groups);
    RecDate GetDate() const { return m_date; }
    void SetDate(const RecDate& date) { m_date = date; }
    SYSTEMTIME GetDayStart() const { return DayStart(m_date); }
    SYSTEMTIME GetDayEnd() const { return DayEnd(m_date); }
    // The recording types shown: normal recordings, and alarm recordings by
    // their alarm bits (-1 every alarm); the hours by bit (-1 every hour).
    void GetTypeFilter(bool& normal, int& alarmMask) const;
    int GetHourMask() const { return -1; }
    // Loads the preview page of the groups shown; tells the panel when done
    // (WM_PREVIEW_PAGE_DONE).
    void LoadPreviews();
    // Until the file list exists there is no group to choose from: the main
    // window plays the first group shown as if the user had chosen it.
    bool PlaysFirstGroup() const { return true; }

protected:
    void OnOK() override {}
    void OnCancel() override {}
    void OnPaint(mfcx::DC& dc) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    RecDate m_date;
};
