#pragma once

#include <QHash>
#include <QObject>

class ConversionRun;
class FileListModel;
struct FileOutcome;

// Shows on the list how far a run has got with each entry: waiting, converting, and how it ended,
// with the reason or the result's path in the run's own words. Entries the run never reached wait
// for nothing once it ends; a repeat of a source converted in place shares its first entry's
// state.
class RunListStates : public QObject {
    Q_OBJECT
public:
    RunListStates(const ConversionRun& run, FileListModel& list, QObject* parent = nullptr);

private:
    void begin(int count);
    void fileFinished(int row, const FileOutcome& outcome, const QString& output);
    void end();
    static QString convertedNote(const FileOutcome& outcome);

    FileListModel& m_list;
    int m_count = 0;
    QHash<int, int> m_duplicateOf; // rows left alone as repeats, with the row they repeat
};
