#pragma once

// The keys the program answers wherever they are typed in its main window
// (before the window's own handling): Esc runs the main window's cancel,
// F1 is taken (there is no help), F11 and Space belong to the video panel
// (taken, and passed to it once it exists). They act only while no other
// modal window is open, and Space typed into a text field stays there.
// Keys typed into the program's other top-level windows are theirs.

#include <QObject>

class CQuendralDlg;

class CAppKeys final : public QObject
{
public:
    // Watches the application's key presses from now on.
    explicit CAppKeys(CQuendralDlg& mainWnd);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CQuendralDlg& m_mainWnd;
};
