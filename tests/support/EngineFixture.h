#pragma once

// One engine test's world: a work folder with TEMP inside it, a list, choices and a run driven
// without a window.

#include "dialogs/ErrorBox.h"
#include "dialogs/RunListStates.h"
#include "engine/list/FileListModel.h"
#include "engine/run/ConversionRun.h"
#include "support/ConversionFixtures.h"
#include "support/ScriptedDialogs.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <optional>

struct Engine {
    QTemporaryDir work;
    TempVariable temp{work.filePath(QStringLiteral("tmp"))};
    ScriptedDialogs dialogs;
    FileListModel list;
    ConversionChoices choices;
    ConversionRun run{list, [this] { return choices; }};
    RunListStates states{run, list};

    // Everything the run told, in order.
    QList<bool> busy;
    int running = 0;
    int mostRunning = 0;
    std::optional<RunOutcome> outcome;

    Engine()
    {
        QDir().mkpath(work.filePath(QStringLiteral("tmp")));
        choices.speedPercent = 150;
        choices.kbps = 64;
        choices.outputFolder = folder(QStringLiteral("out"));
        // The run's unexpected failures are shown in the error box, as the window shows them.
        QObject::connect(&run, &ConversionRun::unexpectedFailure, ErrorBoxSink(dialogs));
        QObject::connect(&run, &ConversionRun::busyChanged, [this](bool b) { busy.append(b); });
        QObject::connect(&run, &ConversionRun::fileStarted,
                         [this] { mostRunning = std::max(mostRunning, ++running); });
        QObject::connect(&run, &ConversionRun::fileFinished, [this] { --running; });
        QObject::connect(&run, &ConversionRun::finished,
                         [this](const RunOutcome& o) { outcome = o; });
    }

    QString folder(const QString& name) const
    {
        QDir().mkpath(work.filePath(name));
        return work.filePath(name);
    }

    bool convert()
    {
        outcome.reset();
        run.start();
        return QTest::qWaitFor([this] { return outcome.has_value(); }, 120000);
    }
};
