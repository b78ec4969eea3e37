/*
 * Searches a product across branches from a chosen origin and shows the outcome as a notice, a map
 * and a table. The search coroutine and the origin selector only write to the dashboard state and
 * notify its inventory part. The panel listens to that signal, and `refrescar` compares the state
 * with the copies it keeps of what is on screen, rebuilding just the pieces that differ. Those
 * copies must therefore be updated together with the widgets they describe.
 */
#include "pages/inventario/producto_cercano.h"

#include "core/lectores.h"
#include "core/mapa_sucursales_pc.h"
#include "core/productos_pc.h"
#include "core/sucursales_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/api/api_inventario.h"
#include "widgets/dashboard_kit.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mapa/mapa_tiles.h"
#include "widgets/paleta.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using lectores::_texto;
using Parte = PcDashboardPageState::Parte;

// Same order as the cells returned by `filaResultado`; a column added or moved here has to change
// there too.
const QStringList kColumnas = {QStringLiteral("Sucursal"), QStringLiteral("Existencia"), QStringLiteral("Distancia"),
                               QStringLiteral("Direccion")};

// Turns one result into its four cells. The stock pill is red below 1 and green from 1 up, so 0
// gives a red "0 pza(s)". An empty distance reads "Misma zona", and a result without an address
// still gets a text.
QList<QWidget *> filaResultado(const Json &resultado) {
    const qint64 stock = productos::_stock(resultado);
    const QString distancia = sucursales::distanciaResultadoPc(resultado);
    return {
        new dashboard::TableText(sucursales::_nombreSucursalPc(resultado), true),
        new dashboard::StatusPill(QString::number(stock) + QStringLiteral(" pza(s)"),
                                  QColor(stock < 1 ? paleta::rojo : paleta::verde)),
        new dashboard::TableText(distancia.isEmpty() ? QStringLiteral("Misma zona") : distancia),
        new dashboard::TableText(_texto(json::campo(resultado, "direccion"), QStringLiteral("Sin direccion"))),
    };
}

// The origin and the nearest located branch, or the "Sin ubicacion" card.
QWidget *_mapaProductoCercanoPc(const PcDashboardPageState &e) {
    // The points depend on the chosen origin as well as on the results, which is why changing the
    // origin calls for a new map.
    const sucursales::PuntosMapaPc puntos = sucursales::puntosProductoCercanoPc(
        e.resultadosProductoCercano, e.listaSucursales, e.sucursalBusquedaCercanaId);
    if (puntos.puntos.isEmpty()) {
        auto *vacio = new dashboard::EmptyState(iconos::sinUbicacion, QStringLiteral("Sin ubicacion"),
                                                QStringLiteral("Las sucursales encontradas no tienen coordenadas "
                                                               "registradas."));
        vacio->setObjectName(QStringLiteral("productoCercanoSinUbicacion"));
        return vacio;
    }
    return _mapaSimplePc(puntos.etiquetas, puntos.puntos);
}

} // namespace

// Runs one search in two notified steps: first the busy flag with old results and message cleared,
// then the reply. `texto` is taken by value so that it lives in the coroutine's frame and survives
// the suspension.
QCoro::Task<> buscarProductoCercanoPc(PcDashboardPage &pagina, QString texto) {
    PcDashboardPageState &e = pagina.estado();
    // Enter in the field while a search runs would start a second one whose
    // older reply could land last.
    if (e.buscandoProductoCercano)
        co_return;
    const QString consulta = texto.trimmed();
    if (consulta.isEmpty()) {
        // A blank query, such as three spaces, never reaches the service: earlier results are
        // dropped and the hint takes their place.
        e.resultadosProductoCercano = Json::array();
        e.mensajeProductoCercano = QStringLiteral("Escribe nombre o codigo del producto.");
        e.notificar(Parte::inventario);
        co_return;
    }
    e.buscandoProductoCercano = true;
    e.mensajeProductoCercano.clear();
    e.resultadosProductoCercano = Json::array();
    e.notificar(Parte::inventario);
    // The page can be destroyed while the request is pending, which would leave `pagina` and `e`
    // dangling. After the wait only this guarded pointer may be used, and the state is fetched
    // again through it.
    const QPointer<PcDashboardPage> vive(&pagina);
    auto busqueda = ApiService::buscarProductoCercanoMultisucursal(consulta, e.sucursalBusquedaCercanaId);
    const Json respuesta = co_await busqueda;
    if (!vive || !vive->ciclo().sigueMostrado())
        co_return;
    PcDashboardPageState &ahora = vive->estado();
    ahora.buscandoProductoCercano = false;
    if (json::campo(respuesta, "ok") == true) {
        // A successful reply with no branches also sets a message, so an empty outcome is told
        // apart from a search not yet made.
        ahora.resultadosProductoCercano = lectores::_lista(json::campo(respuesta, "sucursales"));
        if (ahora.resultadosProductoCercano.empty())
            ahora.mensajeProductoCercano = QStringLiteral("No hay sucursales con existencia.");
    } else {
        ahora.mensajeProductoCercano =
            _texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo buscar el producto."));
    }
    ahora.notificar(Parte::inventario);
}

