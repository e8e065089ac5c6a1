#pragma once

#include "engine/audio/PauseCuts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QTemporaryFile>
#include <array>
#include <functional>
#include <memory>
#include <optional>

// A pause of pauseMs keeps half its length, at least 250 ms and at most 1 s (all of it when it
// is shorter): speech keeps its cadence, and a pause never shrinks to a gap between words.
qint64 KeptPauseMs(qint64 pauseMs);

// Finds the pauses of spoken audio by its level and what to cut out of them. It is fed the audio
// as it is decoded, mono 16-bit little-endian samples at SampleRate, and looks at it twice:
// - while it is fed, each 10 ms becomes one level byte, counted in a histogram of 241 steps that
//   gives the threshold; the bytes beyond the first 64 KiB (about 11 minutes) go to a private
//   temporary file, 3.6 MB for a ten-hour book, so that memory stays flat however long the book.
//   When no temporary file can be written they stay in memory instead.
// - cuts() reads the level bytes back in order, 64 KiB at a time, to find the pauses: for a
//   ten-hour book that is reading 3.6 MB once.
//
// A pause is a stretch of at least 300 ms whose level stays below a threshold set from the file's
// own levels: its background (the level that 10 % of the audio stays under) and its speech (the
// level that 5 % of it exceeds). The threshold lies a third of the way from the background to the
// speech, so a noisy recording still has its pauses found and a quiet speaker keeps every word. A
// file whose levels hardly differ (silence, noise, a steady sound) has no pauses.
class PauseFinder {
public:
    static constexpr int SampleRate = 16000;
    static constexpr qsizetype LevelsInMemory = 64 * 1024;

    // levelsInMemory: how many level bytes are held before they go to the temporary file.
    explicit PauseFinder(qsizetype levelsInMemory = LevelsInMemory);

    void feed(QByteArrayView samples);

    // The threshold in dBFS; none when the file has no pauses to find.
    std::optional<double> thresholdDb() const;
    // Each pause's middle, so that it keeps KeptPauseMs of its length. None when the levels put
    // aside cannot be read back: the audio is then left whole.
    PauseCuts cuts() const;

private:
    // Half-dB steps from -120 dBFS to 0 dBFS.
    static constexpr int LevelSteps = 241;

    void addSample(qint16 sample);
    void addLevel(uchar level);
    void putAside();
    bool forEachLevel(const std::function<void(uchar)>& take) const;

    qsizetype m_levelsInMemory = LevelsInMemory;
    std::array<qint64, LevelSteps> m_counts{};
    qint64 m_frames = 0;
    QByteArray m_levels; // the level bytes not in the file, after those that are
    std::unique_ptr<QTemporaryFile> m_file;
    qint64 m_inFile = 0;
    bool m_keepInMemory = false; // the temporary file could not be written
    double m_sumOfSquares = 0;
    int m_inFrame = 0;
    QByteArray m_split; // the first byte of a sample whose second byte is still to come
};
