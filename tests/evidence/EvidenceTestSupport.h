#pragma once

// The evidence tools' tests: the program folder of the tests that play
// through the real core (PlayTestSupport.h), with the built theme for the
// popups' look, the demo group as the main window lists it, the output
// folders in the test's user folders, and the file manager and folder
// picker replaced by recorders.

#include "ControlId.h"
#include "DlgMsgTip.h"
#include "FileManager.h"
#include "PathManager.h"
#include "PlayTestSupport.h"
#include "QtTestSupport.h"
#include "RecGroupItem.h"
#include "Setting.h"

#include <QPainter>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace evidencetest {

namespace fs = std::filesystem;

// The demo recording as a group of its four channels.
inline _tagRecGroupItem DemoGroup(const daxfixture::DemoRecording& recording)
{
    return apptest::GroupOf(recording, {0, 1, 2, 3});
}

inline const _tagRecGroup& Record(const _tagRecGroupItem& item)
{
    return reinterpret_cast<const _tagRecGroup&>(item);
}

// How a copy of the demo recording is damaged.
enum class Damage
{
    CutInHalf,        // its frames cut after half of them, as a card pulled while recording leaves them
    BytesOverwritten, // 1 KiB in the middle of its frames overwritten
};

// A copy of the demo recording in `folder`, damaged, with the length the
// recording was made with.
inline daxfixture::DemoRecording DamagedDemoCopy(const fs::path& folder, Damage damage)
{
    constexpr size_t kFramesStart = 4198400;
    daxfixture::DemoRecording copy = apptest::Demo().recordings.at(0);
    std::string bytes = testsupport::ReadFile(copy.path);
    const size_t middle = kFramesStart + (bytes.size() - kFramesStart) / 2;
    if (damage == Damage::CutInHalf) {
        bytes.resize(middle);
    } else {
        bytes.replace(middle, 1024, std::string(1024, '\x5A'));
    }
    fs::create_directories(folder);
    copy.path = folder / copy.path.filename();
    testsupport::WriteFile(copy.path, bytes);
    return copy;
}

// A folder made under `under` whose path is `bytes` long, of names of at
// most 200 bytes.
inline fs::path FolderOfLength(const fs::path& under, size_t bytes)
{
    fs::path folder = under;
    while (folder.string().size() + 1 + 200 < bytes) folder /= std::string(200, 'd');
    folder /= std::string(bytes - folder.string().size() - 1, 'e');
    fs::create_directories(folder);
    return folder;
}

class EvidenceTest : public apptest::ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The popups' look comes from the built theme.
        CPathManager::ReloadInstance(ZV_BINARY_DIR "/bin/");
        m_output = fs::path(ProgramFolder()) / "out";
        fs::create_directories(m_output);
        CSetting::GetInstance()->SetPath(m_output.string() + "/");
        CSetting::GetInstance()->SetGpsPath(m_output.string() + "/");
        SetFileManagerHandler([this](const std::string& path, bool select) { m_shown.emplace_back(path, select); });
    }

    void TearDown() override
    {
        SetFileManagerHandler({});
        SetFolderPicker({});
        ProgramTest::TearDown();
    }

    // The files of the output folder, by name.
    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_output)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    static void Save(QWidget& window, const char* name)
    {
        fs::create_directories(ZV_BINARY_DIR "/screenshots");
        EXPECT_TRUE(testsupport::Grab(window).save(QString(ZV_BINARY_DIR "/screenshots/") + name));
    }

    // Runs `look` in each language of the program, with no message box and
    // no output left from the run before; English again afterwards. A window
    // `look` makes takes its texts in that language, as the program's do.
    void InEachLanguage(const std::function<void(const char* language)>& look)
    {
        for (const char* language : {"english", "chinese"}) {
            SCOPED_TRACE(language);
            CLanguage::GetInstance()->SetLanguageFile(ProgramFolder() + "language/" + language);
            m_boxes.clear();
            for (const auto& entry : fs::directory_iterator(m_output))
                fs::remove_all(entry);
            look(language);
        }
        CLanguage::GetInstance()->SetLanguageFile(ProgramFolder() + "language/english");
    }

    // A run's end message as the user meets it: its box over the dialog in
    // the middle of screens of 800x600 and 1920x1080, into
    // screenshots/NAME-LANGUAGE-WIDTH.png.
    static void SaveEndMessage(QWidget& dialog, const QString& text, const char* name, const char* language)
    {
        CDlgMsgTip box(MB_OK);
        box.SetMessage(text, QString());
        ASSERT_TRUE(box.CreateModeless(nullptr));
        const QImage tip = testsupport::Grab(box);
        box.DestroyWindow();
        SaveOnScreens({testsupport::Grab(dialog), tip}, name, language);
    }

    // The windows' pictures, each over the one before, in the middle of
    // screens of 800x600 and 1920x1080, into
    // screenshots/NAME-LANGUAGE-WIDTH.png.
    static void SaveOnScreens(const std::vector<QImage>& windows, const char* name, const char* language)
    {
        fs::create_directories(ZV_BINARY_DIR "/screenshots");
        for (const QSize screen : {QSize(800, 600), QSize(1920, 1080)}) {
            QImage shot(screen, QImage::Format_RGB32);
            shot.fill(QColor(48, 48, 48));
            QPainter painter(&shot);
            for (const QImage& window : windows)
                painter.drawImage(QPoint((screen.width() - window.width()) / 2,
                                         (screen.height() - window.height()) / 2),
                                  window);
            painter.end();
            EXPECT_TRUE(shot.save(QString(ZV_BINARY_DIR "/screenshots/%1-%2-%3.png")
                                      .arg(QString::fromUtf8(name), QString::fromUtf8(language))
                                      .arg(screen.width())));
        }
    }

    template <typename Control> static Control* Item(QWidget& dialog, UINT id)
    {
        auto* control = dynamic_cast<Control*>(mfcx::GetDlgItem(&dialog, id));
        EXPECT_NE(control, nullptr) << "control " << id;
        return control;
    }

    static QString Text(LangId id) { return CLanguage::GetInstance()->GetString(id); }

    fs::path m_output;
    std::vector<std::pair<std::string, bool>> m_shown; // what the file manager was asked to show
};

} // namespace evidencetest
