/*
 * Shows pages of recording-group previews. OnInitDialog makes the cells and the page bar, and
 * LayoutFor places them on each resize. SetFileList attaches a listener to the group list and
 * counts the pages. GoToPage stops any running load, empties the cells and hands a CPreviewLoader
 * a job holding copies of the page's groups. The worker's WM_PREVIEW_PICTURE and WM_PREVIEW_LOADED
 * messages come back through OnMessage to OnPicture and OnPageDone, where two counters filter
 * them: m_pageGeneration decides whether a picture is shown, and m_listGeneration whether a made
 * picture is stored in the list.
 */
#include "DlgPreview.h"

#include "BindImage.h"
#include "ControlId.h"
#include "GdiHelpers.h"
#include "Language.h"
#include "MemDCEx.h"
#include "RecGroupList.h"
#include "Setting.h"
#include "SkinNames.h"
#include "WindowMessages.h"

#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

constexpr int kColumns = 4;
constexpr int kRows = 2;
constexpr int kCustomLayout = 40;
constexpr COLORREF kPageTextColour = RGB(0, 0, 255);
// The thumbnails' size before the cells are laid out.
constexpr int kDefaultPictureWidth = 176;
constexpr int kDefaultPictureHeight = 132;

// One entry per page button: its command id, its caption and its tooltip text.
struct PageButton
{
    UINT id;
    const char* text; // or null for the language text
    LangId tip;
};
// In the order of m_pageButtons.
constexpr PageButton kPageButtons[] = {
    {CDlgPreview::kPreviousPageId, "<", LangId::PreviousPage},
    {CDlgPreview::kNextPageId, ">", LangId::NextPage},
    {CDlgPreview::kLastPageId, ">|", LangId::LastPage},
    {CDlgPreview::kGoId, nullptr, LangId::GoToPageTip},
    {CDlgPreview::kFirstPageId, "|<", LangId::FirstPage},
};

QString Text(LangId id)
{
    return CLanguage::GetInstance()->GetString(id);
}

std::string SkinPath(const char* name)
{
    return CSetting::GetInstance()->GetThemePath() + name;
}

// The error_code overload is used, so a file that is missing or cannot be removed is skipped
// without an exception.
void RemoveFile(const std::string& path)
{
    std::error_code error;
    std::filesystem::remove(path, error);
}

} // namespace

CDlgPreview::CDlgPreview(QWidget* parent) : mfcx::Dialog(parent)
{
}

CDlgPreview::~CDlgPreview()
{
    // The workers end before the list and the pictures go.
    m_loader.reset();
    // DropList runs first, so m_list is null when DeleteMadePictures runs; no entry then names a
    // picture, and every file in m_made is removed.
    DropList();
    DeleteMadePictures();
}

// The cell area leaves 20 pixels at each side and the page bar's 40 at the bottom. Buttons are
// 26x22 and sit 28 apart from the right edge; labels are 50x18 and sit 52 apart. For a client 800
// wide, Go lies at 744..770, First at 604..630, the groups label at 396..446, and the problems
// link at 20..390 (never narrower than zero).
CDlgPreview::Layout CDlgPreview::LayoutFor(const mfcx::Rect& client)
{
    Layout layout;
    layout.cellArea = mfcx::Rect(client.left + 20, client.top, client.right - 20, client.bottom - kPageBarHeight);
    const int buttonY = client.bottom - 36;
    const std::pair<UINT, int> buttons[] = {{kGoId, 56},       {kPageEditId, 84},     {kLastPageId, 112},
                                            {kNextPageId, 140}, {kPreviousPageId, 168}, {kFirstPageId, 196}};
    for (const auto& [id, fromRight] : buttons)
        layout.controls[id] = mfcx::Rect(client.right - fromRight, buttonY, client.right - fromRight + 26, buttonY + 22);
    const int labelY = client.bottom - 32;
    const std::pair<UINT, int> labels[] = {
        {kPageCountId, 248}, {kPagesLabelId, 300}, {kGroupCountId, 352}, {kGroupsLabelId, 404}};
    for (const auto& [id, fromRight] : labels)
        layout.controls[id] = mfcx::Rect(client.right - fromRight, labelY, client.right - fromRight + 50, labelY + 18);
    layout.controls[kProblemsLinkId] =
        mfcx::Rect(client.left + 20, labelY, std::max(client.left + 20, client.right - 410), labelY + 18);
    return layout;
}

