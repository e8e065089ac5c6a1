/*
 * Predicts the sample rate and bit rate SoX's MP3 encoder will use for a given signal and wanted
 * rate, from the tables below.
 */
#include "engine/choices/Mp3BitRates.h"

#include <algorithm>

namespace {

const QList<int> Mp3SampleRates = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

} // namespace

int Mp3SampleRate(int signalRate)
{
    // The first rate not below signalRate: 22000 gives 22050, and 96000 runs past the end and
    // gives 48000.
    const auto at = std::lower_bound(Mp3SampleRates.cbegin(), Mp3SampleRates.cend(), signalRate);
    return at == Mp3SampleRates.cend() ? Mp3SampleRates.constLast() : *at;
}

const QList<int>& Mp3BitRatesAt(int mp3SampleRate)
{
    // MPEG-1; MPEG-2; MPEG-2.5, where the encoder goes no higher than 64.
    static const QList<int> mpeg1 = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static const QList<int> mpeg2 = {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static const QList<int> mpeg25 = {8, 16, 24, 32, 40, 48, 56, 64};
    if (mp3SampleRate >= 32000)
        return mpeg1;
    return mp3SampleRate >= 16000 ? mpeg2 : mpeg25;
}

int EncodableKbps(int wantedKbps, int signalRate)
{
    const QList<int>& rates = Mp3BitRatesAt(Mp3SampleRate(signalRate));
    const auto above = std::upper_bound(rates.cbegin(), rates.cend(), wantedKbps);
    // The rate just below the first one above wantedKbps: 150 at 44100 Hz gives 128, while 16
    // there has nothing at or below it and gives 32.
    return above == rates.cbegin() ? rates.constFirst() : *(above - 1);
}

QString SampleRateText(int hertz)
{
    // Up to three decimals, without trailing zeros.
    return QString::number(hertz / 1000.0, 'g', 6) + QStringLiteral(" kHz");
}
