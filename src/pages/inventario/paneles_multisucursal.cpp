/*
 * Builds the multi-branch board's three panels and the activity row that the balancer panel lists
 * its moves and transfers in. Each panel function reads the page state once, lays out widgets from
 * that snapshot and returns them, so a later change of state shows only in a panel built anew.
 * Presses go the other way: the balancer and request buttons call the actions object, which sends
 * the writes, while the branch stock panel stores the chosen branch in the state and asks the
 * inventory loader for its products. What a row offers depends on the signed-in user's permission
 * and on whether a write for that record is still waiting.
 */
#include "pages/inventario/paneles_multisucursal.h"

#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/sucursales_pc.h"
#include "core/tablero_multisucursal.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/multisucursal_acciones.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/dashboard_kit.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace multisucursal {

namespace {

using Parte = PcDashboardPageState::Parte;

// Gives the "#RRGGBB" form that a style sheet takes and drops the alpha: 0xFF7C3AED becomes
// "#7c3aed".
QString hex(const QColor &color) {
    return color.name(QColor::HexRgb);
}

QLabel *titulo(const QString &texto, QWidget *parent) {
    return etiquetaPlana(texto, 15, QFont::Bold, QColor(paleta::textoOscuro), parent);
}

// The layout is installed on the box before the pieces go in, so each addWidget makes the box the
// parent of that piece at once. This is why the pieces may be created with no parent. The box
// itself has none, so whoever calls must place it in a parent.
QWidget *columna(const QList<QWidget *> &piezas, int espacio) {
    auto *caja = new QWidget;
    auto *capa = new QVBoxLayout(caja);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(espacio);
    for (QWidget *pieza : piezas)
        capa->addWidget(pieza);
    return caja;
}

// A panel's action button with its icon; `spinner` shows while busy.
QPushButton *botonPanel(const QString &texto, const QString &nombre, iconos::Icono icono) {
    // Made without a parent: it belongs to nobody until the caller adds it to a layout or hands it
    // to a panel.
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(38);
    iconos::ponerEn(boton, icono, Qt::white, 18);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border: none;"
                                        " border-radius: 12px; padding: 0 16px; font-weight: 600; }"
                                        " QPushButton:disabled { background: #93C5FD; }"));
    return boton;
}

// Copies at most maximo rows, in their order, into a new array; anything that is not an array
// gives an empty one. The copy matters to callers that loop over the result while the list passed
// in was itself a temporary: that temporary may be gone by the first turn of the loop, the copy is
// not.
Json primeras(const Json &lista, std::size_t maximo) {
    Json recorte = Json::array();
    if (!lista.is_array())
        return recorte;
    for (const Json &fila : lista) {
        // Tested before the row is added, so a maximo of 0 gives no rows and a list of 7 with a
        // maximo of 5 gives the first 5.
        if (recorte.size() >= maximo)
            break;
        recorte.push_back(fila);
    }
    return recorte;
}

} // namespace

