#pragma once

#include <QList>
#include <QString>

// What an MP3 can be made at. An MP3's sample rate sets its MPEG version, and each version has
// bit rates of its own: 32 to 320 kbit/s (no 144) at 32, 44.1 and 48 kHz; 8 to 160 kbit/s at 16,
// 22.05 and 24 kHz; 8 to 64 kbit/s at 8, 11.025 and 12 kHz. SoX's encoder quietly makes another
// rate when asked for one the version lacks.

// The sample rate SoX writes an MP3 at when the audio it encodes has signalRate: the lowest MP3
// sample rate at or above it, else the highest (48 kHz). The speed and tempo effects keep the
// rate of the audio they are given.
int Mp3SampleRate(int signalRate);

// The bit rates an MP3 at this sample rate (one of Mp3SampleRate's) can be made at, the lowest
// first.
const QList<int>& Mp3BitRatesAt(int mp3SampleRate);

// The rate the result of audio at signalRate is encoded at when wantedKbps is asked for: the
// highest rate the MP3 can be made at that is not above wantedKbps, so that a result is never
// larger than asked for; the lowest it can be made at when wantedKbps is lower still.
int EncodableKbps(int wantedKbps, int signalRate);

// A result encoded at another rate than the one asked for, as its MP3 cannot be made at that one.
struct RateChange {
    int wantedKbps = 0;
    int madeKbps = 0;
    int mp3SampleRate = 0;
    bool operator==(const RateChange&) const = default;
};

// "44.1 kHz", "8 kHz", "11.025 kHz".
QString SampleRateText(int hertz);
