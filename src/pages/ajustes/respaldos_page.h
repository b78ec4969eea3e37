#pragma once

// How the pharmacy's data are backed up: complete copies on the server,
// made automatically, restored only by authorised support. The page loads
// and sends nothing; it checks the configuration right each time it shows.

#include <QWidget>

class QStackedWidget;

namespace ajustes {

class RespaldosPage final : public QWidget {
    Q_OBJECT
public:
    explicit RespaldosPage(QWidget *parent = nullptr);

    // Whether the information shows (else the lock screen).
    bool muestraInformacion() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void elegirPantalla();

    QStackedWidget *_pantallas;
};

} // namespace ajustes
