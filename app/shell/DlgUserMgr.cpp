/*
 * Shows the users kept by CUserMgr in a one-column list and offers three actions. OnOK opens
 * CDlgUserInfo in add mode. OnCommand sends change password and delete to their handlers, both of
 * which act on the selected name. The list is rebuilt from CUserMgr after each successful add or
 * delete.
 */
#include "DlgUserMgr.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DlgUserInfo.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "UserMgr.h"

#include <QHeaderView>

namespace {

constexpr mfcx::Size kSize(400, 360);
constexpr int kColumnWidth = 180;
constexpr mfcx::Size kButtonSize(112, 26);

} // namespace

// The list starts with no rows and one column, the user name.
CDlgUserMgr::CDlgUserMgr(QWidget* parent)
    : CDlgPopupBase(parent), m_list(0, 1, this), m_add(this), m_delete(this), m_changePassword(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_list, kListId);
    m_list.setShowGrid(true);
    m_list.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Single selection and one column make the first selected item the selected user's name.
    m_list.setSelectionMode(QAbstractItemView::SingleSelection);
    m_list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list.verticalHeader()->hide();
    m_list.setColumnWidth(0, kColumnWidth);
}

bool CDlgUserMgr::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::UsersTitle));
    m_list.setHorizontalHeaderItem(0, new QTableWidgetItem(language->GetString(LangId::UserName)));
    CreateTextButton(m_add, this, kAddId, LangId::AddUser, kButtonSize);
    CreateTextButton(m_changePassword, this, kChangePasswordId, LangId::ChangePassword, kButtonSize);
    CreateTextButton(m_delete, this, kDeleteId, LangId::DeleteUser, kButtonSize);
    // Wider than the theme's button picture, for the longer texts.
    for (CCxTextButton* button : {&m_add, &m_changePassword, &m_delete}) button->resize(kButtonSize.cx, kButtonSize.cy);
    FillList();
    return true;
}

void CDlgUserMgr::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 12;
    // The list leaves 52 pixels below it for the button row.
    m_list.setGeometry(12, top, width - 24, height - top - 52);
    if (m_add.IsCreated()) CenterButtonRow(this, {&m_add, &m_changePassword, &m_delete});
}

void CDlgUserMgr::FillList()
{
    // Refilling starts from an empty list; rows follow the map's order, and the first row is
    // selected so the buttons have a target at once.
    m_list.setRowCount(0);
    CUserMgr::UserMap users;
    CUserMgr::GetInstance()->GetUsers(users);
    for (const auto& [name, hash] : users) {
        const int row = m_list.rowCount();
        m_list.insertRow(row);
        m_list.setItem(row, 0, new QTableWidgetItem(QString::fromStdString(name)));
    }
    if (m_list.rowCount() > 0) m_list.selectRow(0);
}

std::string CDlgUserMgr::GetSelectedName() const
{
    const QList<QTableWidgetItem*> selected = m_list.selectedItems();
    // An empty name means no selection; both handlers answer it with a message.
    return selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
}

bool CDlgUserMgr::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case kChangePasswordId:
        ChangePassword();
        return true;
    case kDeleteId:
        DeleteSelected();
        return true;
    default:
        return CDlgPopupBase::OnCommand(id, code);
    }
}

void CDlgUserMgr::OnOK()
{
    CDlgUserInfo info(this);
    info.SetMode(CDlgUserInfo::kAdd);
    // Cancel or closing the popup changes nothing.
    if (info.DoModal() != mfcx::kIdOk) return;
    // The popup stored the user already; this only confirms it.
    if (CUserMgr::GetInstance()->AddUser(info.GetUserName(), info.GetHash())) FillList();
}

void CDlgUserMgr::ChangePassword()
{
    const std::string name = GetSelectedName();
    if (name.empty()) {
        ShowMessageBox(LangId::NoUserSelected);
        return;
    }
    CDlgUserInfo info(this);
    info.SetMode(CDlgUserInfo::kChangePassword);
    info.SetUserName(name);
    // The popup stores the new hash itself; names are unchanged, so the list is not refilled and
    // the answer is not read.
    info.DoModal();
}

void CDlgUserMgr::DeleteSelected()
{
    const std::string name = GetSelectedName();
    if (name.empty()) {
        ShowMessageBox(LangId::NoUserSelected);
        return;
    }
    CUserMgr* users = CUserMgr::GetInstance();
    // The current user is never deleted, and no message says so.
    if (users->IsCurrentUser(name)) return;
    // Deleting first asks for confirmation with OK and Cancel.
    if (ShowMessageBox(LangId::DeleteUserQuestion, MB_OKCANCEL) != mfcx::kIdOk) return;
    if (users->DeleteUser(name)) {
        FillList();
    } else {
        // A failed delete leaves the list as it was and reports the failure.
        ShowMessageBox(LangId::FileNotDeleted);
    }
}
