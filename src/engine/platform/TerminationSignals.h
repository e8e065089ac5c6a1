#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logging out, kill, Ctrl+C, a closed terminal) into a Qt signal
// delivered by the event loop of the thread that made the object, so that they can end the program
// through its usual close handling. The signal handler only writes the number to a socket;
// everything else runs in the event loop. A SIGHUP that was ignored when the object was made (as
// nohup does) stays ignored. One object at a time; the handlers it replaced come back when it goes.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    Q_DISABLE_COPY_MOVE(TerminationSignals)

signals:
    // signalNumber is SIGTERM, SIGINT or SIGHUP.
    void terminationRequested(int signalNumber);

private:
    void readPending();

    QSocketNotifier* m_notifier = nullptr;
};
