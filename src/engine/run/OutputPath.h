#pragma once

#include "engine/choices/ConversionChoices.h"
#include "engine/platform/Paths.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

// What a path names, for telling whether two paths reach the same file however they are spelt
// (a link, "..", a doubled separator).
struct FileIdentity {
    QString entry; // the folder's canonical path and the name: the entry a rename would replace
    std::optional<std::pair<quint64, quint64>> inode; // device and inode of an existing file

    bool sameFileAs(const FileIdentity& other) const
    {
        return entry == other.entry || (inode && other.inode && *inode == *other.inode);
    }
};

// The identity of a path on this machine's file systems.
FileIdentity IdentifyFile(const QString& path);

// The output path for a source: the source's base name with the chosen format's ending (".mp3",
// ".m4b", ".opus"), in the chosen folder
// ("Save results to this folder:") or in the source's own folder; with neither option chosen,
// previous is kept. With "Keep sub-folders" and a sourceRoot (the deepest folder that holds every
// source of the run), a result in the chosen folder goes into the source's folder relative to
// sourceRoot below it. Separators are collapsed.
QString OutputPathFor(const QString& source, const ConversionChoices& choices,
                      const QString& previous, QChar separator = NativeSeparator(),
                      const QString& sourceRoot = {});

// The path with a number between its base name and its ending (a.mp3 gives a1.mp3, a2.mp3, ...):
// the first for which taken answers false.
QString FreeNumberedPath(const QString& path, const std::function<bool(const QString&)>& taken,
                         QChar separator = NativeSeparator());

// Decides where each result of one run goes. A result replaces the source itself (in place) or
// whatever file stood at its output path before the run, but never another source of the list
// nor a different source's result planned earlier in the run: those make it take the first free
// numbered name. A source converted twice replaces its own earlier result. Paths are compared by
// what they name, never as text.
class OutputPlanner {
public:
    using Identify = std::function<FileIdentity(const QString&)>;
    using Predicate = std::function<bool(const QString&)>;

    // exists tells whether an entry stands at a path.
    explicit OutputPlanner(Identify identify = IdentifyFile, Predicate exists = {},
                           QChar separator = NativeSeparator());

    // Notes a source of the list; no result may replace it.
    void addListed(const QString& source);

    // Where source's result goes when wanted is its output path. earlierResult, when given,
    // tells whether a file at a numbered name is source's own result of an earlier run; such a
    // name is taken again rather than passed over.
    QString place(const QString& source, const QString& wanted,
                  const Predicate& earlierResult = {}) const;

    // True when output names the source itself.
    bool isInPlace(const QString& source, const QString& output) const;
    // True when path names a source of the list.
    bool isListedSource(const QString& path) const { return isListed(m_identify(path)); }

    // Notes a result planned in this run, so that no other source's result takes its name; a
    // result that was not written after all gives its name back.
    void reserve(const QString& source, const QString& output);
    void release(const QString& source, const QString& output);

private:
    struct Reservation {
        FileIdentity source;
        int count = 0;
    };

    bool isListed(const FileIdentity& identity) const;
    const Reservation* reservationAt(const FileIdentity& identity) const;

    Identify m_identify;
    Predicate m_exists;
    QChar m_separator;
    QSet<QString> m_listedEntries;
    QSet<std::pair<quint64, quint64>> m_listedInodes;
    QHash<QString, Reservation> m_reservations; // by the output's entry
};
