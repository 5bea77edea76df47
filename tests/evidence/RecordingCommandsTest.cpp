// Copy and delete of recordings on copies of the demo recordings: only the
// asked channel's file goes, after the group's playback stopped; a group
// left without files leaves the list; a cancelled question, a stale
// request and what is no regular file delete nothing; a copy goes through
// the core and never onto its source; the channel menu's commands.

#include "AppTestSupport.h"
#include "EvidenceTestSupport.h"
#include "RecordingCommands.h"
#include "WindowMessages.h"

#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>

#include <fstream>
#include <optional>

namespace evidencetest {
namespace {

class RecordingFiles : public EvidenceTest
{
protected:
    void SetUp() override
    {
        EvidenceTest::SetUp();
        const fs::path demo = apptest::Demo().recordings.at(0).path;
        // One file holding four channels, and four files of one channel.
        m_shared = DemoGroup(apptest::Demo().recordings.at(0));
        CopyInto(m_shared, demo, {"shared.264", "shared.264", "shared.264", "shared.264"});
        m_apart = m_shared;
        CopyInto(m_apart, demo, {"ch1.264", "ch2.264", "ch3.264", "ch4.264"});
        m_list.Assign({m_shared, m_apart});
        CRecordingCommands::Host host;
        host.shown = &m_list;
        host.mainWnd = m_main.GetSafeHwnd();
        host.pluginName = [] { return "libmerrow_dax.so"; };
        host.stopPlaying = [this](int index) {
            // Playback stops while every file is still there.
            const _tagRecGroupItem* group = m_list.At(index);
            m_stoppedWithFiles.push_back(group != nullptr && fs::exists(group->path[0]));
        };
        host.groupChanged = [this](int index, const _tagRecGroupItem&, const _tagRecGroup& kept) {
            m_list.Update(index, kept);
            m_kept.push_back(kept.count);
        };
        m_commands = std::make_unique<CRecordingCommands>(host);
    }

    void TearDown() override
    {
        CRecordingCommands::SetSaveChooser({});
        EvidenceTest::TearDown();
    }

    void CopyInto(_tagRecGroupItem& group, const fs::path& demo, std::vector<std::string> names)
    {
        for (size_t i = 0; i < names.size(); ++i) {
            const fs::path path = m_files.Path() / names[i];
            if (!fs::exists(path)) fs::copy_file(demo, path);
            std::snprintf(group.path[i], MAX_PATH, "%s", path.c_str());
        }
    }

    std::vector<LPARAM> RemovedFromList()
    {
        EXPECT_TRUE(testsupport::ProcessPosted());
        std::vector<LPARAM> removed;
        for (const auto& seen : m_main.Of(WM_FILE_PANEL_REQUEST)) {
            EXPECT_EQ(seen.wParam, 1032U);
            removed.push_back(seen.lParam);
        }
        return removed;
    }

    int Lines(const QString& box, LangId id) const { return box.count(' ' + Text(id) + '\n'); }

    static std::vector<CDlgCopyProgress*> FindCopyWindows()
    {
        std::vector<CDlgCopyProgress*> windows;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* copy = dynamic_cast<CDlgCopyProgress*>(window)) windows.push_back(copy);
        return windows;
    }

