#pragma once

#include "dialogs/Dialogs.h"

class ConsoleOutput;

// The dialogs of the command line: message boxes become lines of the console output, a question
// is answered No (nobody is there to answer it) and every other dialog is cancelled.
class ConsoleDialogs : public Dialogs {
public:
    explicit ConsoleDialogs(ConsoleOutput& output) : m_output(output) {}

    void message(const QString& title, const QString& text, Icon icon,
                 const QString& details) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QString inputText(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    QString pickFolder(const QString&, const QString&) override { return {}; }
    void openFolder(const QString&) override {}

private:
    ConsoleOutput& m_output;
};
