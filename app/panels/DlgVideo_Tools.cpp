// The video view's tool dialogs: clip and convert, the batch queue with the
// clip marks, and the GPS export.

#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgVideo.h"
#include "GPSExport.h"
#include "MsgBox.h"
#include "RecGroupList.h"

#include <algorithm>

// The tool dialogs are made when first asked for: none is shown at start,
// and making them would hold back the first picture.
CDlgConvert* CDlgVideo::GetConvertDialog()
{
    if (!m_convert) {
        m_convert = std::make_unique<CDlgConvert>();
        if (!m_convert->CreateHidden(this)) m_convert.reset();
    }
    return m_convert.get();
}

CDlgConvertBatch* CDlgVideo::GetBatchDialog()
{
    if (!m_batch) {
        m_batch = std::make_unique<CDlgConvertBatch>();
        if (m_batch->CreateHidden(this)) {
            m_batch->SetCtrlBar(&m_ctrlBar);
        } else {
            m_batch.reset();
        }
    }
    return m_batch.get();
}

CGPSExport* CDlgVideo::GetGpsExportDialog()
{
    if (!m_gpsExport) {
        m_gpsExport = std::make_unique<CGPSExport>();
        if (!m_gpsExport->CreateHidden(this)) m_gpsExport.reset();
    }
    return m_gpsExport.get();
}

void CDlgVideo::ShowConvertDialog()
{
    CDlgConvert* convert = GetConvertDialog();
    if (convert == nullptr) return;
    convert->show();
    convert->raise();
    const _tagRecGroupItem* group = GetCurrentGroup();
    if (group == nullptr) return;
    convert->SetSearchResult(m_player.GetPluginName(), m_dayGroups);
    convert->SetSource(reinterpret_cast<const _tagRecGroup&>(*group), m_terminal);
}

void CDlgVideo::ShowConvertOrBatch()
{
    // No batch dialog yet: no queued jobs.
    if (!m_batch || m_batch->GetJobCount() == 0) {
        ShowConvertDialog();
        return;
    }
    // The batch's own clip dialog reads the same search result.
    m_batch->GetConvertDialog()->SetSearchResult(m_player.GetPluginName(), m_dayGroups);
    m_batch->show();
    m_batch->raise();
}

void CDlgVideo::ShowGpsExport()
{
    CGPSExport* gpsExport = GetGpsExportDialog();
    if (gpsExport == nullptr) return;
    gpsExport->show();
    gpsExport->raise();
    const _tagRecGroupItem* group = GetCurrentGroup();
    if (group == nullptr) return;
    gpsExport->SetPluginName(m_player.GetPluginName());
    gpsExport->SetSource(reinterpret_cast<const _tagRecGroup&>(*group));
}

void CDlgVideo::MarkClip()
{
    const _tagRecGroupItem* group = GetCurrentGroup();
    if (!m_player.IsOpen() || group == nullptr || GetBatchDialog() == nullptr) return;
    if (m_marksMade < m_batch->GetJobCount()) {
        // The queue holds jobs of other groups: start it afresh or not at all.
        if (ShowMessageBox(LangId::ClearQueueQuestion, MB_OKCANCEL) != mfcx::kIdOk) return;
        m_batch->ClearJobs();
        m_marksMade = 0;
    }
    const int now = static_cast<int>(static_cast<unsigned>(m_player.GetPlayTime()) / 1000);
    if (!m_markOpen) {
        m_clipStart = now;
        m_clipEnd = -1;
        m_markOpen = true;
        m_ctrlBar.RefreshPendingMarks();
        return;
    }
    if (m_clipStart == -1 || m_clipStart == now || m_clipEnd != -1) return;
    m_clipEnd = now;
    m_markOpen = false;
    m_batch->AddJob(reinterpret_cast<const _tagRecGroup&>(*group), std::min(m_clipStart, m_clipEnd),
                    std::max(m_clipStart, m_clipEnd));
    ++m_marksMade;
    m_ctrlBar.RefreshPendingMarks();
}

bool CDlgVideo::IsConverting() const
{
    return (m_convert && m_convert->IsConverting()) || (m_batch && m_batch->IsRunning());
}