bool CDlgPreview::OnInitDialog()
{
    mfcx::Dialog::OnInitDialog();
    // The loader posts to this window's handle, so it can only be made once the window exists; a
    // maker set earlier is handed on here.
    m_loader = std::make_unique<CPreviewLoader>(GetSafeHwnd(), WM_PREVIEW_PICTURE, WM_PREVIEW_LOADED);
    if (m_maker) m_loader->SetMaker(m_maker);
    setAutoFillBackground(false);
    setFont(CreateUiFont(12, 400)); // the controls' too
    const std::string empty = SkinPath(SkinNames::kVideoBkSmall);
    AddBindImgA(empty.c_str());
    // All kCellCount cells are created with the empty picture and registered with m_arrange;
    // ResetCells later empties only the first kCellsPerPage.
    for (int i = 0; i < kCellCount; ++i) {
        CWndPreview& cell = m_cells[i];
        cell.Create(this, mfcx::Rect(), kFirstCellId + i);
        cell.LoadImage(empty.c_str());
        cell.SetCellIndex(i);
        m_arrange.AddWindow(&cell, false);
    }
    // m_selected starts at 0, so the first cell is marked.
    m_cells[m_selected].SetSelected(1);

    const std::string normal = SkinPath(SkinNames::kPanelBtnNormal);
    const std::string hover = SkinPath(SkinNames::kPanelBtnSelSmall);
    // m_pageButtons and kPageButtons share one order, so index i pairs each button with its id,
    // caption and tip; the Go entry's null text takes the language's GoToPage string.
    for (size_t i = 0; i < m_pageButtons.size(); ++i) {
        CCxTovinButton& button = m_pageButtons[i];
        button.Create(this, mfcx::Rect(), kPageButtons[i].id);
        button.SetText(kPageButtons[i].text != nullptr ? QString(kPageButtons[i].text) : Text(LangId::GoToPage));
        button.SetImages(normal.c_str(), hover.c_str());
        button.SetTextColor(kPageTextColour, kPageTextColour);
        button.setToolTip(Text(kPageButtons[i].tip));
    }
    m_pageEdit = new QLineEdit(this);
    // Out-of-range pages typed here are not rejected: OnGo clamps them, so "-3" goes to page 1.
    m_pageEdit->setValidator(new QIntValidator(-99999, 99999, m_pageEdit));
    m_pageEdit->setAlignment(Qt::AlignCenter);
    mfcx::SetControlId(m_pageEdit, kPageEditId);
    // Enter in the page number goes to the page.
    connect(m_pageEdit, &QLineEdit::returnPressed, this, [this] { OnGo(); });
    // Labels are right-aligned; the two count labels are then switched to left alignment so their
    // numbers sit next to their captions.
    auto makeLabel = [this](UINT id, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mfcx::SetControlId(label, id);
        return label;
    };
    makeLabel(kGroupsLabelId, Text(LangId::PageLabel));
    makeLabel(kPagesLabelId, Text(LangId::PagesLabel));
    m_groupCountLabel = makeLabel(kGroupCountId, QString());
    m_pageCountLabel = makeLabel(kPageCountId, QString());
    m_groupCountLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_pageCountLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_problemsLink = new CReadProblemsLink(this);
    mfcx::SetControlId(m_problemsLink, kProblemsLinkId);
    // Before any list, the labels show 0 pages and 0 groups and the edit shows page 1.
    SetPageText();
    ShowPageInEdit();
    return true;
}

void CDlgPreview::OnDestroy()
{
    // Stopping here bumps the page generation, so pictures the worker had already posted are no
    // longer shown in the cells.
    StopPreviewThread();
    mfcx::Dialog::OnDestroy();
}

void CDlgPreview::OnSize(int width, int height)
{
    mfcx::Dialog::OnSize(width, height);
    const mfcx::Rect client = GetClientRect();
    // A resize can arrive before the cells exist or with an empty client; both are skipped.
    if (!m_cells[0].IsCreated() || client.IsEmpty()) return;
    const Layout layout = LayoutFor(client);
    m_arrange.Arrange(&layout.cellArea, kCustomLayout, true, true, kColumns, kRows);
    // A control not found by its id is skipped.
    for (const auto& [id, rect] : layout.controls) {
        if (QWidget* control = mfcx::GetDlgItem(this, id)) control->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    }
}

