/*
 * Turns the client list and the global search held in the dashboard's state into a table, and the
 * total into a header badge. `_listTableView` makes the rows and count, `construirTabla` puts them
 * on screen and remembers the data they came from, and `refrescar` compares that copy with the
 * state to decide whether to build again. Actualizar only asks the page to reload; the table
 * follows when the state changes.
 */
#include "pages/venta/clientes_view.h"

#include "core/dinero.h"
#include "core/lectores.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_piezas.h"
#include "widgets/iconos.h"
#include "widgets/dashboard_kit.h"
#include "widgets/paleta.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace {

using lectores::_texto;

// The order must match the cells that `filaCliente` returns, since headers and cells are paired by
// position.
const QStringList kColumnas = {QStringLiteral("Nombre"), QStringLiteral("Telefono"), QStringLiteral("Correo"),
                               QStringLiteral("Credito"), QStringLiteral("Saldo")};

// The cells are created without a parent, so whoever receives the row has to hand them to a table
// or delete them.
QList<QWidget *> filaCliente(const Json &cliente) {
    const QString guion = QStringLiteral("-");
    // Looks under `email` first, then under `correo`, and falls back to a dash.
    const QString correo = _texto(json::campo(cliente, "email"), _texto(json::campo(cliente, "correo"), guion));
    const bool credito = lectores::_bool(json::campo(cliente, "credito_activo"));
    return {
        new dashboard::TableText(_texto(json::campo(cliente, "nombre"), QStringLiteral("Cliente")), true),
        new dashboard::TableText(_texto(json::campo(cliente, "telefono"), guion)),
        new dashboard::TableText(correo),
        new dashboard::StatusPill(credito ? QStringLiteral("Activo") : QStringLiteral("No"),
                                  QColor(credito ? paleta::verde : paleta::pizarra)),
        new dashboard::TableText(Dinero::leer(json::campo(cliente, "saldo_credito")).texto()),
    };
}

} // namespace

// The count ignores both the search and the row limit. With 200 clients of which 120 match, the
// header says "200 cliente(s)" and the table gets 90 rows. Anything but an array counts as 0.
ListaTabla SeccionClientes::_listTableView(const Json &clientes, const QString &busqueda) {
    ListaTabla vista;
    const qsizetype todos = clientes.is_array() ? static_cast<qsizetype>(clientes.size()) : 0;
    vista.conteo = QString::number(todos) + QStringLiteral(" cliente(s)");
    const Json visibles = lectores::_filtrar(lectores::_lista(clientes), busqueda);
    for (const Json &valor : visibles) {
        if (vista.filas.size() >= maximoFilas)
            break;
        vista.filas.append(filaCliente(lectores::_map(valor)));
    }
    return vista;
}

SeccionClientes::SeccionClientes(PcDashboardPage &pagina, QWidget *parent)
    : PcDashboardSeccion(pagina, parent), _encabezado(nullptr), _cuerpo(nullptr) {
    setObjectName(QStringLiteral("seccion_clientes"));
    _encabezado = dashboard::_sectionHeader(QStringLiteral("Clientes"),
                                            QStringLiteral("Clientes registrados desde app movil o PC."), QString());
    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(QStringLiteral("actualizarClientes"));
    iconos::ponerEn(actualizar, iconos::actualizar, QColor(paleta::azul), 16);
    actualizar->setFlat(true);
    actualizar->setCursor(Qt::PointingHandCursor);
    actualizar->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; font-weight: 600; }"));
    // `this->` is needed because plain `pagina` here would name the constructor's parameter, which
    // the lambda does not capture.
    connect(actualizar, &QPushButton::clicked, this, [this] { this->pagina().recargar(); });
    auto *cuerpo = new QWidget;
    _cuerpo = new QVBoxLayout(cuerpo);
    _cuerpo->setContentsMargins(0, 0, 0, 0);
    auto *panel = new dashboard::Panel(QStringLiteral("Clientes"), cuerpo, actualizar);
    panel->setObjectName(QStringLiteral("panelClientes"));

    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(dashboard::_pageScroll({_encabezado, dashboard::_espacio(18), panel}));
    // Has to come last: it fills the header badge and the layout created above.
    construirTabla();
}

QString SeccionClientes::textoConteo() const {
    const auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing());
    return badge ? badge->etiqueta()->texto() : QString();
}

// Keeps its own copies of the list and search it draws, which `refrescar` later compares by value.
void SeccionClientes::construirTabla() {
    const PcDashboardPageState &e = estado();
    _mostrados = e.listaClientes;
    _busqueda = e.busquedaGlobal;
    ListaTabla vista = _listTableView(_mostrados, _busqueda);
    if (auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing()))
        badge->etiqueta()->setTexto(vista.conteo);
    // There is no table on the first call. Later, `deleteLater` keeps the old one alive until
    // control is back in the event loop, so a rebuild set off from one of its own events does not
    // destroy it midway.
    if (_tabla) {
        _cuerpo->removeWidget(_tabla);
        _tabla->deleteLater();
    }
    _tabla = dashboard::_dataTable(kColumnas, vista.filas);
    _cuerpo->addWidget(_tabla);
}

// State changes that touch neither the clients nor the search leave the current table in place.
void SeccionClientes::refrescar() {
    if (estado().listaClientes != _mostrados || estado().busquedaGlobal != _busqueda)
        construirTabla();
}

// Returned without a parent; the caller takes ownership.
QWidget *_clientesView(PcDashboardPage &pagina) {
    return new SeccionClientes(pagina);
}
