#pragma once

// What the conversion and export dialogs share: their lists of checked
// rows, the output folder's buttons and wide skinned buttons.
//
// Thread: the user-interface thread.

#include "LanguageIds.h"
#include "WinTypes.h"

#include <QStringList>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class CCxButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// A list of full rows with check boxes in its first column: the columns'
// texts (language ids) and widths.
void SetupCheckList(QTreeWidget& list, std::initializer_list<std::pair<LangId, int>> columns);
// Appends a checked row of the texts.
QTreeWidgetItem* AddCheckedRow(QTreeWidget& list, const QStringList& texts);
// The rows whose box is checked, in list order.
std::vector<int> CheckedRows(const QTreeWidget& list);

// Opens the folder in the file manager, or the program's folder when it
// does not exist.
void OpenOutputFolder(const std::string& folder);
// The folder picker from the folder (where a folder was last chosen, else
// home, when it does not exist; CDialogFolders): the new folder, or empty
// when nothing else was chosen.
std::string ChooseOutputFolder(QWidget* parent, const std::string& current);
// Shows the file selected in the file manager when it exists.
void ShowExistingFile(const std::string& path);

// A popup's skinned push button (CreateTextButton) stretched to the width.
void CreateWideButton(CCxButton& button, QWidget* parent, UINT id, LangId text, int width);
