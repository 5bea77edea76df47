// The language texts: look-up, what is kept and what is read again, and
// the shipped language files against the table of ids the program uses.

#include "ExcelSheet.h"
#include "GPSExport.h"
#include "IniFile.h"
#include "QtTestSupport.h"
#include "QtTexts.h"
#include "ReadProblemText.h"
#include "ShellTestSupport.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <thread>

namespace {

using testsupport::WriteFile;

class Texts : public testsupport::UserFoldersTest
{
protected:
    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = Home().Path() / name;
        WriteFile(path, bytes);
        return path.string();
    }
};

TEST_F(Texts, LookUpByIdWithMissingTextsEmpty)
{
    CLanguage& texts = *CLanguage::GetInstance();
    EXPECT_EQ(texts.GetString(LangId::Ok), "") << "no file set";
    const std::string file = Write("english", "[STRING]\n10001=OK\n10003=\n10005 = Zorvane Player \n");
    EXPECT_EQ(texts.SetLanguageFile(file), 1);
    struct Case
    {
        LangId id;
        QString text;
    };
    const Case cases[] = {
        {LangId::Ok, "OK"}, {LangId::Cancel, ""}, {LangId::AppTitle, "Zorvane Player"}, {LangId::Play, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(texts.GetString(c.id), c.text) << static_cast<int>(c.id);
    QString kept = "before";
    EXPECT_EQ(texts.Lookup(LangId::Play, kept), 0);
    EXPECT_EQ(kept, "before") << "a missing text leaves the out text alone";
}

TEST_F(Texts, FoundTextsAreKeptAndMissingOnesReadAgain)
{
    CLanguage& texts = *CLanguage::GetInstance();
    const std::string file = Write("english", "[STRING]\n10001=OK\n10003=\n");
    ASSERT_EQ(texts.SetLanguageFile(file), 1);
    EXPECT_EQ(texts.GetString(LangId::Ok), "OK");
    EXPECT_EQ(texts.GetString(LangId::Cancel), "");

    Write("english", "[STRING]\n10001=Okay\n10003=Cancel\n");
    EXPECT_EQ(texts.GetString(LangId::Ok), "OK") << "a found text is kept";
    EXPECT_EQ(texts.GetString(LangId::Cancel), "Cancel") << "an empty text was not kept";

    EXPECT_EQ(texts.SetLanguageFile(file), 0) << "the same file";
    EXPECT_EQ(texts.GetString(LangId::Ok), "OK");
    EXPECT_EQ(texts.SetLanguageFile(file + ".missing"), 0);
    EXPECT_EQ(texts.GetString(LangId::Ok), "OK") << "a missing file changes nothing";

    const std::string chinese = Write("chinese", "[STRING]\n10001=确定\n");
    EXPECT_EQ(texts.SetLanguageFile(chinese), 1);
    EXPECT_EQ(texts.GetString(LangId::Ok), "确定") << "another file is read afresh";
}

TEST_F(Texts, FilesOfEitherEncodingAndLongTexts)
{
    CLanguage& texts = *CLanguage::GetInstance();
    // UTF-16LE with a byte-order mark.
    const std::u16string text = u"\uFEFF[STRING]\r\n10001=\u786E\u5B9A\r\n";
    std::string bytes;
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    ASSERT_EQ(texts.SetLanguageFile(Write("utf16", bytes)), 1);
    EXPECT_EQ(texts.GetString(LangId::Ok), QString::fromUtf8("确定"));

    // Longer than 258 characters: cut there, never inside a character.
    const std::string longText(300, 'x');
    const std::string emoji = std::string(257, 'y') + "\xF0\x9F\x98\x80" + "zz"; // a pair at 257..258
    ASSERT_EQ(texts.SetLanguageFile(Write("long", "[STRING]\n10001=" + longText + "\n10003=" + emoji + "\n")),
              1);
    EXPECT_EQ(texts.GetString(LangId::Ok).size(), 258);
    EXPECT_EQ(texts.GetString(LangId::Cancel), QString(257, 'y'));
}

TEST_F(Texts, LookUpFromManyThreadsAtOnce)
{
    CLanguage& texts = *CLanguage::GetInstance();
    ASSERT_EQ(texts.SetLanguageFile(Write("english", "[STRING]\n10001=OK\n10003=Cancel\n")), 1);
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                if (texts.GetString(i % 2 ? LangId::Ok : LangId::Cancel) != (i % 2 ? "OK" : "Cancel"))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

// The ids of the table, read from its header: every id the code can ask for.
std::vector<int> TableIds()
{
    std::ifstream header(ZV_SOURCE_DIR "/app/shell/LanguageIds.h");
    std::string text((std::istreambuf_iterator<char>(header)), std::istreambuf_iterator<char>());
    const size_t begin = text.find("enum class LangId");
    const size_t end = text.find("};", begin);
    std::vector<int> ids;
    if (begin == std::string::npos || end == std::string::npos) return ids;
    const std::string body = text.substr(begin, end - begin);
    const std::regex entry(R"(\w+\s*=\s*(\d+)\s*,)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), entry); it != std::sregex_iterator(); ++it)
        ids.push_back(std::stoi((*it)[1]));
    return ids;
}

// The printf directives of a text, in order.
std::string Directives(const std::string& text)
{
    std::string directives;
    const std::regex directive(R"(%[-+ 0#]*\d*(?:\.\d+)?[a-zA-Z%])");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), directive); it != std::sregex_iterator();
         ++it)
        directives += it->str();
    return directives;
}

// What the readers report is worded in the user's language: every reason
// code in each shipped language, with its figures in place, and never the
// English of the logs in the Chinese window.
TEST_F(Texts, EveryReadReasonIsWordedInEachLanguage)
{
    CLanguage& texts = *CLanguage::GetInstance();
    const std::string folder = ZV_SOURCE_DIR "/language/";
    for (int code = static_cast<int>(ReasonCode::None) + 1; code < static_cast<int>(ReasonCode::Count); ++code) {
        for (const std::vector<int64_t>& figures : {std::vector<int64_t>{}, std::vector<int64_t>{2100, 9000, 7}}) {
            const ReadReason reason{static_cast<ReasonCode>(code), figures, "video"};
            ASSERT_EQ(texts.SetLanguageFile(folder + "english"), 1);
            const QString english = ReadReasonText(reason);
            ASSERT_EQ(texts.SetLanguageFile(folder + "chinese"), 1);
            const QString chinese = ReadReasonText(reason);
            EXPECT_FALSE(english.isEmpty()) << code;
            EXPECT_FALSE(chinese.isEmpty()) << code;
            EXPECT_NE(english, chinese) << code;
            EXPECT_FALSE(english.contains('%') || chinese.contains('%')) << english.toStdString();
        }
    }
    ASSERT_EQ(texts.SetLanguageFile(folder + "english"), 1);
    EXPECT_EQ(ReadReasonText({ReasonCode::CutShort, {2100}}), "cut short: 2.1 s of pictures remain");
    ReadProblem unreadable{ReadProblemKind::Unreadable, "/r/a.264", 0, 0, EACCES, {}};
    EXPECT_EQ(ReadProblemLine(unreadable), "/r/a.264: cannot be read: permission denied");
}

// Whether the text holds a word of Latin letters: none of the words the
// program shows a Chinese user may be English (a recorder's format name
// such as GPS or KML, in capitals, stands in any language).
bool HasEnglishWord(const QString& text)
{
    return text.contains(QRegularExpression(QStringLiteral("[A-Za-z]*[a-z][A-Za-z]*")));
}

// The failures of an export and the errors of the system are worded in each
// language, never with the system's or a library's own English.
TEST_F(Texts, EveryExportFailureAndSystemErrorIsWordedInEachLanguage)
{
    CLanguage& texts = *CLanguage::GetInstance();
    const std::string folder = ZV_SOURCE_DIR "/language/";
    std::vector<std::function<QString()>> wordings;
    for (int code = static_cast<int>(SheetFailure::Code::None) + 1;
         code <= static_cast<int>(SheetFailure::Code::RowsLost); ++code) {
        for (const int error : {0, ENOSPC}) {
            wordings.emplace_back([=] {
                return SheetFailureText({static_cast<SheetFailure::Code>(code), error, 2100});
            });
        }
    }
    // Those the program words itself, and some it leaves to a number.
    for (const int error : {EINVAL, ENAMETOOLONG, EACCES, ENOENT, ELOOP, EIO, ENOSPC, EDQUOT, EROFS, EEXIST,
                            EFBIG, ENOMEM, EMFILE, EBUSY, EISDIR, EPROTO, EXDEV, 9999})
        wordings.emplace_back([=] { return ReadErrorWords(error); });
    wordings.emplace_back([] { return WriteErrorWords(ENAMETOOLONG); });
    for (const auto& words : wordings) {
        ASSERT_EQ(texts.SetLanguageFile(folder + "english"), 1);
        const QString english = words();
        ASSERT_EQ(texts.SetLanguageFile(folder + "chinese"), 1);
        const QString chinese = words();
        EXPECT_FALSE(english.isEmpty());
        EXPECT_NE(english, chinese);
        EXPECT_FALSE(HasEnglishWord(chinese)) << chinese.toStdString();
        EXPECT_FALSE(english.contains('%') || chinese.contains('%')) << english.toStdString();
    }
    // A disk with no room left and a user with no share left are told apart.
    EXPECT_NE(ReadErrorWords(ENOSPC), ReadErrorWords(EDQUOT));
    EXPECT_NE(WriteErrorWords(ENAMETOOLONG), ReadErrorWords(ENAMETOOLONG))
        << "outputs are not held to 259 bytes";
}

// Qt's own windows the program shows (its file and print dialogs, their
// questions' buttons, the edit menus of text fields) ask only for texts the
// language file holds, and get them in the user's language.
TEST_F(Texts, QtsOwnWindowsSpeakTheProgramsLanguage)
{
    // What Qt asks for that the program's texts do not answer (installed
    // first, so asked last). Key names and keys, the layout direction, the
    // names of forms within the dialogs and of paper sizes (the same in
    // every language) are no shown texts; the screenshots' writer is the
    // test's.
    class Unanswered final : public QTranslator
    {
    public:
        bool isEmpty() const override { return false; }
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            const std::string_view c(context);
            const std::string_view s(source);
            if (c != "QShortcut" && c != "QGuiApplication" && c != "QImageWriter" && c != "QPageSize" &&
                s != "Form" && s != "..." && !s.starts_with("Alt+"))
                m_asked.insert(std::string(context) + ": " + source);
            return {};
        }
        mutable std::set<std::string> m_asked;
    };
    Unanswered unanswered;
    CQtTexts texts;
    QCoreApplication::installTranslator(&unanswered);
    QCoreApplication::installTranslator(&texts);
    std::vector<QString> shown;
    const auto collect = [&](QWidget& window) {
        for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
            shown.push_back(button->text());
        for (const QLabel* label : window.findChildren<QLabel*>())
            shown.push_back(label->text());
        for (const QHeaderView* header : window.findChildren<QHeaderView*>()) {
            for (int column = 0; column < header->count(); ++column)
                shown.push_back(header->model()->headerData(column, Qt::Horizontal).toString());
        }
    };
    std::filesystem::create_directories(ZV_BINARY_DIR "/screenshots");
    for (const std::string language : {"english", "chinese"}) {
        CLanguage::GetInstance()->SetLanguageFile(ZV_SOURCE_DIR "/language/" + language);
        for (const QFileDialog::FileMode mode : {QFileDialog::AnyFile, QFileDialog::Directory}) {
            QFileDialog dialog(nullptr, QString(), QString::fromStdString(Home().Path().string()));
            dialog.setOption(QFileDialog::DontUseNativeDialog);
            dialog.setFileMode(mode);
            dialog.setAcceptMode(mode == QFileDialog::AnyFile ? QFileDialog::AcceptSave
                                                              : QFileDialog::AcceptOpen);
            dialog.setViewMode(QFileDialog::Detail);
            dialog.show();
            ASSERT_TRUE(testsupport::ProcessPosted());
            if (language == "chinese") collect(dialog);
            for (const QSize size : {QSize(800, 600), QSize(1920, 1080)}) {
                dialog.resize(size);
                ASSERT_TRUE(testsupport::ProcessPosted());
                EXPECT_TRUE(dialog.grab().save(
                    QStringLiteral(ZV_BINARY_DIR "/screenshots/qt-file-dialog-%1-%2-%3.png")
                        .arg(mode == QFileDialog::AnyFile ? "save" : "folder")
                        .arg(QString::fromStdString(language))
                        .arg(size.width())));
            }
        }
    }
    QLineEdit line;
    std::unique_ptr<QMenu> lineMenu(line.createStandardContextMenu());
    QPlainTextEdit plain;
    std::unique_ptr<QMenu> plainMenu(plain.createStandardContextMenu());
    for (const QMenu* menu : {lineMenu.get(), plainMenu.get()})
        for (const QAction* action : menu->actions())
            shown.push_back(action->text());
    QPrinter printer;
    QPrintDialog print(&printer);
    print.show();
    ASSERT_TRUE(testsupport::ProcessPosted());
    collect(print);
    QCoreApplication::removeTranslator(&texts);
    QCoreApplication::removeTranslator(&unanswered);

    for (const std::string& asked : unanswered.m_asked)
        ADD_FAILURE() << "unanswered: " << asked;
    for (const QString& text : shown) {
        // A path, a file name or a format stands as it is.
        QString words = text;
        words.remove(QString::fromStdString(Home().Path().string()))
            .remove(QRegularExpression("\\(\\*[^)]*\\)"));
        words.remove(QRegularExpression("\\t.*$")); // a menu entry's keys
        EXPECT_FALSE(HasEnglishWord(words)) << text.toStdString();
    }
}

