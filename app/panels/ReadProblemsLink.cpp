#include "ReadProblemsLink.h"

#include "DlgReadProblems.h"
#include "Language.h"

#include <QMouseEvent>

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
    CLanguage& texts = *CLanguage::GetInstance();
    setText(m_problems.size() == 1 ? texts.GetString(LangId::UnreadableFileOne)
                                   : texts.GetString(LangId::UnreadableFilesCount).arg(m_problems.size()));
    setToolTip(text());
    setVisible(!m_problems.empty());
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
    if (event->button() == Qt::LeftButton && rect().contains(event->pos())) OpenList();
    QLabel::mouseReleaseEvent(event);
}
