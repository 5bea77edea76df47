/*
 * Sets up the rich-text notes field, the picture pane and the print and save buttons, and places
 * them with report::LayoutNotes whenever the size or the picture changes. Print first takes the
 * notes into m_lines as the wrapped lines the field shows, then asks the owner to print, so
 * DrawPrintPage draws the notes as they stood when Print was pressed. Save and closing are handed
 * to the owner when one is set. After SetPlaced, moveEvent pulls any move back to the recorded
 * position.
 */
#include "DlgPrintNotes.h"

#include "ControlId.h"
#include "DlgGetPicture.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "PrintWnd.h"
#include "QtConvert.h"

#include <QAbstractTextDocumentLayout>
#include <QMoveEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

namespace {

constexpr mfcx::Size kButtonSize(110, 26);

} // namespace

CDlgPrintNotes::CDlgPrintNotes(QWidget* parent)
    : CDlgPopupBase(parent), m_print(this), m_notes(this), m_picture(this), m_save(this)
{
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_notes, kNotesId);
    m_notes.setAcceptRichText(true);
}

bool CDlgPrintNotes::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::NotesTitle));
    // Both buttons get one fixed size and start at the origin; the OnSizeClient call below moves
    // them to their places.
    for (const auto& [button, id, text] : {std::tuple{&m_print, kPrintId, LangId::Print},
                                           std::tuple{&m_save, kSaveId, LangId::SavePicture}}) {
        button->Create(this, mfcx::Rect(mfcx::Point(), kButtonSize), id);
        button->SetImages(nullptr, nullptr);
        button->SetWindowText(language->GetString(text));
    }
    m_picture.Create(this, mfcx::Rect(), kPictureId);
    m_picture.SetKeepProportions(true);
    // The layout passes made before this point skipped the picture and buttons because they were
    // not yet created, so the layout is run again now that they exist.
    OnSizeClient(width(), height());
    return true;
}

void CDlgPrintNotes::SetPicture(const std::string& path, const QString& caption)
{
    m_picture.LoadImage(path.c_str());
    m_picture.SetCaption(caption);
    m_picturePath = path;
    m_caption = caption;
    // The picture's place follows its proportions.
    OnSizeClient(width(), height());
}

void CDlgPrintNotes::OnSizeClient(int width, int height)
{
    const mfcx::Size picture = m_picture.GetPictureSize();
    const report::NotesPlaces places =
        report::LayoutNotes(mfcx::Size(width, height), kButtonSize, report::PictureAspect(picture.cx, picture.cy));
    m_notes.setGeometry(places.notes.left, places.notes.top, places.notes.Width(), places.notes.Height());
    // Before OnInitDialog creates them, the picture and buttons are not created, so only the notes
    // field is placed.
    if (m_picture.IsCreated()) m_picture.MoveWindow(places.picture);
    if (m_print.IsCreated()) m_print.MoveWindow(places.print);
    if (m_save.IsCreated()) m_save.MoveWindow(places.save);
}

bool CDlgPrintNotes::OnCommand(UINT id, UINT code)
{
    if (id == kPrintId) {
        // The lines are taken before the owner prints so that the second page shows the notes as
        // they are at this moment.
        m_lines = ReadNotesLines();
        if (m_owner != nullptr) m_owner->Print();
        return true;
    }
    if (id == kSaveId) {
        if (m_owner != nullptr) m_owner->SaveCurrentPicture();
        return true;
    }
    return CDlgPopupBase::OnCommand(id, code);
}

// Closing the notes closes the pair.
void CDlgPrintNotes::OnCancel()
{
    if (m_owner != nullptr) {
        m_owner->SendCommand(mfcx::kIdCancel);
    } else {
        CDlgPopupBase::OnCancel();
    }
}

void CDlgPrintNotes::moveEvent(QMoveEvent* event)
{
    CDlgPopupBase::moveEvent(event);
    // Until SetPlaced is called, each move is recorded, so m_placedAt holds the last position;
    // afterwards any move away from it snaps back.
    if (!m_placed) {
        m_placedAt = pos();
    } else if (pos() != m_placedAt) {
        move(m_placedAt);
    }
}

QStringList CDlgPrintNotes::ReadNotesLines() const
{
    QStringList lines;
    QTextDocument* document = m_notes.document();
    document->documentLayout(); // lays the text out at the field's width
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const QTextLayout* layout = block.layout();
        // A block with no laid-out lines is kept whole, cut to kMaxLineLength characters.
        if (layout == nullptr || layout->lineCount() == 0) {
            lines.push_back(text.left(kMaxLineLength));
            continue;
        }
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // Each QTextLine gives its start and length within the block's text, so every printed
            // line matches a line the field shows.
            QString part = text.mid(line.textStart(), line.textLength());
            // A wrapped line keeps the blank it broke at; printing ends it.
            while (part.endsWith(' ')) part.chop(1);
            lines.push_back(part.left(kMaxLineLength));
        }
    }
    return lines;
}

void CDlgPrintNotes::DrawPrintPage(QPainter& painter, const report::PrintScale& scale, const mfcx::Rect& page)
{
    int y = page.top + scale.Top();
    y = DrawPrintTitle(painter, page, y, CLanguage::GetInstance()->GetString(LangId::NotesTitle));
    y += 2 * scale.Gap();
    // The picture across the page in its own proportions.
    const mfcx::Size size = m_picture.GetPictureSize();
    const int left = page.left + scale.Side();
    const int right = page.right - scale.Side();
    // The height is the width times the picture's aspect; for example, 600 pixels across with an
    // aspect of 0.75 gives a rectangle 450 pixels tall.
    const mfcx::Rect picture(left, y, right, y + static_cast<int>((right - left) * report::PictureAspect(size.cx, size.cy)));
    const mfcx::Rect drawn = DrawPictureFile(painter, m_picturePath, picture);
    painter.setFont(PrintFont(kPrintCaptionPoints));
    // The caption goes with the rectangle the picture actually took, not with the one it was
    // offered.
    DrawPictureCaption(painter, mfcx::ToQRect(drawn), m_caption);
    painter.setFont(PrintFont(kPrintNotesPoints));
    y = picture.bottom + scale.Gap();
    // Each line moves y down by the height that DrawPrintText returns.
    for (const QString& line : m_lines) y += DrawPrintText(painter, scale.Side(), y, line);
}
