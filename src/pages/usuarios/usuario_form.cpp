/*
 * Edits one user in a bottom sheet, for creating or changing, and saves it to the server. The
 * rules live in the form model _f: each control writes its change there, and those that can affect
 * others call sincronizar, which repaints the controls from it. A save validates, sends and then
 * takes one of three ways: an error keeps the form open, a confirmed save stores the PIN and
 * closes the sheet, and an unknown outcome is settled by reading the users list. _guardando and
 * _sinConfirmar together block a second save. The opening function turns the sheet's result into a
 * ResultadoFormularioUsuario.
 */
#include "pages/usuarios/usuario_form.h"

#include "core/escritura_sin_respuesta.h"
#include "core/tarea_vigilada.h"
#include "services/api/api_llamada.h"
#include "services/api/api_sesion.h"
#include "services/api/api_usuario_actual.h"
#include "services/sesion/farmacia_sesion_service.h"
#include "widgets/bottom_sheet.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include "widgets/interruptor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Shared by the constructor and sincronizar, which puts it back after "Guardando...".
const QString kGuardar = QStringLiteral("Guardar usuario");

// The labelled field: the icon in front, a white rounded box; a PIN field
// names itself by whether its label calls it optional.
QLineEdit *campoUsuario(const QString &etiqueta, iconos::Icono icono, bool oculto, const QString &nombre,
                        QWidget *parent) {
    auto *campo = new QLineEdit(parent);
    campo->setObjectName(nombre);
    QString rotulo = etiqueta;
    // For the PIN icon the label passed in only selects the text shown: "Nueva contraseña
    // (opcional)" becomes "Nuevo PIN (opcional)" and "Contraseña" becomes "PIN de acceso".
    // Dropping "opcional" from the label would change the field's name too.
    if (icono == iconos::pin)
        rotulo = etiqueta.contains(QLatin1String("opcional"), Qt::CaseInsensitive)
                     ? QStringLiteral("Nuevo PIN (opcional)")
                     : QStringLiteral("PIN de acceso");
    campo->setPlaceholderText(rotulo);
    campo->setAccessibleName(rotulo);
    campo->addAction(iconos::qicon(icono, QColor(paleta::azul)), QLineEdit::LeadingPosition);
    if (oculto)
        campo->setEchoMode(QLineEdit::Password);
    campo->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid #E2E8F0;"
                                        " border-radius: 12px; padding: 8px; }"
                                        " QLineEdit:focus { border: 1.5px solid #2563EB; }"));
    return campo;
}

QPushButton *botonPlantilla(const QString &etiqueta, QRgb color, const QString &nombre, QWidget *parent) {
    auto *boton = new QPushButton(etiqueta, parent);
    boton->setObjectName(nombre);
    boton->setCursor(Qt::PointingHandCursor);
    // name() gives the colour as #rrggbb, and the single %1 value fills both the text and the
    // border.
    const QString c = QColor(color).name();
    boton->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 16px;"
                                        " padding: 6px 14px; background: transparent; }")
                             .arg(c));
    return boton;
}

// Puts the switch over a grey line of explanation. Adding the switch to the layout makes it a
// child of the row, whatever parent it was created with.
QWidget *interruptor(QCheckBox *caja, const QString &subtitulo, QWidget *parent) {
    auto *fila = new QWidget(parent);
    auto *columna = new QVBoxLayout(fila);
    columna->setContentsMargins(0, 4, 0, 4);
    columna->setSpacing(2);
    columna->addWidget(caja);
    columna->addWidget(etiquetaPlanaAjustada(subtitulo, 12, QFont::Normal, paleta::textoGris, fila));
    return fila;
}

} // namespace

