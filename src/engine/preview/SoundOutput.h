#pragma once

#include "engine/preview/PreviewPlan.h"

#include <QByteArray>
#include <QObject>

// Where a preview's sound goes: the computer's sound output in the program, a recorder in tests.
class SoundOutput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Begins a new sound in format; false when there is no sound output to play it on.
    virtual bool begin(const PcmFormat& format) = 0;
    // Queues whole frames of the sound.
    virtual void write(const QByteArray& pcm) = 0;
    // Nothing more comes; playedAll() follows once the queued sound has been heard.
    virtual void finish() = 0;
    // Silences the sound at once and drops what is queued.
    virtual void end() = 0;
    // How much of the sound has been heard since begin().
    virtual qint64 playedMicroseconds() const = 0;

signals:
    void playedAll();
};
