#include "PasswordRetry.h"
// TEMPORARY until the settings store's password list lands.
PasswordPrompt SetPasswordPrompt(PasswordPrompt prompt) { return prompt; }
int OpenWithPasswords(const std::function<int(const char* passwords, int count)>& open) { return open(nullptr, 0); }