    testsupport::TempDir m_files;
    _tagRecGroupItem m_shared{};
    _tagRecGroupItem m_apart{};
    CRecGroupList m_list;
    apptest::RecordingWnd m_main;
    std::unique_ptr<CRecordingCommands> m_commands;
    std::vector<bool> m_stoppedWithFiles;
    std::vector<int> m_kept;
};

TEST_F(RecordingFiles, DeletesOnlyTheAskedFilesAfterPlaybackStopped)
{
    // Cancelled: nothing goes.
    m_answer = mfcx::kIdCancel;
    m_commands->DeleteAll(1);
    m_commands->DeleteChannel(0, 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_files.Path()), fs::directory_iterator()), 5);
    EXPECT_TRUE(m_stoppedWithFiles.empty());

    // One channel of four files: that file alone; the group keeps three.
    m_answer = mfcx::kIdOk;
    m_boxes.clear();
    m_commands->DeleteChannel(1, 1);
    EXPECT_FALSE(fs::exists(m_files.Path() / "ch2.264"));
    for (const char* name : {"ch1.264", "ch3.264", "ch4.264", "shared.264"}) EXPECT_TRUE(fs::exists(m_files.Path() / name));
    ASSERT_EQ(m_boxes.size(), 2U);
    EXPECT_TRUE(m_boxes[0].contains("ch2.264"));
    EXPECT_FALSE(m_boxes[0].contains("ch1.264"));
    EXPECT_EQ(Lines(m_boxes[1], LangId::FileDeleted), 1);
    ASSERT_EQ(m_list.At(1)->count, 3);
    EXPECT_EQ(m_list.At(1)->channel[1], 2);
    EXPECT_EQ(m_kept, std::vector<int>{3});
    EXPECT_EQ(m_stoppedWithFiles, std::vector<bool>{true});
    EXPECT_TRUE(RemovedFromList().empty());

    // One channel of a file that holds all four: the file once, every slot
    // deleted, the group leaves the list.
    m_boxes.clear();
    m_commands->DeleteChannel(0, 0);
    EXPECT_FALSE(fs::exists(m_files.Path() / "shared.264"));
    ASSERT_EQ(m_boxes.size(), 2U);
    EXPECT_EQ(Lines(m_boxes[1], LangId::FileDeleted), 4);
    EXPECT_EQ(RemovedFromList(), std::vector<LPARAM>{1});

    // All channels of the rest: every file, the group leaves the list.
    m_main.messages.clear();
    m_commands->DeleteAll(1);
    for (const char* name : {"ch1.264", "ch3.264", "ch4.264"}) EXPECT_FALSE(fs::exists(m_files.Path() / name));
    EXPECT_EQ(RemovedFromList(), std::vector<LPARAM>{2});
    EXPECT_EQ(m_stoppedWithFiles.size(), 3U);
}

TEST_F(RecordingFiles, DeletesNothingElse)
{
    // A request that no longer names the group's slot, and a slot past the
    // group's channels, do nothing.
    const RecordingRequest stale{0, 3, m_apart.path[0]};
    m_commands->OnDeleteRequest(CRecordingCommands::kFirstDelete, 1, &stale);
    const RecordingRequest otherFile{0, 0, m_shared.path[0]};
    m_commands->OnDeleteRequest(CRecordingCommands::kFirstDelete, 1, &otherFile);
    m_commands->DeleteChannel(1, 5);
    m_commands->OnDeleteRequest(CRecordingCommands::kFirstDelete, 7, nullptr);
    EXPECT_TRUE(m_boxes.empty());

    // What is no regular file stays: a link (and its target), a recorder
    // disk's virtual path.
    fs::create_symlink(m_files.Path() / "ch1.264", m_files.Path() / "link.264");
    _tagRecGroupItem odd = m_apart;
    std::snprintf(odd.path[0], MAX_PATH, "%s", (m_files.Path() / "link.264").c_str());
    std::snprintf(odd.path[1], MAX_PATH, "Z://2024-03-01/0_1_2.bin");
    m_list.Assign({odd});
    m_commands->DeleteChannel(0, 0);
    m_commands->DeleteChannel(0, 1);
    EXPECT_TRUE(fs::is_symlink(m_files.Path() / "link.264"));
    EXPECT_TRUE(fs::exists(m_files.Path() / "ch1.264"));
    ASSERT_EQ(m_boxes.size(), 4U);
    EXPECT_TRUE(m_boxes[1].contains(Text(LangId::FileNotDeleted)));
    EXPECT_TRUE(m_boxes[3].contains(Text(LangId::FileNotDeleted)));
    EXPECT_EQ(m_list.At(0)->count, 4);
}

TEST_F(RecordingFiles, CopiesThroughTheCoreButNeverOntoTheSource)
{
    const fs::path source = m_apart.path[2];
    const auto size = fs::file_size(source);
    std::vector<QString> proposed;
    QString answer = QString::fromStdString(source.string());
    CRecordingCommands::SetSaveChooser([&](QWidget*, const QString& name) {
        proposed.push_back(name);
        return answer;
    });
    m_commands->CopyChannel(1, 2);
    EXPECT_EQ(proposed, std::vector<QString>{QDir::homePath() + "/ch3.264"}) << "the first copy starts at home";
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::CopyOntoItself)});
    EXPECT_EQ(fs::file_size(source), size);

    // A copy runs on a worker, in a window of its own, and replaces what
    // the user chose to replace; its window goes when it has ended.
    m_boxes.clear();
    const fs::path target = m_output / "copy.264";
    testsupport::WriteFile(target, "an older copy");
    answer = QString::fromStdString(target.string());
    const RecordingRequest request{2, 2, source.string()};
    m_commands->OnCopyRequest(CRecordingCommands::kFirstCopy + 2, 1, &request);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::FileCopied)});
    EXPECT_EQ(testsupport::ReadFile(target), testsupport::ReadFile(source));
    EXPECT_FALSE(m_commands->IsCopying());
    EXPECT_TRUE(testsupport::ProcessPosted());
    EXPECT_TRUE(FindCopyWindows().empty());

    // A copy that cannot be made says so and leaves nothing.
    m_boxes.clear();
    answer = QString::fromStdString((m_output / "missing" / "copy.264").string());
    m_commands->CopyChannel(1, 1);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return !m_boxes.empty(); }));
    EXPECT_EQ(m_boxes, std::vector<QString>{Text(LangId::FileNotCopied) + '\n' + answer});
    EXPECT_EQ(Outputs(), std::vector<std::string>{"copy.264"});

    // Cancelled: nothing. The dialog started where the last copy went.
    m_boxes.clear();
    answer.clear();
    m_commands->CopyChannel(1, 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(proposed.back(), QString::fromStdString((m_output / "ch1.264").string()));
}

