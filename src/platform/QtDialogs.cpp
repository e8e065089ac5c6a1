/*
 * Carries out the Dialogs requests with Qt's modal message boxes, input dialog, file dialogs and
 * the desktop's folder opener. Each dialog is parented to the owner widget, and carriage-return
 * line breaks in its text become newlines first.
 */
#include "platform/QtDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

// Message texts use carriage returns as line breaks; show each as a line of its own.
QString displayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The pairs are replaced first, so "\r\n" becomes one line break rather than two.
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

void QtDialogs::message(const QString& title, const QString& text, Icon icon)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon, title,
                    displayText(text), QMessageBox::Ok, m_owner);
    box.exec();
}

bool QtDialogs::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, title, displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    return box.exec() == QMessageBox::Yes;
}

QString QtDialogs::inputText(const QString& title, const QString& prompt, const QString& suggestion)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, title, displayText(prompt),
                                                 QLineEdit::Normal, suggestion, &ok);
    // Cancel yields an empty string, whatever was typed.
    return ok ? answer : QString();
}

QStringList QtDialogs::openFiles(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileNames(m_owner, title, QString(), filter);
}

QString QtDialogs::pickFolder(const QString& prompt, const QString& start)
{
    // Only folders are offered; a cancelled dialog returns an empty string.
    return QFileDialog::getExistingDirectory(m_owner, prompt, start, QFileDialog::ShowDirsOnly);
}

void QtDialogs::openFolder(const QString& path)
{
    // The folder is handed to the desktop as a local file URL, which opens it in the desktop's
    // file manager.
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
