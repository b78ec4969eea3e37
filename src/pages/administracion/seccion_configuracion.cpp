/*
 * Builds the configuration section of the dashboard: a grid of shortcuts to the settings pages,
 * the signed-in user's data and the state of the application's version. The header and scroll area
 * are made once, while the three panels are rebuilt from the page's state on each refresh, so they
 * show that state as it was when they were built. A click on a shortcut looks its entry up again
 * in the access table, runs its permission check and only then creates the page. The version
 * buttons start tasks on the page's version object, and their results show here after the next
 * rebuild.
 */
#include "pages/administracion/seccion_configuracion.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "pages/administracion/soporte_page.h"
#include "pages/administracion/version_pc.h"
#include "pages/ajustes/impresoras_page.h"
#include "pages/ajustes/impuestos_page.h"
#include "pages/ajustes/respaldos_page.h"
#include "pages/ajustes/seguridad_page.h"
#include "pages/caja/caja_ventas_page.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/perfil/configuracion_farmacia_page.h"
#include "pages/usuarios/usuarios_page.h"
#include "services/actualizacion/pc_update_service.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/permisos_pc.h"
#include "venta/selecciones_venta.h"
#include "widgets/config_shortcut.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {

using lectores::_texto;

constexpr QRgb verdeUsuarios = 0xFF16A34A;

// One row of the access table. `destino` is the key abrirAcceso searches by, so it must be unique:
// a second row with the same one would show a card that opens the first row's page. `nombre`
// becomes the card's object name.
struct Acceso {
    AccesoConfiguracion destino;
    const char *nombre;
    dashboard::ConfigShortcutData datos;
    // Empty: no guard.
    std::function<bool()> guarda;
    // Shown only when `guarda` refuses, so rows without a guard leave it empty and a row with one
    // needs a text.
    QString rechazo;
};

// Asks for the permission on each call, so a change of rights counts at the next click without
// rebuilding the cards.
bool conConfiguracion() {
    return permisos::tienePermisoPc(QStringLiteral("puede_configuracion"));
}

// The order here is the order of the cards. A new destination needs a row here and a case in
// paginaDeConfiguracion; with the row alone, its card would do nothing when clicked. The table is
// built anew on each call, which keeps it free of shared state.
QList<Acceso> listaAccesos() {
    const QColor azul(paleta::azul);
    return {
        {AccesoConfiguracion::soporte,
         "accesoSoporte",
         {iconos::soporte,
          QStringLiteral("Soporte"),
          QStringLiteral("Crear ticket, WhatsApp o IA"),
          azul,
          {},
          QStringLiteral("assets/icons/module_soporte_3d.png")},
         {},
         {}},
        {AccesoConfiguracion::farmacia,
         "accesoFarmacia",
         {iconos::tienda,
          QStringLiteral("Farmacia"),
          QStringLiteral("Datos generales, sucursal, telefono y RFC"),
          azul,
          {},
          QStringLiteral("assets/icons/module_configuracion_3d.png")},
         conConfiguracion,
         QStringLiteral("No tienes permiso para configurar farmacia.")},
        {AccesoConfiguracion::cajaVentas,
         "accesoCajaVentas",
         {iconos::ventas,
          QStringLiteral("Caja y ventas"),
          QStringLiteral("Descuentos, cancelaciones, pagos y caja"),
          QColor(paleta::verdeAzulado),
          {},
          QStringLiteral("assets/icons/module_ventas_3d.png")},
         {},
         {}},
        {AccesoConfiguracion::usuarios,
         "accesoUsuarios",
         {iconos::personas,
          QStringLiteral("Usuarios"),
          QStringLiteral("Crear usuarios, roles y permisos"),
          QColor(verdeUsuarios),
          {},
          QStringLiteral("assets/icons/module_usuarios_3d.png")},
         &permisos::puedeGestionarUsuariosPc,
         QStringLiteral("No tienes permiso para gestionar usuarios.")},
        {AccesoConfiguracion::impuestos,
         "accesoImpuestos",
         {iconos::porcentaje,
          QStringLiteral("Impuestos"),
          QStringLiteral("IVA, productos con impuesto y exentos"),
          QColor(paleta::violeta),
          {},
          QString()},
         conConfiguracion,
         QStringLiteral("No tienes permiso para configurar impuestos.")},
        {AccesoConfiguracion::impresoras,
         "accesoImpresoras",
         {iconos::imprimir,
          QStringLiteral("Impresoras"),
          QStringLiteral("Papel, impresora y prueba de impresion"),
          azul,
          {},
          QStringLiteral("assets/icons/module_ticket_3d.png")},
         conConfiguracion,
         QStringLiteral("No tienes permiso para configurar impresoras.")},
        {AccesoConfiguracion::seguridad,
         "accesoSeguridad",
         {iconos::candado,
          QStringLiteral("Seguridad"),
          QStringLiteral("PIN, cierre automatico y acciones criticas"),
          azul,
          {},
          QStringLiteral("assets/icons/module_seguridad_3d.png")},
         conConfiguracion,
         QStringLiteral("No tienes permiso para configurar seguridad.")},
        {AccesoConfiguracion::respaldos,
         "accesoRespaldos",
         {iconos::respaldo,
          QStringLiteral("Respaldos"),
          QStringLiteral("Servidor seguro y restauracion autorizada"),
          QColor(paleta::verdeAzulado),
          {},
          QStringLiteral("assets/icons/module_sincronizar_3d.png")},
         conConfiguracion,
         QStringLiteral("No tienes permiso para revisar respaldos.")},
    };
}

