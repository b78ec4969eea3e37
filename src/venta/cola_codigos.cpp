/*
 * Drains two queues, typed and network, through one coroutine that hands a single code at a time
 * to the consumer. Adding, giving back and releasing codes all end in a start request posted to
 * the event loop, and the flags for running, requested and held keep a second drain from starting.
 * Changes to the queues also recompute the held-back count, which is signalled only when it
 * differs from the last one sent.
 */
#include "venta/cola_codigos.h"

#include "core/tarea_vigilada.h"

#include <QMetaObject>
#include <QPointer>

ColaCodigos::ColaCodigos(QObject *parent) : QObject(parent) {}

bool ColaCodigos::encolar(const QString &codigo, OrigenCodigo origen) {
    const QString limpio = codigo.trimmed();
    if (_cerrada || limpio.isEmpty() || llenaPara(origen))
        return false;
    (origen == OrigenCodigo::teclado ? _tecleados : _deRed).push_back(CodigoVenta{limpio, origen});
    pedirArranque();
    avisarEspera();
    return true;
}

void ColaCodigos::retener() {
    _retenida = true;
    avisarEspera();
}

void ColaCodigos::soltar() {
    // Must be read before the hold is cleared: releasing with 3 codes queued keeps enEspera()
    // counting them down.
    if (_retenida && pendientes() > 0)
        _vaciandoRetenidos = true;
    _retenida = false;
    pedirArranque();
    avisarEspera();
}

void ColaCodigos::devolver(CodigoVenta codigo) {
    // The network bound is not applied to a returned code, so a line filled up to 200 meanwhile
    // can reach 201.
    if (_cerrada)
        return;
    (codigo.escaneado() ? _deRed : _tecleados).push_front(std::move(codigo));
    pedirArranque();
    avisarEspera();
}

qsizetype ColaCodigos::enEspera() const {
    if (_retenida)
        return pendientes();
    if (_vaciandoRetenidos)
        return pendientes() + (_enMano ? 1 : 0);
    return 0;
}

void ColaCodigos::avisarEspera() {
    if (_vaciandoRetenidos && !_retenida && pendientes() == 0 && !_enMano)
        _vaciandoRetenidos = false;
    const qsizetype ahora = enEspera();
    if (ahora == _esperaAvisada)
        return;
    _esperaAvisada = ahora;
    Q_EMIT enEsperaCambio(ahora);
}

void ColaCodigos::pedirArranque() {
    if (_atendiendo || _arranquePedido || _retenida || pendientes() == 0)
        return;
    _arranquePedido = true;
    QMetaObject::invokeMethod(this, &ColaCodigos::arrancar, Qt::QueuedConnection);
}

bool ColaCodigos::llenaPara(OrigenCodigo origen) const {
    return origen != OrigenCodigo::teclado && static_cast<qsizetype>(_deRed.size()) >= kMaximoDeRed;
}

void ColaCodigos::cerrar() {
    _cerrada = true;
    _tecleados.clear();
    _deRed.clear();
    avisarEspera();
}

void ColaCodigos::arrancar() {
    _arranquePedido = false;
    if (!_atendiendo && !_retenida && pendientes() > 0)
        tareaVigilada(atender());
}

QCoro::Task<> ColaCodigos::atender() {
    const QPointer<ColaCodigos> yo(this);
    _atendiendo = true;
    while (pendientes() > 0 && !_retenida) {
        // Chosen anew for each code, so one typed during a search passes all network codes still
        // waiting.
        std::deque<CodigoVenta> &fila = _tecleados.empty() ? _deRed : _tecleados;
        CodigoVenta codigo = std::move(fila.front());
        fila.pop_front();
        _enMano = true;
        // A copy: the consumer may replace itself while it runs.
        const Consumidor consumidor = _consumidor;
        if (consumidor) {
            try {
                auto busqueda = consumidor(codigo);
                co_await busqueda;
            } catch (...) {
                // One failed search must not hold back the codes behind it.
            }
        }
        if (!yo)
            co_return;
        _enMano = false;
        Q_EMIT atendido(codigo);
        // Tested again because a slot of the signal may have deleted the queue.
        if (!yo)
            co_return;
        avisarEspera();
    }
    _atendiendo = false;
}
