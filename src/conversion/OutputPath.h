#pragma once

#include "app/OptionsPanel.h"
#include "platform/Paths.h"

#include <QHash>
#include <QString>
#include <functional>

// How paths are compared as the file system compares them: exactly on Linux, without regard to
// case where the file system ignores it.
Qt::CaseSensitivity NativePathCase();

// The output path for a source: the source's base name with ".mp3", in the chosen folder
// ("Save results to this folder:") or in the source's own folder; with neither option chosen,
// previous is kept. Separators are collapsed.
QString OutputPathFor(const QString& source, const ConversionChoices& choices,
                      const QString& previous, QChar separator = NativeSeparator());

// The path with a number between its base name and ".mp3" (a.mp3 gives a1.mp3, a2.mp3, ...):
// the first for which taken answers false.
QString FreeNumberedPath(const QString& path, const std::function<bool(const QString&)>& taken,
                         QChar separator = NativeSeparator());

// Decides where each result of one run goes. A result replaces the source itself (in place) or
// whatever file stood at its output path before the run, but never another source of the list
// nor a different source's result from earlier in the run: those make it take the first free
// numbered name. A source converted twice replaces its own earlier result.
class OutputPlanner {
public:
    using Predicate = std::function<bool(const QString&)>;

    // isListed tells whether a path is a source in the list; exists whether an entry stands at
    // a path.
    OutputPlanner(Predicate isListed, Predicate exists,
                  Qt::CaseSensitivity sensitivity = NativePathCase(),
                  QChar separator = NativeSeparator());

    QString place(const QString& source, const QString& wanted) const;

    // Notes a result written in this run.
    void recordWritten(const QString& source, const QString& output);

private:
    QString key(const QString& path) const;
    bool same(const QString& a, const QString& b) const;

    Predicate m_isListed;
    Predicate m_exists;
    Qt::CaseSensitivity m_sensitivity;
    QChar m_separator;
    QHash<QString, QString> m_sourceOfOutput; // keyed by key(output)
};
