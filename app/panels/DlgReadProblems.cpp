#include "DlgReadProblems.h"

#include "ControlId.h"
#include "GlobalFont.h"
#include "Language.h"

#include <QHeaderView>

CDlgReadProblems::CDlgReadProblems(QWidget* parent) : CDlgPopupBase(parent), m_list(this)
{
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_list, kListId);
    resize(640, 360);
}

bool CDlgReadProblems::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::UnreadableFilesTitle));
    m_list.setColumnCount(2);
    m_list.setHorizontalHeaderLabels(
        {language->GetString(LangId::UnreadableFileColumn), language->GetString(LangId::UnreadableReasonColumn)});
    m_list.horizontalHeader()->setStretchLastSection(true);
    m_list.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list.setWordWrap(false);
    // Both ends stay in sight: a path's start and its file name.
    m_list.setTextElideMode(Qt::ElideMiddle);
    m_list.verticalHeader()->hide();
    m_list.verticalHeader()->setDefaultSectionSize(22);
    OnSizeClient(width(), height());
    return true;
}

void CDlgReadProblems::SetProblems(const std::vector<ReadProblem>& problems)
{
    m_list.setRowCount(0);
    m_list.setRowCount(static_cast<int>(problems.size()));
    int row = 0;
    for (const ReadProblem& problem : problems) {
        auto* file = new QTableWidgetItem(QString::fromStdString(problem.path));
        file->setToolTip(file->text());
        m_list.setItem(row, 0, file);
        auto* reason = new QTableWidgetItem(ReasonText(problem));
        reason->setToolTip(reason->text());
        m_list.setItem(row, 1, reason);
        ++row;
    }
}

QString CDlgReadProblems::ReasonText(const ReadProblem& problem)
{
    // The shared description without the path it starts with.
    const std::string text = DescribeReadProblem(problem);
    const std::string lead = problem.path + ": ";
    return QString::fromStdString(text.rfind(lead, 0) == 0 ? text.substr(lead.size()) : text);
}

void CDlgReadProblems::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 8;
    m_list.setGeometry(8, top, std::max(0, width - 16), std::max(0, height - top - 8));
    m_list.setColumnWidth(0, std::max(120, (width - 16) * 3 / 5));
}