ProductoCercanoPanel::ProductoCercanoPanel(PcDashboardPage &pagina, QWidget *parent)
    : QWidget(parent), _pagina(pagina) {
    setObjectName(QStringLiteral("panelProductoCercano"));
    _trailing = new QWidget;
    auto *filaTrailing = new QHBoxLayout(_trailing);
    filaTrailing->setContentsMargins(0, 0, 0, 0);

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);

    _origen = new QComboBox;
    _origen->setObjectName(QStringLiteral("origenProductoCercano"));
    _origen->setPlaceholderText(QStringLiteral("Buscar desde"));
    _origen->setAccessibleName(QStringLiteral("Buscar desde"));
    _origen->setToolTip(QStringLiteral("Buscar desde"));
    _origen->setMinimumHeight(44);
    columna->addWidget(_origen);
    // `activated` fires only when the user picks an entry, not on `setCurrentIndex`, so
    // `refrescar` can move the selection without writing the state back and notifying again.
    connect(_origen, &QComboBox::activated, this, [this](int indice) {
        PcDashboardPageState &e = _pagina.estado();
        e.sucursalBusquedaCercanaId = _origen->itemData(indice).toLongLong();
        e.notificar(Parte::inventario);
    });

    auto *busqueda = new QWidget;
    _filaBusqueda = new FilaAdaptable(560, busqueda);
    _filaBusqueda->setEspacios(12, 10);
    _consulta = new QLineEdit;
    _consulta->setObjectName(QStringLiteral("consultaProductoCercano"));
    _consulta->setPlaceholderText(QStringLiteral("Producto o codigo"));
    _consulta->setAccessibleName(QStringLiteral("Producto o codigo"));
    _consulta->addAction(iconos::qicon(iconos::medicamento, QColor(paleta::pizarra)), QLineEdit::LeadingPosition);
    _consulta->setMinimumHeight(52);
    _buscar = new QPushButton(QStringLiteral("Buscar"));
    _buscar->setObjectName(QStringLiteral("buscarProductoCercano"));
    // Inside a dialog an auto-default button also answers Enter, which the field already handles
    // through `returnPressed`.
    _buscar->setAutoDefault(false);
    _buscar->setCursor(Qt::PointingHandCursor);
    _buscar->setFixedHeight(52);
    _buscar->setMinimumWidth(140);
    _buscar->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; color: white; background: #2563EB;"
                                          " font-weight: 700; } QPushButton:disabled { background: #94A3B8; }"));
    // A layout set on the button itself puts the spinner inside it at the left edge, while the
    // button goes on painting its own label.
    auto *filaBoton = new QHBoxLayout(_buscar);
    filaBoton->setContentsMargins(14, 0, 0, 0);
    _buscando = new IndicadorProgreso(16, Qt::white, _buscar);
    _buscando->setObjectName(QStringLiteral("buscandoProductoCercano"));
    _buscando->setFixedSize(16, 16);
    _buscando->hide();
    filaBoton->addWidget(_buscando, 0, Qt::AlignLeft | Qt::AlignVCenter);
    filaBoton->addStretch(1);
    _filaBusqueda->agregar(_consulta, 1);
    _filaBusqueda->agregar(_buscar, 0);
    columna->addWidget(busqueda);
    // Shared by Enter and the button, and reads the field at the moment of launch. The button is
    // disabled during a search but the field is not, so the busy check in the coroutine is what
    // stops a second Enter.
    auto lanzar = [this] { tareaVigilada(buscarProductoCercanoPc(_pagina, _consulta->text())); };
    connect(_consulta, &QLineEdit::returnPressed, this, lanzar);
    connect(_buscar, &QPushButton::clicked, this, lanzar);

    _cajaAviso = new QVBoxLayout;
    _cajaAviso->setContentsMargins(0, 0, 0, 0);
    columna->addLayout(_cajaAviso);
    _cajaResultados = new QVBoxLayout;
    _cajaResultados->setContentsMargins(0, 0, 0, 0);
    _cajaResultados->setSpacing(12);
    columna->addLayout(_cajaResultados);

    auto *panel = new dashboard::Panel(QStringLiteral("Producto cercano"), cuerpo, _trailing);
    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(panel);

    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        // The parts arrive as a bit mask: inventory covers the search and the branches, connection
        // covers the online pill. Other changes are ignored.
        if (partes & (Parte::inventario | Parte::conexion))
            refrescar();
    });
    // The signal only reports later changes, so the first fill is done by hand, once the widgets
    // and boxes `refrescar` uses exist.
    refrescar();
}

