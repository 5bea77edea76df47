/*
 * Shows a one-column list of checkable file extensions and saves each row's check state as a file
 * association. OnInitDialog adds the fixed extensions first, then the extension of each group's
 * first file when the list lacks it. AddRow keeps m_extensions parallel to the list rows, and OnOK
 * depends on that to match each check box with its extension. OnOK writes every row through
 * CSetting, reports any failure with a single message, and closes with OK either way.
 */
#include "DlgFileRelation.h"

#include "ControlId.h"
#include "DialogHelpers.h"
#include "DrawHelpers.h"
#include "FileAssociation.h"
#include "GlobalFont.h"
#include "Language.h"
#include "MsgBox.h"
#include "Setting.h"

#include <QHeaderView>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

// The client size before any resize, passed straight to resize().
constexpr mfcx::Size kSize(340, 400);
constexpr int kColumnWidth = 280;
// These are added as rows first and always in this order, whatever the groups hold.
constexpr const char* kFixedExtensions[] = {".mdv", ".mdvx", ".avi", ".264", ".grec",
                                            ".h264", ".mp4", ".265", ".cv1"};

} // namespace

CDlgFileRelation::CDlgFileRelation(QWidget* parent) : CDlgPopupBase(parent), m_ok(this), m_cancel(this), m_list(this)
{
    resize(kSize.cx, kSize.cy);
    setFont(CGlobalFont::Instance().GetNormalFont());
    mfcx::SetControlId(&m_list, kListId);
    m_list.setRootIsDecorated(false);
    m_list.setColumnCount(1);
    m_list.setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list.header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Only the text after the last '/' is searched, so a dot in a folder name never counts:
// "/rec/a.b/file.mp4" gives ".mp4", and "/rec/a.b/file" gives empty. The result keeps its dot and
// its case, and it is dropped unless IsExtension accepts it.
std::string CDlgFileRelation::ExtensionOfPath(const char* path)
{
    if (path == nullptr) return {};
    const char* name = std::strrchr(path, '/');
    name = name != nullptr ? name + 1 : path;
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr) return {};
    std::string extension(dot);
    return IsExtension(extension) ? extension : std::string();
}

bool CDlgFileRelation::OnInitDialog()
{
    CDlgPopupBase::OnInitDialog();
    CLanguage* language = CLanguage::GetInstance();
    SetTitle(language->GetString(LangId::FileAssociations));
    m_list.setHeaderLabels({language->GetString(LangId::FileType)});
    m_list.setColumnWidth(0, kColumnWidth);
    // Row i of m_list and m_extensions[i] describe the same extension from here on.
    for (const char* extension : kFixedExtensions) AddRow(extension);
    if (m_groups != nullptr) {
        for (const _tagRecGroupItem& group : *m_groups) {
            // Groups with no files are skipped, and only path[0] of each group is read.
            if (group.count < 1) continue;
            const std::string extension = ExtensionOfPath(group.path[0]);
            // The search also covers rows added for earlier groups, so ".MP4" after ".mp4" adds no
            // second row.
            const bool listed = std::any_of(m_extensions.begin(), m_extensions.end(), [&](const std::string& row) {
                return strcasecmp(row.c_str(), extension.c_str()) == 0;
            });
            if (!extension.empty() && !listed) AddRow(extension);
        }
    }
    // The buttons come after the rows, and OnSizeClient places them only once m_ok exists.
    CreateTextButton(m_ok, this, mfcx::kIdOk, LangId::Ok);
    CreateTextButton(m_cancel, this, mfcx::kIdCancel, LangId::Cancel);
    return true;
}

void CDlgFileRelation::AddRow(const std::string& extension)
{
    auto* row = new QTreeWidgetItem(&m_list, {QString::fromStdString(extension)});
    // The row starts checked when the setting reports a nonzero relation.
    const bool related = CSetting::GetInstance()->IsFileRelated(extension) != 0;
    row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
    row->setCheckState(0, related ? Qt::Checked : Qt::Unchecked);
    // This is pushed after the row is created, so the index matches the row's position.
    m_extensions.push_back(extension);
}

void CDlgFileRelation::OnSizeClient(int width, int height)
{
    // With a 30-pixel title, a 340x400 client gives top 31 and a list at (16, 43) that is 308 wide
    // and 307 tall.
    const int top = GetTitleHeight() + 1;
    m_list.setGeometry(16, top + 12, width - 32, height - top - 62);
    if (m_ok.IsCreated()) CenterButtonRow(this, {&m_ok, &m_cancel});
}

void CDlgFileRelation::OnOK()
{
    // The SetFileRelation call comes before `&& written`, so a failure does not short-circuit the
    // rows after it.
    bool written = true;
    for (int row = 0; row < m_list.topLevelItemCount(); ++row) {
        const bool on = m_list.topLevelItem(row)->checkState(0) == Qt::Checked;
        written = CSetting::GetInstance()->SetFileRelation(m_extensions[static_cast<size_t>(row)], on) && written;
    }
    // Every failure shares this single message, and the dialog still closes with OK.
    if (!written) ShowMessageBox(LangId::AssociationsNotSaved);
    EndDialog(mfcx::kIdOk);
}
