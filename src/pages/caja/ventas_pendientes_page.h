#pragma once

// The sales waiting in this PC's offline sales store, whether the server can
// be reached, and the button that sends them through the sales synchroniser.

#include "core/json.h"
#include "pages/caja/piezas_registros.h"

#include <QCoro/QCoroTask>

class VentasPendientesPage final : public caja::PaginaRegistros {
    Q_OBJECT
public:
    explicit VentasPendientesPage(QWidget *parent = nullptr);

    // A card is built for the first of them only; the count and the total cover all.
    static constexpr int kMaximoMostradas = 100;

    bool cargando() const { return _cargando; }
    bool sincronizando() const { return _sincronizando; }
    bool servidorOnline() const { return _servidorOnline; }
    const Json &ventas() const { return _ventas; }

    QCoro::Task<> cargarPendientes();
    QCoro::Task<> sincronizar();

    // Day/month/year hours:minutes of an ISO date and time as written; other
    // texts up to their first "."; "Sin fecha" when there is none.
    static QString fechaTexto(const Json &valor);

private:
    void redibujar();
    QWidget *ventaCard(const Json &fila);

    bool _cargando = true;
    bool _sincronizando = false;
    bool _servidorOnline = false;
    Json _ventas = Json::array();
};
