#pragma once

// Parsed ini files kept between reads, so that reading many values of a
// large file parses it once. A kept file is used while the file on disk is
// still the same (device, inode, size, modification and change times); a
// file replaced or changed by anyone is parsed again at its next read, and
// a write through the private-profile calls keeps what it wrote. For a file
// changed in the last seconds the times may not show a change within the
// same step of the file system's clock: its bytes are read again and
// compared (by a hash) with those kept, and only other bytes are parsed
// again. The files kept are the most recently read, up to a total size.
//
// Thread: any; one lock guards the cache, and a file handed out stays
// valid for as long as its holder keeps it.

#include "IniFile.h"
#include "WinExport.h"

#include <memory>
#include <string>

class WINPORT_API CIniCache
{
public:
    // The parsed file; an empty one when the file is missing, cannot be
    // read or is too large (as CIniFile::Load refuses it).
    static std::shared_ptr<const CIniFile> Get(const std::string& path);
    // The next read of the file parses it again.
    static void Forget(const std::string& path);
    // The file as the program has just written it, with the bytes written:
    // kept as if read, so that the next read of those bytes does not parse
    // them again (a file changed by anyone since is read as it is).
    static void Keep(const std::string& path, std::shared_ptr<const CIniFile> file, std::string_view bytes);

    // The sum of the sizes of the files kept.
    static constexpr size_t kMaxKeptBytes = 4 * CIniFile::kMaxFileSize;
};