void CDlgPreview::OnPaint(mfcx::DC& dc)
{
    const mfcx::Rect client = GetClientRect();
    CMemDCEx mem(dc, &client);
    mem.FillSolidRect(client, RGB(255, 255, 255));
    DrawRoundRectFrame(mem, client.left, client.top, client.right, client.bottom, 8, 8, RGB(127, 127, 127));
    DrawCornerMarks(mem, client.left, client.top, client.right, client.bottom, RGB(230, 230, 230), 1, 1, 1, 1);
}

// Stored as well, so a loader made later in OnInitDialog also gets it.
void CDlgPreview::SetPreviewMaker(PreviewMaker maker)
{
    m_maker = std::move(maker);
    if (m_loader) m_loader->SetMaker(m_maker);
}

void CDlgPreview::SetPluginName(const char* plugin)
{
    // Zeroing first and copying at most 47 characters keeps the final byte zero; a 60-character
    // name keeps its first 47, and null leaves the name empty.
    m_plugin.fill(0);
    if (plugin != nullptr) std::memcpy(m_plugin.data(), plugin, strnlen(plugin, m_plugin.size() - 1));
}

void CDlgPreview::DropList()
{
    // The listener is removed before the list is forgotten, so no callback reaches the dialog for
    // a list it no longer shows.
    if (m_list != nullptr) m_list->RemoveListener(m_listener);
    m_list = nullptr;
}

void CDlgPreview::SetFileList(CRecGroupList* list)
{
    // A null list returns at once; the current list and load stay as they are.
    if (list == nullptr) return;
    StopPreviewThread();
    DropList();
    m_list = list;
    // The new generation makes pictures still arriving for the old list be deleted instead of
    // stored in it.
    ++m_listGeneration;
    // Added goes to OnGroupsAdded, and Updated re-marks the cells showing that group. Any other
    // change goes to OnListChanged, with reset only for Reset.
    m_listener = m_list->AddListener([this](CRecGroupList::Change change, int index) {
        if (change == CRecGroupList::Change::Added) {
            OnGroupsAdded(index);
            return;
        }
        if (change != CRecGroupList::Change::Updated) {
            OnListChanged(change == CRecGroupList::Change::Reset);
            return;
        }
        // A group found damaged or cut is marked where it shows.
        for (CWndPreview& cell : m_cells) {
            if (cell.GetGroupIndex() == index) cell.SetReadMarks(m_list->IsDamaged(index), m_list->IsCut(index));
        }
    });
    // Rounded up: 17 groups give (17+7)/8 = 3 pages, and 0 groups give 0 pages.
    m_pageCount = (m_list->Count() + kCellsPerPage - 1) / kCellsPerPage;
    m_page = 1;
    SetPageText();
    ShowPageInEdit();
}

void CDlgPreview::OnListChanged(bool reset)
{
    // The indices the load works with no longer hold; the pictures made
    // for the old entries are gone with them.
    StopPreviewThread();
    ++m_listGeneration;
    DeleteMadePictures();
    m_pageCount = (m_list->Count() + kCellsPerPage - 1) / kCellsPerPage;
    // The current page is kept while it still exists. With page 3 of 3 shown and the list
    // shrinking to 12 groups, page 2 is shown. The max with 1 keeps clamp's bounds ordered when no
    // page is left.
    m_page = reset ? 1 : std::clamp(m_page, 1, std::max(m_pageCount, 1));
    SetPageText();
    ShowPageInEdit();
    // Nothing left to load: the cells must not keep groups that are gone.
    if (m_list->Count() == 0) ResetCells();
}

void CDlgPreview::OnGroupsAdded(int first)
{
    // The indices hold: the load running goes on, and a page shown whole
    // stays as it is. Only a page that had room for the new groups is
    // loaded again (its pictures made so far are kept in their entries).
    m_pageCount = (m_list->Count() + kCellsPerPage - 1) / kCellsPerPage;
    SetPageText();
    // Page 2 shows groups 8..15. A group added at index 13 falls within it, so the page is loaded
    // again; one added at 16 leaves it alone.
    if (first < m_page * kCellsPerPage) GoToPage(m_page);
}

void CDlgPreview::DeleteMadePictures()
{
    // Pictures still named by an entry of the list stay.
    std::set<std::string> named;
    if (m_list != nullptr) {
        for (const _tagRecGroupItem& item : m_list->Items())
            named.emplace(item.previewPicture, strnlen(item.previewPicture, MAX_PATH));
    }
    // Removes each path from m_made and deletes its file, except paths an entry of the list still
    // names.
    std::erase_if(m_made, [&named](const std::string& path) {
        if (named.count(path) != 0) return false;
        RemoveFile(path);
        return true;
    });
}

