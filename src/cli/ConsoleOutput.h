#pragma once

#include <QString>

class QIODevice;

// What the command line tells while it works, written to a device (standard error). On a
// terminal a progress line stays below the other lines: each new line takes its place and it is
// drawn again beneath.
class ConsoleOutput {
public:
    ConsoleOutput(QIODevice& device, bool terminal);

    // Writes text as whole lines; a Windows line break counts as one, as does a carriage return.
    void line(const QString& text);

    // Shows the progress line, on a terminal only, in place of the previous one.
    void progress(const QString& text);

    // Removes the progress line.
    void endProgress();

private:
    void write(const QString& text);

    QIODevice& m_device;
    bool m_terminal = false;
    QString m_progress;
};

// "[=====     ] 3/20": a bar of width characters filled in proportion to done of total.
QString ProgressBarText(int done, int total, int width = 30);
