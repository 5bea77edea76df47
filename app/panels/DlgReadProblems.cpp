/*
 * Shows a list of read problems in a popup table, one row per problem with its path and its reason
 * text. The constructor sets the font, the control id and the starting size. OnInitDialog builds
 * the columns and sets up wrapping, and SetProblems refills the rows each time it is called.
 * OnSizeClient keeps the table under the title bar whenever the popup changes size.
 */
#include "DlgReadProblems.h"

#include "ControlId.h"
#include "FolderAlias.h"
#include "GlobalFont.h"
#include "Language.h"
#include "ReadProblemText.h"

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
    // A reason is read whole: it wraps, and its row grows to hold it. A
    // path keeps both ends in sight, its start and its file name, and
    // shows whole in its tip.
    m_list.setWordWrap(true);
    m_list.setTextElideMode(Qt::ElideMiddle);
    m_list.verticalHeader()->hide();
    m_list.verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    OnSizeClient(width(), height());
    return true;
}

void CDlgReadProblems::SetProblems(const std::vector<ReadProblem>& problems)
{
    // Dropping every row first discards the old items before the new count is set.
    m_list.setRowCount(0);
    m_list.setRowCount(static_cast<int>(problems.size()));
    int row = 0;
    for (const ReadProblem& problem : problems) {
        // The table takes ownership of each item passed to setItem.
        auto* file = new QTableWidgetItem(QString::fromStdString(CFolderAlias::Real(problem.path)));
        file->setToolTip(file->text());
        m_list.setItem(row, 0, file);
        auto* reason = new QTableWidgetItem(ReadProblemWords(problem));
        reason->setToolTip(reason->text());
        m_list.setItem(row, 1, reason);
        ++row;
    }
}

void CDlgReadProblems::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 8;
    m_list.setGeometry(8, top, std::max(0, width - 16), std::max(0, height - top - 8));
    // The file column takes three fifths of the inner width and never less than 120: at width 640
    // that is 624 * 3 / 5 = 374.
    m_list.setColumnWidth(0, std::max(120, (width - 16) * 3 / 5));
}
