#pragma once

// The output file of one export job: its type (GpsExportType), the open file
// and its path. Chosen on the client's thread while no reader runs; written
// by the dispatch under the job's callback lock.

#include "ExportFormats.h"
#include "RegularFile.h"

#include <cstdint>
#include <cstdio>
#include <string>

class CExportFile
{
public:
    CExportFile() = default;
    // Finishes an open file.
    virtual ~CExportFile();
    CExportFile(const CExportFile&) = delete;
    CExportFile& operator=(const CExportFile&) = delete;

    // Finishes the open file, then for types 1 to 4 creates the new one under
    // a unique name and writes its head. Type 0 keeps the type as it was; an
    // unknown type becomes 0; both give 0. Otherwise the type is kept, and
    // the result is 1 when no file could be created or its head could not
    // be written (the file is then removed), else 0.
    int Choose(int type, const char* basePath);
    // Writes the KML trailer for type 1, flushes the file to the disk and
    // closes it. False when the file could not be written whole (a write,
    // the flush or the close failed): it is then removed, so that no export
    // cut short stays under its name.
    bool Finish();

    int GetType() const { return m_type; }
    // Empty when no file was chosen (or no free name was found).
    const std::string& GetPath() const { return m_path; }
    // Writes one information frame's blocks as the type asks, while the file
    // is open.
    void Write(const InfoBlocks& blocks, int64_t pts);

private:
    int m_type = 0;
    FILE* m_file = nullptr; // null when no file is open
    FileIdentity m_identity; // of the file at m_path
    std::string m_path;
    bool m_failed = false; // the file chosen last could not be written
};

// basePath + extension, else basePath + "_1" ... "_200" + extension,
// reserved by creating it exclusively (a name this process reserved
// before is taken, an empty file of the user's is not). '\' separates folders as '/' does; a basePath that is not
// absolute is placed under GPSDATA/ of the user's data folder (made when
// missing). In the name part, control characters, \ / : * ? " < > | and a
// leading dot become '_'. The open file and its path, or null (path: the
// candidate that could not be created, or empty when every name is taken or
// longer than a path may be).
FILE* MakeExportFileName(std::string& path, const char* basePath, const char* extension);
