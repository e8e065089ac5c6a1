#pragma once

#include "engine/audio/PauseCuts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

// A pause of pauseMs keeps half its length, at least 250 ms and at most 1 s (all of it when it
// is shorter): speech keeps its cadence, and a pause never shrinks to a gap between words.
qint64 KeptPauseMs(qint64 pauseMs);

// Finds the pauses of spoken audio by its level and what to cut out of them. It is fed the audio
// as it is decoded, mono 16-bit little-endian samples at SampleRate, and keeps one byte per 10 ms
// of it: a ten-hour book needs 3.6 MB.
//
// A pause is a stretch of at least 300 ms whose level stays below a threshold set from the file's
// own levels: its background (the level that 10 % of the audio stays under) and its speech (the
// level that 5 % of it exceeds). The threshold lies a third of the way from the background to the
// speech, so a noisy recording still has its pauses found and a quiet speaker keeps every word. A
// file whose levels hardly differ (silence, noise, a steady sound) has no pauses.
class PauseFinder {
public:
    static constexpr int SampleRate = 16000;

    void feed(QByteArrayView samples);

    // The threshold in dBFS; none when the file has no pauses to find.
    std::optional<double> thresholdDb() const;
    // Each pause's middle, so that it keeps KeptPauseMs of its length.
    PauseCuts cuts() const;

private:
    void addSample(qint16 sample);

    QByteArray m_levels; // each 10 ms: its level in half-dB steps above -120 dBFS
    double m_sumOfSquares = 0;
    int m_inFrame = 0;
    QByteArray m_split; // the first byte of a sample whose second byte is still to come
};
