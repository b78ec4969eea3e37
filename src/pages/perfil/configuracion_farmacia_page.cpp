/*
 * Shows a form for the pharmacy's record, fills it from the server and sends it back. The
 * constructor checks the user's right, then either puts up the lock screen or builds the form and
 * starts a load. cargarConfiguracion copies the answer into the fields and members, and
 * datosPerfil reads them back when guardarConfiguracion sends them. The flags _cargando and
 * _guardando reach the widgets through aplicarEstado, so it has to run after they change. Loading
 * and saving are coroutines that the page may not outlive, so each checks a QPointer after its
 * wait.
 */
#include "pages/perfil/configuracion_farmacia_page.h"

#include "core/tarea_vigilada.h"
#include "pages/asistente/chat_ia_page.h"

#include "core/lectores.h"
#include "services/api/api_configuracion.h"
#include "services/api/api_usuario_actual.h"
#include "widgets/assets.h"
#include "widgets/campo_formal.h"
#include "widgets/dashboard_kit.h"
#include "widgets/horario_config_field.h"
#include "widgets/indicador_progreso.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"
#include "widgets/ubicacion_mapa_picker.h"
#include "widgets/zq_formal_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Tries the keys in the order given. The fallback stands in for null only: a stored empty string
// is not null, so an opening hour saved as "" does not turn into 08:00.
QString textoCargado(const Json &registro, std::initializer_list<const char *> claves, const QString &siFalta = {}) {
    const Json &valor = json::primeroNoNulo(registro, claves);
    return valor.is_null() ? siFalta : json::texto(valor);
}

double coordenada(const Json &valor) {
    if (valor.is_number())
        return valor.get<double>();
    if (valor.is_string()) {
        bool ok = false;
        const double numero = json::texto(valor).trimmed().toDouble(&ok);
        return ok ? numero : 0;
    }
    return 0;
}

// An empty titulo leaves the heading label out, as the form's own intro card does; the lock screen
// passes one.
ZQGlassCard *tarjetaIntro(iconos::Icono icono, QRgb color, const QString &titulo, const QString &texto) {
    auto *tarjeta = new ZQGlassCard({});
    auto *fila = new QHBoxLayout;
    fila->addWidget(iconos::etiqueta(icono, QColor(color), 30), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    if (!titulo.isEmpty()) {
        auto *t = new EtiquetaRecortada(titulo, 2);
        t->setObjectName(QStringLiteral("tituloTarjeta"));
        t->setEstilo(16, QFont::Bold);
        textos->addWidget(t);
    }
    auto *linea = new EtiquetaRecortada(texto, 4);
    linea->setColor(QColor(paleta::textoGris));
    textos->addWidget(linea);
    fila->addLayout(textos, 1);
    tarjeta->columna()->addLayout(fila);
    return tarjeta;
}

} // namespace

bool ConfiguracionFarmaciaPage::tienePermiso() {
    const Json &usuario = ApiService::usuarioActual();
    if (usuario.is_null())
        return false;
    if (ApiService::esAdmin())
        return true;
    // Compared with a JSON boolean, so a stored 1 or "true" does not grant the right. A false or
    // absent value here is not final: the next key is still asked.
    const Json &propietario = json::campo(usuario, "es_propietario_farmacia");
    if (propietario == Json(true))
        return true;
    return json::campo(usuario, "puede_configuracion") == Json(true);
}

