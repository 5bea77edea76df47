/*
 * Sets Qt tool tips on a dialog's direct child buttons, or on a single window. ButtonText takes
 * the tip text from the first source that fits: the skinned picture button's own text, then the
 * window text of a widget with an mfcx layer, then a Qt button's caption, and last the window
 * title.
 */
#include "TipSmart.h"

#include "CxTovinButton.h"
#include "WndCore.h"

#include <QAbstractButton>
#include <QWidget>

void CTipSmart::AddButtonTips(QWidget* dialog)
{
    m_dialog = dialog;
    if (dialog == nullptr) return;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly))
        button->setToolTip(ButtonText(button));
}

void CTipSmart::AddTip(QWidget* window, const QString* text)
{
    if (window == nullptr) return;
    window->setToolTip(text != nullptr ? *text : ButtonText(window));
}

QString CTipSmart::ButtonText(const QWidget* window)
{
    // The skinned picture buttons keep their text apart from the window's.
    if (const auto* picture = dynamic_cast<const CCxTovinButton*>(window)) return picture->GetText();
    if (const mfcx::WndCore* layer = mfcx::WndCore::FromWidget(const_cast<QWidget*>(window))) return layer->GetWindowText();
    if (const auto* button = qobject_cast<const QAbstractButton*>(window)) return button->text();
    return window->windowTitle();
}
