/*
 * A small frameless loading window. OnInitDialog sets the text and loads the theme's animated
 * picture, OnSize centres the picture above the text and rounds the corners, and OnPaint draws the
 * face and a grey frame. ShowLoading starts the animation and shows the window; HideLoading stops
 * it and centres the window again for the next show.
 */
#include "DlgLoading.h"

#include "ControlId.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "QtConvert.h"
#include "Setting.h"
#include "SkinNames.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr mfcx::Size kSize(200, 110);
constexpr int kPictureTop = 16;

} // namespace

CDlgLoading::CDlgLoading(QWidget* parent) : mfcx::Dialog(parent), m_text(this), m_picture(this)
{
    setWindowFlag(Qt::FramelessWindowHint);
    resize(kSize.cx, kSize.cy);
    mfcx::SetControlId(&m_text, kTextId);
    m_text.setAlignment(Qt::AlignCenter);
    QPalette palette = m_text.palette();
    palette.setColor(QPalette::WindowText, QColor(60, 60, 60));
    m_text.setPalette(palette);
}

bool CDlgLoading::OnInitDialog()
{
    m_text.setText(CLanguage::GetInstance()->GetString(LangId::Loading) + QStringLiteral("..."));
    m_text.setFont(CreateUiFont(14, 400));
    m_picture.Create(this, mfcx::Rect(), kPictureId);
    const std::string path = CSetting::GetInstance()->GetThemePath() + SkinNames::kLoadingGif;
    // The background colour is set only when the picture has loaded.
    if (m_picture.Load(QString::fromStdString(path))) m_picture.SetBkColor(kFace);
    CentreOnScreen();
    return true;
}

void CDlgLoading::OnSize(int width, int height)
{
    // Without a loaded picture a 48 x 48 slot is kept, so the text sits at the same height. With
    // width 200 and a 32 x 32 picture, the picture goes to x 84 and the text row starts at y 56.
    const QSize picture = m_picture.HasPicture() ? m_picture.PictureSize() : QSize(48, 48);
    if (m_picture.IsCreated())
        m_picture.MoveWindow(mfcx::Rect(mfcx::Point((width - picture.width()) / 2, kPictureTop),
                                        mfcx::Size(picture.width(), picture.height())));
    m_text.setGeometry(0, kPictureTop + picture.height() + 8, width, 24);
    SetRoundRectRgn(this, 0, 0, width + 1, height + 1, 6, 6);
}

void CDlgLoading::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    FillSolidRect(dc, client, kFace);
    DrawRoundRectFrame(dc, client.left, client.top, client.right, client.bottom, 6, 6, RGB(127, 127, 127));
}

void CDlgLoading::OnDestroy()
{
    // The animation is stopped before its window is destroyed.
    m_picture.Stop();
    m_picture.DestroyWindow();
}

void CDlgLoading::showEvent(QShowEvent* event)
{
    mfcx::Dialog::showEvent(event);
    // repaint paints at once instead of queuing an update, so the window shows its contents as
    // soon as it appears.
    repaint();
}

void CDlgLoading::ShowLoading()
{
    if (!m_picture.IsPlaying()) m_picture.Draw();
    ShowWindow(true);
}

void CDlgLoading::HideLoading()
{
    if (m_picture.IsPlaying()) m_picture.Stop();
    CentreOnScreen();
    ShowWindow(false);
}

void CDlgLoading::CentreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    // The available geometry leaves out the screen's reserved areas such as panels; without a
    // primary screen the window stays where it is.
    move(screen->availableGeometry().center() - rect().center());
}
