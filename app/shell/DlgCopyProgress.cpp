/*
 * Shows a running CRecordingCopy. The constructor sets up the labels, the bar and the control ids,
 * and OnInitDialog fills in the texts and creates the Cancel button. A 100 ms timer then calls
 * ShowProgress and polls the copy's state. Cancelling only asks the copy to stop: the window stays
 * until the timer sees a state other than Running and hands it, once, to the Ended callback, whose
 * owner decides when to destroy the window.
 */
#include "DlgCopyProgress.h"

#include "ControlId.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"

#include <QFileInfo>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

constexpr mfcx::Size kSize(460, 196);
constexpr mfcx::Size kButtonSize(80, 26);
constexpr int kMargin = 20;
constexpr int kRowHeight = 22;

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

// A size in the largest unit it fills, with one decimal past bytes: unit
// symbols read the same in every language.
QString SizeText(uint64_t bytes)
{
    static constexpr const char* kUnits[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // Divides by 1024 while the value still fills the next unit, stopping at TB: 1536 bytes gives
    // "1.5 KB", while 512 bytes stays "512 B" with no decimal.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    return unit == 0 ? QString::number(bytes) + " B" : QString::number(value, 'f', 1) + ' ' + kUnits[unit];
}

} // namespace

CDlgCopyProgress::CDlgCopyProgress(std::unique_ptr<CRecordingCopy> copy, Ended ended, QWidget* parent)
    : CDlgPopupBase(parent), m_copy(std::move(copy)), m_ended(std::move(ended)), m_source(this), m_target(this),
      m_progress(this), m_bytes(this), m_cancel(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_source, kSourceId);
    mfcx::SetControlId(&m_target, kTargetId);
    mfcx::SetControlId(&m_progress, kProgressId);
    mfcx::SetControlId(&m_bytes, kBytesId);
    // The range runs from 0 to 1000, so the bar moves in steps of a tenth of a percent.
    m_progress.setRange(0, 1000);
    m_progress.setTextVisible(false);
    m_bytes.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

CDlgCopyProgress::~CDlgCopyProgress()
{
    // The copy's worker ends before the window's controls go.
    m_copy.reset();
}

QString CDlgCopyProgress::BytesText(uint64_t copied, uint64_t total)
{
    return SizeText(copied) + " / " + SizeText(total);
}

bool CDlgCopyProgress::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    SetTitle(Text(LangId::Copy));
    m_source.setText(Text(LangId::CopyingFile) + ": " + QFileInfo(QString::fromStdString(m_copy->Source())).fileName());
    m_target.setToolTip(QString::fromStdString(m_copy->Target()));
    m_cancel.Create(this, mfcx::Rect(mfcx::Point(), kButtonSize), mfcx::kIdCancel);
    m_cancel.SetImages(nullptr, nullptr);
    m_cancel.SetWindowText(Text(LangId::Cancel));
    ShowProgress();
    SetTimer(kWatchTimer, kWatchMs);
    return true;
}

void CDlgCopyProgress::OnSizeClient(int width, int height)
{
    // The rows stack below the title bar: the source, the target 4 px lower, the bar 16 px below
    // those two rows, then the byte counts. The layout depends only on the width.
    const int top = GetTitleHeight() + 14;
    const int inner = width - 2 * kMargin;
    m_source.setGeometry(kMargin, top, inner, kRowHeight);
    m_target.setGeometry(kMargin, top + kRowHeight + 4, inner, kRowHeight);
    m_progress.setGeometry(kMargin, top + 2 * kRowHeight + 16, inner, 18);
    m_bytes.setGeometry(kMargin, top + 3 * kRowHeight + 18, inner, kRowHeight);
    // The target's path, shortened in its middle to the row.
    const QString target = Text(LangId::CopyTo) + ": " + QString::fromStdString(m_copy->Target());
    m_target.setText(m_target.fontMetrics().elidedText(target, Qt::ElideMiddle, inner));
    // Guards against a resize that comes before OnInitDialog has created the button.
    if (m_cancel.IsCreated()) CenterButtonRow(this, {&m_cancel});
    (void)height;
}

void CDlgCopyProgress::OnCancel()
{
    // The window is not closed here. The button is disabled so the request goes out once, and the
    // timer later reports the ended state.
    m_copy->Cancel();
    m_cancel.EnableWindow(false);
}

void CDlgCopyProgress::OnTimer(UINT id)
{
    // Other timers belong to the base dialog.
    if (id != kWatchTimer) return CDlgPopupBase::OnTimer(id);
    ShowProgress();
    const CRecordingCopy::State state = m_copy->GetState();
    // m_ended is empty after its one call, so any later ticks before the owner acts only refresh
    // the progress.
    if (state == CRecordingCopy::State::Running || !m_ended) return;
    KillTimer(kWatchTimer);
    // The owner may take the window down from here on.
    std::exchange(m_ended, {})(*this, state);
}

void CDlgCopyProgress::ShowProgress()
{
    const uint64_t total = m_copy->Total();
    // Copied is clamped to total so the bar never passes 1000: 250 MB of 1000 MB gives 250, and a
    // total of 0 shows 0 instead of dividing by zero.
    const uint64_t copied = std::min(m_copy->Copied(), total);
    m_progress.setValue(total == 0 ? 0 : static_cast<int>(copied * 1000 / total));
    m_bytes.setText(BytesText(copied, total));
}
