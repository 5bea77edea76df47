#pragma once

// A time or date field that takes typed digits as users of any time edit
// expect. A click puts the cursor into a section that already holds all its
// digits ("09"), where the plain field refuses every digit typed; here the
// digit starts that section anew, the next ones complete it and move on to
// the next section. Tab and the arrow keys move between the sections and
// step them as before. Enter takes the typed time and runs the field's
// action, when it has one.
//
// Thread: the user-interface thread.

#include <QDateTimeEdit>

#include <functional>

class CTimeEdit : public QDateTimeEdit
{
public:
    explicit CTimeEdit(QWidget* parent = nullptr) : QDateTimeEdit(parent) {}

    // What Enter does once the typed time is taken; none: Enter goes on to
    // the window, as in the plain field.
    void SetEnterAction(std::function<void()> action) { m_enter = std::move(action); }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_enter;
};
