/*
 * Shows files and opens folders in the desktop's file manager, and picks folders, each through a
 * replaceable handler kept in a function-local static. When a handler is set, ShowInFileManager
 * and OpenInFileManager only pass the path to it. Otherwise a file goes to the file manager over
 * the session bus, with its folder opened as the fallback. PickFolder uses the picker or the
 * folder dialog, and it ends any chosen folder with '/'.
 */
#include "FileManager.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

#include <utility>

namespace {

const QString kService = QStringLiteral("org.freedesktop.FileManager1");

// Empty until SetFileManagerHandler stores one; while it is empty, the desktop is used.
FileManagerHandler& Handler()
{
    static FileManagerHandler handler;
    return handler;
}

FolderPicker& Picker()
{
    static FolderPicker picker;
    return picker;
}

std::string FolderOf(const std::string& file)
{
    const size_t slash = file.rfind('/');
    // "/a/b/c.mp4" gives "/a/b/"; a name without a slash gives ".", the current folder.
    return slash == std::string::npos ? std::string(".") : file.substr(0, slash + 1);
}

// Asks a file manager to show the file selected; false when none offers
// the interface. The call is sent without waiting for the answer, so a
// slow file manager never holds the window.
bool AskFileManager(const std::string& file)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || bus.interface() == nullptr) return false;
    const QDBusConnectionInterface* names = bus.interface();
    // A file manager counts as offering the interface when it is running or when the bus can start
    // it on demand.
    const bool offered = names->isServiceRegistered(kService).value() ||
                         names->activatableServiceNames().value().contains(kService);
    if (!offered) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       kService, QStringLiteral("ShowItems"));
    // ShowItems takes a list of file URIs and a startup id, which is sent empty here.
    call << QStringList{QUrl::fromLocalFile(QString::fromStdString(file)).toString()} << QString();
    return bus.send(call);
}

} // namespace

void ShowInFileManager(const std::string& file)
{
    if (file.empty()) return;
    if (Handler()) {
        Handler()(file, true);
        return;
    }
    // When no file manager takes the call, the file's folder is opened instead, with nothing
    // selected.
    if (!AskFileManager(file)) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(FolderOf(file))));
}

void OpenInFileManager(const std::string& folder)
{
    if (folder.empty()) return;
    if (Handler()) {
        Handler()(folder, false);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

FileManagerHandler SetFileManagerHandler(FileManagerHandler handler)
{
    // The new handler is stored and the previous one handed back, so a test can restore it.
    return std::exchange(Handler(), std::move(handler));
}

std::string PickFolder(QWidget* parent, const std::string& start)
{
    std::string chosen = Picker() ? Picker()(parent, start)
                                  : QFileDialog::getExistingDirectory(parent, QString(), QString::fromStdString(start))
                                        .toStdString();
    // A cancelled dialog gives an empty string, which stays empty; "/media/x" becomes "/media/x/".
    if (!chosen.empty() && chosen.back() != '/') chosen += '/';
    return chosen;
}

FolderPicker SetFolderPicker(FolderPicker picker)
{
    return std::exchange(Picker(), std::move(picker));
}
