#pragma once

#include <QString>

// What this program can tell about an MP3 that SoX could not open without naming a cause: "its
// ID3v2 tag claims … bytes, more than the whole file holds (… bytes)" when the tag's size runs
// past the file's end, "it holds no MPEG audio" when no run of MPEG frames is found in it; empty
// when neither is so or the file cannot be read.
QString UnreadableSourceReason(const QString& path);
