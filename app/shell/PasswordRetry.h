#pragma once

// Opening recordings that may be locked by a password: the open is tried
// with the remembered passwords of the settings store, and while the core
// answers 2 (locked) the user is asked for another password and the open is
// tried again with the store's list as the prompt left it. With [PASSWORD]
// SAVE off, nothing stays remembered after the open, whatever its answer.
//
// Thread: the user-interface thread (the settings store and the prompt live
// there). Called on another thread, the open is tried once without
// passwords and the user is never asked.

#include <functional>

// Asks the user for a password for a locked recording; true when one was
// given (the prompt has handed it to the settings store), false to give up.
using PasswordPrompt = std::function<bool()>;

// The prompt from now on (the program's password dialog by default; an
// empty prompt restores it); returns the one it replaces.
PasswordPrompt SetPasswordPrompt(PasswordPrompt prompt);

// Runs open(passwords, count) (consecutive 40-byte entries, null with 0 for
// none) until it answers anything but 2 or the user gives up. Answers the
// last result: 0 opened, 1 failed, 2 locked and not unlocked.
int OpenWithPasswords(const std::function<int(const char* passwords, int count)>& open);
