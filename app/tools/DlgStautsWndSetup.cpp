/*
 * Builds a tree of three groups of status entries from the fixed Groups() table. Each item carries
 * its id in Qt::UserRole, and each entry is checked unless the settings hide it. The tree reports
 * check changes as WM_TREE_CHECK_CHANGED; OnMessage turns the item's id into entry ids through
 * EntriesOf, updates the hidden set at once and tells the parent window.
 */
#include "DlgStautsWndSetup.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "Setting.h"
#include "WindowMessages.h"

#include <array>

namespace {

constexpr mfcx::Size kSize(300, 420);
// This entry gets no check image and is left out of a group's entries, so it is never hidden
// through its group.
constexpr int kAlwaysShown = 2002;

struct Entry
{
    int id;
    LangId text;
    const char* literal = nullptr; // shown in place of a language text
};

struct Group
{
    int id;
    LangId text;
    std::vector<Entry> entries;
};

const std::array<Group, 3>& Groups()
{
    // The table is built once, on the first call, and shared by every dialog.
    static const std::array<Group, 3> groups = {
        Group{1000,
              LangId::DrivingGroup,
              {{2002, LangId::SpeedCurve},
               {2003, LangId::SensorCurve},
               {2004, LangId::GearCurve},
               {2005, {}, "IO"},
               {2001, LangId::EventsCurve}}},
        Group{1001, LangId::EnvironmentGroup, {{3001, LangId::TemperatureCurve}, {3002, LangId::VoltageCurve}}},
        Group{1002,
              LangId::EngineGroup,
              {{4001, LangId::OilPressureCurve},
               {4002, LangId::LoadCurve},
               {4003, LangId::FuelCurve},
               {4004, LangId::EngineSpeedCurve},
               {4005, LangId::MileageCurve}}}};
    return groups;
}

} // namespace

CDlgStautsWndSetup::CDlgStautsWndSetup(QWidget* owner) : CDlgPopupBase(owner), m_ok(this), m_tree(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_tree, kTreeId);
    m_tree.SetCheckNotify(this, WM_TREE_CHECK_CHANGED);
}

std::vector<int> CDlgStautsWndSetup::EntriesOf(int id)
{
    for (const Group& group : Groups()) {
        if (group.id != id) continue;
        std::vector<int> entries;
        for (const Entry& entry : group.entries)
            if (entry.id != kAlwaysShown) entries.push_back(entry.id);
        return entries;
    }
    // An id that is not a group stands for itself: EntriesOf(3001) gives {3001}, while
    // EntriesOf(1000) gives {2003, 2004, 2005, 2001}.
    return {id};
}

bool CDlgStautsWndSetup::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::StatusItemsTitle));
    CreateTextButton(m_ok, this, mfcx::kIdOk, LangId::Ok);
    const CSetting* setting = CSetting::GetInstance();
    for (const Group& group : Groups()) {
        auto* parent = new QTreeWidgetItem(&m_tree, {language->GetString(group.text)});
        parent->setData(0, Qt::UserRole, group.id);
        for (const Entry& entry : group.entries) {
            // An entry with a literal, such as the "IO" row, shows that literal instead of a
            // language text.
            const QString text = entry.literal != nullptr ? QString(entry.literal) : language->GetString(entry.text);
            auto* item = new QTreeWidgetItem(parent, {text});
            item->setData(0, Qt::UserRole, entry.id);
            if (entry.id != kAlwaysShown) {
                CDGTreeCtrl::SetItemImage(item, setting->IsShielded(entry.id) ? CDGTreeCtrl::kUnchecked
                                                                               : CDGTreeCtrl::kChecked);
            }
        }
        parent->setExpanded(true);
    }
    return true;
}

void CDlgStautsWndSetup::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 1;
    m_tree.setGeometry(12, top + 10, width - 24, height - top - 60);
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok});
}

LRESULT CDlgStautsWndSetup::OnMessage(mfcx::Msg& msg)
{
    // Every other message goes to the base dialog.
    if (msg.message != WM_TREE_CHECK_CHANGED) return CDlgPopupBase::OnMessage(msg);
    QTreeWidgetItem* item = CDGTreeCtrl::ItemOfMessage(msg.wParam);
    if (item == nullptr) return 0;
    m_tree.setCurrentItem(item);
    CSetting* setting = CSetting::GetInstance();
    for (const int id : EntriesOf(item->data(0, Qt::UserRole).toInt())) {
        // lParam carries the new check state; any value other than kChecked or kUnchecked changes
        // nothing.
        if (msg.lParam == CDGTreeCtrl::kChecked) setting->RemoveShield(id);
        if (msg.lParam == CDGTreeCtrl::kUnchecked) setting->AddShield(id);
    }
    // A parent that is not a WndCore window gets no notice.
    if (mfcx::WndCore* owner = mfcx::WndCore::FromWidget(parentWidget()))
        owner->SendMsg(WM_STATUS_ITEMS_CHANGED, 0, 0);
    return 0;
}
