#include "pages/venta/seccion_ventas.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/selectores_venta.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/ventas_offline_panel.h"
#include "services/sesion/permisos_pc.h"
#include "venta/busqueda_venta.h"
#include "venta/carrito_venta.h"
#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/tarjeta.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel *texto(const QString &t, QWidget *parent = nullptr) {
    auto *l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Empties a layout of the widgets a previous refresh put there.
void vaciar(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

QString campoTexto(const Json &r, std::initializer_list<const char *> claves, const QString &fallback) {
    for (const char *clave : claves) {
        const QString t = lectores::_texto(json::campo(r, clave));
        if (!t.isEmpty())
            return t;
    }
    return fallback;
}

} // namespace

SeccionVentas::SeccionVentas(PcDashboardPage &pagina, QWidget *parent)
    : SeccionProvisional(pagina,
                         {.titulo = QStringLiteral("Ventas"),
                          .subtitulo = QStringLiteral("Venta de mostrador."),
                          .lista = &PcDashboardPageState::productosInventario,
                          .nombreRegistros = QStringLiteral("productos")},
                         parent) {
    setObjectName(QStringLiteral("seccion_ventas"));
    using Parte = PcDashboardPageState::Parte;
    mostrarPartes(Parte::navegacion | Parte::conexion | Parte::usuario | Parte::venta | Parte::inventario |
                  Parte::caja);
    auto *paginaSeccion = findChild<dashboard::PaginaSeccion *>();
    if (!paginaSeccion)
        return;

    // The quick catalogue with its search field.
    auto *productos = new Tarjeta;
    productos->setObjectName(QStringLiteral("panelProductosVenta"));
    auto *columnaProductos = new QVBoxLayout(productos);
    columnaProductos->addWidget(texto(QStringLiteral("Productos")));
    _busqueda = new QLineEdit;
    _busqueda->setObjectName(QStringLiteral("busquedaVenta"));
    _busqueda->setPlaceholderText(QStringLiteral("Codigo, nombre o sustancia"));
    _busqueda->setText(estado().busquedaVenta);
    columnaProductos->addWidget(_busqueda);
    _catalogo = new QWidget;
    _catalogo->setObjectName(QStringLiteral("catalogoVentaRapida"));
    _rejilla = new QGridLayout(_catalogo);
    columnaProductos->addWidget(_catalogo);
    columnaProductos->addStretch(1);

    connect(_busqueda, &QLineEdit::textEdited, this, [this](const QString &t) {
        estado().busquedaVenta = t;
        estado().notificar(PcDashboardPageState::Parte::venta);
    });
    connect(_busqueda, &QLineEdit::returnPressed, this,
            [this] { this->pagina().ciclo().colaCodigos().encolar(_busqueda->text(), OrigenCodigo::teclado); });

    // The cart panel: who the sale is for and where it sells at its top.
    auto *carrito = new Tarjeta;
    carrito->setObjectName(QStringLiteral("panelCarritoVenta"));
    auto *columna = new QVBoxLayout(carrito);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(venta::_clienteSucursalVentaPcPanel(pagina));
    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(texto(QStringLiteral("Carrito de venta")), 1);
    _vaciar = new QPushButton(QStringLiteral("Vaciar carrito"));
    _vaciar->setObjectName(QStringLiteral("vaciarCarritoVenta"));
    cabecera->addWidget(_vaciar);
    columna->addLayout(cabecera);
    _piezas = texto(QString());
    columna->addWidget(_piezas);
    _lineas = new QVBoxLayout;
    columna->addLayout(_lineas);
    _total = texto(QString());
    _total->setObjectName(QStringLiteral("totalCarritoVenta"));
    columna->addWidget(_total);
    _cobrar = new QPushButton;
    _cobrar->setObjectName(QStringLiteral("cobrarVenta"));
    columna->addWidget(_cobrar);
    connect(_cobrar, &QPushButton::clicked, this, [this] { (void)this->pagina().mostrador().cobro.cobrarVentaPc(); });
    _cancelar = new QPushButton(QStringLiteral("Cancelar venta"));
    _cancelar->setObjectName(QStringLiteral("cancelarVenta"));
    columna->addWidget(_cancelar);
    connect(_vaciar, &QPushButton::clicked, this, [this] { this->pagina().mostrador().carrito.vaciarCarritoPc(); });
    connect(_cancelar, &QPushButton::clicked, this, [this] { this->pagina().mostrador().carrito.cancelarVentaPc(); });

    auto *columnas = new QWidget;
    auto *fila = new QHBoxLayout(columnas);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->addWidget(productos, 66);
    fila->addWidget(carrito, 34);
    paginaSeccion->agregar(dashboard::_espacio(18));
    paginaSeccion->agregar(columnas);
    paginaSeccion->agregar(new VentasOfflinePanel(pagina));

    auto *ventas = new Tarjeta;
    ventas->setObjectName(QStringLiteral("panelVentasHoy"));
    auto *columnaVentas = new QVBoxLayout(ventas);
    columnaVentas->addWidget(texto(QStringLiteral("Ventas de hoy")));
    _ventasHoy = new QVBoxLayout;
    columnaVentas->addLayout(_ventasHoy);
    paginaSeccion->agregar(dashboard::_espacio(18));
    paginaSeccion->agregar(ventas);
    ventas->setVisible(permisos::puedeVerMovimientosPc() || permisos::puedeCorteCajaPc() ||
                       permisos::puedeVerReportesPc());

    _busqueda->setFocus();
    llenarCatalogo();
    llenarCarrito();
    llenarVentasHoy();
}

