#pragma once

// The partner recorders' files. Their names: "T" + the start's hour, minute and
// second (two digits each) + three characters + one channel digit + "00" +
// ".asf" or ".avi", written as "T%02d%02d%02d000%01d00.asf". By name index:
// 1-6 the start time, 9 the alarm digit, 10 the channel digit, 11 the frame
// rate as one hexadecimal digit. The day folder above a file is named
// "%04d-%02d-%02d" and read as "20%02d-%02d-%02d".

#include "WinTypes.h"

#include <string>

// A start as the names and the readers' records give it.
struct PartnerStart
{
    int year = 0; // since 2000
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// The calendar time of a start; day of week and milliseconds 0.
SYSTEMTIME ToSystemTime(const PartnerStart& start);

// The text after the last '/', or after the last '\' when there is none;
// null when the path holds neither.
const char* PartnerNamePart(const char* path);

// True when the name part is at least 17 characters long and either begins
// with 'T' and ends with ".asf" or ends with ".avi" (letter case aside).
bool IsPartnerName(const char* path);

// The start from the file's name and its parent folder's name, when the name
// reads as "T%02d%02d%02d000%01d00<extension>" and the folder as
// "20%02d-%02d-%02d".
bool PartnerStartFromPath(const std::string& path, const char* extension, PartnerStart& start);

// Milliseconds of a duration in hours, minutes, seconds and milliseconds,
// at most INT32_MAX.
int PartnerDurationMs(int hours, int minutes, int seconds, int milliseconds = 0);
