/*
 * Asks the UDisks2 service on the system bus to open a block device through OpenForBackup and
 * returns the descriptor it passes back. The device path is resolved to its kernel name, which is
 * escaped into the service's object path, and disks that sysfs shows as fixed internal ones are
 * turned away before any bus traffic. Each call makes its own private connection and message,
 * released by the unique_ptr deleters on every return. The call blocks until the reply arrives or
 * the timeout ends.
 */
#include "DiskService.h"

#include "DebugTrace.h"
#include "SysfsText.h"

#include <cstdlib>
#include <dbus/dbus.h>
#include <memory>

namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kBlockInterface = "org.freedesktop.UDisks2.Block";
constexpr const char* kObjectBase = "/org/freedesktop/UDisks2/block_devices/";
// The consent dialog waits for the user.
constexpr int kTimeoutMs = 120000;

struct ConnectionClose
{
    void operator()(DBusConnection* connection) const
    {
        // A private connection must be closed before its last reference is dropped.
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
};
struct MessageUnref
{
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};

// A DBusError freed with the object.
struct BusError
{
    BusError() { dbus_error_init(&error); }
    ~BusError() { dbus_error_free(&error); }
    BusError(const BusError&) = delete;
    BusError& operator=(const BusError&) = delete;
    DBusError error;
};

// The device's kernel name: its path after "/dev/", links resolved; empty
// for anything else.
std::string KernelName(const std::string& devicePath)
{
    std::string path = devicePath;
    // Resolves links such as the ones under /dev/disk; if that fails, the path is used as given.
    if (char* resolved = realpath(devicePath.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    const std::string prefix = "/dev/";
    // Refuses paths outside /dev, "/dev/" alone, and nodes in sub-folders: "/dev/sdb" gives "sdb",
    // while "/dev/mapper/x" gives an empty name.
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size() ||
        path.find('/', prefix.size()) != std::string::npos)
        return {};
    return path.substr(prefix.size());
}

// A disk the system knows as fixed inside the machine (not removable, not
// on USB, no loop device): never asked about, so that looking for recorder
// disks does not ask for consent to read the system's own disks.
bool FixedInternalDisk(const std::string& name)
{
    std::error_code error;
    const std::filesystem::path device =
        std::filesystem::canonical(std::filesystem::path("/sys/class/block") / name, error);
    // An unresolvable name, a loop device or a USB path does not count as fixed, so the service
    // may be asked about it.
    if (error || name.compare(0, 4, "loop") == 0 || device.string().find("/usb") != std::string::npos)
        return false;
    // A partition's folder lies inside its disk's, so the parent's flag covers partitions; the
    // disk counts as fixed only when neither reads "1".
    return ReadFirstLine(device / "removable") != "1" && ReadFirstLine(device.parent_path() / "removable") != "1";
}

} // namespace

std::string DiskServiceObjectPath(const std::string& devicePath)
{
    const std::string name = KernelName(devicePath);
    if (name.empty()) return {};
    std::string object = kObjectBase;
    for (const char c : name) {
        // For example "dm-0" becomes "dm_2d0", since '-' is byte 0x2d.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            object += c;
        } else {
            static const char kHex[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            // The high four bits, then the low four, as lowercase hex.
            object += {'_', kHex[byte >> 4], kHex[byte & 15]};
        }
    }
    return object;
}

CFileDescriptor OpenThroughDiskService(const std::string& devicePath)
{
    const std::string object = DiskServiceObjectPath(devicePath);
    // Both checks run before any bus traffic, so a fixed disk never triggers a consent dialog.
    if (object.empty() || FixedInternalDisk(KernelName(devicePath))) return {};
    BusError error;
    // A private connection: libdbus's shared one belongs to the program.
    std::unique_ptr<DBusConnection, ConnectionClose> bus(dbus_bus_get_private(DBUS_BUS_SYSTEM, &error.error));
    if (!bus) {
        DebugTrace("disk service: no system bus (%s)", error.error.message != nullptr ? error.error.message : "");
        return {};
    }
    // libdbus has bus connections end the process when the bus goes away; turning that off keeps
    // the program running.
    dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
    std::unique_ptr<DBusMessage, MessageUnref> call(
        dbus_message_new_method_call(kService, object.c_str(), kBlockInterface, "OpenForBackup"));
    if (!call) return {};
    // Lets the authorization agent prompt the user during this call instead of refusing at once.
    dbus_message_set_allow_interactive_authorization(call.get(), TRUE);
    DBusMessageIter arguments;
    DBusMessageIter options;
    dbus_message_iter_init_append(call.get(), &arguments);
    // OpenForBackup takes an options dictionary; opening and closing the container appends an
    // empty one.
    if (!dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options) ||
        !dbus_message_iter_close_container(&arguments, &options))
        return {};
    std::unique_ptr<DBusMessage, MessageUnref> reply(
        dbus_connection_send_with_reply_and_block(bus.get(), call.get(), kTimeoutMs, &error.error));
    int fd = -1;
    // The reply must carry a Unix descriptor, which the caller then owns and hands on to the
    // CFileDescriptor.
    if (!reply || !dbus_message_get_args(reply.get(), &error.error, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID)) {
        DebugTrace("disk service: %s not opened (%s)", devicePath.c_str(),
                   error.error.message != nullptr ? error.error.message : "");
        return {};
    }
    return CFileDescriptor(fd);
}