void SeccionVentas::refrescar() {
    using Parte = PcDashboardPageState::Parte;
    const PcDashboardPageState::Partes partes = partesCambiadas();
    if (partes & (Parte::navegacion | Parte::inventario))
        SeccionProvisional::refrescar();
    if (!_busqueda)
        return;
    // Only a change from elsewhere (an add, a scan) touches the field.
    if (_busqueda->text() != estado().busquedaVenta)
        _busqueda->setText(estado().busquedaVenta);
    // Each part is refilled only when what it shows differs, so the cart and
    // the catalogue hold still under a scanner typing into the field.
    if (partes & (Parte::navegacion | Parte::inventario | Parte::venta | Parte::usuario))
        llenarCatalogo();
    if (partes & (Parte::venta | Parte::usuario | Parte::conexion))
        llenarCarrito();
    if (partes & (Parte::navegacion | Parte::caja))
        llenarVentasHoy();
}

void SeccionVentas::llenarCatalogo() {
    const Json lista =
        venta::_productosVentaRapidaPc(estado().productosInventario, estado().busquedaGlobal, estado().busquedaVenta);
    const bool puedeVender = permisos::puedeVenderPc();
    if (_catalogoLleno && lista == _catalogoMostrado && puedeVender == _catalogoVendible)
        return;
    _catalogoLleno = true;
    _catalogoMostrado = lista;
    _catalogoVendible = puedeVender;
    vaciar(_rejilla);
    if (lista.empty()) {
        _rejilla->addWidget(texto(QStringLiteral("Sin productos para vender")), 0, 0);
        return;
    }
    int i = 0;
    for (const Json &p : lista) {
        auto *tarjeta = new QWidget;
        auto *c = new QVBoxLayout(tarjeta);
        c->addWidget(texto(productos::_nombreProducto(p)));
        c->addWidget(texto(lectores::_dinero(productos::_precioProducto(p))));
        c->addWidget(texto(QStringLiteral("Stock: ") + QString::number(productos::_stock(p))));
        auto *agregar = new QPushButton(QStringLiteral("Agregar"));
        agregar->setEnabled(puedeVender && productos::_stock(p) >= 1);
        connect(agregar, &QPushButton::clicked, this, [this, p] { pagina().mostrador().carrito.agregarProductoCarritoPc(p); });
        c->addWidget(agregar);
        _rejilla->addWidget(tarjeta, i / 4, i % 4);
        ++i;
    }
}

