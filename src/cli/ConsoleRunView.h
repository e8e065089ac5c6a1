#pragma once

#include "engine/run/RunTimeLeft.h"

#include <QDir>
#include <QElapsedTimer>
#include <QObject>

class ConsoleOutput;
class ConversionRun;
class FileListModel;
struct FileOutcome;
struct RunOutcome;

// What the command line tells of a run: a line for each file as it ends ("[2/5] a.mp3" and how it
// ended), a progress line below them that counts the files ended and the time left, and at the
// end the playing time before and after and the counts. Paths inside the working folder are shown
// relative to it, as they were most likely given.
class ConsoleRunView : public QObject {
    Q_OBJECT
public:
    ConsoleRunView(ConversionRun& run, const FileListModel& list, ConsoleOutput& output,
                   QObject* parent = nullptr);

private:
    void fileFinished(int row, const FileOutcome& outcome, const QString& output);
    void showProgress();
    void summarise(const RunOutcome& outcome);
    QString shown(const QString& path) const;

    const FileListModel& m_list;
    ConsoleOutput& m_output;
    QElapsedTimer m_clock;
    RunTimeLeft m_timeLeft;
    int m_finished = 0;
    qint64 m_sourceMs = 0; // the playing time of the converted files, before and after
    qint64 m_resultMs = 0;
    const QString m_workingFolder = QDir::currentPath();
};