// `nombre` is the object name of the value label, by which the value can be found later. The row
// is created without a parent and belongs to whichever layout it is added to.
QWidget *filaDato(const QString &etiqueta, const QString &valor, const QString &nombre) {
    auto *fila = new QWidget;
    auto *capa = new QHBoxLayout(fila);
    capa->setContentsMargins(0, 2, 0, 2);
    capa->setSpacing(12);
    capa->addWidget(etiquetaRecortada(etiqueta, 1, 13, QFont::DemiBold, paleta::textoGris));
    auto *v = etiquetaRecortada(valor, 1, 13, QFont::Bold, paleta::textoOscuro);
    v->setObjectName(nombre);
    v->setAyudaSiRecorta(true);
    // The stretch of 1 gives the value all the width the label leaves, and the alignment keeps it
    // at the right edge.
    capa->addWidget(v, 1, Qt::AlignRight);
    return fila;
}

// The outcome of comparing versions, worked out once so that the banner and the update button
// cannot disagree: `disponible` both deepens the banner's tint and enables the button.
struct EstadoVersion {
    QRgb color;
    iconos::Icono icono;
    QString texto;
    bool disponible;
};

EstadoVersion estadoVersion(const std::optional<PcUpdateInfo> &info) {
    // The order matters: `info` is tested before it is dereferenced, and missing data is handled
    // next, so the green state is reached only with published data that offers no update. Having
    // no data is shown in red instead of passing for up to date.
    if (info && PcUpdateService::esActualizacionDisponible(*info))
        return {paleta::ambar, iconos::novedad,
                QStringLiteral("Hay una actualizacion publicada en la pagina. Puedes descargarla e instalarla ahora."),
                true};
    if (!info)
        return {paleta::rojo, iconos::servidorOffline, QStringLiteral("Sin datos publicados"), false};
    return {paleta::verde, iconos::verificado, QStringLiteral("Actualizado"), false};
}

} // namespace

// Creates the page without a parent, so the caller must hand it to an owner. Permissions are
// checked in abrirAcceso before this is called, so another caller has to run its own check.
// `farmacia` is used only by the printers page.
QWidget *paginaDeConfiguracion(AccesoConfiguracion acceso, const Json &farmacia) {
    switch (acceso) {
    case AccesoConfiguracion::soporte:
        return new SoportePage;
    case AccesoConfiguracion::farmacia:
        return new ConfiguracionFarmaciaPage;
    case AccesoConfiguracion::cajaVentas:
        return new CajaVentasPage;
    case AccesoConfiguracion::usuarios:
        return new UsuariosPage;
    case AccesoConfiguracion::impuestos:
        return new ajustes::ImpuestosPage;
    case AccesoConfiguracion::seguridad:
        return new ajustes::SeguridadPage;
    case AccesoConfiguracion::respaldos:
        return new ajustes::RespaldosPage;
    case AccesoConfiguracion::impresoras:
        return new ajustes::ImpresorasPage(farmacia);
    }
    // The switch has no default, so a compiler can warn about a destination left without a case.
    // Such a value ends here, and abrirAcceso then opens nothing.
    return nullptr;
}

