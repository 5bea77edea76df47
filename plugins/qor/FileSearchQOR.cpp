/*
 * Answers the search framework's questions about .grec files from the file name, plus one size
 * check. CheckFileName gates every getter, so a name of the wrong shape, or a file of 10240 bytes
 * or fewer, gives 0 or nothing from each of them. The getters read fixed-width decimal fields at
 * offsets counted from the name's last '-'. CreateRecFile leaves the opening to CFileH264.
 */
#include "FileSearchQOR.h"

#include "FileH264.h"
#include "NameFields.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

namespace {

constexpr char kPattern[] = "*-*-*-*.grec";
constexpr char kExtension[] = ".grec";
constexpr size_t kExtensionLength = 5;
// Files of this size or smaller hold no recording.
constexpr off_t kMaxEmptySize = 10240;

} // namespace

CRecFile* CFileSearchQOR::CreateRecFile(const char* path, int channel, const char* password, int reserved,
                                        int checkPassword, int* result)
{
    return CreateOpenedReader<CFileH264>(path, channel, password, reserved, checkPassword, result);
}

namespace {

bool HasNameShape(std::string_view name)
{
    return name.size() >= kExtensionLength &&
           strcasecmp(name.data() + name.size() - kExtensionLength, kExtension) == 0 &&
           std::count(name.begin(), name.end(), '-') >= 4;
}

} // namespace

const char* CFileSearchQOR::CheckFileName(const char* path)
{
    if (path == nullptr) return nullptr;
    const std::string_view name = FileNamePart(path);
    if (!HasNameShape(name)) return nullptr;
    struct stat status
    {
    };
    if (stat(path, &status) == 0 && status.st_size <= kMaxEmptySize) return nullptr;
    return name.data();
}

ReadReason CFileSearchQOR::NameRefusalReason(const char* path)
{
    // Names of any other shape get an empty reason. For a matching name, a reason the file cannot
    // be read takes precedence; otherwise the refusal is put down to the size limit.
    if (path == nullptr || !HasNameShape(FileNamePart(path))) return {};
    const ReadReason reason = UnreadableReason(path);
    if (!reason.Empty()) return reason;
    return {ReasonCode::TooSmall, {kMaxEmptySize}};
}

int CFileSearchQOR::GetFileChn(const char* path, std::vector<int32_t>& channels)
{
    const char* checked = CheckFileName(path);
    if (checked == nullptr) return 0;
    const std::string_view name = checked;
    const size_t dash = name.rfind('-');
    const size_t dot = name.size() - kExtensionLength;
    // For "...-XX50x1xx.grec" the dot lies at P+9, so the one digit at P+6 ('1') is read and
    // channel 0 is pushed. A shorter tail still returns 1, with no channel.
    if (dot < dash + 9) return 1;
    int number = 0;
    // A field that does not parse, or that reads 0, pushes nothing.
    if (ReadDecimal(name, dash + 6, dot == dash + 9 ? 1 : 2, number) && number >= 1)
        channels.push_back(number - 1);
    return 1;
}

int CFileSearchQOR::GetFileAlarm(const char* path)
{
    const char* checked = CheckFileName(path);
    if (checked == nullptr) return 0;
    const std::string_view name = checked;
    // In "XX50x1xx" the character at P+4 is '0', so the answer is 0. Any character other than '0'
    // or '1' there marks an alarm.
    const size_t at = name.rfind('-') + 4;
    return at < name.size() && name[at] != '0' && name[at] != '1' ? 1 : 0;
}

int CFileSearchQOR::GetFileBTime(const char* path, SYSTEMTIME* start)
{
    const char* checked = CheckFileName(path);
    if (checked == nullptr || start == nullptr) return 0;
    const std::string_view name = checked;
    const size_t dash = name.rfind('-');
    int year, month, day, hour, minute, second;
    // The check dash < 20 keeps dash - 20 from wrapping. For "A-160507-101010-000000-XX50x1xx" P
    // is 22, so yy "16" is read at 2 and hh "10" at 9.
    if (dash < 20 || !ReadDecimal(name, dash - 20, 2, year) || !ReadDecimal(name, dash - 18, 2, month) ||
        !ReadDecimal(name, dash - 16, 2, day) || !ReadDecimal(name, dash - 13, 2, hour) ||
        !ReadDecimal(name, dash - 11, 2, minute) || !ReadDecimal(name, dash - 9, 2, second)) {
        return 0;
    }
    *start = NameTime(2000 + year, month, day, hour, minute, second);
    return 1;
}

int CFileSearchQOR::GetFileFrameRate(const char* path, int* fps)
{
    if (fps == nullptr) return 0;
    *fps = 0;
    const char* checked = CheckFileName(path);
    if (checked == nullptr) return 0;
    const std::string_view name = checked;
    // For "...-XX50x1xx.grec" this is the '5'. A name shorter than 11 characters leaves *fps at 0
    // but still returns 1.
    if (name.size() >= 11) ReadDecimal(name, name.size() - 11, 1, *fps);
    return 1;
}

int CFileSearchQOR::SearchFile(const char* folder, void* user, SearchFileCallBack cb)
{
    return SearchFile(folder, kPattern, user, cb);
}
