/*
 * Keeps the last folder chosen for each dialog kind in a function-local array for the run. Start
 * checks, in order: the given folder, that remembered one, the user's standard folder for Pictures
 * and Reports, then the home folder. Each candidate must still exist as a folder when asked.
 */
#include "DialogFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>

namespace {

std::array<QString, 4>& Remembered()
{
    // Indexed by Kind's value, so the four slots follow the enum's four kinds; made on first use.
    static std::array<QString, 4> folders;
    return folders;
}

QString& RememberedFor(CDialogFolders::Kind kind)
{
    return Remembered()[static_cast<size_t>(kind)];
}

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString CDialogFolders::Start(Kind kind, const QString& given)
{
    if (IsFolder(given)) return QDir::cleanPath(given);
    if (IsFolder(RememberedFor(kind))) return RememberedFor(kind);
    if (kind == Kind::Pictures || kind == Kind::Reports) {
        const QString own = QStandardPaths::writableLocation(
            kind == Kind::Pictures ? QStandardPaths::PicturesLocation : QStandardPaths::DocumentsLocation);
        if (IsFolder(own)) return QDir::cleanPath(own);
    }
    return QDir::homePath();
}

QString CDialogFolders::Proposed(Kind kind, const QString& name)
{
    return QDir(Start(kind)).filePath(name);
}

void CDialogFolders::RememberFile(Kind kind, const QString& file)
{
    // The file's absolute folder is kept, so a relative name is first resolved against the working
    // folder.
    if (!file.isEmpty()) RememberFolder(kind, QFileInfo(file).absolutePath());
}

void CDialogFolders::RememberFolder(Kind kind, const QString& folder)
{
    if (IsFolder(folder)) RememberedFor(kind) = QDir::cleanPath(folder);
}
