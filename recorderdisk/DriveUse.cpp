/*
 * Decides whether a drive is in use from sysfs, the mount table and the swap list. DriveInUse
 * first picks the sysfs folders to examine: the device's own folder for a block device, or every
 * loop device backed by the same file for an image. CollectDisk gathers the device numbers of each
 * folder and its partitions and notes any holders. Those numbers are then looked for among the
 * mounts and the swap entries. Each doubt answers "in use": a folder that cannot be listed, a
 * folder with no readable device number, or an unreadable mount table.
 */
#include "DriveUse.h"

#include "SysfsText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/sysmacros.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::optional<dev_t> ParseDeviceNumber(const std::string& text)
{
    const std::optional<std::pair<unsigned, unsigned>> numbers = ParseMajorMinor(text);
    if (!numbers) return std::nullopt;
    return makedev(numbers->first, numbers->second);
}

std::string DeviceText(dev_t number)
{
    // Example: makedev(8, 16) gives "8:16", the name of its link in the sysDevBlock folder.
    return std::to_string(major(number)) + ":" + std::to_string(minor(number));
}

bool HasHolders(const fs::path& folder)
{
    std::error_code error;
    // The error-code form of is_empty returns false on error, so a holders folder that cannot be
    // read counts as held.
    return fs::exists(folder / "holders", error) && !fs::is_empty(folder / "holders", error);
}

// The device numbers of a disk's sysfs folder and its partitions' folders;
// false when the folder names no device.
bool CollectDisk(const fs::path& folder, std::vector<dev_t>& numbers, bool& held)
{
    const std::optional<dev_t> number = ParseDeviceNumber(ReadFirstLine(folder / "dev"));
    if (!number) return false;
    numbers.push_back(*number);
    held = held || HasHolders(folder);
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // Only subfolders with a partition file are partitions; others, such as holders, are
        // passed over.
        if (!fs::exists(it->path() / "partition", entryError)) continue;
        if (const std::optional<dev_t> part = ParseDeviceNumber(ReadFirstLine(it->path() / "dev"))) {
            numbers.push_back(*part);
            held = held || HasHolders(it->path());
        }
    }
    return true;
}

bool IsOneOf(const std::string& path, const std::vector<dev_t>& numbers)
{
    struct stat info;
    // stat follows links, so any name for the device matches by the device it opens. Sources that
    // are not absolute paths, such as tmpfs, never match.
    return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
           std::find(numbers.begin(), numbers.end(), info.st_rdev) != numbers.end();
}

// A mount whose device number or source device is one of the numbers; a
// table that cannot be read counts as one.
bool Mounted(const std::vector<dev_t>& numbers, const std::string& mountInfo)
{
    std::ifstream table(mountInfo);
    if (!table) return true;
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string id, parent, device;
        // The third field of a mountinfo line is the mounted device's major:minor.
        fields >> id >> parent >> device;
        const std::optional<dev_t> number = ParseDeviceNumber(device);
        if (number && std::find(numbers.begin(), numbers.end(), *number) != numbers.end()) return true;
        // File systems on several devices show a number of their own; their
        // source device follows the separator and the type.
        const size_t separator = line.find(" - ");
        if (separator == std::string::npos) continue;
        std::istringstream rest(line.substr(separator + 3));
        std::string type, source;
        rest >> type >> source;
        if (IsOneOf(source, numbers)) return true;
    }
    return false;
}

bool Swapped(const std::vector<dev_t>& numbers, const std::string& swaps)
{
    std::ifstream list(swaps);
    std::string line;
    std::getline(list, line); // the column names
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string path;
        fields >> path;
        if (IsOneOf(path, numbers)) return true;
    }
    return false;
}

} // namespace

bool DriveInUse(const struct stat& drive, const SystemFiles& files)
{
    std::vector<fs::path> disks;
    if (S_ISBLK(drive.st_mode)) {
        disks.push_back(fs::path(files.sysDevBlock) / DeviceText(drive.st_rdev));
    } else {
        // The loop devices this image backs.
        std::error_code error;
        for (fs::directory_iterator it(files.sysBlock, error), end; !error && it != end;
             it.increment(error)) {
            if (it->path().filename().string().rfind("loop", 0) != 0) continue;
            const std::string backing = ReadFirstLine(it->path() / "loop" / "backing_file");
            struct stat info;
            // Comparing device and inode matches the image under any path that names the same
            // file.
            if (!backing.empty() && stat(backing.c_str(), &info) == 0 && info.st_dev == drive.st_dev &&
                info.st_ino == drive.st_ino)
                disks.push_back(it->path());
        }
        if (error) return true;
    }
    std::vector<dev_t> numbers;
    bool held = false;
    for (const fs::path& disk : disks) {
        if (!CollectDisk(disk, numbers, held)) return true;
    }
    if (held) return true;
    // An image that backs no loop device leaves no numbers and is not in use.
    return !numbers.empty() && (Mounted(numbers, files.mountInfo) || Swapped(numbers, files.swaps));
}