TEST(ShippedTexts, EveryLanguageHoldsEveryIdOfTheTable)
{
    const std::vector<int> ids = TableIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<int>(LangId::AppTitle)), ids.end())
        << "the table was read";
    const std::string folder = ZV_SOURCE_DIR "/language/";
    const std::optional<CIniFile> english = CIniFile::Load(folder + "english");
    ASSERT_TRUE(english.has_value());
    for (const char* language : {"english", "chinese"}) {
        SCOPED_TRACE(language);
        const std::optional<CIniFile> file = CIniFile::Load(folder + language);
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->GetEncoding(), CIniFile::Encoding::Utf8);
        for (int id : ids) {
            const std::optional<std::string> text = file->GetValue("STRING", std::to_string(id));
            EXPECT_TRUE(text.has_value() && !text->empty()) << "no text for " << id;
            // A text that is formatted takes the same values in every language.
            if (text) {
                EXPECT_EQ(Directives(*text),
                          Directives(english->GetValue("STRING", std::to_string(id)).value_or("")))
                    << id;
            }
        }
    }
}

TEST(ShippedTexts, TheShippedSettingsNameShippedLanguages)
{
    const std::optional<CIniFile> player = CIniFile::Load(ZV_SOURCE_DIR "/app/defaults/Player.ini");
    ASSERT_TRUE(player.has_value());
    const int count = std::stoi(player->GetValue("LANGUAGE", "COUNT").value_or("0"));
    ASSERT_GE(count, 2);
    for (int n = 1; n <= count; ++n) {
        const std::string name = player->GetValue("LANGUAGE", "FILE" + std::to_string(n)).value_or("");
        EXPECT_TRUE(std::filesystem::is_regular_file(ZV_SOURCE_DIR "/language/" + name)) << name;
        for (int l = 1; l <= count; ++l)
            EXPECT_TRUE(
                player->GetValue("LANGUAGE", "NAME" + std::to_string(l) + std::to_string(n)).has_value());
    }
    EXPECT_EQ(player->GetValue("LANGUAGE", "FILE1"), "english") << "English is the default language";
}

} // namespace
