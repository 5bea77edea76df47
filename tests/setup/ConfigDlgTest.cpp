// The settings dialog: every option written to its key and shown again
// after a reload, the range checks of the on-screen text places, the
// restart for a new language, map type or map service key, the controls
// that act at once, the hardware-decoding box, and a setting that cannot
// be saved.

#include "ConfigDlg.h"
#include "DlgGoogleKey.h"
#include "HardwareDecoding.h"
#include "Language.h"
#include "PrivateProfile.h"
#include "SetupTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>

namespace {

using setuptest::Item;

class ConfigDialog : public setuptest::SetupDialogs
{
protected:
    void SetUp() override
    {
        SetupDialogs::SetUp();
        SetHardwareDecodingProbe([] { return true; });
    }
    void TearDown() override
    {
        SetHardwareDecodingProbe({});
        SetupDialogs::TearDown();
    }
    int Key(const char* section, const char* key) const
    {
        return static_cast<int>(GetPrivateProfileIntA(section, key, -12345, SettingsFile().c_str()));
    }
    void SetMapTypes()
    {
        testsupport::WriteFile(ConfigFolder() + "MapType.ini",
                               "[CONFIG]\nCOUNT=2\n[MAP_0]\nVALUE=0\nCaption_0=Streets\n"
                               "[MAP_1]\nVALUE=3\nCaption_0=Satellite\n");
    }
};

// The settings dialog over a main window that a restart closes.
struct OverMainWindow
{
    OverMainWindow()
    {
        mainWindow.show();
        dialog.SetMainWindow(&mainWindow);
    }
    QDialog mainWindow;
    CConfigDlg dialog;
};

// A check box, the key it is stored under, and whether the key holds the
// box's inverse ("hide the map" stores ShowMap).
struct CheckKey
{
    UINT id;
    const char* section;
    const char* key;
    bool inverted;
};

constexpr CheckKey kCheckKeys[] = {
    {CConfigDlg::kFixGpsId, "MAP", "FIXGPS", false},
    {CConfigDlg::kTrackGpsId, "MAP", "TRACKGPS", false},
    {CConfigDlg::kHideMapId, "VIDEO", "ShowMap", true},
    {CConfigDlg::kHideCurveId, "VIDEO", "ShowCurve", true},
    {CConfigDlg::kShowBarId, "VIDEO", "ShowBar", false},
    {CConfigDlg::kLoopId, "VIDEO", "LOOP", false},
    {CConfigDlg::kWatermarkId, "VIDEO", "WATERMARK", false},
    {CConfigDlg::kTimeEntryId, "VIDEO", "ShowCtrlInputTime", false},
    {CConfigDlg::kHardwareId, "VIDEO", "Dxva2", false},
    {1025, "VIDEO", "IOALARM", false},
    {1027, "VIDEO", "ACC", false},
    {1028, "VIDEO", "DRIVER", false},
    {1029, "VIDEO", "LICENSENUM", false},
};

// A number field, the value typed and the key it is stored under (the
// driver's place has no range check).
struct NumberKey
{
    UINT id;
    int value;
    const char* key;
};

constexpr NumberKey kNumberKeys[] = {
    {1041, 720, "OSDLEFT"},      {1042, 576, "OSDTOP"},        {1043, 0, "ACCOSDLEFT"},
    {1050, 0, "ACCOSDTOP"},      {1055, 1000, "DRIVEROSDLEFT"}, {1056, 1000, "DRIVEROSDTOP"},
    {1061, 33, "LICENSENUMOSDLEFT"}, {1062, 44, "LICENSENUMOSDTOP"},
};

TEST_F(ConfigDialog, EveryOptionReachesItsKeyAndShowsAgainAfterAReload)
{
    std::map<UINT, bool> flipped;
    {
        CConfigDlg dialog;
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        Save(dialog, "settings.png");
        for (const CheckKey& row : kCheckKeys) {
            auto* box = Item<QCheckBox>(dialog, row.id);
            ASSERT_TRUE(box->isEnabled()) << row.key;
            box->setChecked(!box->isChecked());
            flipped[row.id] = box->isChecked();
        }
        for (const NumberKey& row : kNumberKeys) Item<QSpinBox>(dialog, row.id)->setValue(row.value);
        for (const auto& ids : CConfigDlg::kOsdIds) Item<QComboBox>(dialog, ids.position)->setCurrentIndex(1);
        Item<QComboBox>(dialog, CConfigDlg::kSpeedUnitId)->setCurrentIndex(2);
        testsupport::FileWrites writes(SettingsFile());
        dialog.SendCommand(mfcx::kIdOk);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(writes.Count(), 1) << "one OK, one write of the whole file";
    }
    EXPECT_TRUE(m_messages.empty()) << m_messages.front().toStdString();
    for (const CheckKey& row : kCheckKeys)
        EXPECT_EQ(Key(row.section, row.key), flipped[row.id] != row.inverted ? 1 : 0) << row.key;
    for (const NumberKey& row : kNumberKeys) EXPECT_EQ(Key("VIDEO", row.key), row.value) << row.key;
    for (const char* key : {"OSDPOS", "ACCOSDPOS", "DRIVEROSDPOS", "LICENSENUMOSDPOS"})
        EXPECT_EQ(Key("VIDEO", key), 1) << key;
    EXPECT_EQ(Key("VIDEO", "SPEEDUNIT"), 3);
    EXPECT_EQ(Key("MAP", "TYPE"), 0);
    EXPECT_EQ(CSetting::GetInstance()->m_restartRequested, 0) << "nothing that needs a restart changed";

    // The next start reads what was stored, and the dialog shows it.
    CSetting& reloaded = LoadSettings();
    EXPECT_EQ(reloaded.m_driverOsd.left, 1000);
    EXPECT_EQ(reloaded.GetSpeedUnit(), 3);
    CConfigDlg again;
    ASSERT_TRUE(again.CreateModeless(nullptr));
    for (const CheckKey& row : kCheckKeys) EXPECT_EQ(Item<QCheckBox>(again, row.id)->isChecked(), flipped[row.id]);
    for (const NumberKey& row : kNumberKeys) EXPECT_EQ(Item<QSpinBox>(again, row.id)->value(), row.value);
    EXPECT_EQ(Item<QComboBox>(again, 1115)->currentIndex(), 1);
    EXPECT_EQ(Item<QComboBox>(again, CConfigDlg::kSpeedUnitId)->currentIndex(), 2);
    again.DestroyWindow();
}

// In every language the offsets' labels and units show their whole texts,
// beside their number fields and inside the dialog.
TEST_F(ConfigDialog, TheOffsetsLabelsFitTheirTextsInEveryLanguage)
{
    for (const char* language : {"english", "chinese"}) {
        CLanguage::GetInstance()->SetLanguageFile(ProgramFolder() + "language/" + language);
        ASSERT_EQ(Text(LangId::OffsetX), std::string(language) == "english" ? "X" : "\u6C34\u5E73");
        CConfigDlg dialog;
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        Save(dialog, (std::string("settings-") + language + ".png").c_str());
        const QList<QSpinBox*> numbers = dialog.findChildren<QSpinBox*>();
        int checked = 0;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            const QString text = label->text();
            if (text != Text(LangId::OffsetX) && text != Text(LangId::OffsetY) && text != Text(LangId::Pixels)) continue;
            ++checked;
            const QRect place = label->geometry();
            EXPECT_GE(place.width(), label->fontMetrics().horizontalAdvance(text)) << language;
            EXPECT_LE(place.right(), dialog.width() - 12) << language;
            for (const QSpinBox* number : numbers)
                EXPECT_FALSE(place.intersects(number->geometry())) << language << " " << text.toStdString();
        }
        EXPECT_EQ(checked, 16) << language; // four rows of X, Y and their units
        dialog.DestroyWindow();
    }
}

