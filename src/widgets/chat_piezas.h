#pragma once

// Pieces the assistant's two chats share: the question field, which sends on
// Enter (Shift+Enter breaks the line) and grows with its text up to a number
// of lines, and the animated scroll of a message list to its end.

#include <QPlainTextEdit>

class QScrollArea;

class CampoChatIa final : public QPlainTextEdit {
    Q_OBJECT
public:
    CampoChatIa(const QString &sugerencia, int maxLineas, QWidget *parent = nullptr);

    QString texto() const { return toPlainText(); }

Q_SIGNALS:
    // Enter was pressed; the text is still in the field.
    void enviar();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void ajustarAltura();
    int _maxLineas;
};

// A row of a message list holding `burbuja` on its sender's side: the
// user's to the right, the assistant's to the left.
QWidget *filaDeBurbuja(QWidget *burbuja, bool aLaDerecha);

// Scrolls the list to its end in `duracionMs` with an ease-out curve, when it
// is on screen; otherwise does nothing.
void animarAlFinal(QScrollArea *lista, int duracionMs);
