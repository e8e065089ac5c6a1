#pragma once

#include <QObject>

// Whether a conversion run or a folder walk is under way. While busy the list's removing
// gestures do nothing and the window shows the hourglass.
class BusyState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isBusy() const { return m_running || m_walking; }

    void setRunning(bool running);
    // One mark for every walk: a second walk that starts while the first yields ends the mark
    // when it ends.
    void setWalking(bool walking);

signals:
    void changed(bool busy);

private:
    void set(bool& flag, bool value);

    bool m_running = false;
    bool m_walking = false;
};