// Builds the model first, then the controls, and connects them. Apart from the name and user
// texts, the controls get their values from the sincronizar call at the end, so a new control that
// mirrors _f belongs there too.
FormularioUsuarioWidget::FormularioUsuarioWidget(const Json &usuarioEditando, const Json &sucursales,
                                                 bool editorPropietario, QWidget *parent)
    : QWidget(parent), _f(usuarios::FormularioUsuario::desde(usuarioEditando, sucursales, editorPropietario)) {
    setObjectName(QStringLiteral("formularioUsuario"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(22, 8, 22, 22);
    columna->setSpacing(10);
    QLabel *titulo =
        etiquetaPlanaAjustada(_f.editando() ? QStringLiteral("Editar usuario") : QStringLiteral("Crear usuario"), 20,
                              QFont::Bold, paleta::textoOscuro, this);
    titulo->setObjectName(QStringLiteral("tituloFormularioUsuario"));
    columna->addWidget(titulo);
    columna->addWidget(etiquetaPlanaAjustada(QStringLiteral("Configura rol y permisos con palomitas."), 13,
                                             QFont::Normal, paleta::textoGris, this));

    _nombre = campoUsuario(QStringLiteral("Nombre"), iconos::persona, false, QStringLiteral("campoNombre"), this);
    _usuario = campoUsuario(QStringLiteral("Usuario"), iconos::cuenta, false, QStringLiteral("campoUsuario"), this);
    _pin = campoUsuario(_f.editando() ? QStringLiteral("Nueva contraseña (opcional)") : QStringLiteral("Contraseña"),
                        iconos::pin, true, QStringLiteral("campoPin"), this);
    _pin->setMaxLength(6);
    // Lets only digits in, up to six. Empty text is acceptable to it, so the field does not
    // enforce a minimum length; whether the PIN will do is left to _f.validar() on saving.
    _pin->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), _pin));
    _pin->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // The PIN field is not filled in, so when a user is edited it starts blank.
    _nombre->setText(_f.nombre);
    _usuario->setText(_f.usuario);
    for (QLineEdit *campo : {_nombre, _usuario, _pin})
        columna->addWidget(campo);
    connect(_nombre, &QLineEdit::textChanged, this, [this](const QString &t) { _f.nombre = t; });
    connect(_usuario, &QLineEdit::textChanged, this, [this](const QString &t) { _f.usuario = t; });
    connect(_pin, &QLineEdit::textChanged, this, [this](const QString &t) { _f.pin = t; });

    columna->addWidget(etiquetaPlanaAjustada(QStringLiteral("Rol"), 13, QFont::DemiBold, paleta::textoOscuro, this));
    _rol = new QComboBox(this);
    _rol->setObjectName(QStringLiteral("campoRol"));
    _rol->addItem(QStringLiteral("Cajero"), QStringLiteral("cajero"));
    _rol->addItem(QStringLiteral("Encargado"), QStringLiteral("encargado"));
    _rol->addItem(QStringLiteral("Administrador"), QStringLiteral("admin"));
    columna->addWidget(_rol);
    // activated fires only for a choice made by the person, not for setCurrentIndex, so
    // sincronizar can move the selection without coming back here. The same holds for clicked on
    // the switches, which setChecked does not emit.
    connect(_rol, &QComboBox::activated, this, [this](int i) {
        _f.elegirRol(_rol->itemData(i).toString());
        sincronizar();
    });

    columna->addWidget(
        etiquetaPlanaAjustada(QStringLiteral("Sucursal asignada"), 13, QFont::DemiBold, paleta::textoOscuro, this));
    _sucursal = new QComboBox(this);
    _sucursal->setObjectName(QStringLiteral("campoSucursal"));
    _sucursal->setPlaceholderText(QStringLiteral("Selecciona una sucursal"));
    // Anything other than an array leaves the list without branches and the placeholder in view.
    if (sucursales.is_array()) {
        for (const Json &s : sucursales) {
            const qint64 id = usuarios::idDe(s);
            const Json &nombre = json::campo(s, "nombre");
            // A branch with a null name is still selectable by its id: id 7 is listed as "Sucursal
            // 7".
            const QString rotulo =
                nombre.is_null() ? QStringLiteral("Sucursal ") + QString::number(id) : json::texto(nombre);
            // The id is stored as a qint64 in the item's data, and sincronizar looks the branch up
            // by that value, not by the label, so two branches with the same name stay distinct.
            _sucursal->addItem(rotulo, QVariant::fromValue(id));
        }
    }
    columna->addWidget(_sucursal);
    connect(_sucursal, &QComboBox::activated, this,
            [this](int i) { _f.sucursalId = _sucursal->itemData(i).toLongLong(); });
    columna->addWidget(etiquetaPlanaAjustada(QStringLiteral("El usuario usará esta sucursal por defecto en ventas."),
                                             12, QFont::Normal, paleta::textoGris, this));

    _activo = new Interruptor(QStringLiteral("Usuario activo"), this);
    _activo->setObjectName(QStringLiteral("switchActivo"));
    columna->addWidget(interruptor(_activo, QStringLiteral("Permite iniciar sesión en el sistema"), this));
    connect(_activo, &QCheckBox::clicked, this, [this](bool v) { _f.activo = v; });
    _propietario = new Interruptor(QStringLiteral("Propietario de farmacia"), this);
    _propietario->setObjectName(QStringLiteral("switchPropietario"));
    columna->addWidget(
        interruptor(_propietario, QStringLiteral("Activa todos los permisos para el dueño de la farmacia"), this));
    // Ownership reaches other controls, such as the role list that it locks, so the whole form is
    // repainted and not just this switch.
    connect(_propietario, &QCheckBox::clicked, this, [this](bool v) {
        _f.cambiarPropietario(v);
        sincronizar();
    });

    columna->addWidget(
        etiquetaPlanaAjustada(QStringLiteral("Plantillas rápidas"), 14, QFont::Bold, paleta::textoOscuro, this));
    auto *plantillas = new QHBoxLayout;
    plantillas->setSpacing(8);
    const struct {
        const char *etiqueta, *plantilla, *nombre;
        QRgb color;
    } botones[] = {{"Cajero", "cajero", "plantillaCajero", paleta::azul},
                   {"Encargado", "encargado", "plantillaEncargado", paleta::verde},
                   {"Administrador", "admin", "plantillaAdmin", paleta::azul}};
    for (const auto &b : botones) {
        QPushButton *boton =
            botonPlantilla(QString::fromUtf8(b.etiqueta), b.color, QString::fromLatin1(b.nombre), this);
        const QString plantilla = QString::fromLatin1(b.plantilla);
        // sincronizar reads this property back to ask the model whether the template is allowed
        // for this editor.
        boton->setProperty("plantilla", plantilla);
        connect(boton, &QPushButton::clicked, this, [this, plantilla] {
            _f.aplicarPlantilla(plantilla);
            sincronizar();
        });
        plantillas->addWidget(boton);
        _plantillas.append(boton);
    }
    plantillas->addStretch(1);
    columna->addLayout(plantillas);

    columna->addWidget(etiquetaPlanaAjustada(QStringLiteral("Permisos"), 14, QFont::Bold, paleta::textoOscuro, this));
    // One row for each entry of the catalogue, in its order. The key ties it all together: it
    // names the row and the switch, and it is the index in the two maps that sincronizar walks.
    for (const usuarios::PermisoCatalogo &p : usuarios::permisosDisponibles()) {
        const QString clave = QString::fromLatin1(p.key);
        auto *fila = new QFrame(this);
        fila->setObjectName(QStringLiteral("filaPermiso_") + clave);
        auto *linea = new QHBoxLayout(fila);
        linea->setContentsMargins(12, 8, 12, 8);
        auto *textos = new QVBoxLayout;
        textos->setSpacing(2);
        textos->addWidget(
            etiquetaPlanaAjustada(QString::fromUtf8(p.titulo), 14, QFont::Bold, paleta::textoOscuro, fila));
        textos->addWidget(
            etiquetaPlanaAjustada(QString::fromUtf8(p.subtitulo), 12, QFont::Normal, paleta::textoGris, fila));
        linea->addLayout(textos, 1);
        auto *caja = new Interruptor(QString(), fila);
        caja->setObjectName(QStringLiteral("permiso_") + clave);
        caja->setAccessibleName(QString::fromUtf8(p.titulo));
        linea->addWidget(caja);
        connect(caja, &QCheckBox::clicked, this, [this, clave](bool v) {
            // The switch has already flipped by the time this runs. Repainting from _f afterwards
            // makes it show what the model holds, even if that is not what was clicked.
            _f.marcarPermiso(clave, v);
            sincronizar();
        });
        _permisos.insert(clave, caja);
        _filasPermiso.insert(clave, fila);
        columna->addWidget(fila);
    }

    _guardar = new QPushButton(kGuardar, this);
    _guardar->setObjectName(QStringLiteral("guardarUsuario"));
    _guardar->setIcon(iconos::qicon(iconos::guardar, Qt::white));
    _guardar->setStyleSheet(QStringLiteral("QPushButton { background: #2563EB; color: white; border-radius: 12px;"
                                           " padding: 10px; font-weight: 600; }"
                                           " QPushButton:disabled { background: #94A3B8; }"));
    // Created along with the rest of the form and shown or hidden by sincronizar.
    _avisoSinConfirmar = etiquetaPlanaAjustada(
        QStringLiteral("Guardado sin confirmar: cierra el formulario y revisa la lista de usuarios antes de "
                       "intentarlo de nuevo."),
        13, QFont::DemiBold, paleta::ambar, this);
    _avisoSinConfirmar->setObjectName(QStringLiteral("avisoUsuarioSinConfirmar"));
    columna->addWidget(_avisoSinConfirmar);
    columna->addSpacing(6);
    columna->addWidget(_guardar);
    connect(_guardar, &QPushButton::clicked, this, [this] {
        // A save that fails unexpectedly frees the button and says so.
        tareaVigilada(guardar(), this, [this](const QString &mensaje) {
            // Only _guardando is cleared. If the failure came while the outcome of a save was
            // still unknown, _sinConfirmar stays set and sincronizar keeps the button disabled.
            _guardando = false;
            sincronizar();
            mostrarError(mensaje);
        });
    });
    // Must stay last: it uses the controls created above without checking them for null.
    sincronizar();
}

