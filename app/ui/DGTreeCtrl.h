#pragma once

// A tree whose items carry a check image: none (0), unchecked (1), partial
// (2) or checked (3). Checking an item by a click on its box or by the
// space key checks or unchecks its whole subtree (items without a box are
// passed over), and each ancestor then shows checked or unchecked when all
// its boxed children agree, else every ancestor shows partial. Each change
// is sent to the owner window as the check-changed message (wParam the
// item, lParam its new image) while the tree's handler runs, so the owner
// sees the complete new states. A partial item is checked by a click, and
// becomes the selection. The selected item is drawn white on blue.
//
// The owner may also hear of clicks (wParam the item, lParam 1 on its box,
// 0 elsewhere on it) and right clicks (wParam the item, lParam 0); a right
// click selects the item under the cursor, and, off the box, also counts as
// a click.
//
// Thread: the user-interface thread.

#include "WinTypes.h"

#include <QTreeWidget>

namespace mfcx {
class WndCore;
}

class CDGTreeCtrl : public QTreeWidget
{
public:
    enum CheckImage : int
    {
        kNoCheck = 0,
        kUnchecked = 1,
        kPartial = 2,
        kChecked = 3,
    };

    explicit CDGTreeCtrl(QWidget* parent = nullptr);

    // The owner told of check changes, with the message id (0: none sent).
    void SetCheckNotify(mfcx::WndCore* owner, UINT message);
    // The owner's messages for clicks and right clicks (0: none sent); the
    // owner is the one of SetCheckNotify.
    void SetClickNotify(UINT click, UINT rightClick);

    // The item's check image; kNoCheck for a null item.
    static int GetItemCheck(const QTreeWidgetItem* item);
    // Sets the image alone (filling the tree): nothing else changes and
    // nothing is sent.
    static void SetItemImage(QTreeWidgetItem* item, int image);
    // Sets the image; for an image with a box: with `propagate` the
    // subtree's boxes too, then the ancestors follow, then the owner is
    // told.
    void SetItemCheck(QTreeWidgetItem* item, int image, bool propagate);

    // The item a check-changed message names.
    static QTreeWidgetItem* ItemOfMessage(WPARAM wParam) { return reinterpret_cast<QTreeWidgetItem*>(wParam); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Toggle(QTreeWidgetItem* item);
    bool IsOnCheckBox(QTreeWidgetItem* item, const QPoint& point) const;
    void SetChildrenCheck(QTreeWidgetItem* item, int image);
    static void UpdateParentsCheck(QTreeWidgetItem* item, int image);

    void Notify(UINT message, QTreeWidgetItem* item, LPARAM lParam) const;

    mfcx::WndCore* m_owner = nullptr;
    UINT m_checkMessage = 0;
    UINT m_clickMessage = 0;
    UINT m_rightClickMessage = 0;
};
