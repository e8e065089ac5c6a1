/*
 * Declares the Qt-backed Dialogs, whose every box is parented to one owner widget given at
 * construction.
 */
#pragma once

#include "platform/Dialogs.h"

class QWidget;

// The dialogs of the running program, owned by the main window.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* owner) : m_owner(owner) {}

    void message(const QString& title, const QString& text, Icon icon) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QString inputText(const QString& title, const QString& prompt,
                      const QString& suggestion) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString pickFolder(const QString& prompt, const QString& start) override;
    void openFolder(const QString& path) override;

private:
    // Parent of every dialog, so each one opens over the owner window; nothing here deletes it.
    QWidget* m_owner = nullptr;
};
