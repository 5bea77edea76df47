#pragma once

// The core over the MP4 plug-in: a temporary program folder with the
// plug-in, its manager loaded, and MP4 files written at test time by FFmpeg.

#include "AVFileMgr.h"
#include "FfmpegMp4.h"
#include "ProgramFolder.h"

#include <gtest/gtest.h>

namespace mp4coretest {

inline const char kPlugin[] = "libmerrow_mp4.so";

class Mp4Core : public ::testing::Test
{
protected:
    Mp4Core()
    {
        m_program.AddPlugin("avfile_mp4", kPlugin, MP4_PLUGIN);
        m_manager = coretest::LoadedManager(m_program);
    }

    std::string Write(const std::string& name, const mp4fixture::FfmpegMp4Options& options)
    {
        const std::filesystem::path path = m_files.Path() / name;
        mp4fixture::WriteFfmpegMp4(path, options);
        return path.string();
    }

    coretest::ProgramFolder m_program;
    std::unique_ptr<CAVFileMgr> m_manager;
    testsupport::TempDir m_files;
};

} // namespace mp4coretest
