#pragma once

// The notes dialog beside the picture report: the picture chosen in the
// report, a notes field, and the buttons that print the report (two pages:
// the report, then this picture with the notes) and save the chosen
// picture. Closing it closes the report. Once placed beside the report it
// stays where it is.
//
// Thread: the user-interface thread.

#include "CxTextButton.h"
#include "DlgPopupBase.h"
#include "ReportLayout.h"
#include "WndImg.h"

#include <QStringList>
#include <QTextEdit>

#include <string>

class CDlgGetPicture;
class QPainter;

class CDlgPrintNotes : public CDlgPopupBase
{
public:
    static constexpr UINT kNotesId = 1075;
    static constexpr UINT kPrintId = 1076;
    static constexpr UINT kPictureId = 101;
    static constexpr UINT kSaveId = 1192;
    // A notes line is printed with at most this many characters.
    static constexpr int kMaxLineLength = 259;

    explicit CDlgPrintNotes(QWidget* parent = nullptr);

    void SetOwner(CDlgGetPicture* owner) { m_owner = owner; }
    // Shows the picture file with its caption; its path is what the second
    // page prints.
    void SetPicture(const std::string& path, const QString& caption = {});
    const std::string& GetPicturePath() const { return m_picturePath; }
    // From now on the dialog stays where it is.
    void SetPlaced() { m_placed = true; }

    // The notes as the field shows them, line by line (a long paragraph
    // wraps into several), each cut to kMaxLineLength characters.
    QStringList ReadNotesLines() const;
    const QStringList& GetNotesLines() const { return m_lines; }
    // The second page: title, the picture, the notes lines.
    void DrawPrintPage(QPainter& painter, const report::PrintScale& scale, const mfcx::Rect& page);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    bool OnCommand(UINT id, UINT code) override;
    void OnOK() override {}
    void OnCancel() override;
    void moveEvent(QMoveEvent* event) override;

private:
    CCxTextButton m_print;
    QTextEdit m_notes;
    QStringList m_lines; // taken when printing
    CWndImg m_picture;
    std::string m_picturePath;
    QString m_caption;
    CCxTextButton m_save;
    bool m_placed = false;
    QPoint m_placedAt; // where it stays once placed
    CDlgGetPicture* m_owner = nullptr;
};