ConfiguracionFarmaciaPage::ConfiguracionFarmaciaPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("configuracionFarmaciaPage"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    // Returning here leaves _guardar and the other form members null. A null _guardar is how
    // aplicarEstado, cargarConfiguracion and guardarConfiguracion later tell that there is no form
    // to work on.
    if (!tienePermiso()) {
        _cargando = false;
        columna->addWidget(new ZQFormalPage(QStringLiteral("Farmacia"), pantallaSinPermiso()));
        return;
    }
    auto *ia = new QPushButton;
    ia->setObjectName(QStringLiteral("ayudaIaFarmacia"));
    ia->setToolTip(QStringLiteral("ZQ IA"));
    ia->setFixedSize(42, 42);
    ia->setFlat(true);
    ia->setIcon(QIcon(cargarAsset(QStringLiteral("assets/icons/zq_ia_bubble.png"))));
    ia->setIconSize(QSize(42, 42));
    // The host is looked up at the click, since the page has none yet while it is being
    // constructed. Without a host the click does nothing.
    connect(ia, &QPushButton::clicked, this, [this] {
        if (PageHost *host = PageHost::of(this))
            host->push(new ChatIaPage(QString::fromUtf8(mensajeAyudaIa)));
    });
    auto *actualizar = new QPushButton;
    actualizar->setObjectName(QStringLiteral("actualizarFarmacia"));
    actualizar->setToolTip(QStringLiteral("Actualizar"));
    actualizar->setFlat(true);
    iconos::ponerEn(actualizar, iconos::actualizar, QColor(paleta::blanco), 22);
    connect(actualizar, &QPushButton::clicked, this, [this] { tareaVigilada(cargarConfiguracion()); });
    columna->addWidget(new ZQFormalPage(QStringLiteral("Farmacia"), formulario(), {ia, actualizar}));
    // Needs formulario() to have run, because it returns at once while _guardar is null. The load
    // comes last, since it writes into the fields as soon as its answer is there.
    aplicarEstado();
    tareaVigilada(cargarConfiguracion());
}

QWidget *ConfiguracionFarmaciaPage::pantallaSinPermiso() {
    auto *tarjeta = tarjetaIntro(iconos::candado, paleta::ambar, QStringLiteral("Sin permiso para configuración"),
                                 QStringLiteral("Pide al propietario de la farmacia que active el permiso de "
                                                "configuración para tu usuario."));
    tarjeta->setObjectName(QStringLiteral("sinPermisoFarmacia"));
    return dashboard::_pageScroll({tarjeta});
}