void CDlgPreview::SetPageText()
{
    // Both labels are made together in OnInitDialog, so checking one covers the other.
    if (m_pageCountLabel == nullptr) return;
    m_pageCountLabel->setText(QString::number(m_pageCount));
    m_groupCountLabel->setText(QString::number(m_list != nullptr ? m_list->Count() : 0));
}

void CDlgPreview::ShowPageInEdit()
{
    if (m_pageEdit != nullptr) m_pageEdit->setText(QString::number(m_page));
}

void CDlgPreview::EnablePageButtons(bool enable)
{
    for (CCxTovinButton& button : m_pageButtons) button.EnableWindow(enable);
}

void CDlgPreview::ResetCells()
{
    const std::string empty = SkinPath(SkinNames::kVideoBkSmall);
    for (int i = 0; i < kCellsPerPage; ++i) {
        m_cells[i].LoadImage(empty.c_str());
        m_cells[i].SetGroupIndex(-1);
        m_cells[i].SetGroup(nullptr);
    }
}

void CDlgPreview::StopPreviewThread()
{
    if (m_loader) m_loader->Stop();
    // Whatever the stopped load still posts is of an older generation.
    ++m_pageGeneration;
    m_pageLoading = false;
    // No load is running any more, so paging is allowed again.
    EnablePageButtons(true);
}

void CDlgPreview::LoadPreviewPage()
{
    // An absent or empty list only empties the cells; there is no page to load.
    if (m_list == nullptr || m_list->Count() == 0) {
        ResetCells();
        return;
    }
    GoToPage(m_page);
}

void CDlgPreview::GoToPage(int page)
{
    // Nothing happens before OnInitDialog made the loader, and with 0 pages no page qualifies.
    if (page <= 0 || page > m_pageCount || m_list == nullptr || !m_loader) return;
    StopPreviewThread();
    EnablePageButtons(false);
    m_page = page;
    ShowPageInEdit();
    ResetCells();
    PreviewJob job;
    // StopPreviewThread has just bumped the generation, so only this job's pictures pass
    // OnPicture's check.
    job.generation = m_pageGeneration;
    job.listGeneration = m_listGeneration;
    // Page 3 covers groups 16..23; with 19 groups only 16, 17 and 18 are copied into the job.
    job.firstGroup = (page - 1) * kCellsPerPage;
    const int last = std::min(page * kCellsPerPage, m_list->Count());
    for (int j = job.firstGroup; j < last; ++j) job.groups.push_back(*m_list->At(j));
    job.plugin = m_plugin;
    // Before the cells are laid out their picture rectangle is empty, and the default 176x132 is
    // used.
    const mfcx::Rect picture = m_cells[0].GetPicture().GetClientRect();
    job.width = picture.IsEmpty() ? kDefaultPictureWidth : picture.Width();
    job.height = picture.IsEmpty() ? kDefaultPictureHeight : picture.Height();
    m_loader->Start(std::move(job));
    m_pageLoading = true;
}

void CDlgPreview::ShowPreviewID(int group)
{
    if (group < 0) return;
    // Group 13 gives 13/8+1 = page 2. A page beyond the count is refused by GoToPage.
    const int page = group / kCellsPerPage + 1;
    // A page still loading is left for the one asked for.
    if (page != m_page) GoToPage(page);
}

void CDlgPreview::SelectPreview(int cell)
{
    // An out-of-range cell or the cell already selected changes nothing.
    if (cell < 0 || cell >= kCellCount || cell == m_selected) return;
    m_cells[m_selected].SetSelected(0);
    m_cells[cell].SetSelected(1);
    m_selected = cell;
}

void CDlgPreview::ChangePage(int page)
{
    if (page == m_page) return;
    // The edit is reset first, so it still shows the current page when GoToPage refuses the page
    // (Next with 0 pages asks for page 0).
    ShowPageInEdit();
    GoToPage(page);
}

void CDlgPreview::OnGo()
{
    bool number = false;
    // Text that is not a number counts as 0 and is clamped to 1; "99" with 5 pages goes to page 5.
    int page = m_pageEdit != nullptr ? m_pageEdit->text().toInt(&number) : 0;
    if (!number) page = 0;
    page = std::clamp(page, 1, std::max(m_pageCount, 1));
    if (page != m_page) GoToPage(page);
    // Rewritten afterwards, so the edit shows the page actually shown.
    ShowPageInEdit();
}

