#pragma once

#include "engine/tools/ConversionChain.h"

#include <QtGlobal>
#include <array>

// What the conversion's limiter (SoX's compand with an instant attack and a release) will take
// from the loudness, told for any threshold from one pass over the audio before it: each frame's
// energy, weighted as BS.1770 weights it, is filed under the limiter's level at that frame. The
// limiter's level follows the loudest channel up at once and falls back over its release, the same
// for every gain, as it is proportional to the audio; a frame whose level passes the threshold is
// lowered by as much. Measured against SoX on speech, tones and noise, the loss told is within a
// tenth of a dB of what the limiter takes at 1 dB and within a third at 8 dB.
class LimiterModel {
public:
    static constexpr double ReleaseSeconds = 0.1;

    // A file of one or two channels at sampleRate begins, to be played at speed: its tempo
    // shortens the release, counted in the source's frames, and a shift of pitch moves the
    // frequencies through the weighting.
    void beginFile(int channels, int sampleRate, const SpeedChange& speed);
    void add(const float* samples, qsizetype frames);

    // How many dB (LU) of loudness a limiter at thresholdDb (dBFS, before the gain) takes away.
    double limiterLossDb(double thresholdDb) const;

private:
    // The weighting of ITU-R BS.1770: a high shelf, then a high-pass, for one channel.
    class Weighting {
    public:
        Weighting() = default;
        explicit Weighting(double sampleRate);
        double filter(double sample);

    private:
        struct Section {
            double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
            double z1 = 0, z2 = 0;
            double filter(double sample);
        };
        Section m_shelf;
        Section m_highPass;
    };

    // Levels from 2^-12 (-72 dBFS) up to 2^3 (+18 dBFS), 128 bins an octave (0.05 dB), told by
    // a float's exponent and the top of its mantissa.
    static constexpr int BinShift = 16;
    static constexpr int Octaves = 15;
    static constexpr int Bins = Octaves << (23 - BinShift);
    static int binOf(float level);
    template <int Channels> void addFrames(const float* samples, qsizetype frames);
    static double levelOf(int bin);

    int m_channels = 0;
    float m_release = 1; // the share of the way back down the level goes each frame
    float m_level = 0;
    std::array<Weighting, 2> m_weighting; // a channel each
    std::array<double, Bins> m_energy{};
    double m_totalEnergy = 0;
};
