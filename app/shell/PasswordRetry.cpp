#include "PasswordRetry.h"

#include "Dialog.h"
#include "DlgPassword.h"
#include "Setting.h"

#include <QCoreApplication>
#include <QThread>

#include <cstring>
#include <vector>

namespace {

PasswordPrompt& CurrentPrompt()
{
    static PasswordPrompt prompt;
    return prompt;
}

bool AskWithDialog()
{
    CDlgPassword dialog;
    return dialog.DoModal() == mfcx::kIdOk;
}

bool OnUserInterfaceThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// One open with a copy of the store's list: the prompt may replace the
// store's list while the core still holds the pointer it was given.
int OpenWithStoredPasswords(const std::function<int(const char*, int)>& open)
{
    const CSetting* setting = CSetting::GetInstance();
    const int count = setting->GetPasswordCount();
    std::vector<char> list;
    if (count > 0 && setting->GetPasswordList() != nullptr) {
        list.assign(setting->GetPasswordList(), setting->GetPasswordList() + count * sizeof(CSetting::PasswordEntry));
    }
    const int result = open(list.empty() ? nullptr : list.data(), list.empty() ? 0 : count);
    // Passwords never linger in freed memory.
    volatile char* bytes = list.data();
    for (size_t i = 0; i < list.size(); ++i) bytes[i] = 0;
    return result;
}

} // namespace

PasswordPrompt SetPasswordPrompt(PasswordPrompt prompt)
{
    PasswordPrompt previous = std::move(CurrentPrompt());
    CurrentPrompt() = std::move(prompt);
    return previous;
}

int OpenWithPasswords(const std::function<int(const char* passwords, int count)>& open)
{
    if (!OnUserInterfaceThread()) return open(nullptr, 0);
    int result = OpenWithStoredPasswords(open);
    while (result == 2) {
        const PasswordPrompt& prompt = CurrentPrompt();
        if (!(prompt ? prompt() : AskWithDialog())) break;
        result = OpenWithStoredPasswords(open);
    }
    // Unless the user asked to remember it, no password outlives the open.
    CSetting* setting = CSetting::GetInstance();
    if (setting->GetPasswordSave() == 0) setting->ClearPasswords();
    return result;
}
