#pragma once

#include "engine/list/FileListModel.h"
#include "engine/platform/AudioFileNames.h"
#include "engine/run/ConversionRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <optional>
#include <utility>

// The benchmarks' choices: 150 % at 128 kbps, the results into outputFolder.
inline ConversionChoices BenchChoices(const QString& outputFolder)
{
    ConversionChoices choices;
    choices.speedPercent = 150;
    choices.kbps = 128;
    choices.outputFolder = QDir(outputFolder).absolutePath();
    return choices;
}

// The program's conversion, without a window, of every audio file of a folder in name order.
class FolderConversion {
public:
    FolderConversion(const QString& inputFolder, const ConversionChoices& choices)
        : m_choices(choices), m_run(m_list, [this] { return m_choices; })
    {
        QObject::connect(
            &m_run, &ConversionRun::unexpectedFailure,
            [this](const UnexpectedFailure& failure) { m_unexpected.append(failure.description); });
        const QDir input(inputFolder);
        for (const QString& name : input.entryList(QDir::Files, QDir::Name)) {
            if (IsAudioFileName(name))
                m_list.append(input.absoluteFilePath(name));
        }
    }

    int count() const { return m_list.count(); }
    // What failed unexpectedly in the runs so far.
    QStringList unexpectedFailures() const { return m_unexpected; }

    // Runs the conversion to its end: its outcome and its milliseconds from start to end.
    std::pair<RunOutcome, qint64> timedRun()
    {
        QEventLoop loop;
        std::optional<RunOutcome> outcome;
        QObject::connect(&m_run, &ConversionRun::finished, &loop, [&](const RunOutcome& ended) {
            outcome = ended;
            loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        m_run.start();
        if (!outcome)
            loop.exec();
        return {*outcome, clock.elapsed()};
    }

private:
    ConversionChoices m_choices;
    FileListModel m_list;
    ConversionRun m_run;
    QStringList m_unexpected;
};
