/*
 * Lays out the multi-branch board: header, four figures, a notice if there is one and the rows of
 * panels, or a single card when the user lacks the permission. Each refresh builds the whole page
 * again from the state. The text of the input fields, the focus, the cursor and the scroll offset
 * are therefore read from the old page and put into the new one. Fields are matched by object
 * name, so a field keeps its text only while its name stays the same between builds.
 */
#include "pages/inventario/seccion_multisucursal.h"

#include "core/lectores.h"
#include "core/sucursales_pc.h"
#include "core/tablero_multisucursal.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/mapa_sucursales.h"
#include "pages/inventario/multisucursal_acciones.h"
#include "pages/inventario/paneles_multisucursal.h"
#include "pages/inventario/producto_cercano.h"
#include "pages/inventario/sucursales_panel.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/dashboard_kit.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <map>

namespace multisucursal {

QWidget *panelPorConstruir(const QString &titulo) {
    return new dashboard::Panel(
        titulo, new dashboard::EmptyState(iconos::informacion, titulo, QStringLiteral("Disponible pronto.")));
}

QList<FilaTablero> filasTablero() {
    return {
        {&_productoCercanoPcPanel, &_mapaCadenaPcPanel},
        {&_sucursalesCadenaPcPanel, &_inventarioSucursalPcPanel},
        {&_solicitudesMultisucursalPcPanel, &_balanceadorMultisucursalPcPanel},
    };
}

} // namespace multisucursal

namespace {

using Parte = PcDashboardPageState::Parte;

// The first card counts active branches only, so it can be lower than the number in the header,
// which counts the whole list.
QList<dashboard::MetricData> metricas(const PcDashboardPageState &e) {
    const Json activas = sucursales::_sucursalesActivasPc(e.listaSucursales);
    return {
        {QStringLiteral("Sucursales activas"), QString::number(activas.size()), iconos::storefront, QColor(0xFF2563EB),
         QStringLiteral("assets/icons/module_configuracion_3d.png")},
        {QStringLiteral("Ventas cadena"), lectores::_dinero(multisucursal::ventasHoyTablero(e.tableroMultisucursal)),
         iconos::efectivo, QColor(0xFF059669), QStringLiteral("assets/icons/module_ventas_3d.png")},
        {QStringLiteral("Solicitudes"),
         QString::number(multisucursal::solicitudesPendientes(e.solicitudesMultisucursal)), iconos::agregarTarea,
         QColor(0xFFF59E0B), QStringLiteral("assets/icons/module_solicitar_3d.png")},
        {QStringLiteral("Transferencias"),
         QString::number(multisucursal::transferenciasPendientesTablero(e.tableroMultisucursal)), iconos::intercambio,
         QColor(0xFF7C3AED), QStringLiteral("assets/icons/module_sincronizar_3d.png")},
    };
}

// What the text fields of the board hold, by name, so that a rebuild keeps
// what the user was typing (and where).
struct TextosCampos {
    std::map<QString, QString> textos;
    // Empty when no field had the focus. Unnamed fields are not stored, so the empty name cannot
    // match one on the way back.
    QString conFoco;
    int cursor = 0;
};

// Searches the whole widget tree below raiz, so fields deep inside the panels are found too. Names
// should be unique on the board: of two fields sharing one, the later text replaces the earlier
// and both would receive it. A null root gives an empty result.
TextosCampos guardarCampos(QWidget *raiz) {
    TextosCampos guardado;
    if (!raiz)
        return guardado;
    for (const QLineEdit *campo : raiz->findChildren<QLineEdit *>()) {
        if (campo->objectName().isEmpty())
            continue;
        guardado.textos[campo->objectName()] = campo->text();
        if (campo->hasFocus()) {
            guardado.conFoco = campo->objectName();
            guardado.cursor = campo->cursorPosition();
        }
    }
    return guardado;
}

// Fields without a stored text, such as those of a panel that was not there before, keep what
// their builder gave them.
void restaurarCampos(QWidget *raiz, const TextosCampos &guardado) {
    for (QLineEdit *campo : raiz->findChildren<QLineEdit *>()) {
        const auto it = guardado.textos.find(campo->objectName());
        if (it == guardado.textos.end())
            continue;
        // setText() clears the undo history and moves the cursor to the end, so it is skipped when
        // the text is already right, and the cursor is placed only afterwards. A field left with
        // the cursor at 2 of "parac" comes back with it at 2.
        if (campo->text() != it->second)
            campo->setText(it->second);
        if (campo->objectName() == guardado.conFoco) {
            campo->setFocus(Qt::OtherFocusReason);
            campo->setCursorPosition(guardado.cursor);
        }
    }
}

} // namespace

SeccionMultisucursal::SeccionMultisucursal(PcDashboardPage &pagina, QWidget *parent)
    : PcDashboardSeccion(pagina, parent) {
    setObjectName(QStringLiteral("seccion_multisucursal"));
    mostrarPartes(Parte::inventario | Parte::conexion | Parte::usuario);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    construir();
}

// The permission is asked at each build, so losing or gaining it shows at the next refresh. The
// new panels are made while the old page still stands; only then are its fields and scroll offset
// read and the page released. On the first build there is no old page, and the empty fields and
// the offset 0 change nothing.
void SeccionMultisucursal::construir() {
    PcDashboardPage &p = pagina();
    const PcDashboardPageState &e = estado();
    QList<QWidget *> piezas;
    if (!permisos::puedeOperarMultisucursalPc()) {
        piezas.append(
            new dashboard::EmptyState(iconos::candado, QStringLiteral("Sin permiso multisucursal"),
                                      QStringLiteral("Solicita al administrador acceso para operar sucursales.")));
    } else {
        piezas.append(dashboard::_sectionHeader(
            QStringLiteral("Multisucursal"),
            QStringLiteral("Administra inventario, solicitudes, transferencias y ubicaciones de la cadena."),
            QString::number(e.listaSucursales.is_array() ? e.listaSucursales.size() : 0) +
                QStringLiteral(" sucursal(es)")));
        piezas.append(dashboard::_metricsInline(metricas(e)));
        if (!e.mensajeMultisucursal.isEmpty())
            piezas.append(dashboard::_alertaPc(e.mensajeMultisucursal, iconos::sinRed));
        for (const multisucursal::FilaTablero &fila : multisucursal::filasTablero())
            piezas.append(dashboard::_responsiveSplit(fila.primero(p), fila.segundo(p), 1040, 3, 4));
    }

    int desplazado = 0;
    TextosCampos campos;
    if (_pagina) {
        campos = guardarCampos(_pagina);
        desplazado = _pagina->verticalScrollBar()->value();
        layout()->removeWidget(_pagina);
        _pagina->hide();
        _pagina->deleteLater();
    }
    _pagina = dashboard::_pageScroll(piezas);
    _pagina->columna()->setSpacing(18);
    layout()->addWidget(_pagina);
    // Shown now, not on the layout's next pass: a reply landing in between
    // would otherwise leave the board without a visible row to press.
    _pagina->show();
    restaurarCampos(_pagina, campos);
    _pagina->verticalScrollBar()->setValue(desplazado);
}

// There is no lighter path here: even a small change in the state replaces every panel, which is
// why construir() carries the user's input across.
void SeccionMultisucursal::refrescar() {
    construir();
}

QWidget *_multisucursalView(PcDashboardPage &pagina) {
    return new SeccionMultisucursal(pagina);
}