bool CDlgPreview::OnCommand(UINT id, UINT code)
{
    switch (id) {
    case kPreviousPageId:
        // On page 1, Previous asks for page 1, which ChangePage ignores; Next on the last page
        // likewise.
        ChangePage(std::max(m_page - 1, 1));
        return true;
    case kNextPageId:
        ChangePage(std::min(m_page + 1, m_pageCount));
        return true;
    case kFirstPageId:
        ChangePage(1);
        return true;
    case kLastPageId:
        ChangePage(m_pageCount);
        return true;
    case kGoId:
        OnGo();
        return true;
    default:
        return mfcx::Dialog::OnCommand(id, code);
    }
}

void CDlgPreview::OnPreviewClick(WPARAM action, int cell)
{
    if (cell < 0 || cell >= kCellCount) return;
    mfcx::WndCore* main = mfcx::WndCore::FromWidget(window());
    const int group = m_cells[cell].GetGroupIndex();
    if (action == CWndPreview::kClick) {
        SelectPreview(cell);
    } else if (action == CWndPreview::kDblClick) {
        SelectPreview(cell);
        // Only a cell that shows a group (index 0 or more) is played.
        if (group >= 0 && main != nullptr) {
            mfcx::PostMsg(main->GetSafeHwnd(), WM_TOP_BAR_COMMAND, 1114, 0);
            main->SendMsg(WM_PREVIEW_NOTIFY, 1002, group);
        }
    } else if (action == CWndPreview::kRightClick && main != nullptr) {
        // Sent even for an empty cell, whose group index is -1.
        mfcx::PostMsg(main->GetSafeHwnd(), WM_CHANNEL_MENU, static_cast<WPARAM>(group), 0);
    }
}

void CDlgPreview::OnPicture(const PreviewPicture& picture)
{
    if (picture.made) {
        // Kept for its group while the list is the one it was made for.
        const _tagRecGroupItem* item = m_list != nullptr ? m_list->At(picture.group) : nullptr;
        // A made picture is stored only for the list it was made for and only in an entry without
        // a picture yet. Any other made file is deleted, so a second picture for the same group
        // does not pile up.
        if (picture.listGeneration == m_listGeneration && item != nullptr && item->previewPicture[0] == '\0') {
            m_made.insert(picture.path);
            m_list->SetPreviewPicture(picture.group, picture.path);
        } else {
            RemoveFile(picture.path);
        }
    }
    // Only the current load's pictures, for cells on the page, reach the cells.
    if (picture.generation != m_pageGeneration || picture.cell < 0 || picture.cell >= kCellsPerPage) return;
    const _tagRecGroupItem* item = m_list != nullptr ? m_list->At(picture.group) : nullptr;
    if (item == nullptr) return;
    CWndPreview& cell = m_cells[picture.cell];
    // A picture that could not be made leaves the empty picture: the group
    // is still shown and plays.
    if (!picture.path.empty()) cell.LoadImage(picture.path.c_str());
    cell.SetGroupIndex(picture.group);
    cell.SetGroup(item);
    cell.SetReadMarks(m_list->IsDamaged(picture.group), m_list->IsCut(picture.group));
}

void CDlgPreview::OnPageDone(uint64_t generation)
{
    // The end of a stale load is ignored; the newer load keeps the buttons disabled.
    if (generation != m_pageGeneration) return;
    m_pageLoading = false;
    EnablePageButtons(true);
    if (mfcx::WndCore* parent = GetParentWnd()) mfcx::PostMsg(parent->GetSafeHwnd(), WM_PREVIEW_PAGE_DONE);
}

LRESULT CDlgPreview::OnMessage(mfcx::Msg& msg)
{
    switch (msg.message) {
    case WM_PREVIEW_CLICK:
        OnPreviewClick(msg.wParam, static_cast<int>(msg.lParam));
        return 0;
    case WM_PREVIEW_PICTURE:
        // A message without a picture payload is ignored.
        if (const auto* picture = msg.Payload<PreviewPicture>()) OnPicture(*picture);
        return 0;
    case WM_PREVIEW_LOADED:
        OnPageDone(msg.wParam);
        return 0;
    default:
        return mfcx::Dialog::OnMessage(msg);
    }
}
