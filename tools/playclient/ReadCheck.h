#pragma once

// How one recording file fares in the folder it lies in, for damage
// campaigns (scripts/damage-campaign.py): the folder is searched, the group
// that holds the file is played at four times speed to its end, seeked to
// its middle and stepped, and the file's channel is converted whole into a
// private temporary folder. The findings are printed as "key=value" lines,
// each read problem heard about the file as a "problem=" line.
//
// Exit status: 0 checked (whatever was found), 2 the folder or the file's
// group could not be searched or opened.

#include <string>

int RunReadCheck(const std::string& folder, const std::string& file);
