// The video view's tool dialogs: clip and convert, the batch queue with the
// clip marks, and the GPS export.

#include "DlgConvert.h"
#include "DlgConvertBatch.h"
#include "DlgVideo.h"
#include "GPSExport.h"
#include "MsgBox.h"
#include "RecGroupList.h"

#include <algorithm>
#include <cstring>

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
            m_batch->SetShownGroup(GroupOnScreen());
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

const _tagRecGroup* CDlgVideo::GroupOnScreen() const
{
    const _tagRecGroupItem* group = GetCurrentGroup();
    return m_player.IsOpen() && group != nullptr ? reinterpret_cast<const _tagRecGroup*>(group) : nullptr;
}

void CDlgVideo::ShowConvertDialog()
{
    CDlgConvert* convert = GetConvertDialog();
    if (convert == nullptr) return;
    // A conversion that runs is shown as it is; otherwise the dialog clips
    // the recording on screen, and there is nothing to clip without one.
    if (!convert->IsConverting()) {
        const _tagRecGroup* group = GroupOnScreen();
        if (group == nullptr) {
            ShowMessageBox(LangId::NothingOnScreen);
            return;
        }
        convert->SetSearchResult(m_dayGroups);
        convert->SetSource(*group, m_terminal, m_player.GetPluginName());
    }
    convert->show();
    convert->raise();
}

void CDlgVideo::ShowConvertOrBatch()
{
    // No batch dialog yet: no queued jobs.
    if (!m_batch || m_batch->GetJobCount() == 0) {
        ShowConvertDialog();
        return;
    }
    // The batch's own clip dialog reads the same search result.
    m_batch->GetConvertDialog()->SetSearchResult(m_dayGroups);
    m_batch->show();
    m_batch->raise();
}

void CDlgVideo::ShowGpsExport()
{
    CGPSExport* gpsExport = GetGpsExportDialog();
    if (gpsExport == nullptr) return;
    if (!gpsExport->IsExporting()) {
        const _tagRecGroup* group = GroupOnScreen();
        if (group == nullptr) {
            ShowMessageBox(LangId::NothingOnScreen);
            return;
        }
        gpsExport->SetSource(*group, m_player.GetPluginName());
    }
    gpsExport->show();
    gpsExport->raise();
}

void CDlgVideo::FollowGroupInTools()
{
    const _tagRecGroup* group = GroupOnScreen();
    if (group == nullptr) return;
    const auto other = [group](const _tagRecGroup& source) {
        return std::memcmp(&source, group, sizeof source) != 0;
    };
    // A dialog shown with another recording takes this one, unless it runs.
    if (m_convert && m_convert->isVisible() && !m_convert->IsConverting() && other(m_convert->GetSource())) {
        m_convert->SetSearchResult(m_dayGroups);
        m_convert->SetSource(*group, m_terminal, m_player.GetPluginName());
    }
    if (m_gpsExport && m_gpsExport->isVisible() && !m_gpsExport->IsExporting() && other(m_gpsExport->GetSource()))
        m_gpsExport->SetSource(*group, m_player.GetPluginName());
    if (m_batch) m_batch->SetShownGroup(group);
}

void CDlgVideo::ForgetToolSources()
{
    if (m_convert) m_convert->ForgetSource();
    if (m_gpsExport) m_gpsExport->ForgetSource();
    if (m_batch) m_batch->SetShownGroup(nullptr);
    m_clipStart = m_clipEnd = -1;
    m_markOpen = false;
    m_ctrlBar.RefreshPendingMarks();
}

void CDlgVideo::ForgetFolder()
{
    if (m_batch) m_batch->ForgetFolder();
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
    m_batch->AddJob(reinterpret_cast<const _tagRecGroup&>(*group), m_player.GetPluginName(),
                    std::min(m_clipStart, m_clipEnd), std::max(m_clipStart, m_clipEnd));
    ++m_marksMade;
    m_ctrlBar.RefreshPendingMarks();
}

bool CDlgVideo::IsConverting() const
{
    return (m_convert && m_convert->IsConverting()) || (m_batch && m_batch->IsRunning());
}

void CDlgVideo::EndTools()
{
    // The batch first: its queue would start its next job.
    if (m_batch) m_batch->DestroyWindow();
    if (m_convert) m_convert->DestroyWindow();
    if (m_gpsExport) m_gpsExport->DestroyWindow();
}