// Creates the widgets that the other methods work on and returns them as one scrolling body. The
// order matters: _direccion must exist before the picker, and _apertura and _cierre before their
// hour fields, because each is handed over as a constructor argument.
QWidget *ConfiguracionFarmaciaPage::formulario() {
    auto linea = [](const QString &nombre, iconos::Icono icono, Qt::InputMethodHints teclado = Qt::ImhNone) {
        return campoformal::linea(QString(), icono, nombre, teclado);
    };
    _nombre = linea(QStringLiteral("campoNombre"), iconos::tienda);
    _sucursal = linea(QStringLiteral("campoSucursal"), iconos::ciudad);
    _telefono = linea(QStringLiteral("campoTelefono"), iconos::telefono, Qt::ImhDialableCharactersOnly);
    _direccion = linea(QStringLiteral("campoDireccion"), iconos::ubicacion);
    _rfc = linea(QStringLiteral("campoRfc"), iconos::credencial);
    _responsable = linea(QStringLiteral("campoResponsable"), iconos::persona);
    _apertura = linea(QStringLiteral("campoApertura"), iconos::sol);
    // These hours show until a load replaces them. cargarConfiguracion falls back to the same
    // 08:00 and 22:00 when the record has none, so the two places must agree.
    _apertura->setText(QStringLiteral("08:00"));
    _cierre = linea(QStringLiteral("campoCierre"), iconos::noche);
    _cierre->setText(QStringLiteral("22:00"));

    // The picker's callback holds this guarded pointer instead of a bare one, so that a point
    // reported after the page is gone is dropped.
    const QPointer<ConfiguracionFarmaciaPage> yo(this);
    _picker = new ZQUbicacionMapaPicker(_direccion, _latitud, _longitud, QStringLiteral("Ubicacion en mapa"),
                                        QStringLiteral("Direccion o codigo postal..."),
                                        [yo](const ZQUbicacionMapaValor &valor) {
                                            if (!yo)
                                                return;
                                            // The members are what datosPerfil sends, so a new
                                            // point counts for the next save only once it is
                                            // copied here.
                                            yo->_latitud = valor.latitud;
                                            yo->_longitud = valor.longitud;
                                            yo->_seleccionado = valor.seleccionado;
                                            yo->_picker->setIniciales(valor.latitud, valor.longitud);
                                        });
    // The hour fields go into the layout in place of the line edits they are given. The text is
    // still read and written through _apertura and _cierre, while enabling goes through
    // _campoApertura and _campoCierre.
    _campoApertura = new ZQHorarioConfigField(_apertura, QStringLiteral("Horario de apertura"), iconos::sol);
    _campoCierre = new ZQHorarioConfigField(_cierre, QStringLiteral("Horario de cierre"), iconos::noche);

    _monedaSelector = new QComboBox;
    _monedaSelector->setObjectName(QStringLiteral("campoMoneda"));
    _monedaSelector->addItem(iconos::qicon(iconos::dinero, QColor(paleta::azul), 18),
                             QStringLiteral("MXN - Peso mexicano"), QStringLiteral("MXN"));
    _monedaSelector->addItem(iconos::qicon(iconos::dinero, QColor(paleta::azul), 18), QStringLiteral("USD - Dólar"),
                             QStringLiteral("USD"));
    // QComboBox::activated fires for a choice made by the user and not for setCurrentIndex, so
    // mostrarMoneda can move the selector without changing _moneda through this handler.
    connect(_monedaSelector, &QComboBox::activated, this, [this](int indice) {
        const QString valor = _monedaSelector->itemData(indice).toString();
        _moneda = valor.isEmpty() ? QStringLiteral("MXN") : valor;
    });

    _guardar = new QPushButton;
    _guardar->setObjectName(QStringLiteral("guardarFarmacia"));
    _guardar->setFixedHeight(56);
    _guardar->setStyleSheet(QStringLiteral("QPushButton{background:#2563EB; color:white; border:none;"
                                           "border-radius:14px; font-weight:700;}"
                                           "QPushButton:disabled{background:#CBD5E1;}"));
    // The indicator is a child of the button and placed by hand, outside any layout. With a button
    // 56 high and an indicator of 18, a top offset of 19 centres it: (56 - 18) / 2 = 19. Change
    // the three numbers together.
    _spinner = new IndicadorProgreso(18, Qt::white, _guardar);
    _spinner->move(18, 19);
    connect(_guardar, &QPushButton::clicked, this, [this] { tareaVigilada(guardarConfiguracion()); });

    _progresoCarga = new IndicadorProgreso(30, QColor(paleta::azul));
    _progresoCarga->setObjectName(QStringLiteral("cargandoFarmacia"));

    auto *campos = new QWidget;
    auto *lista = new QVBoxLayout(campos);
    lista->setContentsMargins(0, 0, 0, 0);
    lista->setSpacing(12);
    lista->addWidget(campoformal::conEtiqueta(QStringLiteral("Nombre de la farmacia"), _nombre));
    lista->addWidget(campoformal::conEtiqueta(QStringLiteral("Sucursal"), _sucursal));
    lista->addWidget(campoformal::conEtiqueta(QStringLiteral("Teléfono"), _telefono));
    lista->addWidget(campoformal::conEtiqueta(QStringLiteral("Dirección"), _direccion));
    lista->addWidget(_picker);
    lista->addWidget(campoformal::conEtiqueta(QStringLiteral("RFC"), _rfc));
    lista->addWidget(campoformal::conEtiqueta(QStringLiteral("Responsable"), _responsable));
    lista->addWidget(_campoApertura);
    lista->addWidget(_campoCierre);
    lista->addWidget(campoformal::conEtiqueta(QStringLiteral("Moneda"), _monedaSelector));
    lista->addWidget(_guardar);
    // Keeps fields and save button in one widget, so that aplicarEstado can hide them together
    // during a load while the intro card and section title stay in view.
    _cuerpo = campos;

    // The indicator gets a holder of its own. aplicarEstado shows and hides that holder through
    // parentWidget(), so the indicator has to stay its direct child.
    auto *carga = new QWidget;
    auto *cargaFila = new QHBoxLayout(carga);
    cargaFila->addWidget(_progresoCarga, 0, Qt::AlignHCenter);
    return dashboard::_pageScroll(
        {tarjetaIntro(iconos::tienda, paleta::azul, QString(),
                      QStringLiteral("Configura los datos principales de la farmacia. Estos datos se podrán usar en "
                                     "tickets, reportes y perfil de sucursal.")),
         new ZQSectionTitle(QStringLiteral("Datos de farmacia"),
                            QStringLiteral("Información principal para tickets, reportes y sucursal.")),
         carga, campos});
}