// Refills the selector from the active branches and keeps that list in `_activas` for the next
// comparison. With no active branch the selector is hidden.
void ProductoCercanoPanel::construirOrigen() {
    const Json &lista = _pagina.estado().listaSucursales;
    _activas = sucursales::_sucursalesActivasPc(lista);
    _origen->clear();
    for (const Json &s : _activas)
        _origen->addItem(iconos::qicon(iconos::miUbicacion, QColor(paleta::azul)), sucursales::_nombreSucursalPc(s),
                         sucursales::_idSucursalPc(s));
    _origen->setVisible(!_activas.empty());
    // Clearing the entries lost the selection. Forgetting the remembered id makes the check that
    // follows in `refrescar` select the origin again, even though the state's id has not changed.
    _origenId = -1;
}

void ProductoCercanoPanel::construirResultados() {
    const PcDashboardPageState &e = _pagina.estado();
    // Both copies are taken before the early return below, so an empty result counts as shown and
    // is not rebuilt at every signal.
    _resultados = e.resultadosProductoCercano;
    _origenMapa = e.sucursalBusquedaCercanaId;
    for (QWidget *viejo : {_mapa, _tabla}) {
        if (viejo) {
            _cajaResultados->removeWidget(viejo);
            viejo->deleteLater();
        }
    }
    // These must be null before the return for empty results: the old widgets are already queued
    // for deletion, and `refrescar` tests `_mapa` to know whether a map is on screen.
    _mapa = nullptr;
    _tabla = nullptr;
    const Json resultados = lectores::_lista(_resultados);
    if (resultados.empty())
        return;
    _mapa = _mapaProductoCercanoPc(e);
    // `_mapa` may hold the "Sin ubicacion" card instead of a map; the cast then gives null and the
    // call is skipped. The fixed height below applies to either one.
    if (auto *vista = qobject_cast<MapaTiles *>(_mapa))
        vista->recordarEn(&_pagina.estado(), "productoCercano");
    _mapa->setFixedHeight(220);
    _cajaResultados->addWidget(_mapa);
    QList<QList<QWidget *>> filas;
    for (const Json &r : resultados)
        filas.append(filaResultado(lectores::_map(r)));
    _tabla = dashboard::_dataTable(kColumnas, filas);
    _tabla->setObjectName(QStringLiteral("tablaProductoCercano"));
    _cajaResultados->addWidget(_tabla);
}

// Brings the panel in line with the state and can be called at any time. The selector's entries
// come before its selection, because rebuilding them resets `_origenId`.
void ProductoCercanoPanel::refrescar() {
    const PcDashboardPageState &e = _pagina.estado();
    // The pill is replaced when it does not exist yet or when the connection state flips. Deleting
    // the old widget also takes it out of the layout.
    if (!_estadoServidor || _online != e.servidorOnline) {
        _online = e.servidorOnline;
        delete _estadoServidor;
        _estadoServidor =
            new dashboard::StatusPill(_online ? QStringLiteral("En linea") : QStringLiteral("Sin conexion"),
                                      QColor(_online ? paleta::verde : paleta::ambar));
        _estadoServidor->setObjectName(QStringLiteral("estadoProductoCercano"));
        _trailing->layout()->addWidget(_estadoServidor);
    }
    if (sucursales::_sucursalesActivasPc(e.listaSucursales) != _activas ||
        _origen->count() != qsizetype(_activas.size()))
        construirOrigen();
    if (_origenId != e.sucursalBusquedaCercanaId) {
        _origenId = e.sucursalBusquedaCercanaId;
        // When the origin is not among the active branches `findData` returns -1, which clears the
        // selection and lets the placeholder "Buscar desde" show.
        _origen->setCurrentIndex(_origen->findData(QVariant::fromValue<qint64>(_origenId)));
    }

    _buscar->setEnabled(!e.buscandoProductoCercano);
    _buscando->setVisible(e.buscandoProductoCercano);
    // The icon gives way to the spinner during the search and is set again afterwards.
    if (e.buscandoProductoCercano)
        _buscar->setIcon(QIcon());
    else
        iconos::ponerEn(_buscar, iconos::cercaDeMi, Qt::white, 18);

    // Starting a search empties the message, which removes the notice; a later message builds a
    // new one. The second condition covers a remembered text that has no widget.
    if (_textoAviso != e.mensajeProductoCercano || (!_aviso && !_textoAviso.isEmpty())) {
        _textoAviso = e.mensajeProductoCercano;
        delete _aviso;
        _aviso = nullptr;
        if (!_textoAviso.isEmpty()) {
            _aviso = dashboard::_alertaPc(_textoAviso, iconos::informacion);
            _aviso->setObjectName(QStringLiteral("avisoProductoCercano"));
            _cajaAviso->addWidget(_aviso);
        }
    }
    // The origin changes the map too.
    if (e.resultadosProductoCercano != _resultados || (_mapa && _origenMapa != e.sucursalBusquedaCercanaId))
        construirResultados();
}

QWidget *_productoCercanoPcPanel(PcDashboardPage &pagina) {
    return new ProductoCercanoPanel(pagina);
}
