/*
 * Records each dialog call as a Shown entry, in call order, and answers it from the queue for its
 * kind, so a test queues answers before acting and reads shown afterwards. Each queued answer is
 * used once. When a queue is empty, the call gives false, an empty string or an empty list, which
 * the caller sees as No or a cancel. messages and errorReports only filter the record by kind and
 * title.
 */
#include "support/ScriptedDialogs.h"

void ScriptedDialogs::message(const QString& title, const QString& text, Icon icon,
                              const QString& details)
{
    shown.append({QStringLiteral("message"), title, text, icon, {}, details});
}

bool ScriptedDialogs::askYesNo(const QString& title, const QString& text)
{
    shown.append({QStringLiteral("askYesNo"), title, text, Icon::None, {}, {}});
    // One queued answer is consumed per call; a queued false and an empty queue both read as No.
    return !yesNoAnswers.isEmpty() && yesNoAnswers.dequeue();
}

QString ScriptedDialogs::inputText(const QString& title, const QString& prompt,
                                   const QString& suggestion)
{
    shown.append({QStringLiteral("inputText"), title, prompt, Icon::None, suggestion, {}});
    return inputAnswers.isEmpty() ? QString() : inputAnswers.dequeue();
}

QStringList ScriptedDialogs::openFiles(const QString& title, const QString& filter)
{
    shown.append({QStringLiteral("openFiles"), title, filter, Icon::None, {}, {}});
    return openFilesAnswers.isEmpty() ? QStringList() : openFilesAnswers.dequeue();
}

QString ScriptedDialogs::pickFolder(const QString& prompt, const QString& start)
{
    // A folder picker has no title, so the prompt goes into text and the start folder into
    // suggestion.
    shown.append({QStringLiteral("pickFolder"), {}, prompt, Icon::None, start, {}});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.dequeue();
}

void ScriptedDialogs::openFolder(const QString& path)
{
    shown.append({QStringLiteral("openFolder"), {}, path, Icon::None, {}, {}});
}

QStringList ScriptedDialogs::messages() const
{
    QStringList texts;
    for (const Shown& s : shown) {
        if (s.kind == QLatin1String("message"))
            texts.append(s.text);
    }
    return texts;
}

QStringList ScriptedDialogs::errorReports() const
{
    QStringList texts;
    for (const Shown& s : shown) {
        // The title must match exactly; a message with any other title appears in messages() only.
        if (s.kind == QLatin1String("message") && s.title == QLatin1String("Application Error"))
            texts.append(s.text);
    }
    return texts;
}
