#pragma once

#include "engine/preview/SoundOutput.h"

#include <QList>

// A sound output that keeps what reaches it: one recording per begin().
class RecordingSoundOutput : public SoundOutput {
    Q_OBJECT
public:
    bool available = true;         // false: there is no sound output
    bool playsAtOnce = true;       // false: the sound is never heard to its end
    qint64 heardMicroseconds = -1; // what it answers as heard; -1: all that was written
    QList<QByteArray> sounds;
    PcmFormat format;
    int ends = 0;
    bool writtenAfterEnd = false;

    bool begin(const PcmFormat& f) override
    {
        if (!available)
            return false;
        format = f;
        sounds.append(QByteArray());
        m_open = true;
        return true;
    }
    void write(const QByteArray& pcm) override
    {
        writtenAfterEnd = writtenAfterEnd || !m_open;
        if (!sounds.isEmpty())
            sounds.last() += pcm;
    }
    void finish() override
    {
        if (playsAtOnce)
            QMetaObject::invokeMethod(this, &SoundOutput::playedAll, Qt::QueuedConnection);
    }
    void end() override
    {
        ++ends;
        m_open = false;
    }
    qint64 playedMicroseconds() const override
    {
        if (heardMicroseconds >= 0)
            return heardMicroseconds;
        return sounds.isEmpty() ? 0 : format.microsecondsOf(sounds.last().size());
    }

private:
    bool m_open = false;
};
