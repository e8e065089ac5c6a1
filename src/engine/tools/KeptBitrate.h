#pragma once

#include <optional>

// What decides the rate a conversion keeping the source's own rate encodes at. A run learns it
// from FFmpeg's description of the source, a preview from the source's headers.
struct SourceRateFacts {
    bool readDirectly = false;  // an MP3, which SoX reads itself
    bool lossless = false;      // FLAC, ALAC, PCM as in WAV and AIFF, ...
    std::optional<int> ownKbps; // the audio's own rate in kbit/s, where it is known
};

// The rate kept from the source: an MP3's own rate when SoX can encode at it (8 to 320); for a
// source FFmpeg decodes, the highest rate of the list for lossless audio, else the list's rate
// nearest its own at or below it (the lowest when its own is lower still). None when the source's
// own rate is not known, or is no rate SoX can encode at.
std::optional<int> KeptKbps(const SourceRateFacts& facts);
