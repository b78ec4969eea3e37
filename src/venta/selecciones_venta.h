#pragma once

// The selections of the sale on the dashboard: the working branch and the
// client of the sale, chosen again after every full load that reached the
// server, changed by the selectors and after a branch or a client was
// created. It works on the dashboard's own fields, handed in once, and
// reaches the rest of the dashboard through the hooks below; each one left
// unset does nothing.
//
// After every awaited call nothing is touched unless the dashboard is still
// shown.

#include "core/json.h"
#include "venta/alta_servidor.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>

namespace venta {

// The colour of a feedback message: green, red or amber.
enum class Tono { exito, error, aviso };

// What the cashier is told when the working branch changed, by whatever
// road, under a cart that held the former branch's lines: it was emptied.
QString mensajeCarritoDeOtraSucursal(const QString &sucursal);

// The dashboard fields the selections read and write.
struct CamposVenta {
    Json &listaSucursales;
    const Json &listaClientes;
    Json &sucursalVentaPc; // null: none chosen
    Json &clienteVentaPc;  // null: none chosen, the general client
    Json &carritoPc;
    QString &busquedaVenta; // the text of the sale search field
    QString &cantidadVenta; // the text of the quantity field
    // The last full load that reached the server got the branch list.
    const bool &listaSucursalesCargada;
};

class SeleccionesVentaPc final : public QObject {
    Q_OBJECT
public:
    explicit SeleccionesVentaPc(CamposVenta campos, QObject *parent = nullptr);

    std::function<bool()> sigueMostrado;                // unset: as long as this object lives
    std::function<void()> notificar;                    // one rebuild of the screen
    std::function<QCoro::Task<>()> recargarInventario;  // the working branch's inventory, silently
    std::function<QCoro::Task<>()> cargarTodo;          // the full load; never raises
    std::function<void(const QString &, Tono)> mensaje; // the dashboard's feedback
    // A charge waits on the server: the working branch is the sale's and no
    // selection changes it. Unset: never.
    std::function<bool()> enCobro;

    // Readers of the selections.
    qint64 sucursalVentaPcId() const;
    QString sucursalVentaPcNombre() const;
    bool inventarioGeneralPcSeleccionado() const;
    qint64 clienteVentaPcId() const;
    QString clienteVentaPcNombre() const;
    Json _sucursalesVentaPcDisponibles() const;
    Json _clientesVentaPcDisponibles() const;

    // After a full load that reached the server: the client back to the
    // general client and the working branch chosen again by its rules. When
    // that puts another branch in place, the cart held the former one's
    // lines: it is emptied, with the message, unless a charge waits (the
    // charge's outcome decides then).
    QCoro::Task<> _prepararSeleccionesVentaPc();
    // Makes the entry the working branch: the client, the cart, the search
    // and the quantity start over (the cashier is told when lines went), the
    // id is remembered and that branch's inventory is loaded. The working
    // branch chosen again changes nothing; while a charge waits nothing
    // changes either, with an amber message.
    QCoro::Task<> _seleccionarSucursalVentaPc(Json sucursal);
    bool enCobroVenta() const { return enCobro && enCobro(); }
    // The offered client with that id (else that name) becomes the client of
    // the sale; nothing happens when there is none.
    void _seleccionarClienteVentaPc(qint64 id, const QString &nombre = QString());

    // After the server created a branch or a client: the full load, then the
    // new record is chosen (by id, else by the typed name) and the outcome
    // told: green when chosen, amber when saved but not found.
    QCoro::Task<> sucursalCreada(AltaEnServidor alta, QString nombre);
    QCoro::Task<> clienteCreado(AltaEnServidor alta, QString nombre);

Q_SIGNALS:
    // A branch was chosen by a selector (the cart starts over), or a full
    // load put another branch in its place.
    void sucursalVentaCambiada();

private:
    bool mostrado() const;
    void avisar(const QString &texto, Tono tono) const;
    void rehacer() const;
    QCoro::Task<> recargarTodo();
    // The selection; `avisarCarrito` off leaves telling of the cart to the caller.
    QCoro::Task<> seleccionarSucursal(Json sucursal, bool avisarCarrito);

    CamposVenta _campos;
};

} // namespace venta
