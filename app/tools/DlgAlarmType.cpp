/*
 * Builds and reads the alarm type chooser. OnInitDialog fills a tree whose root holds checkable
 * entries, one per named alarm type plus a last entry that gathers bit 0 and every unnamed type.
 * Each entry keeps its mask bits as UserRole data and takes its check from m_alarmMask. OnOK turns
 * the checks back into a mask: it ORs the data of the checked entries and gives -1 when no entry
 * is left unchecked. SetAlarmMask has to come before the dialog runs, because OnInitDialog reads
 * the mask only once.
 */
#include "DlgAlarmType.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "GlobalFont.h"
#include "Language.h"
#include "WindowMessages.h"

namespace {

constexpr mfcx::Size kSize(300, 420);
// Types 1..31 map to bits 1..31. Bit 0 stays for alarms the recorder does not name.
constexpr int kAlarmTypes = 31;

} // namespace

CDlgAlarmType::CDlgAlarmType(QWidget* parent) : CDlgPopupBase(parent), m_ok(this), m_tree(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_tree, kTreeId);
    m_tree.SetCheckNotify(this, WM_TREE_CHECK_CHANGED);
}

bool CDlgAlarmType::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::AlarmType));
    CreateTextButton(m_ok, this, mfcx::kIdOk, LangId::Ok);

    auto* root = new QTreeWidgetItem(&m_tree, {language->GetString(LangId::AlarmType)});
    root->setData(0, Qt::UserRole, 0);
    CDGTreeCtrl::SetItemImage(root, CDGTreeCtrl::kUnchecked);
    auto* alarms = new QTreeWidgetItem(root, {language->GetString(LangId::Alarm)});
    alarms->setData(0, Qt::UserRole, 1);
    // The int mask is read as unsigned bits, so -1 (all types) checks every entry.
    const auto mask = static_cast<uint32_t>(m_alarmMask);
    const auto addEntry = [&](const QString& name, uint32_t data) {
        auto* type = new QTreeWidgetItem(root, {name});
        // The bits pass through int32_t before widening. That way bit 31 (0x80000000) is stored as
        // a negative qint64, and OnOK's int cast gives back the same bits.
        type->setData(0, Qt::UserRole, static_cast<qint64>(static_cast<int32_t>(data)));
        CDGTreeCtrl::SetItemImage(type, (mask & data) != 0 ? CDGTreeCtrl::kChecked : CDGTreeCtrl::kUnchecked);
    };
    uint32_t others = 1; // alarms whose kind the recorder does not name
    for (int bit = 1; bit <= kAlarmTypes; ++bit) {
        const QString name = language->GetString(AlarmTypeText(bit));
        // An empty name means the language file has no text for the type, so its bit joins the
        // other alarms entry. For example, if only type 5 is unnamed, others becomes 1 | 32 = 33.
        if (name.isEmpty()) {
            others |= uint32_t{1} << bit;
        } else {
            addEntry(name, uint32_t{1} << bit);
        }
    }
    addEntry(language->GetString(LangId::OtherAlarms), others);
    root->setExpanded(true);
    return true;
}

void CDlgAlarmType::OnSizeClient(int width, int height)
{
    const int top = GetTitleHeight() + 1;
    m_tree.setGeometry(12, top + 10, width - 24, height - top - 60);
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok});
}

LRESULT CDlgAlarmType::OnMessage(mfcx::Msg& msg)
{
    if (msg.message != WM_TREE_CHECK_CHANGED) return CDlgPopupBase::OnMessage(msg);
    // Only the current item follows the click. The mask is read only at OK.
    if (QTreeWidgetItem* item = CDGTreeCtrl::ItemOfMessage(msg.wParam)) m_tree.setCurrentItem(item);
    return 0;
}

void CDlgAlarmType::OnOK()
{
    m_alarmMask = 0;
    if (QTreeWidgetItem* root = m_tree.topLevelItem(0)) {
        // A root without entries gives -1, all types.
        if (root->childCount() == 0) m_alarmMask = -1;
        bool anyUnchecked = false;
        for (int i = 0; i < root->childCount(); ++i) {
            const QTreeWidgetItem* child = root->child(i);
            const int check = CDGTreeCtrl::GetItemCheck(child);
            if (check == CDGTreeCtrl::kChecked) m_alarmMask |= static_cast<int>(child->data(0, Qt::UserRole).toLongLong());
            // A partly checked entry counts as unchecked, so the mask is -1 only when every entry
            // is fully checked.
            if (check == CDGTreeCtrl::kUnchecked || check == CDGTreeCtrl::kPartial) anyUnchecked = true;
        }
        if (root->childCount() > 0 && !anyUnchecked) m_alarmMask = -1;
    }
    EndDialog(mfcx::kIdOk);
}
