/*
 * Builds the skinned message box in a fixed order. SetMessage measures the text before the box
 * runs. OnInitDialog creates the buttons, shows those the type picks, and sizes and centres the
 * box. OnSizeClient then places the shown buttons, and OnDrawClient paints the theme picture and
 * the text. Every way out, whether a button, Esc, Enter or Space, ends in EndDialog with the value
 * Answer maps from the pressed button and the type's low four bits.
 */
#include "DlgMsgTip.h"

#include "BindImage.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "PathManager.h"
#include "SkinNames.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include <algorithm>

namespace {

constexpr UINT kTypeMask = 0x0F;
// A line wider than this many columns is counted as wrapped: one line per 100 started columns.
constexpr int kLongLine = 100;
constexpr int kButtonMargin = 12;
constexpr int kMaxLines = 50;
// The text's place in the box: from the left and top edge, and the width and
// height the box has beyond it.
constexpr int kTextLeft = 100;
constexpr int kTextTop = 75;
constexpr mfcx::Size kTextMargins(120, 135);
// The buttons' size until their pictures size them.
constexpr mfcx::Size kButtonSize(80, 26);

// East Asian wide characters take two columns, as they take two bytes in
// the code pages the box was measured in.
int Columns(char32_t c)
{
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
                      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

UINT KindOf(UINT type)
{
    const UINT kind = type & kTypeMask;
    // Masking drops icon and other flags, so MB_YESNO with an icon flag is still MB_YESNO; any
    // other kind becomes MB_OK, with one button.
    return kind == MB_OKCANCEL || kind == MB_YESNOCANCEL || kind == MB_YESNO ? kind : MB_OK;
}

} // namespace

CDlgMsgTip::CDlgMsgTip(UINT type, QWidget* parent)
    : CDlgPopupBase(parent), m_cancel(this), m_ok(this), m_no(this), m_type(type)
{
    const std::string picture = GetThemeFolder() + SkinNames::kMsgTip;
    m_picture = LoadImgByFileA(picture.c_str(), 1);
}

void CDlgMsgTip::MeasureText(const QString& text, int& widest, int& lines)
{
    lines = 0;
    for (QString line : text.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        int length = 0;
        for (const char32_t c : line.toUcs4()) length += Columns(c);
        if (length <= kLongLine) {
            widest = std::max(widest, length);
            ++lines;
        } else {
            widest = kLongLine;
            lines += (length + kLongLine - 1) / kLongLine;
        }
    }
    // An empty or short text still gets room for three lines.
    lines = std::clamp(lines, 3, kMaxLines);
}

mfcx::Size CDlgMsgTip::BoxSize(int widest, int lines)
{
    // Six pixels a column and 13 a line, plus the text margins: the defaults 30 and 3 give a box
    // of 300 by 174.
    return mfcx::Size(widest * 6 + 120, lines * 13 + 135);
}

int CDlgMsgTip::Answer(UINT type, UINT button)
{
    const UINT kind = KindOf(type);
    if (button == kNoId) return mfcx::kIdNo;
    if (button == mfcx::kIdOk) return kind == MB_YESNOCANCEL || kind == MB_YESNO ? mfcx::kIdYes : mfcx::kIdOk;
    // Any other button id, such as Cancel or Esc, answers by kind: Cancel where the box has one,
    // No in a yes/no box, and OK in a one-button box.
    switch (kind) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
        return mfcx::kIdCancel;
    case MB_YESNO:
        return mfcx::kIdNo;
    default:
        return mfcx::kIdOk;
    }
}

void CDlgMsgTip::SetMessage(const QString& text, const QString& caption)
{
    // Because MeasureText only raises m_widest, the 30-column start is the narrowest box, and a
    // second call never shrinks it.
    MeasureText(text, m_widest, m_lines);
    m_message = text;
    m_caption = caption;
}

std::vector<CCxTextButton*> CDlgMsgTip::ShownButtons()
{
    switch (KindOf(m_type)) {
    case MB_OKCANCEL:
        return {&m_ok, &m_cancel};
    case MB_YESNOCANCEL:
        return {&m_ok, &m_no, &m_cancel};
    case MB_YESNO:
        return {&m_ok, &m_no};
    default:
        return {&m_ok};
    }
}

