#pragma once

// The preview pages of the file panel: the recording groups shown, eight to
// a page (four columns, two rows of CWndPreview cells), each cell with the
// picture of its group's first frame and the group's texts, and a page bar
// (first, previous, next and last page, a page number to go to, the page
// and group counts). A click selects a cell; a double click switches the
// main window to the video panel and plays the cell's group; a right click
// on a picture asks the main window for the group's menu.
//
// Pictures are made by a CPreviewLoader worker per page load and stored in
// the group list's entries, so a page shown again, the picker and the copy
// and delete commands find them. Each load has a generation: a page change,
// a new list or a change of the list makes the load running stale, and
// what it still posts is dropped (a picture it made is kept for its group
// when the list has not changed meanwhile, else deleted). Groups added at
// the end of the list change no index: the load running goes on. Pictures this
// dialog made are deleted when the list is replaced and when the dialog
// goes.
//
// The end of a page load is told to the parent (the file panel) as
// WM_PREVIEW_PAGE_DONE; the page buttons are disabled until then.
//
// Thread: the user-interface thread.

#include "ArrangeWindow.h"
#include "CxTovinButton.h"
#include "Dialog.h"
#include "PreviewLoader.h"
#include "ReadProblemsLink.h"
#include "WndPreview.h"

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>

class CRecGroupList;
class QLabel;
class QLineEdit;

class CDlgPreview : public mfcx::Dialog
{
public:
    static constexpr int kCellsPerPage = 8;
    static constexpr int kCellCount = 16; // made; only the first eight are laid out
    static constexpr UINT kFirstCellId = 802;
    static constexpr UINT kPreviousPageId = 1160;
    static constexpr UINT kNextPageId = 1161;
    static constexpr UINT kFirstPageId = 1162;
    static constexpr UINT kLastPageId = 1163;
    static constexpr UINT kGoId = 1164;
    static constexpr UINT kPageEditId = 1173;
    static constexpr UINT kPagesLabelId = 1174;
    static constexpr UINT kPageCountId = 1175;
    static constexpr UINT kGroupsLabelId = 1178;
    static constexpr UINT kGroupCountId = 1179;
    static constexpr UINT kProblemsLinkId = 1180;
    static constexpr int kPageBarHeight = 40;

    explicit CDlgPreview(QWidget* parent = nullptr);
    ~CDlgPreview() override;

    // The list whose groups are shown (not owned; it outlives the dialog or
    // is replaced first); null shows nothing. Stops the load running and
    // shows page 1 of the list's page count; nothing is loaded yet.
    void SetFileList(CRecGroupList* list);
    // The format plug-in that reads the groups, handed to the core when a
    // picture is made (the file panel gives the search session's).
    void SetPluginName(const char* plugin);
    // Every cell shows the empty picture, no group and no texts.
    void ResetCells();
    // Loads the current page again (after the list was filled).
    void LoadPreviewPage();
    // Shows the page that holds the group (the picker's choice).
    void ShowPreviewID(int group);
    // Marks the cell as selected and unmarks the one before.
    void SelectPreview(int cell);
    // The load running is dropped; the cells it had not reached stay empty.
    void StopPreviewThread();
    // Shows the page (1..page count) and starts its load; nothing for a
    // page outside.
    void GoToPage(int page);

    int GetPage() const { return m_page; }
    int GetPageCount() const { return m_pageCount; }
    int GetSelectedCell() const { return m_selected; }
    // A page load was started and its end is not heard yet (the user-
    // interface thread's view: its end message may still be on its way).
    bool IsLoading() const { return m_pageLoading; }
    CWndPreview& GetCell(int index) { return m_cells[index]; }
    // The line that counts the files the last search could not read, at
    // the left of the page bar; null before the window is made.
    CReadProblemsLink* GetProblemsLink() const { return m_problemsLink; }

    // Replaces the maker of preview pictures (tests); see PreviewLoader.h.
    void SetPreviewMaker(PreviewMaker maker);

    // Where the cells and the page bar's controls go in a client rectangle.
    struct Layout
    {
        mfcx::Rect cellArea;                 // arranged 4 x 2
        std::map<UINT, mfcx::Rect> controls; // by control id
    };
    static Layout LayoutFor(const mfcx::Rect& client);

protected:
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnDestroy() override;
    void OnSize(int width, int height) override;
    void OnPaint(mfcx::DC& dc) override;
    bool OnCommand(UINT id, UINT code) override;
    LRESULT OnMessage(mfcx::Msg& msg) override;

private:
    void SetPageText();
    void ShowPageInEdit();
    void EnablePageButtons(bool enable);
    void ChangePage(int page);
    void OnGo();
    void OnPreviewClick(WPARAM action, int cell);
    void OnPicture(const PreviewPicture& picture);
    void OnPageDone(uint64_t generation);
    // The list changed under the dialog (a new list, or a group removed):
    // what is loading is stale.
    void OnListChanged(bool reset);
    // Groups were added at the end of the list, the first at the index.
    void OnGroupsAdded(int first);
    void DeleteMadePictures();
    void DropList();

    std::array<CCxTovinButton, 5> m_pageButtons;
    std::array<CWndPreview, kCellCount> m_cells;
    CArrangeWindow m_arrange;
    QLineEdit* m_pageEdit = nullptr; // child widgets, owned by Qt
    QLabel* m_pageCountLabel = nullptr;
    QLabel* m_groupCountLabel = nullptr;
    CReadProblemsLink* m_problemsLink = nullptr;
    int m_page = 1;
    int m_pageCount = 0;
    int m_selected = 0;

    CRecGroupList* m_list = nullptr; // not owned
    int m_listener = 0;
    std::array<char, 48> m_plugin{};
    std::unique_ptr<CPreviewLoader> m_loader; // made with the window
    PreviewMaker m_maker;
    // Every load and every change of the list takes a new number; a
    // picture is shown only for the current load and kept only for the
    // list it was made for.
    uint64_t m_pageGeneration = 0;
    uint64_t m_listGeneration = 0;
    bool m_pageLoading = false;
    std::set<std::string> m_made;              // pictures this dialog made
};
