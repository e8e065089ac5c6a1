#pragma once

#include "dialogs/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>

// Dialogs for tests: answers are queued beforehand, every dialog shown is recorded.
// A dialog with no queued answer answers as a cancel (or No).
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        QString kind; // "message", "askYesNo", "inputText", "openFiles", "pickFolder", "openFolder"
        QString title;
        QString text;
        Icon icon = Icon::None;
        QString suggestion; // inputText's suggestion, pickFolder's start folder
        QString details;    // a message's details
    };

    QQueue<bool> yesNoAnswers;
    QQueue<QString> inputAnswers;
    QQueue<QStringList> openFilesAnswers;
    QQueue<QString> folderAnswers;
    QList<Shown> shown;

    void message(const QString& title, const QString& text, Icon icon,
                 const QString& details) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QString inputText(const QString& title, const QString& prompt,
                      const QString& suggestion) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString pickFolder(const QString& prompt, const QString& start) override;
    void openFolder(const QString& path) override;

    // The texts of the message boxes shown so far.
    QStringList messages() const;
    // The message boxes titled "Application Error".
    QStringList errorReports() const;
};
