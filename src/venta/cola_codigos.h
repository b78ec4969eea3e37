#pragma once

// The one line of codes waiting for the sale search. The search field, the
// local scanner endpoint and the server's scan queue all put their codes
// here, and one consumer searches them one after another, so a code that
// arrives while a search runs waits its turn instead of being dropped.
// Typed codes go before every code from the network, which waits in arrival
// order and only up to a bound: a flood from the network can neither hold
// the cashier up nor grow without end.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <deque>
#include <functional>

enum class OrigenCodigo {
    teclado,       // typed (or wedged by a USB scanner) into the search field
    puenteLocal,   // sent to the local scanner endpoint
    scannerCuenta, // taken from the user's scan queue on the server
};

struct CodigoVenta {
    QString codigo; // trimmed, never empty
    OrigenCodigo origen = OrigenCodigo::teclado;

    // A scanned code adds a product only when a product's code is exactly
    // this one; typed text may also match by name, since a person sees it.
    bool escaneado() const { return origen != OrigenCodigo::teclado; }
};

class ColaCodigos final : public QObject {
    Q_OBJECT
public:
    // Searches one code; the next one is handed over once this completes.
    using Consumidor = std::function<QCoro::Task<>(CodigoVenta)>;

    // Codes from the network that may wait at once.
    static constexpr qsizetype kMaximoDeRed = 200;

    explicit ColaCodigos(QObject *parent = nullptr);

    void setConsumidor(Consumidor consumidor) { _consumidor = std::move(consumidor); }

    // Queues the code, trimmed. The consumer is called from the event loop,
    // never from inside this call. False, and nothing queued, for a blank
    // code, a closed queue, or a code from the network while it is full.
    bool encolar(const QString &codigo, OrigenCodigo origen);
    // No code from `origen` would be taken now for want of room.
    bool llenaPara(OrigenCodigo origen) const;

    // Codes waiting, the one being searched not counted.
    qsizetype pendientes() const { return static_cast<qsizetype>(_tecleados.size() + _deRed.size()); }
    bool atendiendo() const { return _atendiendo; }

    // Drops the codes still waiting and takes no more; the search in hand
    // runs to its end.
    void cerrar();
    bool cerrada() const { return _cerrada; }

    // While held, codes are queued but none is handed over (the search in
    // hand runs to its end); soltar() hands them over again, in order.
    void retener();
    void soltar();
    bool retenida() const { return _retenida; }
    // A code handed over but not searched to its end goes back to the head
    // of its line.
    void devolver(CodigoVenta codigo);
    // Codes kept back by a hold: while held, those queued; once released,
    // every code still to be searched to its end, until the line runs dry.
    qsizetype enEspera() const;

Q_SIGNALS:
    // The consumer is done with this code (also when it failed).
    void atendido(const CodigoVenta &codigo);
    // enEspera() is now `codigos`.
    void enEsperaCambio(qsizetype codigos);

private:
    void pedirArranque();
    void arrancar();
    QCoro::Task<> atender();
    void avisarEspera();

    Consumidor _consumidor;
    std::deque<CodigoVenta> _tecleados;
    std::deque<CodigoVenta> _deRed;
    bool _arranquePedido = false;
    bool _atendiendo = false;
    bool _cerrada = false;
    bool _retenida = false;
    // A code is with the consumer.
    bool _enMano = false;
    // Released with codes kept back, and they are not all searched yet.
    bool _vaciandoRetenidos = false;
    qsizetype _esperaAvisada = 0;
};