TEST_F(ConfigDialog, PlacesOutsideThePictureAreRefusedInOrderBeforeAnythingIsWritten)
{
    const QString left = "The horizontal offset must lie between 0 and 720.";
    const QString top = "The vertical offset must lie between 0 and 576.";
    const struct
    {
        std::vector<std::pair<UINT, int>> typed;
        UINT focused;
        QString message;
    } cases[] = {
        {{{1041, 721}}, 1041, left},
        {{{1041, -1}}, 1041, left},
        {{{1042, 577}}, 1042, top},
        {{{1043, 721}}, 1043, left},
        {{{1050, -1}}, 1050, top},
        {{{1050, 900}, {1042, -5}, {1043, 800}}, 1042, top}, // the I/O alarm's top comes before ACC
    };
    const std::string before = testsupport::ReadFile(SettingsFile());
    for (const auto& c : cases) {
        m_messages.clear();
        CConfigDlg dialog;
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        auto* watermark = Item<QCheckBox>(dialog, CConfigDlg::kWatermarkId);
        watermark->setChecked(!watermark->isChecked());
        for (const auto& [id, value] : c.typed) Item<QSpinBox>(dialog, id)->setValue(value);
        dialog.SendCommand(mfcx::kIdOk);
        EXPECT_EQ(m_messages, std::vector<QString>{c.message}) << c.focused;
        EXPECT_EQ(dialog.focusWidget(), mfcx::GetDlgItem(&dialog, c.focused));
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays open";
        dialog.DestroyWindow();
    }
    EXPECT_EQ(testsupport::ReadFile(SettingsFile()), before) << "nothing written";
}

