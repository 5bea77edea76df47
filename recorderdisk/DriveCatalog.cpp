/*
 * Lists the drives the reader can open and maps them to and from numbers. Real disks come from the
 * sysfs block folder and are numbered major << 20 | minor from their "dev" entry. Image files come
 * from a colon-separated setting, which the default constructor reads from the environment
 * variable, and take numbers with major 0 from one process-wide table in the order they are first
 * seen. Resolve turns a "\\.\PhysicalDrive<n>" name back into a path, checking a disk against
 * sysfs and its /dev node; NumberOfPath and DriveOfPath go the other way by stat. Roots holds the
 * sysfs and /dev folders used.
 */
#include "DriveCatalog.h"

#include "SysfsText.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace fs = std::filesystem;

namespace {

// Callers pass drive names of this form; text without the prefix is treated as a path and used
// unchanged.
constexpr std::string_view kDrivePrefix = "\\\\.\\PhysicalDrive";
// A disk's number is its major shifted past 20 minor bits; major 8, minor 16 gives 8 * 1048576 +
// 16 = 8388624.
constexpr uint32_t kMinorBits = 20;
// The largest number possible is then 2047 << 20 | 1048575, which is 2147483647.
constexpr uint32_t kMaxMajor = 2047; // keeps a disk's number a positive int32

// Numbers of the images listed in this process.
class CImageNumbers
{
public:
    // A function-local static, so every CDriveCatalog shares one table for the life of the
    // process.
    static CImageNumbers& Instance()
    {
        static CImageNumbers numbers;
        return numbers;
    }

    // The same string always gets the same number, but two spellings of one file are two keys and
    // get two numbers.
    std::optional<int32_t> NumberOf(const std::string& path)
    {
        std::lock_guard lock(m_lock);
        auto found = m_numbers.find(path);
        if (found != m_numbers.end()) return found->second;
        // Image numbers must fit the minor bits with major 0, so they never collide with a disk's
        // number, whose major is at least 1; after 1048576 paths, new ones get no number.
        if (m_paths.size() >= (size_t{1} << kMinorBits)) return std::nullopt;
        const int32_t number = static_cast<int32_t>(m_paths.size());
        m_numbers.emplace(path, number);
        m_paths.push_back(path);
        return number;
    }

    std::optional<std::string> PathOf(int32_t number)
    {
        std::lock_guard lock(m_lock);
        // Refuses negative numbers and ones not yet handed out in this process.
        if (number < 0 || static_cast<size_t>(number) >= m_paths.size()) return std::nullopt;
        return m_paths[static_cast<size_t>(number)];
    }

private:
    std::mutex m_lock; // guards both tables
    std::map<std::string, int32_t> m_numbers;
    std::vector<std::string> m_paths;
};

// "major:minor" as a drive number.
std::optional<int32_t> DiskNumber(const std::string& text)
{
    const std::optional<std::pair<unsigned, unsigned>> numbers = ParseMajorMinor(text);
    if (!numbers) return std::nullopt;
    const auto [major, minor] = *numbers;
    // Major 0 is kept for images, and an oversized major or minor would not fit the packed number,
    // so such disks get no number.
    if (major == 0 || major > kMaxMajor || minor >= (1u << kMinorBits)) return std::nullopt;
    return static_cast<int32_t>(major << kMinorBits | minor);
}

bool SkippedDiskName(const std::string& name)
{
    // These are prefix matches: "sr0" and "fd0" are skipped, but so is any other name that begins
    // with these letters.
    for (const char* prefix : {"ram", "zram", "fd", "sr"}) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    return name.empty() || name[0] == '.';
}

// The image files a folder holds, in name order.
void AddFolderImages(const fs::path& folder, std::vector<std::string>& paths)
{
    std::error_code error;
    std::vector<std::string> found;
    // An error ends the listing quietly and keeps what was found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        // symlink_status does not follow links, so only regular files proper are taken; links,
        // folders and devices are not.
        if (it->symlink_status(typeError).type() == fs::file_type::regular)
            found.push_back(it->path().string());
    }
    // Sorting gives a stable order within a folder, and so a stable order of first numbering.
    std::sort(found.begin(), found.end());
    paths.insert(paths.end(), found.begin(), found.end());
}

} // namespace

CDriveCatalog::CDriveCatalog()
{
    // If the variable is not set, the setting stays empty and no images are listed.
    const char* setting = std::getenv(kDiskImagesVariable);
    if (setting != nullptr) m_imageSetting = setting;
}

CDriveCatalog::CDriveCatalog(Roots roots, std::string imageSetting)
    : m_roots(std::move(roots)), m_imageSetting(std::move(imageSetting))
{
}

std::vector<DriveEntry> CDriveCatalog::Disks() const
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(m_roots.sysBlock, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<DriveEntry> disks;
    for (const std::string& name : names) {
        // The cap counts disks kept, not names seen.
        if (disks.size() == kMaxDisks) break;
        if (SkippedDiskName(name)) continue;
        const fs::path folder = fs::path(m_roots.sysBlock) / name;
        const std::string size = ReadFirstLine(folder / "size");
        // Devices with no size entry or a size of 0 are left out.
        if (size.empty() || size == "0") continue;
        const std::optional<int32_t> number = DiskNumber(ReadFirstLine(folder / "dev"));
        if (!number) continue;
        // Names of disks in a sub-folder of /dev carry '!' for '/'.
        std::string devName = name;
        // For example "cciss!c0d0" becomes /dev/cciss/c0d0.
        std::replace(devName.begin(), devName.end(), '!', '/');
        disks.push_back({*number, (fs::path(m_roots.dev) / devName).string()});
    }
    return disks;
}