// The copy's window as the user meets it, in each language: the file, where
// it goes (shortened in its middle to the row), the bytes copied of the
// whole and Cancel, drawn into screenshots/copy-progress-*.png.
TEST_F(RecordingFiles, TheCopyWindowShowsTheFileWhereItGoesAndTheBytesCopied)
{
    const fs::path source = m_apart.path[0];
    const fs::path target = m_output / std::string(12, 'd') / std::string(40, 'e') / "evidence-copy.264";
    InEachLanguage([&](const char* language) {
        fs::create_directories(target.parent_path());
        std::optional<CRecordingCopy::State> ended;
        CDlgCopyProgress window(
            std::make_unique<CRecordingCopy>("libmerrow_dax.so", source.string(), target.string()),
            [&](CDlgCopyProgress&, CRecordingCopy::State state) { ended = state; });
        ASSERT_TRUE(window.CreateModeless(nullptr));
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return ended.has_value(); }));
        EXPECT_EQ(*ended, CRecordingCopy::State::Copied);
        EXPECT_EQ(Item<QLabel>(window, CDlgCopyProgress::kSourceId)->text(), Text(LangId::CopyingFile) + ": ch1.264");
        const QString where = Item<QLabel>(window, CDlgCopyProgress::kTargetId)->text();
        EXPECT_TRUE(where.startsWith(Text(LangId::CopyTo) + ": /")) << where.toStdString();
        EXPECT_TRUE(where.endsWith("evidence-copy.264")) << where.toStdString();
        const QString size = CDlgCopyProgress::BytesText(fs::file_size(source), fs::file_size(source));
        EXPECT_EQ(Item<QLabel>(window, CDlgCopyProgress::kBytesId)->text(), size);
        EXPECT_EQ(Item<QProgressBar>(window, CDlgCopyProgress::kProgressId)->value(), 1000);
        SaveOnScreens({testsupport::Grab(window)}, "copy-progress", language);
    });

    const struct
    {
        uint64_t copied, total;
        const char* text;
    } sizes[] = {{0, 0, "0 B / 0 B"},
                 {1023, 1536, "1023 B / 1.5 KB"},
                 {3 << 20, uint64_t{5} << 30, "3.0 MB / 5.0 GB"},
                 {uint64_t{1} << 41, uint64_t{1} << 62, "2.0 TB / 4194304.0 TB"}};
    for (const auto& s : sizes) EXPECT_EQ(CDlgCopyProgress::BytesText(s.copied, s.total), s.text);
}

TEST_F(RecordingFiles, TheChannelMenuOffersRemoveCopyAndDelete)
{
    const std::unique_ptr<QMenu> menu = m_commands->BuildChannelMenu(1, nullptr);
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> items = menu->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->data().toUInt(), CRecordingCommands::kRemoveFromList);
    const QList<QAction*> copies = items[1]->menu()->actions();
    const QList<QAction*> deletes = items[2]->menu()->actions();
    ASSERT_EQ(copies.size(), 4);
    ASSERT_EQ(deletes.size(), 5);
    EXPECT_EQ(copies[3]->data().toUInt(), CRecordingCommands::kFirstCopy + 3);
    EXPECT_EQ(copies[3]->text(), Text(LangId::ChannelWord) + "4:ch4.264");
    EXPECT_EQ(deletes[0]->data().toUInt(), CRecordingCommands::kDeleteAll);
    EXPECT_EQ(deletes[1]->data().toUInt(), CRecordingCommands::kFirstDelete);

    items[0]->trigger();
    EXPECT_EQ(RemovedFromList(), std::vector<LPARAM>{2});
    EXPECT_EQ(m_commands->BuildChannelMenu(2, nullptr), nullptr);
}

} // namespace
} // namespace evidencetest
