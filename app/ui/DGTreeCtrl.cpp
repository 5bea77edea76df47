/*
 * Keeps each item's check image in column 0's check-state role; the items are made non-checkable
 * so Qt never toggles them on its own. Mouse and space-key handlers send every toggle through
 * SetItemCheck. SetItemCheck sets the item and, when asked, its boxed descendants, then recomputes
 * the ancestors, then tells the owner. Click, right-click and check messages all go out through
 * Notify, and the delegate supplies the box rectangle that presses are hit-tested against.
 */
#include "DGTreeCtrl.h"

#include "WndCore.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace {

// The check images live in the item's check state, which the view draws as
// a box; the items are not user-checkable, so only this tree changes them.
Qt::CheckState StateOf(int image)
{
    // Any value other than kChecked or kPartial, including out-of-range ones, maps to unchecked.
    return image == CDGTreeCtrl::kChecked ? Qt::Checked
                                          : (image == CDGTreeCtrl::kPartial ? Qt::PartiallyChecked : Qt::Unchecked);
}

// Tells where an item's box is drawn.
class CheckDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The option is taken by value so initStyleOption fills a copy with the index's data before
    // the style measures the indicator.
    QRect CheckRect(QStyleOptionViewItem option, const QModelIndex& index) const
    {
        initStyleOption(&option, index);
        const QWidget* widget = option.widget;
        return widget->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
    }
};

} // namespace

CDGTreeCtrl::CDGTreeCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setItemDelegate(new CheckDelegate(this));
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, QColor(49, 106, 197));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);
}

void CDGTreeCtrl::SetCheckNotify(mfcx::WndCore* owner, UINT message)
{
    m_owner = owner;
    m_checkMessage = message;
}

void CDGTreeCtrl::SetClickNotify(UINT click, UINT rightClick)
{
    m_clickMessage = click;
    m_rightClickMessage = rightClick;
}

void CDGTreeCtrl::Notify(UINT message, QTreeWidgetItem* item, LPARAM lParam) const
{
    // No message goes out without an owner or when the id is 0; the item pointer travels as wParam
    // for ItemOfMessage to recover.
    if (m_owner != nullptr && message != 0) m_owner->SendMsg(message, reinterpret_cast<WPARAM>(item), lParam);
}

int CDGTreeCtrl::GetItemCheck(const QTreeWidgetItem* item)
{
    if (item == nullptr) return kNoCheck;
    const QVariant state = item->data(0, Qt::CheckStateRole);
    // An invalid value is how SetItemImage records kNoCheck.
    if (!state.isValid()) return kNoCheck;
    switch (state.value<Qt::CheckState>()) {
    case Qt::Checked: return kChecked;
    case Qt::PartiallyChecked: return kPartial;
    default: return kUnchecked;
    }
}

void CDGTreeCtrl::SetItemImage(QTreeWidgetItem* item, int image)
{
    if (item == nullptr) return;
    // Auto-tristate is cleared too, so Qt does not derive parent states itself alongside
    // UpdateParentsCheck.
    item->setFlags(item->flags() & ~(Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate));
    item->setData(0, Qt::CheckStateRole, image == kNoCheck ? QVariant() : QVariant(StateOf(image)));
}

void CDGTreeCtrl::SetItemCheck(QTreeWidgetItem* item, int image, bool propagate)
{
    if (item == nullptr) return;
    SetItemImage(item, image);
    // Removing a box stops here: the subtree and ancestors are left alone and nothing is sent.
    if (image == kNoCheck) return;
    if (propagate) SetChildrenCheck(item, image);
    UpdateParentsCheck(item, image);
    Notify(m_checkMessage, item, image);
}

void CDGTreeCtrl::SetChildrenCheck(QTreeWidgetItem* item, int image)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        // An unboxed child stays unboxed, but the recursion still descends, so boxed grandchildren
        // under it are set.
        if (GetItemCheck(child) != kNoCheck) SetItemImage(child, image);
        SetChildrenCheck(child, image);
    }
}

void CDGTreeCtrl::UpdateParentsCheck(QTreeWidgetItem* item, int image)
{
    while (QTreeWidgetItem* parent = item->parent()) {
        bool agree = true;
        for (int i = 0; i < parent->childCount() && agree; ++i) {
            const int sibling = GetItemCheck(parent->child(i));
            // The changed item always agrees, and unboxed siblings are ignored; e.g. A just
            // checked beside B unchecked disagrees, and every ancestor goes partial.
            agree = parent->child(i) == item || sibling == kNoCheck || sibling == image;
        }
        if (!agree) {
            // Once one level disagrees, all higher levels are partial whatever their other
            // children hold, so the climb ends.
            for (QTreeWidgetItem* up = parent; up != nullptr; up = up->parent()) SetItemImage(up, kPartial);
            return;
        }
        // The parent takes the common image and becomes the item for the next level up, until the
        // root.
        SetItemImage(parent, image);
        item = parent;
    }
}

void CDGTreeCtrl::Toggle(QTreeWidgetItem* item)
{
    // Unchecked and partial both become checked; only checked becomes unchecked.
    SetItemCheck(item, GetItemCheck(item) == kChecked ? kUnchecked : kChecked, true);
}

bool CDGTreeCtrl::IsOnCheckBox(QTreeWidgetItem* item, const QPoint& point) const
{
    const QModelIndex index = indexFromItem(item);
    // visualRect gives the row's cell, and the delegate finds the indicator inside it.
    QStyleOptionViewItem option = viewOptions();
    option.rect = visualRect(index);
    return static_cast<const CheckDelegate*>(itemDelegate())->CheckRect(option, index).contains(point);
}

void CDGTreeCtrl::mousePressEvent(QMouseEvent* event)
{
    QTreeWidgetItem* item = itemAt(event->pos());
    // A null item reads as kNoCheck, so short-circuiting keeps IsOnCheckBox from being called with
    // it.
    const bool onBox = GetItemCheck(item) != kNoCheck && IsOnCheckBox(item, event->pos());
    if (event->button() == Qt::RightButton && item != nullptr) {
        setCurrentItem(item);
        if (!onBox) Notify(m_clickMessage, item, 0);
        // The base handler is skipped for right presses, so Qt's own press handling never runs for
        // them.
        Notify(m_rightClickMessage, item, 0);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && onBox) {
        // The press is consumed without the base handler, so a box click neither starts a drag nor
        // expands the item.
        Toggle(item);
        setCurrentItem(item);
        Notify(m_clickMessage, item, 1);
        event->accept();
        return;
    }
    // Off-box left clicks notify with lParam 0 and still reach the base class for selection and
    // expansion.
    if (event->button() == Qt::LeftButton && item != nullptr) Notify(m_clickMessage, item, 0);
    QTreeWidget::mousePressEvent(event);
}

void CDGTreeCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Space) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    // The space key toggles the selected item's box and goes no further.
    QTreeWidgetItem* item = currentItem();
    // Space is consumed even with no current item or an unboxed one.
    if (GetItemCheck(item) != kNoCheck) Toggle(item);
    event->accept();
}
