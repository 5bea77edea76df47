// Disks opened through the disk service: a stand-in of the service on a
// private bus hands out a descriptor of an image file for the one device it
// knows, the way the real service hands out one of a block device after the
// user's consent.

#include "DiskDevice.h"
#include "DiskService.h"
#include "TestSupport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <dbus/dbus.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp so the daemon runs with this process's environment.
extern char** environ;

namespace {

constexpr const char* kKnownDevice = "/dev/zv-stand-in0";
constexpr const char* kKnownObject = "/org/freedesktop/UDisks2/block_devices/zv_2dstand_2din0";

// Gives every wait in this file the same bound for testsupport::WaitUntil.
bool WaitFor(const std::function<bool()>& condition)
{
    return testsupport::WaitUntil(condition, 30000);
}

// A bus daemon of its own, at a socket in a temporary folder.
class PrivateBus
{
public:
    PrivateBus()
    {
        const std::string socket = (m_dir.Path() / "bus").string();
        m_address = "unix:path=" + socket;
        const std::string addressArgument = "--address=" + m_address;
        std::vector<char*> argv = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--session"),
                                   const_cast<char*>(addressArgument.c_str()), const_cast<char*>("--nofork"),
                                   const_cast<char*>("--nopidfile"), nullptr};
        // A failed spawn leaves m_pid at -1, so Ready stays false and the destructor kills
        // nothing.
        if (posix_spawnp(&m_pid, "dbus-daemon", nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
        // The socket's file appears at its bind, before the daemon listens:
        // ready once a connection is taken.
        m_ready = m_pid > 0 && WaitFor([&] { return Accepts(socket); });
    }
    // The daemon is stopped and reaped in the body, before m_dir, a member, is destroyed with the
    // socket's folder.
    ~PrivateBus()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& Address() const { return m_address; }

private:
    // True only when a connection is accepted; a path that would leave no room for the terminating
    // zero in sun_path is refused before any socket is made.
    static bool Accepts(const std::string& socket)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (socket.size() >= sizeof address.sun_path) return false;
        socket.copy(address.sun_path, socket.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        const bool taken = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return taken;
    }

    testsupport::TempDir m_dir;
    std::string m_address;
    pid_t m_pid = -1;
    bool m_ready = false;
};

// The stand-in service: OpenForBackup of the known device answers a
// read-only descriptor of the image; any other object is refused, as the
// service refuses without consent.
class StandInDiskService
{
public:
    // Ready, and the serving thread started, only once the connection is registered and holds the
    // name as primary owner; DO_NOT_QUEUE makes a taken name fail at once instead of waiting.
    StandInDiskService(const std::string& address, const std::string& image) : m_image(image)
    {
        DBusError error;
        dbus_error_init(&error);
        m_bus = dbus_connection_open_private(address.c_str(), &error);
        if (m_bus != nullptr && dbus_bus_register(m_bus, &error) &&
            dbus_bus_request_name(m_bus, "org.freedesktop.UDisks2", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            m_ready = true;
            m_thread = std::thread([this] { Serve(); });
        }
        dbus_error_free(&error);
    }
    // m_stop is set before the join, and Serve checks it after each read_write of at most 50 ms,
    // so the join returns soon; a private connection is closed before its last unref.
    ~StandInDiskService()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_bus != nullptr) {
            dbus_connection_close(m_bus);
            dbus_connection_unref(m_bus);
        }
    }
    StandInDiskService(const StandInDiskService&) = delete;
    StandInDiskService& operator=(const StandInDiskService&) = delete;

    bool Ready() const { return m_ready; }
    int Calls() const { return m_calls; }
    bool AskedInteractively() const { return m_interactive; }

private:
    void Serve()
    {
        // read_write returns false once the connection is lost, which also ends the loop.
        while (!m_stop && dbus_connection_read_write(m_bus, 50)) {
            while (DBusMessage* message = dbus_connection_pop_message(m_bus)) {
                // Only OpenForBackup gets a reply; other messages are released unanswered.
                if (dbus_message_is_method_call(message, "org.freedesktop.UDisks2.Block", "OpenForBackup"))
                    Answer(message);
                dbus_message_unref(message);
            }
        }
    }

