/*
 * Lists the chain's branches in a table, each with a button for its inventory and, for chain
 * administrators, buttons to edit it and to switch it on or off. The panel keeps copies of the
 * branch list, the search text and the permission its table was built from. When the page state
 * reports a relevant change, refrescar compares them: a difference rebuilds the table through
 * construirTabla, otherwise only the activation buttons are updated. The buttons start coroutines
 * through tareaVigilada and do not wait for them.
 */
#include "pages/inventario/sucursales_panel.h"

#include "core/lectores.h"
#include "core/sucursales_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/multisucursal_acciones.h"
#include "pages/inventario/sucursal_dialog.h"
#include "services/api/api_inventario.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/marco_seccion.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using lectores::_texto;
using Parte = PcDashboardPageState::Parte;

// construirTabla fills each row in this order, so a column added or moved here must change there
// too.
const QStringList kColumnas = {QStringLiteral("Estado"),    QStringLiteral("Sucursal"),   QStringLiteral("Direccion"),
                               QStringLiteral("Encargado"), QStringLiteral("Inventario"), QStringLiteral("Acciones")};

// Dynamic properties of the activation buttons: the first marks them and the second holds the
// branch id, so they can be found and updated without rebuilding the rows.
const char *const kActivacion = "activacionSucursal";
const char *const kSucursal = "sucursalId";

// Returned without a parent; the row it is added to becomes its owner.
QToolButton *botonAccion(const QString &nombre, const QString &ayuda, iconos::Icono icono, QRgb color) {
    auto *boton = new QToolButton;
    boton->setObjectName(nombre);
    boton->setToolTip(ayuda);
    boton->setAccessibleName(ayuda);
    boton->setAutoRaise(true);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setIcon(iconos::qicon(icono, QColor(color), 20));
    boton->setIconSize(QSize(20, 20));
    return boton;
}

// productos wins whenever it is not null, even at 0. With 12 there and 40 in total_productos the
// cell reads "12 productos"; with productos null it reads "40 productos".
QString inventarioDe(const Json &s) {
    const Json &productos = json::campo(s, "productos");
    const qint64 n = lectores::_entero(productos.is_null() ? json::campo(s, "total_productos") : productos);
    return QString::number(n) + QStringLiteral(" productos");
}

} // namespace

SucursalesPanel::SucursalesPanel(PcDashboardPage &pagina, QWidget *parent) : QWidget(parent), _pagina(pagina) {
    setObjectName(QStringLiteral("panelSucursales"));
    auto *acciones = new QWidget;
    auto *fila = new QHBoxLayout(acciones);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(4);
    _nueva =
        dashboard::botonEncabezado(QStringLiteral("Nueva"), QStringLiteral("nuevaSucursal"), iconos::nuevaSucursal);
    auto *actualizar = dashboard::botonEncabezado(QStringLiteral("Actualizar"), QStringLiteral("actualizarSucursales"),
                                                  iconos::actualizar);
    fila->addWidget(_nueva);
    fila->addWidget(actualizar);
    connect(_nueva, &QPushButton::clicked, this, [this] { tareaVigilada(mostrarSucursalPcDialog(_pagina)); });
    connect(actualizar, &QPushButton::clicked, this,
            [this] { tareaVigilada(_pagina.ciclo().inventario().cargarMultisucursalPc(false)); });

    auto *cuerpo = new QWidget;
    _cuerpo = new QVBoxLayout(cuerpo);
    _cuerpo->setContentsMargins(0, 0, 0, 0);
    auto *panel = new dashboard::Panel(QStringLiteral("Sucursales"), cuerpo, acciones);
    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(panel);

    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (partes & (Parte::inventario | Parte::navegacion | Parte::usuario))
            refrescar();
    });
    // Comes last because it uses _nueva and _cuerpo, and is called directly so that a table exists
    // whatever refrescar's comparison would say.
    construirTabla();
}

// The buttons carry one of two object names depending on the branch's state, so they are picked by
// property. The list is empty for a user who may not administer the chain.
QList<QAbstractButton *> SucursalesPanel::botonesActivacion() const {
    QList<QAbstractButton *> botones;
    if (!_tabla)
        return botones;
    for (auto *boton : _tabla->findChildren<QAbstractButton *>()) {
        if (boton->property(kActivacion).toBool())
            botones.append(boton);
    }
    return botones;
}