SeccionConfiguracion::SeccionConfiguracion(PcDashboardPage &pagina, QWidget *parent)
    : PcDashboardSeccion(pagina, parent), _encabezado(nullptr), _cuerpo(nullptr) {
    setObjectName(QStringLiteral("seccion_configuracion"));
    _encabezado = dashboard::_sectionHeader(
        QStringLiteral("Configuracion"), QStringLiteral("Datos de cuenta, version y herramientas necesarias de la PC."),
        QString());
    // This host widget stays for the section's whole life. construir() swaps only the content
    // inside it, so the scroll area around it is not recreated on a refresh.
    auto *cuerpo = new QWidget;
    _cuerpo = new QVBoxLayout(cuerpo);
    _cuerpo->setContentsMargins(0, 0, 0, 0);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(dashboard::_pageScroll({_encabezado, dashboard::_espacio(18), cuerpo}));
    // Comes last because construir() uses both the header and `_cuerpo`.
    construir();
}

QString SeccionConfiguracion::textoBadge() const {
    const auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing());
    // The cast gives null when the trailing widget is absent or of another type, and the text is
    // then empty.
    return badge ? badge->etiqueta()->texto() : QString();
}

void SeccionConfiguracion::refrescar() {
    construir();
}

// Replaces all three panels instead of updating their labels one by one, so any change in the
// page's state needs a call to refrescar() to be seen.
void SeccionConfiguracion::construir() {
    if (auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing()))
        badge->etiqueta()->setTexto(QString::number(estado().listaSucursales.size()) + QStringLiteral(" sucursal(es)"));
    // The old content may hold the button whose click led here.
    if (_contenido) {
        // deleteLater() waits for the event loop; hiding the old content now keeps it from taking
        // up room in the layout beside the new panels until then.
        _contenido->hide();
        _contenido->deleteLater();
    }
    _contenido = new QWidget;
    auto *columna = new QVBoxLayout(_contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(18);
    // These three members point into the new content and are replaced on each rebuild, so a
    // pointer to a panel must not be kept across a refresh.
    _accesos = _configuracionAccesosPcPanel();
    _datosUsuario = panelDatosUsuario();
    _version = _versionAplicacionPanel();
    columna->addWidget(_accesos);
    columna->addWidget(_datosUsuario);
    columna->addWidget(_version);
    _cuerpo->addWidget(_contenido);
}

void SeccionConfiguracion::abrirAcceso(AccesoConfiguracion destino) {
    for (const Acceso &a : listaAccesos()) {
        if (a.destino != destino)
            continue;
        // An empty guard means the page is open to everyone. It has to be tested first, because
        // calling an empty std::function throws. The check runs at the click, so a card stays
        // visible to users who may not open it and answers with the refusal text.
        if (a.guarda && !a.guarda()) {
            pagina()._snack(a.rechazo, true);
            return;
        }
        // The parentless page and its guard are handed to the page opener. This form of
        // tareaVigilada takes no screen callback, so an exception that escapes the task is
        // reported without a message here.
        if (QWidget *p = paginaDeConfiguracion(destino, estado().configuracionFarmacia))
            tareaVigilada(pagina().ciclo().abrirPaginaPc(p, a.guarda));
        return;
    }
}

QWidget *SeccionConfiguracion::_configuracionAccesosPcPanel() {
    const QList<Acceso> lista = listaAccesos();
    // The cards' click handlers hold this guarded pointer, so a click that arrives after the
    // section is destroyed does nothing.
    const QPointer<SeccionConfiguracion> yo(this);
    QWidget *rejilla = dashboard::_responsiveGrid(
        [&lista, yo](int i) {
            // The builder borrows the local `lista`, so it may run only while this method does.
            // The click handler lives longer and therefore keeps its own copy of the destination,
            // not a reference into the list.
            dashboard::ConfigShortcutData datos = lista[i].datos;
            datos.onTap = [yo, d = lista[i].destino] {
                if (yo)
                    yo->abrirAcceso(d);
            };
            auto *tarjeta = new dashboard::ConfigShortcut(std::move(datos));
            tarjeta->setObjectName(QLatin1String(lista[i].nombre));
            return tarjeta;
        },
        // Cells wide enough for a title and its subtitle on one line each.
        static_cast<int>(lista.size()), 2.4, dashboard::kCeldaAccesoMinima, 3.8, 4, 12);
    auto *panel = new dashboard::Panel(QStringLiteral("Configuracion de la app"), rejilla);
    panel->setObjectName(QStringLiteral("panelAccesosConfiguracion"));
    return panel;
}