// Copies the flags to the widgets and changes no flag itself, so it can be called as often as
// needed. Loading swaps the indicator and the form; saving disables the button, the picker and the
// hour fields.
void ConfiguracionFarmaciaPage::aplicarEstado() {
    if (!_guardar)
        return;
    _progresoCarga->parentWidget()->setVisible(_cargando);
    _cuerpo->setVisible(!_cargando);
    // Only _guardando is looked at: during a load the button is already out of reach, because it
    // sits inside the hidden _cuerpo.
    _guardar->setEnabled(!_guardando);
    _guardar->setText(_guardando ? QStringLiteral("Guardando...") : QStringLiteral("Guardar configuración"));
    _guardar->setIcon(_guardando ? QIcon() : iconos::qicon(iconos::guardar, Qt::white, 20));
    _spinner->setVisible(_guardando);
    _picker->setHabilitado(!_guardando);
    _campoApertura->setHabilitado(!_guardando);
    _campoCierre->setHabilitado(!_guardando);
    mostrarMoneda();
}

// A currency that is not in the list gives index -1 and an empty selector. With "EUR" loaded,
// nothing is shown as chosen, but _moneda keeps "EUR" and the next save sends it back unchanged.
void ConfiguracionFarmaciaPage::mostrarMoneda() {
    _monedaSelector->setCurrentIndex(_monedaSelector->findData(_moneda));
}

// Reads the fields as they stand, trimmed, and needs the form to be built, since it does not test
// for null members. Name, branch and person in charge go out under several keys with the same
// value; the loader takes the first of those keys that is not null, so the copies must not differ.
Json ConfiguracionFarmaciaPage::datosPerfil() const {
    const QString nombre = _nombre->text().trimmed();
    const QString sucursal = _sucursal->text().trimmed();
    const QString responsable = _responsable->text().trimmed();
    Json datos = Json::object();
    datos["nombre"] = nombre;
    datos["nombre_farmacia"] = nombre;
    datos["nombre_comercial"] = nombre;
    datos["sucursal"] = sucursal;
    datos["nombre_sucursal"] = sucursal;
    datos["telefono"] = _telefono->text().trimmed();
    datos["direccion"] = _direccion->text().trimmed();
    datos["rfc"] = _rfc->text().trimmed();
    datos["responsable"] = responsable;
    datos["encargado"] = responsable;
    datos["moneda"] = _moneda.trimmed();
    datos["horario_apertura"] = _apertura->text().trimmed();
    datos["horario_cierre"] = _cierre->text().trimmed();
    datos["reporte_pdf_automatico"] = true;
    // Without a chosen point both go out as 0, whatever the members hold. A latitude of 19.4 with
    // a longitude of 0 loads as not chosen and is sent as 0 and 0.
    datos["latitud"] = _seleccionado ? Json(_latitud) : Json(0);
    datos["longitud"] = _seleccionado ? Json(_longitud) : Json(0);
    datos["farmacia_id"] = ApiService::farmaciaActualId();
    // The owner is known only from a loaded record. When that has none, the key is left out rather
    // than sent as null.
    if (!_propietarioUsuarioId.is_null())
        datos["propietario_usuario_id"] = _propietarioUsuarioId;
    return datos;
}

