/*
 * Keeps the client and branch drop-downs of a sale in step with the dashboard's state. The base
 * class owns the refresh: on a state change it asks the subclass, through virtual methods, for the
 * options, the chosen id and whether a choice may be made, and redraws only what differs. A pick
 * by the user goes the other way, through elegir into the page's selections, so the field is a
 * view of the choice and not its owner. The first refresh has to wait until the subclass exists,
 * which is why the subclass constructors end with empezar.
 */
#include "pages/venta/selectores_venta.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/dialogos_venta.h"
#include "services/sesion/permisos_pc.h"
#include "venta/cliente_venta.h"
#include "venta/selecciones_venta.h"
#include "venta/sucursal_venta.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/paleta.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

namespace venta {

// The block starts without a control; the first refrescar puts in either the drop-down or the
// notice. The action button arrives without a parent and gets one when the block's layout takes it
// in.
SelectorVentaPc::SelectorVentaPc(PcDashboardPage &pagina, const QString &titulo, const QString &subtitulo,
                                 const QString &etiquetaCampo, QPushButton *accion, QWidget *parent)
    : QWidget(parent), _pagina(pagina), _etiquetaCampo(etiquetaCampo), _accion(accion),
      _bloque(new VentaSelectorBlock(accion, nullptr, subtitulo, titulo, this)) {
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(_bloque);
}

// Called from the base constructor, refrescar would reach pure virtual methods, since the subclass
// part does not exist yet at that point. With this as the receiver, the connection ends when the
// selector is destroyed.
void SelectorVentaPc::empezar() {
    connect(&_pagina.estado(), &PcDashboardPageState::cambio, this, &SelectorVentaPc::refrescar);
    refrescar();
}

// Shows one of two controls, the notice or the drop-down. At most one of _aviso and _campo is set,
// and the switch from one to the other resets _mostradas, so a new drop-down is filled from
// nothing.
void SelectorVentaPc::refrescar() {
    _accion->setVisible(conAccion());
    const bool activo = disponible();
    _accion->setEnabled(activo);
    const QList<Opcion> nuevas = opciones();
    const QString sinOpciones = nuevas.isEmpty() ? textoSinOpciones() : QString();
    // An empty list alone does not bring the notice: the subclass must also give a text for it.
    // Otherwise the code goes on and shows a drop-down without entries.
    if (!sinOpciones.isEmpty()) {
        // A notice that already says this stays in place, so repeated state changes do not rebuild
        // it.
        if (!_aviso || _aviso->texto() != sinOpciones) {
            _aviso = _ventaNotice(QColor(paleta::ambar), iconos::tienda, sinOpciones);
            _bloque->setControl(_aviso);
            // setControl has scheduled the old drop-down for deletion, so the pointer to it must
            // go now.
            _campo = nullptr;
            _mostradas.clear();
        }
        return;
    }
    if (!_campo) {
        _campo = new QComboBox;
        _campo->setObjectName(objectName() + QStringLiteral("Campo"));
        _campo->setPlaceholderText(_etiquetaCampo);
        _campo->setToolTip(_etiquetaCampo);
        _campo->setAccessibleName(_etiquetaCampo);
        // The width hint follows the minimum length of 8 characters and not the longest name, so
        // one long entry does not widen the panel.
        _campo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        _campo->setMinimumContentsLength(8);
        _campo->setMinimumHeight(40);
        // activated comes from the user's picks and not from setCurrentIndex, so a refresh cannot
        // call elegir and start a loop.
        connect(_campo, &QComboBox::activated, this, [this, campo = _campo](int indice) {
            const QVariant id = campo->itemData(indice);
            if (id.isValid())
                elegir(id.toLongLong());
        });
        _bloque->setControl(_campo);
        _aviso = nullptr;
        _mostradas.clear();
    }
    _campo->setEnabled(activo);
    // Rebuilt only when what it shows changed, so an open list stays open.
    const std::optional<qint64> elegida = seleccionada();
    // An index of -1 shows the placeholder; it stays when nothing is chosen or the chosen id has
    // left the list. With ids 4, 7 and 9, a chosen 7 gives 1 and a chosen 5 gives -1.
    int indice = -1;
    for (qsizetype i = 0; elegida && i < nuevas.size(); ++i) {
        if (nuevas[i].id == *elegida) {
            indice = static_cast<int>(i);
            break;
        }
    }
    // The index is compared as well as the list: a pick moves the field at once, and if the
    // selections keep the former id, the next refresh moves it back.
    if (nuevas == _mostradas && _campo->currentIndex() == indice)
        return;
    const QSignalBlocker bloqueo(_campo);
    if (nuevas != _mostradas) {
        _campo->clear();
        for (const Opcion &o : nuevas)
            _campo->addItem(o.etiqueta, QVariant::fromValue(o.id));
        _mostradas = nuevas;
    }
    // Set after the filling, because clearing and adding entries can move the current index.
    _campo->setCurrentIndex(indice);
}

SelectorSucursalVentaPc::SelectorSucursalVentaPc(PcDashboardPage &pagina, QWidget *parent)
    : SelectorVentaPc(pagina, QStringLiteral("Sucursal de venta"), QStringLiteral("El inventario se descuenta aqui."),
                      QStringLiteral("Sucursal"),
                      botonContorno(iconos::agregar, QStringLiteral("Nueva"), QStringLiteral("nuevaSucursal")),
                      parent) {
    // The name must be set before empezar, because refrescar derives the drop-down's name from it:
    // here selectorSucursalVentaCampo.
    setObjectName(QStringLiteral("selectorSucursalVenta"));
    connect(accion(), &QPushButton::clicked, this,
            [this] { tareaVigilada(mostrarSucursalVentaPcDialog(this->pagina())); });
    empezar();
}

QList<SelectorVentaPc::Opcion> SelectorSucursalVentaPc::opciones() const {
    QList<Opcion> lista;
    for (const Json &s : pagina().selecciones()._sucursalesVentaPcDisponibles())
        lista.append({lectores::_entero(json::campo(s, "id")),
                      lectores::_texto(json::campo(s, "nombre"), QStringLiteral("Sucursal"))});
    return lista;
}

std::optional<qint64> SelectorSucursalVentaPc::seleccionada() const {
    return pagina().selecciones().sucursalVentaPcId();
}

bool SelectorSucursalVentaPc::conAccion() const {
    return permisos::puedeAdministrarCadenaPc();
}

bool SelectorSucursalVentaPc::disponible() const {
    return !pagina().selecciones().enCobroVenta();
}

// A text that is not empty is what turns on the notice in the base class. The action button stays
// in the block's heading, so whoever has it can still register a branch from there.
QString SelectorSucursalVentaPc::textoSinOpciones() const {
    return QStringLiteral("No hay sucursales activas. Registra una para vender.");
}

// The id is looked up again in the present list, since the list may have changed after the field
// was filled; an id no longer found is dropped without a change.
void SelectorSucursalVentaPc::elegir(qint64 id) {
    SeleccionesVentaPc &selecciones = pagina().selecciones();
    Json entrada = _buscarSucursalVentaPc(id, selecciones._sucursalesVentaPcDisponibles());
    if (!entrada.is_null())
        tareaVigilada(selecciones._seleccionarSucursalVentaPc(std::move(entrada)));
}

// It gives no text for an empty list, so without clients the drop-down stays, empty, with its
// placeholder.
SelectorClienteVentaPc::SelectorClienteVentaPc(PcDashboardPage &pagina, QWidget *parent)
    : SelectorVentaPc(
          pagina, QStringLiteral("Cliente"), QStringLiteral("Cliente de esta venta."), QStringLiteral("Cliente"),
          botonContorno(iconos::agregar, QStringLiteral("Nuevo"), QStringLiteral("nuevoCliente")), parent) {
    setObjectName(QStringLiteral("selectorClienteVenta"));
    connect(accion(), &QPushButton::clicked, this,
            [this] { tareaVigilada(mostrarClienteVentaPcDialog(this->pagina())); });
    empezar();
}

QList<SelectorVentaPc::Opcion> SelectorClienteVentaPc::opciones() const {
    QList<Opcion> lista;
    for (const Json &c : pagina().selecciones()._clientesVentaPcDisponibles())
        lista.append({lectores::_entero(json::campo(c, "id")),
                      lectores::_texto(json::campo(c, "nombre"), QStringLiteral("Cliente"))});
    return lista;
}

std::optional<qint64> SelectorClienteVentaPc::seleccionada() const {
    return pagina().selecciones().clienteVentaPcId();
}

bool SelectorClienteVentaPc::conAccion() const {
    return permisos::tienePermisoPc(QStringLiteral("puede_configuracion"));
}

void SelectorClienteVentaPc::elegir(qint64 id) {
    pagina().selecciones()._seleccionarClienteVentaPc(id);
}

SelectorSucursalVentaPc *_selectorSucursalVentaPc(PcDashboardPage &pagina) {
    return new SelectorSucursalVentaPc(pagina);
}

SelectorClienteVentaPc *_selectorClienteVentaPc(PcDashboardPage &pagina) {
    return new SelectorClienteVentaPc(pagina);
}

// The panel is returned without a parent, so the caller has to place it in a layout or delete it.
QWidget *_clienteSucursalVentaPcPanel(PcDashboardPage &pagina) {
    auto *panel = new QWidget;
    panel->setObjectName(QStringLiteral("clienteSucursalVentaPanel"));
    auto *fila = new FilaAdaptable(720, panel);
    fila->setEspacios(12, 12);
    fila->agregar(_selectorClienteVentaPc(pagina), 1);
    fila->agregar(_selectorSucursalVentaPc(pagina), 1);
    return panel;
}

} // namespace venta
