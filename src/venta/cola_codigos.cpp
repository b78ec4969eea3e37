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
    return true;
}

void ColaCodigos::retener() {
    _retenida = true;
}

void ColaCodigos::soltar() {
    _retenida = false;
    pedirArranque();
}

void ColaCodigos::devolver(CodigoVenta codigo) {
    if (_cerrada)
        return;
    (codigo.escaneado() ? _deRed : _tecleados).push_front(std::move(codigo));
    pedirArranque();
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
        std::deque<CodigoVenta> &fila = _tecleados.empty() ? _deRed : _tecleados;
        CodigoVenta codigo = std::move(fila.front());
        fila.pop_front();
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
        Q_EMIT atendido(codigo);
        if (!yo)
            co_return;
    }
    _atendiendo = false;
}
