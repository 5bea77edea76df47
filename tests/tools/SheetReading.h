#pragma once

// Reading back an .xlsx sheet written by the Excel sheet writer: one entry
// of the zip, and the first sheet's rows of text cells.

#include <gtest/gtest.h>
#include <unzip.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace sheettest {

// One entry of a zip file, or nothing when the file is no zip or lacks it.
inline std::optional<std::string> ReadZipEntry(const std::string& zip, const char* entry)
{
    unzFile file = unzOpen64(zip.c_str());
    if (file == nullptr) return std::nullopt;
    std::optional<std::string> text;
    if (unzLocateFile(file, entry, 1) == UNZ_OK && unzOpenCurrentFile(file) == UNZ_OK) {
        text.emplace();
        char buffer[4096];
        int got = 0;
        while ((got = unzReadCurrentFile(file, buffer, sizeof buffer)) > 0)
            text->append(buffer, static_cast<size_t>(got));
        if (unzCloseCurrentFile(file) != UNZ_OK || got < 0) text.reset();
    }
    unzClose(file);
    return text;
}

using Row = std::vector<std::string>; // the eleven cells, "" for an empty one

// The rows of the first sheet in order, each cell placed by its column.
inline std::vector<Row> SheetRows(const std::string& xlsx)
{
    const std::optional<std::string> xml = ReadZipEntry(xlsx, "xl/worksheets/sheet1.xml");
    if (!xml) {
        ADD_FAILURE() << xlsx << " is no zip with a sheet";
        return {};
    }
    std::vector<Row> rows;
    const std::regex rowPattern(R"re(<row r="(\d+)"[^>]*>(.*?)</row>)re");
    const std::regex cellPattern(R"re(<c r="([A-K])\d+"[^>]*><is><t>([^<]*)</t></is></c>)re");
    for (std::sregex_iterator row(xml->begin(), xml->end(), rowPattern), end; row != end; ++row) {
        EXPECT_EQ(std::stoul((*row)[1]), rows.size() + 1) << "rows follow one another";
        Row& cells = rows.emplace_back(11);
        const std::string body = (*row)[2];
        for (std::sregex_iterator cell(body.begin(), body.end(), cellPattern); cell != end; ++cell)
            cells[static_cast<size_t>((*cell)[1].str()[0] - 'A')] = (*cell)[2];
    }
    return rows;
}

} // namespace sheettest