// Lays out icon, two texts and up to two buttons. An Accion carries two separate choices: an empty
// label means no button, while a label with no function means a button that is seen but disabled.
// Callers use the second form for a record whose write is still waiting, so the row keeps its
// shape.
ActivityActionRowPc::ActivityActionRowPc(iconos::Icono icono, const QString &tituloTexto, const QString &subtitulo,
                                         const QColor &color, Accion primaria, Accion peligro, QWidget *parent)
    : Tarjeta(parent), _titulo(tituloTexto), _subtitulo(subtitulo) {
    setObjectName(QStringLiteral("activityActionRow"));
    setFondo(QColor(0xFFF8FAFC));
    setBorde(QColor(0xFFE2E8F0));
    setRadio(16);
    setSombra(false);
    setRelleno(14, 12);
    QColor tinte = color;
    // The badge's background is the row's own colour at 12% opacity, so one colour argument sets
    // both icon and badge.
    tinte.setAlphaF(0.12);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(new dashboard::InsigniaIcono(icono, color, tinte, 40, 20, this), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(etiquetaRecortada(tituloTexto, 1, 14, QFont::Bold, QColor(paleta::textoOscuro), this));
    textos->addWidget(etiquetaRecortada(subtitulo, 2, 12, QFont::Normal, QColor(paleta::pizarra), this));
    // The stretch of 1 gives the texts the free width and leaves the buttons at the right edge.
    fila->addLayout(textos, 1);
    // A row with neither label ends here and gets no button layout, so its texts run the full
    // width.
    if (primaria.etiqueta.isEmpty() && peligro.etiqueta.isEmpty())
        return;
    auto *botones = new QHBoxLayout;
    botones->setSpacing(8);
    // Added before the primary button, so it stands to its left whenever both are present.
    if (!peligro.etiqueta.isEmpty()) {
        _peligro = new QPushButton(peligro.etiqueta, this);
        _peligro->setObjectName(QStringLiteral("accionPeligro"));
        _peligro->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; border: 1px solid #DC2626;"
                                               " border-radius: 12px; padding: 6px 12px; background: transparent; }"));
        _peligro->setEnabled(static_cast<bool>(peligro.accion));
        // The function is copied into the connection, because the Accion parameter is gone once
        // the constructor returns. The button is the sender, so the connection ends with it.
        if (peligro.accion)
            connect(_peligro, &QPushButton::clicked, this, [accion = peligro.accion] { accion(); });
        botones->addWidget(_peligro);
    }
    if (!primaria.etiqueta.isEmpty()) {
        _primaria = new QPushButton(primaria.etiqueta, this);
        _primaria->setObjectName(QStringLiteral("accionPrimaria"));
        _primaria->setFlat(true);
        _primaria->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none;"
                                                " border-radius: 12px; padding: 6px 12px; }")
                                     .arg(hex(color)));
        // An empty std::function must not be called: it would throw. The button is disabled and
        // left unconnected in that case.
        _primaria->setEnabled(static_cast<bool>(primaria.accion));
        if (primaria.accion)
            connect(_primaria, &QPushButton::clicked, this, [accion = primaria.accion] { accion(); });
        botones->addWidget(_primaria);
    }
    fila->addLayout(botones);
}

