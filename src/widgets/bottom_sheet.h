#pragma once

// A modal sheet that rises from the bottom of a window over a dimmed
// backdrop. It is opened with open() (no nested event loop) and awaited;
// the content closes it with a result through BottomSheet::of(widget).
// A dismissible sheet also closes, without a result, on a click outside it,
// on Escape and on a downward drag of its handle; a sheet that is not
// dismissible closes only through finish().

#include "core/espera_unica.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QVariant>

class QScrollArea;

class BottomSheet final : public QDialog {
    Q_OBJECT
public:
    struct Options {
        bool dismissible = true;
        bool showHandle = false;
        QColor background = QColor(0xFFFFFFFF);
    };

    BottomSheet(QWidget *parent, QWidget *content, Options options);
    BottomSheet(QWidget *parent, QWidget *content) : BottomSheet(parent, content, Options{}) {}
    ~BottomSheet() override;

    // The sheet `dentro` is shown in, or null.
    static BottomSheet *of(const QWidget *dentro);

    // Opens the sheet and completes with its result once it has closed (a
    // null value when it was dismissed). The sheet deletes itself on closing.
    QCoro::Task<QVariant> openAndWait();
    void finish(const QVariant &resultado);
    void dismiss(); // closes without a result, when dismissible

    bool isDismissible() const { return _opciones.dismissible; }
    bool isFinished() const { return _cierre.completada(); }
    QWidget *panel() const { return _panel; }

Q_SIGNALS:
    void closedWith(const QVariant &resultado);

public Q_SLOTS:
    void reject() override;
    void done(int codigo) override; // Accepted finishes with true, anything else without a result

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *event) override;

private:
    void colocar();

    Options _opciones;
    QWidget *_panel;
    QScrollArea *_desplazable;
    QWidget *_asa = nullptr;
    QPointer<QWidget> _ventana;
    EsperaUnica<QVariant> _cierre;
    int _inicioArrastre = -1;
};