// Copies the state one way, from _f and the two save flags to the controls. It leaves the name,
// user and PIN texts alone, as those fields write to _f on each change and nothing here rewrites
// them. Call it after any change to _f that other controls depend on, and after changing either
// flag.
void FormularioUsuarioWidget::sincronizar() {
    // A role that is not among the three items gives -1 and leaves the list with nothing selected.
    _rol->setCurrentIndex(_rol->findData(_f.rol));
    _rol->setEnabled(!_f.propietario);
    // Roles this editor may not give stay in the list, greyed.
    if (auto *modelo = qobject_cast<QStandardItemModel *>(_rol->model())) {
        for (int i = 0; i < _rol->count(); ++i)
            modelo->item(i)->setEnabled(_f.puedeElegirRol(_rol->itemData(i).toString()));
    }
    // Without a branch, or with one that is not in the list, the index is -1 and the placeholder
    // shows. In the second case _f.sucursalId keeps its value although the list looks empty.
    _sucursal->setCurrentIndex(_f.sucursalId ? _sucursal->findData(QVariant::fromValue(*_f.sucursalId)) : -1);
    _activo->setChecked(_f.activo);
    _propietario->setChecked(_f.propietario);
    _propietario->setEnabled(_f.puedeCambiarPropietario());
    for (QPushButton *boton : std::as_const(_plantillas))
        boton->setEnabled(_f.plantillaPermitida(boton->property("plantilla").toString()));
    for (auto it = _permisos.begin(); it != _permisos.end(); ++it) {
        // Only a true value marks the switch; any other value stored under the key shows it off.
        const bool marcado = json::campo(_f.permisos, it.key()) == true;
        it.value()->setChecked(marcado);
        it.value()->setEnabled(_f.puedeMarcar(it.key()));
        // The rule is tied to the row's object name because QLabel derives from QFrame: a plain
        // QFrame rule would draw the box around the title and subtitle as well.
        _filasPermiso.value(it.key())->setStyleSheet(
            marcado ? QStringLiteral("QFrame#%1 { background: white; border: 1px solid #93C5FD;"
                                     " border-radius: 12px; }")
                          .arg(_filasPermiso.value(it.key())->objectName())
                    : QStringLiteral("QFrame#%1 { background: white; border: 1px solid #E2E8F0;"
                                     " border-radius: 12px; }")
                          .arg(_filasPermiso.value(it.key())->objectName()));
    }
    // Either flag is enough to disable the button. The notice waits until _guardando is cleared,
    // so during the check of an unknown outcome the button reads "Guardando..." and the notice
    // appears only if the check ends without an answer.
    _guardar->setEnabled(!_guardando && !_sinConfirmar);
    _guardar->setText(_guardando ? QStringLiteral("Guardando...") : kGuardar);
    _avisoSinConfirmar->setVisible(_sinConfirmar && !_guardando);
}