std::vector<DriveEntry> CDriveCatalog::Images() const
{
    std::vector<std::string> paths;
    size_t begin = 0;
    // The <= also handles the item after the last colon: "a:b" gives "a" and "b", and "a:" gives
    // "a" plus an empty item that is skipped.
    while (begin <= m_imageSetting.size()) {
        size_t end = m_imageSetting.find(':', begin);
        if (end == std::string::npos) end = m_imageSetting.size();
        const std::string item = m_imageSetting.substr(begin, end - begin);
        begin = end + 1;
        if (item.empty()) continue;
        std::error_code error;
        // Relative items are resolved against the current directory at the time of the call.
        const fs::path path = fs::absolute(item, error).lexically_normal();
        if (error) continue;
        // A folder contributes its regular files; any other item is listed as given, even one that
        // does not exist.
        if (fs::is_directory(path, error)) {
            AddFolderImages(path, paths);
        } else {
            paths.push_back(path.string());
        }
    }
    std::vector<DriveEntry> images;
    for (const std::string& path : paths) {
        // Images past the cap are never numbered at all.
        if (images.size() == kMaxImages) break;
        // When the table is full, the image is left out.
        if (std::optional<int32_t> number = CImageNumbers::Instance().NumberOf(path))
            images.push_back({*number, path});
    }
    return images;
}

std::optional<std::string> CDriveCatalog::Resolve(const std::string& deviceText) const
{
    if (deviceText.rfind(kDrivePrefix, 0) != 0) return deviceText;
    const char* digits = deviceText.data() + kDrivePrefix.size();
    const char* end = deviceText.data() + deviceText.size();
    int32_t number = -1;
    auto [after, error] = std::from_chars(digits, end, number);
    // The digits must run to the end: a bare prefix, a trailing "x", a sign or a negative value
    // all fail.
    if (error != std::errc() || after != end || digits == end || number < 0) return std::nullopt;
    const unsigned major = static_cast<uint32_t>(number) >> kMinorBits;
    const unsigned minor = static_cast<uint32_t>(number) & ((1u << kMinorBits) - 1);
    // Major 0 means an image, so only images numbered in this process resolve.
    if (major == 0) return CImageNumbers::Instance().PathOf(number);
    // A whole disk: its sysfs folder has no "partition" entry, and its node
    // in /dev must carry the same device number.
    const fs::path folder =
        fs::path(m_roots.sysDevBlock) / (std::to_string(major) + ":" + std::to_string(minor));
    std::error_code fsError;
    // The uevent entry shows the device exists, and a "partition" entry would mark a partition
    // rather than a whole disk.
    if (!fs::exists(folder / "uevent", fsError) || fs::exists(folder / "partition", fsError))
        return std::nullopt;
    std::ifstream uevent(folder / "uevent");
    std::string line;
    std::string devName;
    while (std::getline(uevent, line)) {
        // The last DEVNAME line wins; "DEVNAME=sda" gives /dev/sda.
        if (line.rfind("DEVNAME=", 0) == 0) devName = line.substr(8);
    }
    // Refusing ".." keeps the path inside the /dev root.
    if (devName.empty() || devName.find("..") != std::string::npos) return std::nullopt;
    const std::string path = (fs::path(m_roots.dev) / devName).string();
    struct stat info;
    // The node must be a block device with exactly the number asked for, so a stale or swapped
    // node is refused.
    if (stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode) || info.st_rdev != makedev(major, minor))
        return std::nullopt;
    return path;
}

std::optional<std::string> CDriveCatalog::PathOf(int32_t number) const
{
    // Building the prefixed name sends numbers through the same checks as names.
    return Resolve(std::string(kDrivePrefix) + std::to_string(number));
}

std::optional<DriveEntry> CDriveCatalog::DriveOfPath(const std::string& path) const
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    // A regular file that the setting does not list is numbered as a new image under its
    // normalised absolute path.
    std::optional<int32_t> number = NumberOfPath(path);
    if (!number && S_ISREG(info.st_mode)) {
        std::error_code error;
        const fs::path image = fs::absolute(path, error).lexically_normal();
        if (error) return std::nullopt;
        number = CImageNumbers::Instance().NumberOf(image.string());
    }
    if (!number) return std::nullopt;
    // Round-trips the number, so the entry's path is the resolved one and a disk counts only when
    // its /dev node checks out.
    const std::optional<std::string> device = PathOf(*number);
    if (!device) return std::nullopt;
    return DriveEntry{*number, *device};
}

std::optional<int32_t> CDriveCatalog::NumberOfPath(const std::string& path) const
{
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    // A regular file counts only when it is the same file as a listed image, whatever its
    // spelling.
    if (S_ISREG(info.st_mode)) {
        // Listing the images numbers every one of them as a side effect.
        for (const DriveEntry& image : Images()) {
            std::error_code error;
            if (fs::equivalent(image.path, path, error)) return image.number;
        }
        return std::nullopt;
    }
    if (!S_ISBLK(info.st_mode) && !S_ISDIR(info.st_mode)) return std::nullopt;
    // A folder stands for the file system it lies on, whose st_dev is the partition or disk
    // holding it.
    const dev_t device = S_ISBLK(info.st_mode) ? info.st_rdev : info.st_dev;
    fs::path folder = fs::path(m_roots.sysDevBlock) / (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    std::error_code error;
    // A partition's folder lies in its whole disk's.
    if (fs::exists(folder / "partition", error)) folder = fs::canonical(folder, error).parent_path();
    if (error) return std::nullopt;
    // The whole disk's "dev" entry gives the number, so a partition maps to its disk.
    return DiskNumber(ReadFirstLine(folder / "dev"));
}
