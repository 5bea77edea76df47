#pragma once

// The files and folders that a search could not read or left out, each with
// its reason: a skinned popup with a list of two columns, opened from the
// preview pages' line that counts them. It keeps its own copy of the list.
//
// Thread: the user-interface thread.

#include "DlgPopupBase.h"
#include "ReadProblems.h"

#include <QTableWidget>

#include <vector>

class CDlgReadProblems : public CDlgPopupBase
{
public:
    static constexpr UINT kListId = 1301;

    explicit CDlgReadProblems(QWidget* parent = nullptr);
    // Fills the list (replacing what it showed).
    void SetProblems(const std::vector<ReadProblem>& problems);
    const QTableWidget& GetList() const { return m_list; }

protected:
    bool OnInitDialog() override;
    void OnSizeClient(int width, int height) override;
    // Esc and the close button hide the list; it is made again next time.
    void OnOK() override {}

private:
    QTableWidget m_list;
};
