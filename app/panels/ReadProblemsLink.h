#pragma once

// The line under the preview pages that tells how many files the last
// search could not read ("3 files could not be read", "The folder could not
// be read" when that was the folder searched); a click opens the
// list of them with each reason (CDlgReadProblems). Hidden while there are
// none.
//
// Thread: the user-interface thread.

#include "DlgReadProblems.h"
#include "ReadProblems.h"

#include <QLabel>
#include <QPointer>

#include <vector>

class CReadProblemsLink : public QLabel
{
public:
    explicit CReadProblemsLink(QWidget* parent);

    // What the last search left out; an empty list hides the line and the
    // open list.
    void SetProblems(std::vector<ReadProblem> problems);
    const std::vector<ReadProblem>& GetProblems() const { return m_problems; }
    // Opens the list (as a click does); null before the first click.
    void OpenList();
    CDlgReadProblems* GetList() const { return m_list; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<ReadProblem> m_problems;
    // Made at the first click, a window of this one's top-level window,
    // which owns it (destroyed with it, whichever of the two goes first).
    QPointer<CDlgReadProblems> m_list;
};
