/*
 * Shows how many entries the last search could not read, as a clickable label, and keeps the
 * problem list window in step with it. SetProblems stores the list and picks a one-entry or
 * counted text, using the folder wording when any path ends in '/'. It then passes the list on to
 * the window if one exists. OpenList creates that window on first use and brings it to the front.
 */
#include "ReadProblemsLink.h"

#include "DlgReadProblems.h"
#include "Language.h"

#include <QMouseEvent>

#include <algorithm>

CReadProblemsLink::CReadProblemsLink(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    // A link's look: the blue accent, underlined.
    setStyleSheet(QStringLiteral("color: #1a5fb4; text-decoration: underline;"));
    hide();
}

void CReadProblemsLink::SetProblems(std::vector<ReadProblem> problems)
{
    m_problems = std::move(problems);
    // Folders are reported with their closing '/'.
    const bool folders = std::any_of(m_problems.begin(), m_problems.end(),
                                     [](const ReadProblem& problem) { return problem.path.ends_with('/'); });
    CLanguage& texts = *CLanguage::GetInstance();
    if (m_problems.size() == 1) {
        setText(texts.GetString(folders ? LangId::UnreadableFolderOne : LangId::UnreadableFileOne));
    } else {
        setText(texts.GetString(folders ? LangId::UnreadableEntriesCount : LangId::UnreadableFilesCount)
                    .arg(m_problems.size()));
    }
    setToolTip(text());
    setVisible(!m_problems.empty());
    // The window exists only after the first OpenList, and QPointer reads null again once its
    // owner has destroyed it.
    if (m_list == nullptr) return;
    if (m_problems.empty()) {
        m_list->hide();
    } else {
        m_list->SetProblems(m_problems);
    }
}

void CReadProblemsLink::OpenList()
{
    if (m_list == nullptr) {
        m_list = new CDlgReadProblems(window());
        m_list->CreateModeless(window());
    }
    m_list->SetProblems(m_problems);
    m_list->show();
    m_list->raise();
    m_list->activateWindow();
}

void CReadProblemsLink::mouseReleaseEvent(QMouseEvent* event)
{
    // Opens only when the left button is released inside the label, so a press dragged off it does
    // nothing; the base handler still runs.
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) OpenList();
    QLabel::mouseReleaseEvent(event);
}