QWidget *SeccionConfiguracion::panelDatosUsuario() {
    const Json &usuario = ApiService::usuarioActual();
    // The name from the user record comes first, then the one held by the session service, then a
    // fixed word. The second is wrapped in Json so that the same reader can choose the fallback.
    const QString nombre = _texto(json::campo(usuario, "nombre"),
                                  _texto(Json(ApiService::nombreUsuarioActual()), QStringLiteral("Usuario")));
    const QString rol = _texto(json::campo(usuario, "rol"), QStringLiteral("Usuario"));
    // The login name is the last resort before the fixed text: a user with neither "correo" nor
    // "email" but with "usuario" set to "caja1" sees "caja1" on the mail line.
    const QString correo =
        _texto(json::campo(usuario, "correo"),
               _texto(json::campo(usuario, "email"),
                      _texto(json::campo(usuario, "usuario"), QStringLiteral("Sin correo registrado"))));
    const QString farmacia =
        _texto(json::campo(estado().configuracionFarmacia, "nombre_farmacia"), QStringLiteral("Farmacia principal"));
    const QString sucursal =
        _texto(Json(pagina().selecciones().sucursalVentaPcNombre()), QStringLiteral("Sucursal principal"));

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    auto *cabeza = new QHBoxLayout;
    cabeza->setSpacing(14);
    cabeza->addWidget(dashboard::_avatarUsuarioPc(nombre, estado().fotoPerfil, 28));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(etiquetaRecortada(nombre, 1, 18, QFont::Black, paleta::textoOscuro));
    auto *lineaCorreo = etiquetaRecortada(correo, 1, 13, QFont::Normal, paleta::textoGris);
    // The mail appears here and again in the row further down, so the two labels carry different
    // object names, correoUsuario and datoCorreo.
    lineaCorreo->setObjectName(QStringLiteral("correoUsuario"));
    lineaCorreo->setAyudaSiRecorta(true);
    textos->addWidget(lineaCorreo);
    cabeza->addLayout(textos, 1);
    columna->addLayout(cabeza);
    columna->addWidget(filaDato(QStringLiteral("Nombre"), nombre, QStringLiteral("datoNombre")));
    columna->addWidget(filaDato(QStringLiteral("Rol"), rol, QStringLiteral("datoRol")));
    columna->addWidget(filaDato(QStringLiteral("Correo"), correo, QStringLiteral("datoCorreo")));
    columna->addWidget(filaDato(QStringLiteral("Farmacia"), farmacia, QStringLiteral("datoFarmacia")));
    columna->addWidget(filaDato(QStringLiteral("Sucursal"), sucursal, QStringLiteral("datoSucursal")));
    auto *panel = new dashboard::Panel(QStringLiteral("Datos de usuario"), cuerpo);
    panel->setObjectName(QStringLiteral("panelDatosUsuario"));
    return panel;
}

