#pragma once

#include "engine/preview/SoundOutput.h"

#include <QByteArray>
#include <QTimer>
#include <memory>

class QAudioSink;
class QIODevice;

// The computer's default sound output. The sound is queued here and handed to the output as it
// makes room, so a preview's SoX runs can finish long before the sound has been heard.
class AudioSinkOutput : public SoundOutput {
    Q_OBJECT
public:
    explicit AudioSinkOutput(QObject* parent = nullptr);
    ~AudioSinkOutput() override;

    bool begin(const PcmFormat& format) override;
    void write(const QByteArray& pcm) override;
    void finish() override;
    void end() override;
    qint64 playedMicroseconds() const override;

private:
    void feed();

    std::unique_ptr<QAudioSink> m_sink;
    QIODevice* m_device = nullptr; // the sink's, while it plays
    PcmFormat m_format;
    QByteArray m_queued;
    QTimer m_feeder;
    bool m_finishing = false;
};