// Changes the flag, the controls and the listener together. abrirFormularioUsuarioSheet keeps the
// last value emitted, so setting _sinConfirmar directly would leave its answer out of date.
void FormularioUsuarioWidget::ponerSinConfirmar(bool valor) {
    _sinConfirmar = valor;
    sincronizar();
    Q_EMIT sinConfirmarCambio(valor);
}

void FormularioUsuarioWidget::mostrarError(const QString &mensaje) {
    SnackBar::showOn(this, mensaje, QColor(paleta::rojo));
}

// Runs one save from validation to the end. The check on the flags repeats what the disabled
// button already does, since this method can also be called directly. A validation message stops
// it before anything is sent and before the flags change.
QCoro::Task<> FormularioUsuarioWidget::guardar() {
    if (_guardando || _sinConfirmar)
        co_return;
    const QString error = _f.validar();
    if (!error.isEmpty()) {
        mostrarError(error);
        co_return;
    }
    // Closing the sheet can destroy the form during the wait. The coroutine goes on regardless, so
    // each co_await that is followed by use of members needs this check first.
    const QPointer<FormularioUsuarioWidget> yo(this);
    _guardando = true;
    sincronizar();
    usuarios::FormularioUsuario::Cuerpo c = _f.cuerpo();
    // The values are copied and not moved out of c, because c is needed again later: to look for
    // the user in the list, or to store the PIN.
    ApiService::DatosUsuario datos{.id = c.id,
                                   .nombre = c.nombre,
                                   .usuario = c.usuario,
                                   .password = c.password,
                                   .rol = c.rol,
                                   .activo = c.activo,
                                   .esPropietarioFarmacia = c.esPropietarioFarmacia,
                                   .sucursalId = c.sucursalId,
                                   .permisos = c.permisos};
    auto pedido = ApiService::_guardarUsuarioConEstado(std::move(datos));
    const ApiService::MapaConEstado envio = co_await pedido;
    if (!yo)
        co_return;
    // Tested before ok, since without a known outcome the reply can't tell a rejected save from
    // one the server did carry out. _guardando stays true while the list is read.
    if (ApiService::_resultadoDesconocido(envio)) {
        auto lectura = confirmarSinRespuesta(std::move(c));
        co_await lectura;
        co_return;
    }
    const Json &respuesta = envio.respuesta;
    // A reply that lacks ok counts as an error too. The flag is released and the form keeps its
    // contents, so the person can correct them and save again.
    if (json::campo(respuesta, "ok") != true) {
        _guardando = false;
        sincronizar();
        const Json &e = json::campo(respuesta, "error");
        mostrarError(e.is_null() ? QStringLiteral("No se pudo guardar") : json::texto(e));
        co_return;
    }
    auto fin = terminarGuardado(std::move(c), respuesta);
    co_await fin;
}