// Stacks three titled sections in one column: suggested moves, pending transfers, and chain sales.
// Each section puts an EmptyState in place of its rows when it has none, so a title never stands
// alone.
QWidget *_balanceadorMultisucursalPcPanel(PcDashboardPage &pagina) {
    const PcDashboardPageState &e = pagina.estado();
    // Must come before the recommendations are filtered below: the first call for a dashboard
    // makes the object and reads the stored dismissals that the filter needs. The state is held by
    // reference, so what that call writes there is seen.
    AccionesMultisucursalPc &acciones = accionesMultisucursalPc(pagina);
    // The button functions hold this guarded pointer rather than the reference, so a press after
    // the object is gone does nothing.
    const QPointer<AccionesMultisucursalPc> vivas(&acciones);
    const bool admin = permisos::puedeAdministrarCadenaPc();
    QList<QWidget *> piezas;

    piezas.append(titulo(QStringLiteral("Recomendaciones de movimiento"), nullptr));
    const Json recomendaciones = recomendacionesVisibles(e.tableroMultisucursal, e.recomendacionesDescartadas);
    for (const Json &r : recomendaciones) {
        const Recomendacion leida = leerRecomendacion(r);
        // Both stay without a label for a user who may not manage the chain, and the row then
        // shows only its texts.
        ActivityActionRowPc::Accion preparar, eliminar;
        if (admin) {
            preparar.etiqueta = QStringLiteral("Preparar");
            // The label is already set, so a waiting recommendation shows "Preparar" greyed out
            // instead of losing it.
            if (!acciones.recomendacionEnEspera(r))
                preparar.accion = [vivas, r] {
                    // The row is captured by copy, since the list it comes from is local to this
                    // function. The task returned is dropped on purpose: a QCoro task starts at
                    // the call and runs on without its handle, and the action takes its Json by
                    // value, so it does not depend on this button staying alive.
                    if (vivas)
                        vivas->prepararTransferenciaBalancePc(r);
                };
            // Not tied to the waiting check, unlike "Preparar": this one only hides the
            // recommendation locally, so there is no second write to prevent.
            eliminar = {QStringLiteral("Eliminar"), [vivas, r] {
                            if (vivas)
                                vivas->eliminarRecomendacionBalancePc(r);
                        }};
        }
        // For 5 pieces from Centro to Norte the second line reads "5 de Centro a Norte".
        piezas.append(new ActivityActionRowPc(iconos::compararFlechas, leida.producto,
                                              QString::number(leida.cantidad) + QStringLiteral(" de ") + leida.origen +
                                                  QStringLiteral(" a ") + leida.destino,
                                              QColor(0xFF7C3AED), preparar, eliminar));
    }
    if (recomendaciones.empty())
        piezas.append(
            new dashboard::EmptyState(iconos::graficaAuto, QStringLiteral("Sin desequilibrios fuertes"),
                                      QStringLiteral("Cuando la IA detecte desabasto o exceso aparecera aqui.")));

    piezas.append(titulo(QStringLiteral("Transferencias pendientes"), nullptr));
    const Json transferencias = transferenciasListadas(e.tableroMultisucursal);
    for (const Json &t : transferencias) {
        const Transferencia leida = leerTransferencia(t);
        ActivityActionRowPc::Accion recibir, cancelar;
        // One answer serves both buttons: while either a receipt or a cancellation is waiting,
        // neither can be pressed, since both act on the same transfer.
        const bool enEspera = acciones.transferenciaEnEspera(t);
        // The two buttons have different rules. A user who does not manage the chain sees
        // "Recibir" alone on a transfer bound for their own branch, and no button on the others;
        // an administrator gets both.
        if (AccionesMultisucursalPc::puedeRecibir(t)) {
            recibir.etiqueta = QStringLiteral("Recibir");
            if (!enEspera)
                recibir.accion = [vivas, t] {
                    if (vivas)
                        vivas->recibirTransferenciaMultisucursalPc(t);
                };
        }
        if (admin) {
            cancelar.etiqueta = QStringLiteral("Eliminar");
            if (!enEspera)
                cancelar.accion = [vivas, t] {
                    if (vivas)
                        vivas->eliminarTransferenciaMultisucursalPc(t);
                };
        }
        piezas.append(new ActivityActionRowPc(iconos::proveedores, leida.producto,
                                              QString::number(leida.cantidad) + QStringLiteral(" pza(s) - ") +
                                                  leida.origen + QStringLiteral(" a ") + leida.destino,
                                              QColor(0xFF2563EB), recibir, cancelar));
    }
    if (transferencias.empty())
        piezas.append(new dashboard::EmptyState(iconos::intercambio, QStringLiteral("Sin transferencias pendientes"),
                                                QStringLiteral("Las transferencias preparadas apareceran aqui.")));

    piezas.append(titulo(QStringLiteral("Ventas de cadena"), nullptr));
    // Branches and products share this one list, up to 5 of each with the branches first, so the
    // section has at most 10 rows. The empty notice appears only when both rankings gave nothing.
    QList<dashboard::Activity> ventas;
    for (const Json &fila : primeras(rankingSucursalesMultisucursalPc(e.tableroMultisucursal), 5)) {
        const Json &s = lectores::_map(fila);
        ventas.append({lectores::_texto(json::campo(s, "sucursal"), QStringLiteral("Sucursal")),
                       QString::number(lectores::_entero(json::campo(s, "ventas"))) + QStringLiteral(" venta(s) - ") +
                           lectores::_dinero(lectores::_numero(json::campo(s, "total"))),
                       iconos::storefront, QColor(0xFF059669), QString()});
    }
    for (const Json &fila : primeras(rankingProductosMultisucursalPc(e.tableroMultisucursal), 5)) {
        const Json &p = lectores::_map(fila);
        ventas.append({lectores::_texto(json::campo(p, "producto"), QStringLiteral("Producto")),
                       QString::number(lectores::_entero(json::campo(p, "unidades"))) +
                           QStringLiteral(" unidad(es) - ") +
                           lectores::_dinero(lectores::_numero(json::campo(p, "total"))),
                       iconos::medicamento, QColor(0xFFF59E0B), QString()});
    }
    if (ventas.isEmpty())
        piezas.append(new dashboard::EmptyState(iconos::reportes, QStringLiteral("Sin ventas de cadena"),
                                                QStringLiteral("Apareceran al registrar ventas por sucursal.")));
    else
        piezas.append(dashboard::filasActividad(ventas));

    auto *panel = new dashboard::Panel(QStringLiteral("Balanceador e inteligencia"), columna(piezas, 10));
    panel->setObjectName(QStringLiteral("panelBalanceador"));
    return panel;
}

