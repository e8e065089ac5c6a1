#pragma once

#include "engine/run/ConversionRun.h"
#include "engine/run/FileJob.h"
#include "window/run/ProgressCreep.h"

#include <QObject>
#include <map>

class FileListModel;

// The progress bar's caption and value through a run. As a file begins the bar shows its caption
// ("Processing: " and its name) and the share of the files begun so far. The waits of the file
// whose tools began last move it from there: the probe counts "Please wait.. n" and leaves the
// bar idle; SoX's long work counts and creeps (ProgressCreep) from that file's own caption and
// value, and gives its caption back at the end. Once the run has ended the bar rests, idle at 0.
class RunBar : public QObject {
    Q_OBJECT
public:
    explicit RunBar(QObject* parent = nullptr);

    // Moves with the run's files, named as the list names them.
    void follow(ConversionRun& run, const FileListModel& list);

    // A file (a row) begins: the bar shows caption and value; count is the number of files in
    // the run.
    void begin(int row, const QString& caption, double value, int count);
    // The file waits for a tool.
    void wait(int row, const FileWait& wait);
    void rest();

signals:
    // The empty caption is the idle one.
    void captionChanged(const QString& caption);
    void valueChanged(double value);

private:
    std::map<int, ProgressCreep> m_creeps; // by row, for the files under way
    RunProgress m_progress;                // the followed run's, as last told
    bool m_resting = true;                 // the followed run has not begun, or has ended
};
