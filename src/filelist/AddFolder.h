#pragma once

#include <QObject>

class Form1;

// "Add All MP3 File(s) In Folder": asks for a file extension and a folder, then adds every
// matching file of the folder's whole tree to the list, breadth first, under the hourglass.
class AddFolder : public QObject {
    Q_OBJECT
public:
    explicit AddFolder(Form1& form);

    void PushButton3_Click();

private:
    Form1& m_form;
};