// Builds the table of requests, with accept and reject buttons only where the user manages the
// chain and the request is still pending; other rows say "Sin acciones". The "Solicitar" button in
// the header does not depend on that permission.
QWidget *_solicitudesMultisucursalPcPanel(PcDashboardPage &pagina) {
    const PcDashboardPageState &e = pagina.estado();
    AccionesMultisucursalPc &acciones = accionesMultisucursalPc(pagina);
    const QPointer<AccionesMultisucursalPc> vivas(&acciones);
    const bool admin = permisos::puedeAdministrarCadenaPc();

    QList<QList<QWidget *>> filas;
    // Only the first 80 requests in the state's order become rows; later ones are not shown or
    // counted here.
    for (const Json &fila : primeras(e.solicitudesMultisucursal, 80)) {
        const Json &s = lectores::_map(fila);
        const Solicitud leida = leerSolicitud(s);
        const bool pendiente = solicitudPendiente(s);
        QWidget *accionesCelda = nullptr;
        if (admin && pendiente) {
            const bool enEspera = acciones.solicitudEnEspera(s);
            auto *caja = new QWidget;
            auto *capa = new QHBoxLayout(caja);
            capa->setContentsMargins(0, 0, 0, 0);
            capa->setSpacing(4);
            // Captures by reference, so it may be used only within this turn of the loop. It adds
            // the button to the cell as it makes it, so the order of the two calls below is the
            // order on screen.
            auto boton = [&](const QString &nombre, iconos::Icono icono, QRgb color) {
                auto *b = new QToolButton(caja);
                b->setObjectName(nombre);
                // The tooltip is chosen by the object name: a name other than "solicitudAceptar"
                // gets "Rechazar".
                b->setToolTip(nombre == QLatin1String("solicitudAceptar") ? QStringLiteral("Aceptar")
                                                                          : QStringLiteral("Rechazar"));
                iconos::ponerEn(b, icono, QColor(color), 22);
                b->setAutoRaise(true);
                // Two conditions with different reach: procesandoMultisucursal turns off the
                // buttons of every row while one action runs, and enEspera keeps just this row off
                // while its own outcome is pending.
                b->setEnabled(!e.procesandoMultisucursal && !enEspera);
                capa->addWidget(b);
                return b;
            };
            // The lambdas outlive this loop, so they carry their own copy of the request, not a
            // reference into the state that a reload may replace.
            const Json copia = s;
            QObject::connect(boton(QStringLiteral("solicitudAceptar"), iconos::aprobado, paleta::verde),
                             &QToolButton::clicked, [vivas, copia] {
                                 if (vivas)
                                     vivas->aprobarSolicitudMultisucursalPc(copia);
                             });
            QObject::connect(boton(QStringLiteral("solicitudRechazar"), iconos::cancelar, paleta::rojo),
                             &QToolButton::clicked, [vivas, copia] {
                                 if (vivas)
                                     vivas->rechazarSolicitudMultisucursalPc(copia);
                             });
            accionesCelda = caja;
        } else {
            accionesCelda = new dashboard::TableText(QStringLiteral("Sin acciones"));
        }
        filas.append(
            {new dashboard::TableText(leida.producto, true), new dashboard::TableText(QString::number(leida.cantidad)),
             new dashboard::TableText(leida.sucursal),
             new dashboard::StatusPill(leida.estado, QColor(pendiente ? 0xFFF59E0B : 0xFF059669)), accionesCelda});
    }
    QWidget *tabla =
        dashboard::_dataTable({QStringLiteral("Producto"), QStringLiteral("Cantidad"), QStringLiteral("Sucursal"),
                               QStringLiteral("Estado"), QStringLiteral("Acciones")},
                              filas);

    QPushButton *solicitar =
        botonPanel(QStringLiteral("Solicitar"), QStringLiteral("solicitudesSolicitar"), iconos::agregarTarea);
    // A header piece: no taller than the title line.
    solicitar->setMinimumHeight(0);
    // Replaces the whole sheet set by botonPanel, not just the padding; with the minimum height
    // removed, the 6 px above and below now decide how tall the button is.
    solicitar->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border: none;"
                                            " border-radius: 12px; padding: 6px 14px; font-weight: 600; }"));
    QObject::connect(solicitar, &QPushButton::clicked, [vivas] {
        if (vivas)
            vivas->mostrarSolicitudMultisucursalPcDialog();
    });
    auto *panel = new dashboard::Panel(QStringLiteral("Solicitudes entre sucursales"), tabla, solicitar);
    panel->setObjectName(QStringLiteral("panelSolicitudes"));
    return panel;
}

