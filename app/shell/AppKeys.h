#pragma once

// The keys the program answers wherever they are typed in its main window
// (before the window's own handling): Esc leaves full screen, or else runs
// the main window's cancel (the close question); F11 switches full screen;
// F1 is taken (there is no help); keys typed in the video panel are the
// player's keys (HandlePlayerKey). They act only while no other modal
// window is open. Keys typed into the program's other top-level windows
// are theirs.

#include "WinWindow.h"

#include <QObject>

class CQuendralDlg;
class QKeyEvent;
class QWidget;

// The player's keys, shared by the video panel, the video view and the
// control bar: a key pressed in `focus` becomes a WM_PLAY_CONTROL command
// posted to the video view: Space 1115 (play or pause), PageUp 1149,
// PageDown 1148, Left 1145, Right 1144, Up 5175, Down 5176, M 1125, Ctrl+S
// 1116; Home, End and S are taken without a command. Nothing while the
// focus is a text, date or list field. True when the key was taken.
bool HandlePlayerKey(const QKeyEvent& key, const QWidget* focus, HWND videoView);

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
