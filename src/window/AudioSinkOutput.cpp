/*
 * Plays 16-bit PCM through the default output. Written bytes are queued, and feed tops the sink up
 * on each write and every 20 ms tick. Once finish is called and both the queue and the sink's
 * buffer are empty, feed ends playback and emits playedAll. playedMicroseconds subtracts what is
 * still buffered from what the sink has processed.
 */
#include "window/AudioSinkOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QMediaDevices>

namespace {

// Often enough to keep the output's buffer from running dry.
constexpr int FeedMilliseconds = 20;

} // namespace

AudioSinkOutput::AudioSinkOutput(QObject* parent) : SoundOutput(parent)
{
    m_feeder.setInterval(FeedMilliseconds);
    connect(&m_feeder, &QTimer::timeout, this, &AudioSinkOutput::feed);
}

AudioSinkOutput::~AudioSinkOutput() = default;

bool AudioSinkOutput::begin(const PcmFormat& format)
{
    // Beginning again drops any earlier sink and the sound still queued for it.
    end();
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull())
        return false;
    QAudioFormat audioFormat;
    audioFormat.setSampleRate(format.sampleRate);
    audioFormat.setChannelCount(format.channels);
    audioFormat.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(audioFormat))
        return false;
    m_sink = std::make_unique<QAudioSink>(device, audioFormat);
    // In push mode the sink returns the device that feed writes into.
    m_device = m_sink->start();
    if (!m_device) {
        m_sink.reset();
        return false;
    }
    m_format = format;
    m_feeder.start();
    return true;
}

void AudioSinkOutput::write(const QByteArray& pcm)
{
    m_queued += pcm;
    feed();
}

void AudioSinkOutput::finish()
{
    m_finishing = true;
    feed();
}

void AudioSinkOutput::end()
{
    m_feeder.stop();
    m_queued.clear();
    m_finishing = false;
    m_device = nullptr;
    if (m_sink)
        m_sink->stop();
    m_sink.reset();
}

qint64 AudioSinkOutput::playedMicroseconds() const
{
    if (!m_sink)
        return 0;
    // What the output holds in its buffer has been handed over but not heard yet.
    const qint64 buffered = m_sink->bufferSize() - m_sink->bytesFree();
    return std::max<qint64>(0, m_sink->processedUSecs() - m_format.microsecondsOf(buffered));
}

void AudioSinkOutput::feed()
{
    if (!m_device)
        return;
    // Room is rounded down to whole frames, so only whole frames are offered; with 4-byte frames
    // and 4099 bytes free, 4096 are written.
    const qsizetype room = m_sink->bytesFree() - m_sink->bytesFree() % m_format.bytesPerFrame();
    if (room > 0 && !m_queued.isEmpty()) {
        const qint64 written =
            m_device->write(m_queued.constData(), std::min(room, m_queued.size()));
        if (written > 0)
            m_queued.remove(0, written);
    }
    // Once the output has nothing left to play, the sound has been heard to its end.
    if (m_finishing && m_queued.isEmpty() && m_sink->bytesFree() >= m_sink->bufferSize()) {
        end();
        emit playedAll();
    }
}
