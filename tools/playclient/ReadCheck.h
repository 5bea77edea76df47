#pragma once

// How one recording file fares in the folder it lies in, for damage
// campaigns (scripts/damage-campaign.py): the folder is searched, the group
// that holds the file is played at four times speed to its end, seeked to
// its middle and stepped, and the file's channel is converted whole into a
// private temporary folder. The findings are printed as "key=value" lines,
// each read problem heard about the file as a "problem=" line. Every picture
// of the file's channel that play decoded is a line "played=<pts> <digest>"
// (pts in microseconds of the recording's clock, digest a 64-bit hash of its
// planes, hexadecimal), in the order decoded. Play at speed passes over
// pictures to keep up on a busy machine; so the file's channel is opened
// alone as well ("file_ms": its length so opened) and stepped through
// picture by picture from its start, each picture a line
// "stepped=<pts> <digest>". Every picture the conversion's
// output shows, decoded again, is a line "converted=<pts> <digest> <key|->
// <bytes> <first bytes>" at its recording time (the time in the file from
// where the conversion began, the reader's first picture), with its sample's
// size and the first 32 bytes of its first unit (hexadecimal), by which the
// picture can be found in the recording. Where the conversion ended, what
// it says of its output follows: "convert_held_ms", "convert_damaged" and
// "convert_reason" (AVPLAY_GetConvertEnd).
//
// Exit status: 0 checked (whatever was found), 2 the folder or the file's
// group could not be searched or opened.

#include <string>

int RunReadCheck(const std::string& folder, const std::string& file);
