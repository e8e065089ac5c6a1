/* Brindlewave skin "Slate": a Qt style sheet.
   Copy this file to x/o.cjs beside the brindlewave program to use it. The window, its frames
   and option buttons then take the palette's button colour; the rules below draw the rest.
   palette(...) keeps the colours of the desktop's colour scheme. */

QPushButton {
    color: #f4f6f8;
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #5b6b7a, stop: 1 #3c4753);
    border: 1px solid #2b333c;
    border-radius: 4px;
    padding: 2px 8px;
}

QPushButton:hover {
    background-color: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #6d8093, stop: 1 #4a5866);
}

QPushButton:pressed {
    background-color: #2f3943;
}

QPushButton:disabled {
    color: #a9b2bb;
    background-color: #7d8791;
}

QGroupBox {
    border: 1px solid #8a96a3;
    border-radius: 5px;
    margin-top: 8px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    left: 8px;
    padding: 0 3px;
    color: #2b333c;
}

QLineEdit, QTreeView {
    background-color: palette(base);
    border: 1px solid #8a96a3;
    border-radius: 3px;
}

QProgressBar {
    border: 1px solid #2b333c;
    border-radius: 4px;
    background-color: palette(base);
    text-align: center;
}

QProgressBar::chunk {
    background-color: #6f9fc8;
}
