#pragma once

// The setup dialogs' tests: the dialogs' fixture, the settings read again as
// at the next start, and controls found by id.

#include "ControlId.h"
#include "Dialog.h"
#include "ProgramFolderTest.h"

namespace setuptest {

class SetupDialogs : public testsupport::ProgramFolderTest
{
protected:
    // The store read again from the files, as at the next start.
    static CSetting& LoadSettings()
    {
        CSetting::ReleaseSetting();
        CSetting* setting = CSetting::GetInstance();
        setting->Load({ProgramFolder() + "ZorvanePlayer"}, ProgramFolder());
        return *setting;
    }
    static QString Text(LangId id) { return CLanguage::GetInstance()->GetString(id); }
    std::string SettingsFile() const { return ConfigFolder() + "Player.ini"; }
};

template <typename Control> Control* Item(QWidget& dialog, UINT id)
{
    auto* control = dynamic_cast<Control*>(mfcx::GetDlgItem(&dialog, id));
    EXPECT_NE(control, nullptr) << "control " << id;
    return control;
}

} // namespace setuptest
