/*
 * Builds a panel with four stacked curve windows, a tree on the left and three buttons that pick
 * which curve shows. OnInitDialog creates every child and ends by showing the speed curve.
 * OnCommand maps each button to ShowCurveWnd, which shows one curve window and hides the other
 * three. OnSize gives all four the same rectangle from LayoutFor, so they overlap and only
 * visibility tells them apart. OnPaint draws the left band and a separator in the gap between tree
 * and curves.
 */
#include "DlgCurve.h"

#include "DrawHelpers.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "Setting.h"
#include "SkinNames.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBandLow = RGB(232, 232, 232);
constexpr COLORREF kFrame = RGB(127, 127, 127);
constexpr COLORREF kCornerMark = RGB(230, 230, 230);

} // namespace

CDlgCurve::CDlgCurve(QWidget* parent) : mfcx::Dialog(parent) {}

CDlgCurve::Layout CDlgCurve::LayoutFor(const mfcx::Rect& client)
{
    const int l = client.left;
    const int t = client.top;
    const int r = client.right;
    const int b = client.bottom;
    // Curves start 204 px in, with a 4 px right inset and 2 px top and bottom; the tree spans x
    // 14..194 with a 10 px inset. A client of (0,0,800,300) gives curves (204,2,796,298) and tree
    // (14,10,194,290).
    return Layout{mfcx::Rect(l + 204, t + 2, r - 4, b - 2), mfcx::Rect(l + 14, t + 10, l + 194, b - 10)};
}

bool CDlgCurve::OnInitDialog()
{
    mfcx::Dialog::OnInitDialog();
    m_speed.Create(this, mfcx::Rect(), kSpeedId, true);
    m_io.Create(this, mfcx::Rect(), kIOId, false);
    m_sensor.Create(this, mfcx::Rect(), kSensorId, false);
    m_template.Create(this, mfcx::Rect(), kTemplateId, false);

    const std::string theme = CSetting::GetInstance()->GetThemePath();
    const std::string normal = theme + SkinNames::kCurveBtn;
    const std::string hot = theme + SkinNames::kCurveBtnSel;
    CLanguage* language = CLanguage::GetInstance();
    const struct
    {
        CCxTovinButton& button;
        UINT id;
        QString text;
    } buttons[] = {
        {m_sensorButton, kSensorButtonId, language->GetString(LangId::SensorCurve)},
        {m_speedButton, kSpeedButtonId, language->GetString(LangId::SpeedCurve)},
        {m_ioButton, kIOButtonId, QStringLiteral("IO")},
    };
    for (const auto& entry : buttons) {
        entry.button.Create(this, mfcx::Rect(), entry.id, false);
        entry.button.SetImages(normal.c_str(), hot.c_str());
        entry.button.SetText(entry.text);
        entry.button.SetTextColor(RGB(0, 0, 0), RGB(0, 0, 0));
    }

    m_tree.Create(this, mfcx::Rect(), kTreeId, true);
    m_tree.SetOwner(this);
    ShowCurveWnd(kSpeed);
    return true;
}

mfcx::WndCore* CDlgCurve::CurveAt(int i)
{
    switch (i) {
    case kSpeed:
        return &m_speed;
    case kIO:
        return &m_io;
    case kSensor:
        return &m_sensor;
    case kTemplate:
        return &m_template;
    default:
        return nullptr;
    }
}

void CDlgCurve::ShowCurveWnd(int i)
{
    // An index outside 0..3 leaves the current window shown instead of hiding all four.
    if (CurveAt(i) == nullptr) return;
    for (int j = kSpeed; j <= kTemplate; ++j) CurveAt(j)->ShowWindow(j == i);
}

void CDlgCurve::ClearRecording()
{
    m_speed.ClearRecording();
    m_io.ClearRecording();
    m_sensor.ClearRecording();
    m_template.ClearRecording();
}

int CDlgCurve::GetShownCurve() const
{
    // The array order must match the CurveIndex values, because i indexes it directly; the first
    // created, not-hidden window wins.
    const mfcx::WndCore* curves[] = {&m_speed, &m_io, &m_sensor, &m_template};
    for (int i = kSpeed; i <= kTemplate; ++i)
        if (curves[i]->IsCreated() && !curves[i]->Widget()->isHidden()) return i;
    return -1;
}

bool CDlgCurve::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case kSpeedButtonId:
        ShowCurveWnd(kSpeed);
        return true;
    case kIOButtonId:
        ShowCurveWnd(kIO);
        return true;
    case kSensorButtonId:
        ShowCurveWnd(kSensor);
        return true;
    default:
        return mfcx::Dialog::OnCommand(id, code);
    }
}

void CDlgCurve::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    const mfcx::Rect client = GetClientRect();
    // Size events can arrive before OnInitDialog has created the children; m_speed stands for all
    // of them.
    if (!m_speed.IsCreated() || client.IsEmpty()) return;
    const Layout layout = LayoutFor(client);
    for (int i = kSpeed; i <= kTemplate; ++i) CurveAt(i)->MoveWindow(layout.curves);
    m_tree.MoveWindow(layout.tree);
}

void CDlgCurve::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect c = GetClientRect();
    if (c.IsEmpty()) return;
    FillSolidRect(dc, c, kWhite);
    GradientFillV(dc, mfcx::Rect(c.left, c.top, c.left + 220, c.bottom), kWhite, kBandLow);
    DrawRoundRectFrame(dc, c.left, c.top, c.right, c.bottom, 8, 8, kFrame);
    DrawCornerMarks(dc, c.left, c.top, c.right, c.bottom, kCornerMark, 1, 1, 1, 1);
    // A one-pixel line at x 200, in the gap between the tree's right edge (194) and the curves'
    // left edge (204).
    GradientFillV(dc, mfcx::Rect(c.left + 200, c.top, c.left + 201, c.bottom), RGB(128, 128, 128),
                  RGB(122, 122, 122));
}