// Draws the version state as it stands now. The banner and the update button both follow the
// single result of estadoVersion(), while the error line and the busy look come from their own
// fields in the state.
QWidget *SeccionConfiguracion::_versionAplicacionPanel() {
    const PcDashboardPageState &e = estado();
    const std::optional<PcUpdateInfo> &info = e.versionPublicada;
    const EstadoVersion ev = estadoVersion(info);
    const QColor color(ev.color);

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);

    auto *banner = new QFrame;
    banner->setObjectName(QStringLiteral("bannerVersion"));
    // The selector names the object because QLabel derives from QFrame: a plain QFrame rule would
    // also draw the border and background around the labels inside. HexArgb keeps the opacity,
    // which the default colour name drops.
    banner->setStyleSheet(QStringLiteral("QFrame#bannerVersion { background: %1; border: 1px solid %2;"
                                         " border-radius: 14px; }")
                              .arg(paleta::conOpacidad(color, ev.disponible ? 0.14 : 0.10).name(QColor::HexArgb),
                                   paleta::conOpacidad(color, 0.35).name(QColor::HexArgb)));
    auto *filaBanner = new QHBoxLayout(banner);
    filaBanner->setContentsMargins(14, 12, 14, 12);
    filaBanner->setSpacing(10);
    filaBanner->addWidget(iconos::etiqueta(ev.icono, color, 22), 0, Qt::AlignTop);
    auto *texto = etiquetaRecortada(ev.texto, 0, 14, QFont::Black, ev.color);
    texto->setObjectName(QStringLiteral("textoBannerVersion"));
    filaBanner->addWidget(texto, 1);
    columna->addWidget(banner);

    columna->addWidget(filaDato(QStringLiteral("Version instalada"), VersionPc::versionInstalada(),
                                QStringLiteral("versionInstalada")));
    // Version "1.0.0" with build 87 reads "1.0.0+87".
    columna->addWidget(filaDato(QStringLiteral("Version publicada"),
                                info ? info->version + QLatin1Char('+') + QString::number(info->build)
                                     : QStringLiteral("No disponible"),
                                QStringLiteral("versionPublicada")));
    if (info && !info->notas.isEmpty()) {
        columna->addWidget(
            etiquetaRecortada(QStringLiteral("Notas de actualizacion"), 1, 14, QFont::Bold, paleta::textoOscuro));
        // At most the first four notes are listed; mid() simply returns fewer when there are not
        // that many.
        for (const QString &nota : info->notas.mid(0, 4)) {
            auto *linea = etiquetaRecortada(QStringLiteral("- ") + nota, 0, 13, QFont::Normal, paleta::textoGris);
            linea->setObjectName(QStringLiteral("notaVersion"));
            columna->addWidget(linea);
        }
    }
    // The error does not depend on `info`, so it can stand below a banner drawn from published
    // data.
    if (!e.errorVersion.isEmpty()) {
        auto *error = etiquetaRecortada(e.errorVersion, 0, 13, QFont::DemiBold, paleta::rojo);
        error->setObjectName(QStringLiteral("errorVersion"));
        columna->addWidget(error);
    }

    auto *acciones = new QWidget;
    auto *fila = new QHBoxLayout(acciones);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(8);
    auto *revisar =
        new QPushButton(e.revisandoVersion ? QStringLiteral("Revisando...") : QStringLiteral("Revisar"), acciones);
    revisar->setObjectName(QStringLiteral("revisarVersion"));
    darEstiloSecundario(revisar);
    // Disabled while a check runs, so a second one cannot be started from here. The button does
    // not watch the flag: it becomes usable again with the rebuild that follows the flag's change.
    revisar->setEnabled(!e.revisandoVersion);
    if (e.revisandoVersion) {
        fila->addWidget(new IndicadorProgreso(16, QColor(paleta::azul), acciones));
    } else {
        iconos::ponerEn(revisar, iconos::sincronizar, QColor(paleta::azul), 18);
    }
    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"), acciones);
    actualizar->setObjectName(QStringLiteral("actualizarVersion"));
    // An enabled button implies that `info` holds a version, since `disponible` is true only in
    // that case.
    actualizar->setEnabled(ev.disponible);
    actualizar->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border: none;"
                                             " border-radius: 10px; padding: 6px 14px; font-weight: 700; }"
                                             " QPushButton:disabled { background: #94A3B8; }"));
    iconos::ponerEn(actualizar, iconos::descargar, QColor(paleta::blanco), 18);
    // The handlers reach the page through a guarded pointer and do nothing once it is gone. Each
    // lambda only starts a task and is not a coroutine itself, so its capture need not outlive the
    // click, even if the task leads to a rebuild that removes the button.
    const QPointer<PcDashboardPage> p(&pagina());
    connect(revisar, &QPushButton::clicked, this, [p] {
        if (p)
            tareaVigilada(p->version().cargarVersionPcPublicada(true));
    });
    connect(actualizar, &QPushButton::clicked, this, [p] {
        if (p)
            tareaVigilada(p->version().actualizarPcDesdeConfiguracion());
    });
    fila->addWidget(revisar);
    fila->addWidget(actualizar);

    auto *panel = new dashboard::Panel(QStringLiteral("Version de aplicacion"), cuerpo, acciones);
    panel->setObjectName(QStringLiteral("panelVersion"));
    return panel;
}

// The section is returned without a parent, so the caller must place it in a layout or give it an
// owner. It goes back to `pagina` for its state on every rebuild.
QWidget *_configuracionView(PcDashboardPage &pagina) {
    return new SeccionConfiguracion(pagina);
}