void SeccionVentas::llenarCarrito() {
    venta::CarritoPc &carrito = pagina().mostrador().carrito;
    const Json &lineas = carrito.lineas();
    const Dinero total = carrito.totalCarritoPc();
    _cobrar->setText(venta::etiquetaCobroPc(estado().modoOffline, total));
    _cobrar->setEnabled(!carrito.vacio() && !estado().cobrandoVenta);
    if (_carritoLleno && lineas == _carritoMostrado)
        return;
    _carritoLleno = true;
    _carritoMostrado = lineas;
    vaciar(_lineas);
    _piezas->setText(QString::number(carrito.piezasCarritoPc()) + QStringLiteral(" pieza(s)"));
    if (lineas.empty())
        _lineas->addWidget(texto(QStringLiteral("Carrito vacio")));
    for (qsizetype i = 0; i < static_cast<qsizetype>(lineas.size()); ++i) {
        const Json &l = lineas[static_cast<size_t>(i)];
        auto *fila = new QWidget;
        auto *h = new QHBoxLayout(fila);
        h->addWidget(texto(productos::_nombreProducto(l) + QStringLiteral("\n") +
                           venta::precioLineaCarritoPc(l).texto() + QStringLiteral(" c/u")),
                     1);
        auto *quitar = new QPushButton(QStringLiteral("Quitar"));
        h->addWidget(quitar);
        h->addWidget(texto(QString::number(venta::cantidadLineaCarritoPc(l))));
        auto *mas = new QPushButton(QStringLiteral("Agregar"));
        h->addWidget(mas);
        h->addWidget(texto(venta::importeLineaCarritoPc(l).texto()));
        connect(quitar, &QPushButton::clicked, this, [this, i] { pagina().mostrador().carrito.cambiarCantidadCarritoPc(i, -1); });
        connect(mas, &QPushButton::clicked, this, [this, i] { pagina().mostrador().carrito.cambiarCantidadCarritoPc(i, +1); });
        _lineas->addWidget(fila);
    }
    _total->setText(QStringLiteral("Total ") + total.texto());
    _vaciar->setEnabled(!carrito.vacio());
    _cancelar->setEnabled(!carrito.vacio());
}

QPushButton *SeccionVentas::botonReimprimir(const Json &venta) {
    auto *boton = new QPushButton;
    boton->setObjectName(QStringLiteral("reimprimirTicket"));
    boton->setToolTip(QStringLiteral("Reimprimir ticket"));
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFlat(true);
    iconos::ponerEn(boton, iconos::imprimir, QColor(paleta::azul), 18);
    boton->setEnabled(!estado().imprimiendo);
    connect(boton, &QPushButton::clicked, this, [this, venta] { (void)pagina().impresion().reimprimirVentaPc(venta); });
    return boton;
}

void SeccionVentas::llenarVentasHoy() {
    vaciar(_ventasHoy);
    const Json ventas = lectores::_filtrar(estado().ventasHoyLista(), estado().busquedaGlobal);
    QList<QList<QWidget *>> filas;
    for (const Json &v : ventas) {
        if (filas.size() == 90)
            break;
        filas.append({texto(QStringLiteral("#") + campoTexto(v, {"id", "folio"}, QStringLiteral("-"))),
                      texto(campoTexto(v, {"fecha", "created_at"}, QStringLiteral("-"))),
                      texto(campoTexto(v, {"cliente_nombre", "cliente"}, QStringLiteral("Publico general"))),
                      texto(campoTexto(v, {"metodo_pago"}, QStringLiteral("No registrado"))),
                      texto(venta::montoVenta(v).texto()),
                      texto(campoTexto(v, {"usuario_nombre", "usuario"}, QStringLiteral("Caja"))),
                      botonReimprimir(v)});
    }
    _ventasHoy->addWidget(new dashboard::TablaDatos({QStringLiteral("Folio"), QStringLiteral("Fecha"),
                                                     QStringLiteral("Cliente"), QStringLiteral("Metodo"),
                                                     QStringLiteral("Total"), QStringLiteral("Usuario"),
                                                     QStringLiteral("Ticket")},
                                                    filas));
}

QWidget *_ventasView(PcDashboardPage &pagina) {
    return new SeccionVentas(pagina);
}