// Builds the branch picker, the search field and the table of that branch's products. The chosen
// branch lives in the state, so a rebuilt panel selects it again; the search text lives only in
// the field and starts empty in each new one.
QWidget *_inventarioSucursalPcPanel(PcDashboardPage &pagina) {
    const PcDashboardPageState &e = pagina.estado();
    const QPointer<PcDashboardPage> vivo(&pagina);
    auto *cuerpo = new QWidget;
    auto *capa = new QVBoxLayout(cuerpo);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(14);

    auto *controles = new QWidget(cuerpo);
    auto *fila = new FilaAdaptable(620, controles);
    fila->setEspacios(12, 10);
    auto *sucursal = new QComboBox(controles);
    sucursal->setObjectName(QStringLiteral("inventarioSucursalCombo"));
    sucursal->setPlaceholderText(QStringLiteral("Sucursal"));
    for (const Json &s : sucursales::_sucursalesUnicasPc(e.listaSucursales))
        sucursal->addItem(iconos::qicon(iconos::tienda, QColor(paleta::pizarra)), sucursales::_nombreSucursalPc(s),
                          QVariant::fromValue(sucursales::_idSucursalPc(s)));
    // If the stored id matches no listed branch, findData gives -1, which leaves nothing selected
    // and lets the placeholder show. The id is wrapped as it was for the items, so that the two
    // compare equal.
    sucursal->setCurrentIndex(sucursal->findData(QVariant::fromValue(e.sucursalInventarioConsultaId)));
    auto *buscar = new QLineEdit(controles);
    buscar->setObjectName(QStringLiteral("inventarioSucursalController"));
    buscar->setPlaceholderText(QStringLiteral("Buscar producto o codigo"));
    QPushButton *consultar =
        botonPanel(QStringLiteral("Consultar"), QStringLiteral("inventarioSucursalConsultar"), iconos::buscar);
    consultar->setEnabled(!e.cargandoInventarioSucursal);
    // While a load runs the button loses its icon, and the spinner added below stands in front of
    // it instead.
    if (e.cargandoInventarioSucursal)
        consultar->setIcon(QIcon());
    auto *botonCaja = new QWidget(controles);
    auto *botonCapa = new QHBoxLayout(botonCaja);
    botonCapa->setContentsMargins(0, 0, 0, 0);
    if (e.cargandoInventarioSucursal)
        botonCapa->addWidget(new IndicadorProgreso(16, QColor(paleta::azul), botonCaja));
    botonCapa->addWidget(consultar);
    // A fixed least width, so the controls shift less when the spinner comes and goes.
    botonCaja->setMinimumWidth(140);
    fila->agregar(sucursal, 1);
    fila->agregar(buscar, 2);
    fila->agregar(botonCaja, 0);
    capa->addWidget(controles);

    const QPointer<QLineEdit> campo(buscar);
    // Shared by the picker, the Enter key and the button. The text is read when it runs, not when
    // the panel is built; if the field is gone by then, an empty text is sent.
    auto consultarAhora = [vivo, campo] {
        if (vivo)
            vivo->ciclo().inventario().cargarInventarioSucursalPc(false, campo ? campo->text() : QString());
    };
    // activated fires only on a choice made by the user, so the setCurrentIndex above, run at each
    // build, does not start a query.
    QObject::connect(sucursal, &QComboBox::activated, sucursal, [vivo, sucursal, consultarAhora](int indice) {
        if (!vivo)
            return;
        // The branch must be stored before the query is made, because the call passes only a flag
        // and the search text, not the id. A negative index stores 0, meaning no branch.
        vivo->estado().sucursalInventarioConsultaId = indice < 0 ? 0 : sucursal->itemData(indice).toLongLong();
        vivo->estado().notificar(Parte::inventario);
        consultarAhora();
    });
    QObject::connect(buscar, &QLineEdit::returnPressed, buscar, consultarAhora);
    QObject::connect(consultar, &QPushButton::clicked, consultar, consultarAhora);

    QList<QList<QWidget *>> filas;
    // The first 80 in name order, read in place: the list may be the whole inventory.
    const Json &deSucursal = pagina.ciclo().inventario().inventarioSucursal();
    // These are positions in deSucursal, not products: the list is neither copied nor reordered,
    // and the indices hold only as long as it stays unchanged.
    std::vector<std::size_t> orden = productos::_ordenProductosInventarioPc(deSucursal);
    // The min is needed because resize also grows. With 300 products it cuts the order to 80; with
    // 12 it leaves 12, where a plain resize to 80 would add 68 zeros and repeat the product at
    // index 0 in each.
    orden.resize(std::min<std::size_t>(orden.size(), 80));
    for (const std::size_t i : orden) {
        const Json &p = lectores::_map(deSucursal[i]);
        const QString codigo = productos::_codigoProducto(p);
        const qint64 stock = productos::_stock(p);
        filas.append({new dashboard::ProductThumb(productos::_imagenProductoUrl(p)),
                      new dashboard::TableText(productos::_nombreProducto(p), true),
                      new dashboard::TableText(codigo.isEmpty() ? QStringLiteral("No visible") : codigo),
                      new dashboard::StatusPill(QString::number(stock) + QStringLiteral(" pza(s)"),
                                                QColor(stock > 0 ? 0xFF059669 : 0xFFDC2626)),
                      new dashboard::TableText(lectores::_dinero(productos::_precioProducto(p)))});
    }
    capa->addWidget(dashboard::_dataTable({QStringLiteral("Imagen"), QStringLiteral("Producto"),
                                           QStringLiteral("Codigo"), QStringLiteral("Stock"), QStringLiteral("Precio")},
                                          filas));

    // Counts the whole list, not the rows drawn: with 300 products the pill says "300 producto(s)"
    // above a table of 80. Anything that is not an array counts as 0.
    const qsizetype total = deSucursal.is_array() ? static_cast<qsizetype>(deSucursal.size()) : 0;
    auto *pill = new dashboard::StatusPill(QString::number(total) + QStringLiteral(" producto(s)"), QColor(0xFF2563EB));
    auto *panel = new dashboard::Panel(QStringLiteral("Inventario por sucursal"), cuerpo, pill);
    panel->setObjectName(QStringLiteral("panelInventarioSucursal"));
    return panel;
}

} // namespace multisucursal