TEST_F(ConfigDialog, ANewLanguageOrMapTypeRestartsTheProgram)
{
    SetMapTypes();
    LoadSettings();
    const struct
    {
        const char* what;
        int language; // combo selection
        int mapType;  // combo selection
        bool restart;
    } cases[] = {
        {"nothing changed", 0, 0, false},
        {"map type", 0, 1, true},
        {"language", 1, 1, true},
    };
    for (const auto& c : cases) {
        CSetting& setting = LoadSettings();
        m_messages.clear();
        OverMainWindow scene;
        ASSERT_TRUE(scene.dialog.CreateModeless(nullptr));
        CConfigDlg& dialog = scene.dialog;
        QDialog& mainWindow = scene.mainWindow;
        Item<QComboBox>(dialog, CConfigDlg::kLanguageId)->setCurrentIndex(c.language);
        auto* mapType = Item<QComboBox>(dialog, CConfigDlg::kMapTypeId);
        ASSERT_EQ(mapType->count(), 2);
        EXPECT_EQ(mapType->itemText(1), "Satellite");
        mapType->setCurrentIndex(c.mapType);
        dialog.SendCommand(mfcx::kIdOk);
        ASSERT_TRUE(testsupport::ProcessPosted());
        EXPECT_EQ(setting.m_restartRequested, c.restart ? 1 : 0) << c.what;
        EXPECT_EQ(m_messages.size(), c.restart ? 1u : 0u) << c.what;
        if (c.restart) {
            EXPECT_EQ(m_messages.front(), Text(LangId::RestartNeeded));
        }
        EXPECT_EQ(mainWindow.isVisible(), !c.restart) << c.what;
        EXPECT_EQ(Key("MAP", "TYPE"), c.mapType == 1 ? 3 : 0) << c.what;
        EXPECT_EQ(Key("LANGUAGE", "LANG"), c.language + 1) << c.what;
    }
    // The key button belongs to map type 0.
    LoadSettings();
    CConfigDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    EXPECT_TRUE(Item<QPushButton>(dialog, CConfigDlg::kMapKeyId)->isHidden());
    dialog.DestroyWindow();
}

TEST_F(ConfigDialog, ANewMapKeyRestartsTheProgram)
{
    const struct
    {
        QString typed;
        std::string stored;
        bool restart;
        QString message;
    } cases[] = {
        {"abc\n123 ", "abc123", true, Text(LangId::RestartNeeded)},
        {"abc123", "abc123", false, ""}, // the same key again
        {QString(300, 'k'), "abc123", false, Text(LangId::MapKeyTooLong)},
        {"", "", false, ""}, // removed
    };
    for (const auto& c : cases) {
        CSetting& setting = LoadSettings();
        m_messages.clear();
        OverMainWindow scene;
        ASSERT_TRUE(scene.dialog.CreateModeless(nullptr));
        CConfigDlg& dialog = scene.dialog;
        QDialog& mainWindow = scene.mainWindow;
        auto* keyButton = Item<QPushButton>(dialog, CConfigDlg::kMapKeyId);
        ASSERT_FALSE(keyButton->isHidden());
        QTimer::singleShot(0, [&] {
            auto* keyDialog = dynamic_cast<CDlgGoogleKey*>(QApplication::activeModalWidget());
            ASSERT_NE(keyDialog, nullptr);
            Item<QPlainTextEdit>(*keyDialog, CDlgGoogleKey::kKeyId)->setPlainText(c.typed);
            if (c.restart) Save(*keyDialog, "map-key.png");
            keyDialog->SendCommand(mfcx::kIdOk);
            if (keyDialog->isVisible()) keyDialog->SendCommand(mfcx::kIdCancel);
        });
        keyButton->click();
        ASSERT_TRUE(testsupport::ProcessPosted());
        EXPECT_EQ(setting.GetGoogleKey(), c.stored) << c.typed.toStdString();
        EXPECT_EQ(setting.m_restartRequested, c.restart ? 1 : 0);
        EXPECT_EQ(dialog.isVisible(), !c.restart) << "a restart ends the settings too";
        EXPECT_EQ(mainWindow.isVisible(), !c.restart);
        EXPECT_EQ(m_messages, c.message.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.message});
        dialog.DestroyWindow();
    }
    EXPECT_EQ(testsupport::ReadFile(SettingsFile()).find("GOOGLE_KEY"), std::string::npos) << "an empty key is removed";
}

