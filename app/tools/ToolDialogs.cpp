/*
 * Sets up tree widgets as flat, row-selecting lists with a check box in column 0, and reads back
 * which rows are checked. It also opens or picks an output folder, with a fallback when the folder
 * is missing, reveals a file only when it is a regular file, and widens a text button. The
 * functions hold no state; each acts only on the widget or path it is given.
 */
#include "ToolDialogs.h"

#include "CxButton.h"
#include "DialogFolders.h"
#include "DialogHelpers.h"
#include "FileManager.h"
#include "Language.h"
#include "Setting.h"

#include <QHeaderView>
#include <QTreeWidget>

#include <filesystem>

namespace {

bool IsFolder(const std::string& path)
{
    // The error_code overload keeps a missing or unreadable path from throwing; any such error
    // yields false, as does an empty path.
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

} // namespace

void SetupCheckList(QTreeWidget& list, std::initializer_list<std::pair<LangId, int>> columns)
{
    list.setRootIsDecorated(false);
    list.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Headers and widths are set in the order the pairs are given, so the first pair describes the
    // check-box column.
    list.setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    int column = 0;
    for (const auto& [text, width] : columns) {
        headers << CLanguage::GetInstance()->GetString(text);
        list.setColumnWidth(column++, width);
    }
    list.setHeaderLabels(headers);
    list.header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

QTreeWidgetItem* AddCheckedRow(QTreeWidget& list, const QStringList& texts)
{
    auto* row = new QTreeWidgetItem(&list, texts);
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    // Rows start checked; CheckedRows reads this column-0 state back.
    row->setCheckState(0, Qt::Checked);
    return row;
}

std::vector<int> CheckedRows(const QTreeWidget& list)
{
    std::vector<int> rows;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        // Only top-level items are scanned, which is where AddCheckedRow puts every row, so the
        // indices are list positions.
        if (list.topLevelItem(row)->checkState(0) == Qt::Checked) rows.push_back(row);
    }
    return rows;
}

void OpenOutputFolder(const std::string& folder)
{
    OpenInFileManager(IsFolder(folder) ? folder : CSetting::GetInstance()->GetAppPath());
}

std::string ChooseOutputFolder(QWidget* parent, const std::string& current)
{
    using Kind = CDialogFolders::Kind;
    const std::string start = CDialogFolders::Start(Kind::Folders, QString::fromStdString(current)).toStdString();
    const std::string chosen = PickFolder(parent, start);
    // The picked folder is remembered even when it equals the current one.
    CDialogFolders::RememberFolder(Kind::Folders, QString::fromStdString(chosen));
    // Empty both when the picker returns the current folder and when it returns an empty string,
    // so callers can treat empty as no change.
    return chosen == current ? std::string() : chosen;
}

void ShowExistingFile(const std::string& path)
{
    std::error_code error;
    // Same non-throwing check: a directory or a missing path shows nothing.
    if (std::filesystem::is_regular_file(path, error)) ShowInFileManager(path);
}

void CreateWideButton(CCxButton& button, QWidget* parent, UINT id, LangId text, int width)
{
    CreateTextButton(button, parent, id, text);
    button.resize(width, button.height());
}