bool CDlgMsgTip::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    const UINT kind = KindOf(m_type);
    const bool yes = kind == MB_YESNOCANCEL || kind == MB_YESNO;
    const struct
    {
        CCxTextButton& button;
        UINT id;
        LangId text;
    } buttons[] = {{m_ok, mfcx::kIdOk, yes ? LangId::Yes : LangId::Ok},
                   {m_cancel, mfcx::kIdCancel, LangId::Cancel},
                   {m_no, kNoId, LangId::No}};
    // All three buttons are created, each with its id and text; only those ShownButtons returns
    // are shown below.
    for (const auto& [button, id, text] : buttons) {
        button.Create(this, mfcx::Rect(mfcx::Point(), kButtonSize), id, false);
        button.SetImages(nullptr, nullptr);
        button.SetWindowText(language->GetString(text));
        // Filtering each button and the box itself lets eventFilter turn Enter and Space into OK,
        // whichever one has the focus.
        button.installEventFilter(this);
    }
    installEventFilter(this);
    for (CCxTextButton* button : ShownButtons()) button->ShowWindow(true);
    SetTitle(m_caption);

    mfcx::Size size = BoxSize(m_widest, m_lines);
    // The line count is an estimate: where the font wraps the text into more
    // lines (wide characters, long paths), the box grows to show it whole.
    const QRect room(0, 0, size.cx - kTextMargins.cx, 1 << 20);
    // A height of 1 << 20 leaves the bounding rectangle free to report the whole wrapped height.
    const int needed = QFontMetrics(CGlobalFont::Instance().GetNormalFont())
                           .boundingRect(room, Qt::TextWordWrap, m_message)
                           .height();
    // The estimate is the floor and the 50-line box (785 pixels) the ceiling, which is never below
    // the estimate since lines is at most 50. For example, text needing 80 pixels in a 174-pixel
    // estimate gives 215.
    size.cy = std::clamp(needed + kTextMargins.cy, size.cy, BoxSize(0, kMaxLines).cy);
    resize(size.cx, size.cy);
    const QWidget* owner = parentWidget();
    // Centred over the owner window, or over the primary screen's free area when there is none.
    const QRect area = owner != nullptr ? owner->geometry() : QGuiApplication::primaryScreen()->availableGeometry();
    move(area.center() - QPoint(size.cx / 2, size.cy / 2));
    m_ok.setFocus();
    return true;
}

void CDlgMsgTip::OnSizeClient(int width, int height)
{
    // Resizes can arrive before OnInitDialog creates the buttons; then there is nothing to place.
    if (!m_ok.IsCreated()) return;
    const std::vector<CCxTextButton*> shown = ShownButtons();
    if (shown.size() == 1) {
        const mfcx::Size size = m_ok.GetWindowRect().GetSize();
        MoveTo((width - size.cx) / 2, height - kButtonMargin - size.cy, &m_ok);
        return;
    }
    std::vector<mfcx::WndCore*> row(shown.begin(), shown.end());
    CenterButtonRowArray(row, this, kButtonMargin);
}

void CDlgMsgTip::OnDrawClient(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    if (m_picture != nullptr && m_picture->HasPic() != 0)
        m_picture->Draw(&dc.Painter(), client.left + 50, client.top + 70, -1, -1, nullptr);
    if (m_message.isEmpty()) return;
    dc.SelectFont(CGlobalFont::Instance().GetNormalFont());
    dc.SetBkMode(mfcx::BkMode::Transparent);
    dc.SetTextColor(RGB(60, 60, 60));
    // The text runs from 100, 75 to 20 pixels short of the right edge and 60 short of the bottom,
    // which leaves the button row free.
    const mfcx::Rect text(client.left + kTextLeft, client.top + kTextTop,
                          client.right - kTextMargins.cx + kTextLeft,
                          client.bottom - kTextMargins.cy + kTextTop);
    dc.DrawText(m_message, text, mfcx::kTextWordBreak | mfcx::kTextNoPrefix);
}

void CDlgMsgTip::OnOK()
{
    EndDialog(Answer(m_type, mfcx::kIdOk));
}

void CDlgMsgTip::OnCancel()
{
    EndDialog(Answer(m_type, mfcx::kIdCancel));
}

bool CDlgMsgTip::OnCommand(UINT id, UINT code)
{
    if (id == kNoId) {
        EndDialog(Answer(m_type, kNoId));
        return true;
    }
    return CDlgPopupBase::OnCommand(id, code);
}

// Enter and Space are OK before any button sees them.
bool CDlgMsgTip::eventFilter(QObject* watched, QEvent* event)
{
    // Returning true keeps the key from the focused button, so Space cannot also press Cancel or
    // No.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            OnOK();
            return true;
        }
    }
    return CDlgPopupBase::eventFilter(watched, event);
}