void SucursalesPanel::construirTabla() {
    const PcDashboardPageState &e = _pagina.estado();
    // refrescar compares against these copies, so whatever the rows are built from has to be
    // recorded here, or a change to it would not rebuild the table.
    _mostradas = e.listaSucursales;
    _busqueda = e.busquedaGlobal;
    _administra = permisos::puedeAdministrarCadenaPc();
    _nueva->setVisible(_administra);

    QList<QList<QWidget *>> filas;
    // Duplicates go before the search and the row limit applies after it, so a match far down the
    // list is still found.
    const Json visibles = lectores::_filtrar(sucursales::_sucursalesUnicasPc(_mostradas), _busqueda);
    for (const Json &s : visibles) {
        if (filas.size() >= maximoFilas)
            break;
        const bool activa = sucursales::_sucursalActivaPc(s);
        const qint64 id = sucursales::_idSucursalPc(s);
        auto *acciones = new QWidget;
        auto *fila = new QHBoxLayout(acciones);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(2);
        auto *ver = botonAccion(QStringLiteral("verInventarioSucursal"), QStringLiteral("Ver inventario"),
                                iconos::inventarioSucursal, paleta::azul);
        // The id is set and announced before the load starts, so listeners already see the chosen
        // branch.
        connect(ver, &QToolButton::clicked, this, [this, id] {
            PcDashboardPageState &estado = _pagina.estado();
            estado.sucursalInventarioConsultaId = id;
            estado.notificar(Parte::inventario);
            // With what the board's "Inventario por sucursal" search holds.
            const auto *buscar = _pagina.findChild<QLineEdit *>(QStringLiteral("inventarioSucursalController"));
            tareaVigilada(
                _pagina.ciclo().inventario().cargarInventarioSucursalPc(false, buscar ? buscar->text() : QString()));
        });
        fila->addWidget(ver);
        if (_administra) {
            auto *editar =
                botonAccion(QStringLiteral("editarSucursal"), QStringLiteral("Editar"), iconos::editar, paleta::ambar);
            // The handler keeps its own copy of the record, since visibles is gone by the time of
            // a click.
            connect(editar, &QToolButton::clicked, this,
                    [this, s] { tareaVigilada(mostrarSucursalPcDialog(_pagina, s)); });
            fila->addWidget(editar);
            auto *activacion = activa ? botonAccion(QStringLiteral("desactivarSucursal"), QStringLiteral("Desactivar"),
                                                    iconos::bloquear, paleta::rojo)
                                      : botonAccion(QStringLiteral("activarSucursal"), QStringLiteral("Activar"),
                                                    iconos::aprobado, paleta::verde);
            activacion->setProperty(kActivacion, true);
            activacion->setProperty(kSucursal, id);
            // A rebuild can happen while a change is still pending, so a new button must not
            // simply start enabled.
            activacion->setEnabled(activacionLibre(id));
            connect(activacion, &QToolButton::clicked, this,
                    [this, s] { tareaVigilada(alternarSucursalActivaPc(_pagina, s)); });
            fila->addWidget(activacion);
        }
        fila->addStretch(1);
        filas.append({
            new dashboard::StatusPill(activa ? QStringLiteral("Activa") : QStringLiteral("Inactiva"),
                                      QColor(activa ? paleta::verde : paleta::rojo)),
            new dashboard::TableText(sucursales::_nombreSucursalPc(s), true),
            new dashboard::TableText(_texto(json::campo(s, "direccion"), QStringLiteral("Sin direccion"))),
            new dashboard::TableText(_texto(json::campo(s, "encargado"), QStringLiteral("Sin encargado"))),
            new dashboard::TableText(inventarioDe(s)),
            acciones,
        });
    }
    if (_tabla) {
        _cuerpo->removeWidget(_tabla);
        // A click in a row can lead here through notificar and refrescar, so the old table is
        // deleted later; deleting it at once would destroy the button inside its own signal.
        _tabla->deleteLater();
    }
    _tabla = dashboard::_dataTable(kColumnas, filas);
    _tabla->setObjectName(QStringLiteral("tablaSucursales"));
    _cuerpo->addWidget(_tabla);
}

void SucursalesPanel::refrescar() {
    const PcDashboardPageState &e = _pagina.estado();
    if (e.listaSucursales != _mostradas || e.busquedaGlobal != _busqueda ||
        permisos::puedeAdministrarCadenaPc() != _administra) {
        construirTabla();
        return;
    }
    // With the same rows, the buttons can still have to follow an operation that has started or
    // ended, and this updates them in place.
    for (auto *boton : botonesActivacion())
        boton->setEnabled(activacionLibre(boton->property(kSucursal).toLongLong()));
}

// A running chain operation blocks every button, a pending change only its own branch: with just
// branch 7 waiting, 7 gives false and 8 gives true. sucursalEnEspera takes a branch record, so the
// id is wrapped in one.
bool SucursalesPanel::activacionLibre(qint64 id) const {
    return !_pagina.estado().procesandoMultisucursal &&
           !accionesMultisucursalPc(_pagina).sucursalEnEspera(Json{{"id", id}});
}

// Not a coroutine itself: it hands back the task of the page's actions, which activacionLibre also
// consults.
QCoro::Task<> alternarSucursalActivaPc(PcDashboardPage &pagina, Json sucursal) {
    return accionesMultisucursalPc(pagina).alternarSucursalActivaPc(std::move(sucursal));
}

// The panel has no parent yet, so the caller must place it in a layout or own it.
QWidget *_sucursalesCadenaPcPanel(PcDashboardPage &pagina) {
    return new SucursalesPanel(pagina);
}
