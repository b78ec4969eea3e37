/*
 * Fetches waiting codes from the server and puts them in the sale's queue. A flag keeps polls from
 * overlapping, and guarded pointers cover the object or the queue being destroyed meanwhile.
 */
#include "venta/scanner_cuenta.h"

#include "core/lectores.h"
#include "services/api/api_service.h"
#include "venta/cola_codigos.h"

ScannerCuenta::ScannerCuenta(ColaCodigos &cola, QObject *parent) : QObject(parent), _cola(&cola) {}

QString ScannerCuenta::_codigoDeEventoScanner(const Json &evento) {
    const Json &datos = lectores::_map(evento);
    const QString codigo = lectores::_texto(json::campo(datos, "codigo"));
    return codigo.isEmpty() ? lectores::_texto(json::campo(datos, "code")) : codigo;
}

QCoro::Task<> ScannerCuenta::consumirScannerCuenta(bool servidorOnline) {
    if (_consumiendo || !servidorOnline || ApiService::farmaciaActualId() < 1)
        co_return;
    const QPointer<ScannerCuenta> yo(this);
    _consumiendo = true;
    ApiService::ListaApi eventos;
    // A failed request leaves `eventos` empty, so the flag is still cleared and the loop has
    // nothing to do.
    try {
        auto consulta = ApiService::consumirCodigosScannerPc();
        eventos = co_await consulta;
    } catch (...) {
    }
    if (!yo)
        co_return;
    _consumiendo = false;
    // The server has handed these codes over: each one is queued, in order,
    // even while a search runs.
    for (const Json &evento : eventos.filas) {
        const QString codigo = _codigoDeEventoScanner(evento);
        if (codigo.isEmpty())
            continue;
        // The pointer turns null if the queue is destroyed, so it is tested again before each
        // code.
        if (!_cola || !_cola->encolar(codigo, OrigenCodigo::scannerCuenta))
            break;
    }
}