    // Counts every call, even refused ones, and keeps the interactive flag of the latest.
    void Answer(DBusMessage* call)
    {
        ++m_calls;
        m_interactive = dbus_message_get_allow_interactive_authorization(call);
        DBusMessage* reply = nullptr;
        const int fd = open(m_image.c_str(), O_RDONLY | O_CLOEXEC);
        // An unknown object, or an image that cannot be opened, gets the refusal.
        if (std::string(dbus_message_get_path(call)) == kKnownObject && fd >= 0) {
            reply = dbus_message_new_method_return(call);
            dbus_message_append_args(reply, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID);
        } else {
            reply = dbus_message_new_error(call, "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed",
                                           "Not authorized to perform operation");
        }
        if (fd >= 0) close(fd);
        dbus_connection_send(m_bus, reply, nullptr);
        // Flushed so the reply leaves before the next read_write.
        dbus_connection_flush(m_bus);
        dbus_message_unref(reply);
    }

    std::string m_image;
    DBusConnection* m_bus = nullptr;
    bool m_ready = false;
    std::thread m_thread;
    // Atomic because the Serve thread writes these while the test thread reads them.
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_calls{0};
    std::atomic<bool> m_interactive{false};
};

// DBUS_SYSTEM_BUS_ADDRESS set for the life of the object.
class SystemBusAt
{
public:
    // The destructor unsets the variable; it does not restore an earlier value.
    explicit SystemBusAt(const std::string& address) { setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1); }
    ~SystemBusAt() { unsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }
};

} // namespace

TEST(DiskService, ObjectPathsOfDevices)
{
    // Paths under /dev that name no device, or lie outside it, map to an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/sdb", "/org/freedesktop/UDisks2/block_devices/sdb"},
        {"/dev/nvme0n1p2", "/org/freedesktop/UDisks2/block_devices/nvme0n1p2"},
        {"/dev/dm-0x", "/org/freedesktop/UDisks2/block_devices/dm_2d0x"},
        {"/dev/", ""},
        {"/dev/no/such/link", ""},
        {"/tmp/recorder.img", ""},
    };
    for (const auto& [device, object] : cases) EXPECT_EQ(DiskServiceObjectPath(device), object) << device;
}

TEST(DiskService, ADiskTheUserMayNotOpenOpensThroughTheService)
{
    testsupport::TempDir dir;
    const std::string image = (dir.Path() / "disk.img").string();
    std::vector<char> bytes(64 * 1024);
    // Each byte is its index times 7, truncated, so offsets differ: byte 1000 is 7000 mod 256 =
    // 88.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    std::ofstream(image, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));

    // Built as bus, then service, then environment, and torn down in reverse.
    const PrivateBus bus;
    ASSERT_TRUE(bus.Ready()) << "dbus-daemon did not start";
    const StandInDiskService service(bus.Address(), image);
    ASSERT_TRUE(service.Ready());
    const SystemBusAt system(bus.Address());

    // The device cannot be opened directly (here: it does not exist); the
    // service's descriptor is read like the disk, and never for writing.
    CDiskDevice disk;
    // The direct open fails because the device does not exist, so this succeeds only through the
    // service.
    ASSERT_TRUE(disk.Open(kKnownDevice));
    EXPECT_TRUE(service.AskedInteractively()) << "the service may ask for consent";
    EXPECT_EQ(disk.Size(), bytes.size());
    std::vector<char> read(512);
    ASSERT_TRUE(disk.Read(1000, read.data(), read.size()));
    EXPECT_TRUE(std::equal(read.begin(), read.end(), bytes.begin() + 1000));
    CDiskDevice writable;
    // A writable open fails and makes no call: Calls stays 1.
    EXPECT_FALSE(writable.Open(kKnownDevice, true));
    EXPECT_EQ(service.Calls(), 1);

    // Refused by the service: the direct open's error stays.
    CDiskDevice refused;
    // Its object path is not the known one, so the service refuses, and ENOENT from the direct
    // open is kept.
    EXPECT_FALSE(refused.Open("/dev/zv-stand-in1"));
    EXPECT_EQ(refused.OpenError(), ENOENT);
    EXPECT_EQ(service.Calls(), 2);
}

TEST(DiskService, WithoutABusTheOpenFailsAtOnce)
{
    testsupport::TempDir dir;
    // Nothing listens at this path, so the service cannot be reached.
    const SystemBusAt system("unix:path=" + (dir.Path() / "none").string());
    CDiskDevice disk;
    EXPECT_FALSE(disk.Open(kKnownDevice));
    EXPECT_EQ(disk.OpenError(), ENOENT);
}
