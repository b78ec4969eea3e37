#pragma once

// The poll of the signed-in user's scan queue on the server: codes sent for
// this user wait there, and every code of a reply joins the sale's queue in
// the reply's order. One poll at a time; the dashboard's tick starts one
// every second.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class ColaCodigos;

class ScannerCuenta final : public QObject {
    Q_OBJECT
public:
    explicit ScannerCuenta(ColaCodigos &cola, QObject *parent = nullptr);

    // Skipped while a poll runs, while the server is not reachable and before
    // a pharmacy is known. Never raises.
    QCoro::Task<> consumirScannerCuenta(bool servidorOnline);
    bool consumiendoScannerCuenta() const { return _consumiendo; }

    // The trimmed text of "codigo", else of "code"; empty when neither has one.
    static QString _codigoDeEventoScanner(const Json &evento);

private:
    QPointer<ColaCodigos> _cola;
    bool _consumiendo = false;
};