// Asks the server for the record and, on success, overwrites the whole form with it, including
// text typed but not saved. On failure the fields and _cargaValida stay as they were, so a refresh
// that fails after a good load does not block saving.
QCoro::Task<> ConfiguracionFarmaciaPage::cargarConfiguracion() {
    if (!tienePermiso() || !_guardar) {
        _cargando = false;
        co_return;
    }
    // Must be taken before the wait. If the page is deleted meanwhile, this pointer turns null
    // while the coroutine's own this would dangle, so it is tested before any member is touched.
    const QPointer<ConfiguracionFarmaciaPage> yo(this);
    _cargando = true;
    aplicarEstado();
    const Json respuesta = co_await ApiService::obtenerConfiguracionFarmacia();
    if (!yo)
        co_return;
    if (json::campo(respuesta, "ok") == Json(true)) {
        const Json &c = lectores::_map(json::campo(respuesta, "configuracion"));
        // The first key that is not null wins: with "nombre_farmacia" null and "nombre" set to
        // "Centro", the field shows "Centro".
        _nombre->setText(textoCargado(c, {"nombre_farmacia", "nombre", "nombre_comercial"}));
        _sucursal->setText(textoCargado(c, {"sucursal", "nombre_sucursal"}));
        _telefono->setText(textoCargado(c, {"telefono"}));
        _direccion->setText(textoCargado(c, {"direccion"}));
        _rfc->setText(textoCargado(c, {"rfc"}));
        _responsable->setText(textoCargado(c, {"responsable", "encargado"}));
        _apertura->setText(textoCargado(c, {"horario_apertura"}, QStringLiteral("08:00")));
        _cierre->setText(textoCargado(c, {"horario_cierre"}, QStringLiteral("22:00")));
        _moneda = textoCargado(c, {"moneda"}, QStringLiteral("MXN"));
        _latitud = coordenada(json::campo(c, "latitud"));
        _longitud = coordenada(json::campo(c, "longitud"));
        // Zero stands for a missing coordinate, since coordenada returns it for absent or
        // unreadable values. Both must differ from 0 for the point to count as chosen.
        _seleccionado = _latitud != 0 && _longitud != 0;
        _propietarioUsuarioId = json::campo(c, "propietario_usuario_id");
        // From here on guardarConfiguracion accepts a save. It is set after the fields are filled,
        // and nothing here resets it.
        _cargaValida = true;
        _picker->setIniciales(_latitud, _longitud);
        // As a picker shown anew: a stored point without an address gets one.
        if (_seleccionado && _direccion->text().trimmed().isEmpty()) {
            const QPointer<ZQUbicacionMapaPicker> picker(_picker);
            const double lat = _latitud;
            const double lon = _longitud;
            // Runs in a later turn of the event loop, after this load has finished its own
            // updates. With the picker as context object, Qt drops the call if the picker is
            // destroyed first; the coordinates are captured by value, so they do not depend on the
            // members.
            QTimer::singleShot(0, _picker, [picker, lat, lon] {
                if (picker)
                    tareaVigilada(picker->resolverDireccionDesdeCoordenadas(lat, lon, true));
            });
        }
    } else {
        dashboard::_snack(this, json::textoDe(json::campo(respuesta, "error")), true);
    }
    // Success and failure both end here; otherwise a failed load would leave the form hidden
    // behind the indicator.
    _cargando = false;
    aplicarEstado();
}

// Goes through its refusals in turn: no right, a save already running, no successful load yet, an
// empty name. They all leave before _guardando is set, so none of them has a state to undo.
QCoro::Task<> ConfiguracionFarmaciaPage::guardarConfiguracion() {
    if (!tienePermiso() || !_guardar) {
        dashboard::_snack(this, QStringLiteral("No tienes permiso para guardar configuración."), true);
        co_return;
    }
    // The button is disabled during a save, but the method is public, so a direct call has to be
    // stopped here too.
    if (_guardando)
        co_return;
    if (!_cargaValida) {
        dashboard::_snack(this, kSinCargaValida, true);
        co_return;
    }
    // Tested after trimming, as datosPerfil sends it, so a name made of spaces is refused as well.
    if (_nombre->text().trimmed().isEmpty()) {
        dashboard::_snack(this, QStringLiteral("El nombre de la farmacia es obligatorio."), true);
        co_return;
    }
    const QPointer<ConfiguracionFarmaciaPage> yo(this);
    _guardando = true;
    aplicarEstado();
    // The fields are read before the wait, so the request holds what they showed when the save
    // began.
    Json datos = datosPerfil();
    const Json respuesta = co_await ApiService::guardarConfiguracionFarmacia(std::move(datos));
    if (!yo)
        co_return;
    // Cleared before the result is looked at, so that a failed save gives back an enabled button
    // and the entered data for another try.
    _guardando = false;
    aplicarEstado();
    if (json::campo(respuesta, "ok") == Json(true)) {
        dashboard::_snack(this, QStringLiteral("Configuración guardada correctamente."));
        // The message is requested first, while the page is still in its host. Only a successful
        // save closes the page.
        PageHost::closePageOf(this, true);
        co_return;
    }
    dashboard::_snack(this, json::textoDe(json::campo(respuesta, "error")), true);
}
