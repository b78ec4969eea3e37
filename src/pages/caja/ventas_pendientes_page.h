#pragma once

// The sales of this pharmacy waiting in this PC's offline sales store (those
// of other pharmacies only counted), whether the server can be reached, and
// the button that sends them through the sales synchroniser. A sale the
// server refused shows its reason and can be tried again. A pass run
// elsewhere lists the store again, so the page follows it as it empties.

#include "core/json.h"
#include "pages/caja/piezas_registros.h"
#include "pages/dashboard/turnos.h"

#include <QCoro/QCoroTask>
#include <QRgb>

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
    // Rows of other pharmacies waiting on this PC.
    int deOtrasFarmacias() const { return _deOtrasFarmacias; }

    QCoro::Task<> cargarPendientes();
    QCoro::Task<> sincronizar();
    // Puts a refused row back among those a pass sends, and sends.
    QCoro::Task<> reintentar(qint64 id);

    // The colour of a pass's report: green when everything went, amber when
    // some went and some were refused or still wait, red when nothing could
    // be sent.
    static QRgb colorResultado(const Json &resultado);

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
    int _deOtrasFarmacias = 0;
    QString _errorAlmacen; // why the last listing could not read the store
    TurnosCarga _turnos;
};
