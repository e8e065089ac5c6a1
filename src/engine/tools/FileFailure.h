#pragma once

#include <QString>

// Why one file of a run was not converted, as facts: what went wrong and what it concerned. The
// words users read are made from it by FailureText().
struct FileFailure {
    enum class Kind {
        ZeroSpeed,          // the speed is 0 %
        NoSaveOption,       // no save option is chosen
        SourceNameNotValid, // the source's name does not spell it
        SourceNotRegular,   // the source is no regular file; toolMessage says what it is
        FolderNotWritable,  // no file can be made in path, the output's folder
        SubFolderNotMade,   // the folder path cannot be made
        SubFolderIsLink,    // the folder path is a link
        SubFolderBlocked,   // a file named path stands where a folder should be
        ToolMissing,        // SoX could not be started: no other file can be converted either
        ToolFailed,         // SoX failed and said why in toolMessage
        ToolSilent,         // SoX ended with exitCode and said nothing
        ToolCrashed,        // SoX stopped unexpectedly; toolMessage holds what it said
        EmptyResult,        // SoX wrote an empty file
        FolderVanished,     // path, the output's folder, vanished meanwhile
        PartialRemoved,     // path, the unfinished result, was removed meanwhile
        SourceChanged,      // the source changed while it was converted
        ResultWithoutAudio, // the result holds no MP3 audio
        WrongLength,        // the result lasts resultMs where it should last expectedMs
        NoSpace,            // the disk holding path, the output's folder, is full
        NotWritten,         // the result could not be written to the disk
        NotSaved,           // the result could not be put in place as path
        NameTaken,          // another file took the name path while the result was made
        DecoderNotStarted,  // FFmpeg could not be started; toolMessage says why
        DecoderFailed,      // FFmpeg failed: toolMessage holds its last words, else exitCode
        DecoderCrashed,     // FFmpeg stopped unexpectedly; toolMessage holds its last words
        // FFmpeg decoded part of the source: it complained in toolMessage, or the source's own
        // structure shows it cut short (sourceProblem), or FFmpeg decoded resultMs where the
        // source states expectedMs
        SourceCutShort,
        NoDecodedLength, // FFmpeg did not tell how much of the source it decoded
        EncoderFailed,   // FFmpeg could not encode: toolMessage holds its last words, else exitCode
    };

    FileFailure() = default;
    explicit FileFailure(Kind what) : kind(what) {}

    Kind kind = Kind::ToolFailed;
    QString source;      // the file of the run
    QString path;        // the other file or folder the failure concerns, if any
    QString toolMessage; // SoX's, FFmpeg's or the system's own words, if any
    // What this program found wrong with a source SoX could not open, when SoX named no cause,
    // or with a source FFmpeg decoded only part of without a complaint.
    QString sourceProblem;
    int exitCode = 0;
    double resultMs = 0;
    double expectedMs = 0;
};
