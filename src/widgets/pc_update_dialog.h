#pragma once

// The update dialog: what the published build brings, then the download with
// its progress and the install. Opened by the start-up check (automatic: it
// starts by itself and offers no way out until an attempt has failed) or by
// the configuration view (manual).

#include "services/actualizacion/pc_update_service.h"

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

class _PcUpdateDialog final : public QDialog {
    Q_OBJECT
public:
    _PcUpdateDialog(PcUpdateInfo info, bool automatico, QWidget *parent = nullptr);

    const PcUpdateInfo &info() const { return _info; }
    bool automatico() const { return _automatico; }
    bool descargando() const { return _descargando; }
    std::optional<double> progreso() const { return _progreso; }
    QString error() const { return _error; }

    // "Despues": an optional update of the manual dialog while idle, and any
    // dialog once an attempt has failed, so a broken package never keeps the
    // page behind it locked.
    bool puedeCerrarse() const;

    // Downloads and installs; the program ends when the install starts.
    QCoro::Task<> actualizar();

    // "Descargando actualizacion 42%", or "..." while the length is unknown.
    static QString textoProgreso(std::optional<double> progreso);

protected:
    void reject() override;
    void showEvent(QShowEvent *event) override;

private:
    void reconstruir();

    PcUpdateInfo _info;
    bool _automatico;
    bool _descargando = false;
    std::optional<double> _progreso;
    QString _error;
    bool _arrancado = false;

    QProgressBar *_barra;
    QLabel *_estadoDescarga;
    QLabel *_textoError;
    QPushButton *_despues;
    QPushButton *_ahora;
};