// Says that it is not known yet and reads the users list: the user is kept
// only as the list shows it, and saved again only when the list shows it
// was not.
QCoro::Task<> FormularioUsuarioWidget::confirmarSinRespuesta(usuarios::FormularioUsuario::Cuerpo c) {
    const QPointer<FormularioUsuarioWidget> yo(this);
    const sinrespuesta::Escritura escritura{QStringLiteral("el usuario ") + c.usuario, QStringLiteral("quedo guardado"),
                                            QStringLiteral("la lista de usuarios")};
    // Set before the read starts, so that if the person closes the sheet while waiting, the caller
    // still learns that the outcome is unknown.
    ponerSinConfirmar(true);
    SnackBar::showOn(this, sinrespuesta::avisoDesconocido(escritura), QColor(paleta::ambar));
    auto pedido = ApiService::listarUsuarios();
    const ApiService::ListaApi lista = co_await pedido;
    if (!yo)
        co_return;
    _guardando = false;
    // The list gave no answer either, so _sinConfirmar stays true: the button remains disabled and
    // the notice asks to close the form and look at the list before trying again.
    if (!lista.ok) {
        sincronizar();
        mostrarError(sinrespuesta::avisoLecturaFallida(escritura));
        co_return;
    }
    const Json guardado = usuarios::guardadoEnLista(lista.filas, c);
    // No row of the list matches what was sent, so saving again will not repeat a change already
    // made. Clearing the flag enables the button, as _guardando is already false.
    if (guardado.is_null()) {
        ponerSinConfirmar(false);
        SnackBar::showOn(this,
                         QStringLiteral("El usuario %1 no aparece guardado en el servidor: el cambio no se registro. "
                                        "Puedes intentarlo de nuevo.")
                             .arg(c.usuario),
                         QColor(paleta::ambar));
        co_return;
    }
    ponerSinConfirmar(false);
    // The user is there, so the save counts as done. _guardando goes back to true to keep the
    // button disabled while the PIN is stored, now that _sinConfirmar no longer does it.
    _guardando = true;
    sincronizar();
    // The row found is wrapped as a reply with ok and usuario, so terminarGuardado handles it in
    // the same way as a direct answer.
    auto fin = terminarGuardado(std::move(c), Json{{"ok", true}, {"usuario", guardado}});
    co_await fin;
}