// A login in the tile address is named below the map key with its user
// and host (its password is in no text to show), and over http as
// travelling in the clear; without a login there is no note.
TEST_F(ConfigDialog, TheMapKeyDialogNamesALoginInTheTileAddress)
{
    const struct
    {
        const char* address;
        bool note;
        bool inClear;
    } cases[] = {
        {"https://fleet%20one:s3cret@tiles.example.org/{z}/{x}/{y}.png", true, false},
        {"http://fleet%20one:s3cret@tiles.example.org:8080/{z}/{x}/{y}.png", true, true},
        {"https://tiles.example.org/{z}/{x}/{y}.png?key={key}", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        ASSERT_TRUE(WritePrivateProfileStringA("MAP", "TileUrl", c.address, SettingsFile().c_str()));
        LoadSettings();
        for (const std::string language : {"english", "chinese"}) {
            SCOPED_TRACE(language);
            CLanguage::GetInstance()->SetLanguageFile(ProgramFolder() + "language/" + language);
            CDlgGoogleKey dialog;
            ASSERT_TRUE(dialog.CreateModeless(nullptr));
            const auto* note = Item<QLabel>(dialog, CDlgGoogleKey::kLoginNoteId);
            EXPECT_EQ(note->isVisible(), c.note);
            if (c.note) {
                EXPECT_EQ(note->text(), Text(c.inClear ? LangId::MapTileLoginInClear : LangId::MapTileLogin)
                                            .arg("tiles.example.org", "fleet one"));
                EXPECT_LE(note->heightForWidth(note->width()), note->height()) << "the note fits its place";
                EXPECT_GE(note->geometry().top(),
                          Item<QPlainTextEdit>(dialog, CDlgGoogleKey::kKeyId)->geometry().bottom());
                if (c.inClear) Save(dialog, ("map-key-login-" + language + ".png").c_str());
            }
            dialog.DestroyWindow();
        }
    }
}

TEST_F(ConfigDialog, SplitAndPasswordActAtOnceEvenWhenCancelled)
{
    CSetting& setting = *CSetting::GetInstance();
    CSetting::PasswordEntry entry{};
    entry[0] = 'p';
    setting.AddPassword(entry);
    std::vector<int> splits;
    {
        CConfigDlg dialog;
        dialog.SetSplitHandler([&](int wndNum) { splits.push_back(wndNum); });
        ASSERT_TRUE(dialog.CreateModeless(nullptr));
        EXPECT_TRUE(splits.empty()) << "opening applies nothing";
        Item<QComboBox>(dialog, CConfigDlg::kSplitId)->setCurrentIndex(3);
        Item<QComboBox>(dialog, CConfigDlg::kSplitId)->setCurrentIndex(0);
        auto* clear = Item<QPushButton>(dialog, CConfigDlg::kClearPasswordsId);
        ASSERT_TRUE(clear->isEnabled());
        clear->click();
        EXPECT_FALSE(clear->isEnabled());
        dialog.SendCommand(mfcx::kIdCancel);
    }
    EXPECT_EQ(splits, (std::vector<int>{4, 1}));
    EXPECT_FALSE(setting.HasPassword());

    // Without a video view the dialog stores the split itself.
    CConfigDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    EXPECT_FALSE(Item<QPushButton>(dialog, CConfigDlg::kClearPasswordsId)->isEnabled()) << "nothing remembered";
    Item<QComboBox>(dialog, CConfigDlg::kSplitId)->setCurrentIndex(2);
    dialog.SendCommand(mfcx::kIdCancel);
    EXPECT_EQ(Key("VIDEO", "WNDNUM"), 3);
}

TEST_F(ConfigDialog, HardwareDecodingIsOfferedOnlyWhereItWorks)
{
    SetHardwareDecodingProbe([] { return false; });
    CConfigDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    auto* box = Item<QCheckBox>(dialog, CConfigDlg::kHardwareId);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->toolTip(), Text(LangId::NoHardwareDecoder));
    dialog.DestroyWindow();
}

TEST_F(ConfigDialog, ASettingThatCannotBeSavedIsReported)
{
    // A folder where the settings file should be: no write can replace it.
    std::filesystem::remove(SettingsFile());
    std::filesystem::create_directory(SettingsFile());
    CConfigDlg dialog;
    ASSERT_TRUE(dialog.CreateModeless(nullptr));
    dialog.SendCommand(mfcx::kIdOk);
    EXPECT_EQ(m_messages, std::vector<QString>{Text(LangId::SettingsNotSaved)});
    EXPECT_FALSE(dialog.isVisible());
}

} // namespace
