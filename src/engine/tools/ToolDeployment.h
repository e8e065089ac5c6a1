#pragma once

#include <QList>
#include <QString>
#include <memory>

// The outside tools the program carries and where they are put when a conversion starts.

struct ToolRow {
    int id = 0;
    QString fileName; // the name in the private temporary folder
    QString payload;  // the resource holding the program; empty: the system provides it
    bool removedAfterRun = false;
    QString width; // "32" or "64": the build for that processor width; empty: any
};

// Rows 101-105 are SoX and the libraries it loads (on this platform the libraries come with the
// system's SoX package); 111 and 112 are FFmpeg for 32- and 64-bit systems.
const QList<ToolRow>& ToolTable();

// The rows a run deploys, in order: SoX's rows, then the FFmpeg build for the width ("64" takes
// 112, anything else 111).
QList<ToolRow> RowsToDeploy(const QString& processorWidth);

// While a run of any of the user's programs holds a lease, the tools stay in the private folder:
// two windows converting at once share them.
class ToolLease {
public:
    // Throws RunTimeError when the lock file in folder cannot be opened.
    explicit ToolLease(const QString& folder);
    ~ToolLease();
    ToolLease(const ToolLease&) = delete;
    ToolLease& operator=(const ToolLease&) = delete;

    // True when no other run holds a lease now; this lease is then the only one until it ends.
    bool isOnlyOne();

private:
    int m_descriptor = -1;
};

struct DeployedTools {
    QString folder;
    QString sox;
    QString ffmpeg;
    std::shared_ptr<ToolLease> lease;
};

// Writes the row's program into the folder with the run bit, unless a file with exactly the
// carried content is already there; anything else at that name is replaced in one step.
// Throws RunTimeError when it cannot.
void DeployTool(const ToolRow& row, const QString& folder);

// Puts the tools in the private temporary folder. Throws RunTimeError when the folder is refused,
// a tool cannot be written or programs may not run there.
DeployedTools DeployTools();

// Removes what the run no longer needs (SoX) unless another run is using it; FFmpeg stays for
// later runs.
void RemoveToolsAfterRun(DeployedTools& tools);