// Last step of both ways of saving: stores the PIN on this computer if one was typed, then frees
// the form and closes the sheet. It takes its arguments by value because a coroutine that is
// suspended can outlive the caller's variables.
QCoro::Task<> FormularioUsuarioWidget::terminarGuardado(usuarios::FormularioUsuario::Cuerpo c, Json respuesta) {
    const QPointer<FormularioUsuarioWidget> yo(this);
    QString aviso;
    if (!c.password.isEmpty()) {
        // Both records are taken from the form before the wait and handed over whole, so the call
        // does not depend on the form staying alive.
        Json registro = _f.registroParaPin(respuesta);
        Json anterior = _f.usuarioEditando;
        try {
            co_await FarmaciaSesionService::guardarPinUsuarioActualizado(c.password, std::move(registro),
                                                                         std::move(anterior));
        } catch (const std::exception &e) {
            // The server already has the user at this point, so a failure to store the PIN must
            // not look like a failed save. It becomes a notice that travels with the result.
            ApiService::_log(QStringLiteral("No se pudo guardar el PIN en este equipo: ") +
                             QString::fromUtf8(e.what()));
            aviso = kAvisoPinNoGuardado;
        } catch (...) {
            aviso = kAvisoPinNoGuardado;
        }
        if (!yo)
            co_return;
    }
    // Only now: while the PIN is being stored a second click would save the user again.
    _guardando = false;
    sincronizar();
    // Finishes with true, or with the notice as text when the PIN was not stored;
    // abrirFormularioUsuarioSheet tells them apart by type. Outside a bottom sheet there is
    // nothing to close.
    if (BottomSheet *hoja = BottomSheet::of(this))
        hoja->finish(aviso.isEmpty() ? QVariant(true) : QVariant(aviso));
}

// Opens the form and waits for the sheet to close. The owner rights of the signed-in user are read
// once here and stay fixed for as long as the form is open.
QCoro::Task<ResultadoFormularioUsuario> abrirFormularioUsuarioSheet(QWidget *contexto, Json usuarioEditando,
                                                                    Json sucursales) {
    const bool editorPropietario =
        usuarios::valorTrue(json::campo(ApiService::usuarioActual(), "es_propietario_farmacia"));
    auto *formulario = new FormularioUsuarioWidget(usuarioEditando, sucursales, editorPropietario);
    // Held by a shared pointer because the form may be gone when the result is put together; both
    // the lambda and this coroutine keep the value alive.
    auto sinConfirmar = std::make_shared<bool>(false);
    QObject::connect(formulario, &FormularioUsuarioWidget::sinConfirmarCambio, formulario,
                     [sinConfirmar](bool valor) { *sinConfirmar = valor; });
    auto *hoja = new BottomSheet(
        contexto, formulario,
        BottomSheet::Options{.dismissible = true, .showHandle = true, .background = QColor(paleta::fondoClaro)});
    const QVariant resultado = co_await hoja->openAndWait();
    // Text means that the user was saved but the PIN was not stored here, so it answers true
    // together with the notice.
    if (resultado.typeId() == QMetaType::QString)
        co_return ResultadoFormularioUsuario{true, resultado.toString()};
    // A sheet dismissed without a result gives an invalid QVariant, which reads as false. If the
    // reply was lost, the list could not be read and the sheet was then closed, the answer is
    // false, no notice and true for the unconfirmed part, so the caller can tell it from a plain
    // cancel.
    co_return ResultadoFormularioUsuario{resultado.toBool(), QString(), *sinConfirmar};
}
