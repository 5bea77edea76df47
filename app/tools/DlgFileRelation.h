#pragma once

// The file association list: the player's recording extensions, then the
// extension of each found recording group's first file when it is not
// listed yet (compared without regard to case), each row checked while the
// player opens that extension. OK associates every checked extension with
// the player and removes the player's association of every unchecked one
// (another program's association stays); a failure to write is reported.
// Cancel changes nothing.
//
// An extension is taken from a recording's file name (never from a folder
// name), from its last '.', and only when it is a valid extension (a dot
// and 1 to 32 letters, digits, '_', '+' or '-').
//
// Thread: the user-interface thread.

#include "CxButton.h"
#include "DlgPopupBase.h"
#include "RecGroupItem.h"

#include <QTreeWidget>

#include <string>
#include <vector>

class CDlgFileRelation : public CDlgPopupBase
{
public:
    static constexpr UINT kListId = 1188;

    explicit CDlgFileRelation(QWidget* parent = nullptr);

    // The main window's found groups (not owned; read while the dialog
    // opens); null for none.
    void SetGroupList(const std::vector<_tagRecGroupItem>* groups) { m_groups = groups; }
    // The extensions shown, in row order.
    const std::vector<std::string>& GetExtensions() const { return m_extensions; }
    // The extension a recording's path adds; empty when it has none.
    static std::string ExtensionOfPath(const char* path);

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    void OnOK() override;

private:
    void AddRow(const std::string& extension);

    CCxButton m_ok;
    CCxButton m_cancel;
    QTreeWidget m_list;
    const std::vector<_tagRecGroupItem>* m_groups = nullptr;
    std::vector<std::string> m_extensions;
};
