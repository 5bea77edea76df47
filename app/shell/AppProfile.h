#pragma once

// The application's profile: the values the program keeps per user beside
// its settings files (the user list), grouped in sections of entries, in an
// ini file of the user's config folder named after the profile root:
// <config folder>/Registry/<root>.ini. Written whole on every change
// (aside and renamed). User-interface thread only.

#include <string>

class CAppProfile
{
public:
    // The root of the profile; set once at start-up.
    static void SetRegistryKey(const std::string& root);
    // The profile file; empty before SetRegistryKey or without a usable
    // config folder (nothing is then stored).
    static std::string GetProfilePath();

    static std::string GetProfileString(const char* section, const char* entry,
                                        const std::string& defaultValue);
    static int GetProfileInt(const char* section, const char* entry, int defaultValue);
    // A null value removes the entry, a null entry the whole section. False
    // when nothing could be written.
    static bool WriteProfileString(const char* section, const char* entry, const char* value);
    static bool WriteProfileInt(const char* section, const char* entry, int value);
};
