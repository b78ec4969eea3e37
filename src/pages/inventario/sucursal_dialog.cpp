/*
 * Edits one branch in a modal dialog and sends it to the service, from the permission check to the
 * reload after a save. mostrarSucursalPcDialog opens the dialog and waits for it to close;
 * meanwhile a press of the save button starts guardarDesde, which reads the fields with edicion,
 * builds the request with _sucursalGuardarPc and accepts the dialog once the answer is ok. Both
 * coroutines share a heap flag for a completed save, which has to be set before the dialog closes.
 * They hold the page and the dialog through QPointer, because either can be gone after a wait.
 */
#include "pages/inventario/sucursal_dialog.h"

#include "core/lectores.h"
#include "core/mapa_sucursales_pc.h"
#include "core/mercator.h"
#include "core/sucursales_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/dialogo_modal.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mapa/mapa_tiles.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include "widgets/interruptor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

using lectores::_numero;
using lectores::_texto;

// The switch holds the only copy of the value; the frame around it is repainted to match. The
// initial value is set before toggled is connected, so building a chip emits no cambiado, and the
// closing pintar gives the first colours instead.
SwitchChipPc::SwitchChipPc(bool valor, iconos::Icono icono, const QString &etiqueta, QWidget *parent)
    : QFrame(parent), _icono(icono) {
    setFixedWidth(190);
    setAttribute(Qt::WA_StyledBackground);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(12, 8, 10, 8);
    fila->setSpacing(8);
    _iconoEtiqueta = new QLabel(this);
    fila->addWidget(_iconoEtiqueta);
    _texto = new QLabel(this);
    _texto->setTextFormat(Qt::PlainText);
    // The text is cut to 100 pixels so that a long label cannot crowd the switch out of the fixed
    // width; the tooltip keeps it whole.
    _texto->setText(QFontMetrics(_texto->font()).elidedText(etiqueta, Qt::ElideRight, 100));
    _texto->setToolTip(etiqueta);
    fila->addWidget(_texto, 1);
    _interruptor = new Interruptor(QString(), this);
    _interruptor->setObjectName(QStringLiteral("interruptor"));
    _interruptor->setAccessibleName(etiqueta);
    _interruptor->setChecked(valor);
    fila->addWidget(_interruptor);
    connect(_interruptor, &QCheckBox::toggled, this, [this](bool v) {
        pintar();
        Q_EMIT cambiado(v);
    });
    pintar();
}

bool SwitchChipPc::valor() const {
    return _interruptor->isChecked();
}

// A value that differs from the current one passes through toggled, so it also repaints the chip
// and emits cambiado; setting the same value again does nothing.
void SwitchChipPc::setValor(bool valor) {
    _interruptor->setChecked(valor);
}

void SwitchChipPc::pintar() {
    const bool on = valor();
    const QColor borde(on ? paleta::azul : paleta::borde);
    const QColor fondo(on ? paleta::azulPalido : paleta::fondoClaro);
    const QColor icono(on ? paleta::azul : paleta::pizarra);
    const QColor texto(on ? paleta::textoOscuro : paleta::pizarra);
    // The selector names the class so that the border and background stay on the chip instead of
    // spreading to its labels and switch.
    setStyleSheet(QStringLiteral("SwitchChipPc { border: 1px solid %1; background: %2; border-radius: 16px; }")
                      .arg(borde.name(), fondo.name()));
    _iconoEtiqueta->setPixmap(iconos::qicon(_icono, icono, 18).pixmap(18, 18));
    _texto->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(texto.name()));
}

// Typed texts are trimmed here, while the manager goes out exactly as chosen. The coordinates are
// read with the same trim and _numero as the map preview, so the point on the map is the point
// that is sent. A null registro skips the second half and leaves those fields at the struct's
// defaults.
ApiService::SucursalGuardar _sucursalGuardarPc(const Json &registro, const EdicionSucursalPc &edicion) {
    ApiService::SucursalGuardar guardar{
        .activa = edicion.activa,
        .direccion = edicion.direccion.trimmed(),
        .encargado = edicion.encargado,
        .nombre = edicion.nombre.trimmed(),
        .notas = edicion.notas.trimmed(),
        .telefono = edicion.telefono.trimmed(),
        .latitud = _numero(Json(edicion.latitud.trimmed())),
        .longitud = _numero(Json(edicion.longitud.trimmed())),
        .matriz = edicion.matriz,
    };
    // A branch field that has no control in the editor must be copied here, or each edit would
    // send its default in place of the loaded value.
    if (registro.is_object()) {
        guardar.id = sucursales::_idSucursalPc(registro);
        guardar.ciudad = json::campo(registro, "ciudad");
        guardar.zona = json::campo(registro, "zona");
        guardar.horarioApertura = json::campo(registro, "horario_apertura");
        guardar.horarioCierre = json::campo(registro, "horario_cierre");
        guardar.conteoEnProceso = lectores::_bool(json::campo(registro, "conteo_en_proceso"));
    }
    return guardar;
}

namespace {

// The placeholder vanishes as soon as there is text, so the tooltip and the accessible name carry
// the label of a filled field.
QLineEdit *campoTexto(const QString &etiqueta, const QString &nombre, const QString &valor, QWidget *parent) {
    auto *campo = new QLineEdit(valor, parent);
    campo->setObjectName(nombre);
    campo->setPlaceholderText(etiqueta);
    campo->setAccessibleName(etiqueta);
    campo->setToolTip(etiqueta);
    campo->setMinimumHeight(40);
    return campo;
}

} // namespace

SucursalPcDialog::SucursalPcDialog(PcDashboardPage &pagina, Json sucursal, QWidget *parent)
    : QDialog(parent), _sucursal(std::move(sucursal)) {
    const bool editando = _sucursal.is_object();
    // Reads the member, because the parameter has already been moved from.
    const Json &r = _sucursal;
    setObjectName(QStringLiteral("dialogoSucursal"));
    setModal(true);
    const QString titulo = editando ? QStringLiteral("Editar sucursal") : QStringLiteral("Nueva sucursal");
    setWindowTitle(titulo);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    auto *encabezado = etiquetaPlana(titulo, 20, QFont::Bold, QColor(paleta::textoOscuro), this);
    encabezado->setObjectName(QStringLiteral("tituloDialogo"));
    columna->addWidget(encabezado);

    // Created without a parent; the scroll area takes ownership at setWidget below.
    auto *contenido = new QWidget;
    auto *filas = new QVBoxLayout(contenido);
    filas->setContentsMargins(0, 0, 4, 0);
    filas->setSpacing(12);
    _nombre = campoTexto(QStringLiteral("Nombre de sucursal"), QStringLiteral("nombreSucursal"),
                         _texto(json::campo(r, "nombre")), contenido);
    filas->addWidget(_nombre);
    _direccion = campoTexto(QStringLiteral("Direccion"), QStringLiteral("direccionSucursal"),
                            _texto(json::campo(r, "direccion")), contenido);
    filas->addWidget(_direccion);

    auto *filaContacto = new QHBoxLayout;
    filaContacto->setSpacing(12);
    _telefono = campoTexto(QStringLiteral("Telefono"), QStringLiteral("telefonoSucursal"),
                           _texto(json::campo(r, "telefono")), contenido);
    filaContacto->addWidget(_telefono, 1);
    _encargado = new QComboBox(contenido);
    _encargado->setObjectName(QStringLiteral("encargadoSucursal"));
    _encargado->setAccessibleName(QStringLiteral("Encargado"));
    _encargado->setToolTip(QStringLiteral("Encargado"));
    _encargado->setPlaceholderText(QStringLiteral("Encargado"));
    _encargado->setMinimumHeight(40);
    const QString encargadoActual = _texto(json::campo(r, "encargado"));
    // Each name is stored as item data too, so findData can select it and edicion can read it
    // back.
    for (const QString &nombre : sucursales::_encargadosSucursalPc(pagina.estado().listaUsuarios, encargadoActual))
        _encargado->addItem(nombre, nombre);
    _encargado->addItem(QStringLiteral("Nuevo usuario..."), kNuevoUsuario);
    // With no stored manager, or one that findData does not find, the index is -1: the placeholder
    // shows and edicion returns an empty manager.
    _encargado->setCurrentIndex(encargadoActual.isEmpty() ? -1 : _encargado->findData(encargadoActual));
    filaContacto->addWidget(_encargado, 1);
    filas->addLayout(filaContacto);

    // The stored place, also when it came under "lat" / "lng", in the
    // shortest text that reads back the same.
    auto *filaCoordenadas = new QHBoxLayout;
    filaCoordenadas->setSpacing(12);
    // A new branch has no stored place, so both fields start empty instead of showing a number
    // read from a missing record.
    _latitud =
        campoTexto(QStringLiteral("Latitud"), QStringLiteral("latitudSucursal"),
                   editando ? sucursales::textoCoordenadaPc(sucursales::_latSucursalPc(r)) : QString(), contenido);
    _longitud =
        campoTexto(QStringLiteral("Longitud"), QStringLiteral("longitudSucursal"),
                   editando ? sucursales::textoCoordenadaPc(sucursales::_lngSucursalPc(r)) : QString(), contenido);
    filaCoordenadas->addWidget(_latitud, 1);
    filaCoordenadas->addWidget(_longitud, 1);
    filas->addLayout(filaCoordenadas);
    // An empty layout that keeps the map's position between the coordinates and the notes, so
    // actualizarVistaPrevia can add and drop the map without touching its neighbours.
    _previa = new QVBoxLayout;
    _previa->setContentsMargins(0, 0, 0, 0);
    filas->addLayout(_previa);

    _notas = new QPlainTextEdit(_texto(json::campo(r, "notas")), contenido);
    _notas->setObjectName(QStringLiteral("notasSucursal"));
    _notas->setPlaceholderText(QStringLiteral("Notas"));
    _notas->setAccessibleName(QStringLiteral("Notas"));
    // Tab moves on to the next control; without this it would insert a tab character.
    _notas->setTabChangesFocus(true);
    // Keeps the box between two and four lines of its own font. With a line spacing of 16 and a
    // document margin of 4, margen is 2 * 4 + 6 = 14 and the height runs from 46 to 78.
    const int linea = QFontMetrics(_notas->font()).lineSpacing();
    const int margen = 2 * static_cast<int>(_notas->document()->documentMargin()) + 6;
    _notas->setMinimumHeight(linea * 2 + margen);
    _notas->setMaximumHeight(linea * 4 + margen);
    filas->addWidget(_notas);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(12);
    _matriz = new SwitchChipPc(lectores::_bool(json::campo(r, "matriz")), iconos::estrella, QStringLiteral("Matriz"),
                               contenido);
    _matriz->setObjectName(QStringLiteral("chipMatriz"));
    _activa = new SwitchChipPc(editando ? sucursales::_sucursalActivaPc(r) : true, iconos::aprobado,
                               QStringLiteral("Activa"), contenido);
    _activa->setObjectName(QStringLiteral("chipActiva"));
    chips->addWidget(_matriz);
    chips->addWidget(_activa);
    chips->addStretch(1);
    filas->addLayout(chips);
    filas->addStretch(1);

    auto *desplazable = new QScrollArea(this);
    desplazable->setWidget(contenido);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setFixedWidth(680);
    desplazable->setMinimumHeight(380);
    columna->addWidget(desplazable, 1);

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    _cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarDialogo"), false, this);
    _progreso = new IndicadorProgreso(16, QColor(paleta::azul), this);
    _progreso->setObjectName(QStringLiteral("guardandoSucursal"));
    _progreso->setFixedSize(16, 16);
    _progreso->hide();
    _guardar = botonDialogo(QStringLiteral("Guardar"), QStringLiteral("guardarSucursal"), true, this);
    iconos::ponerEn(_guardar, iconos::guardar, Qt::white, 16);
    acciones->addWidget(_cancelar);
    acciones->addWidget(_progreso, 0, Qt::AlignVCenter);
    acciones->addWidget(_guardar);
    columna->addLayout(acciones);

    connect(_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_guardar, &QPushButton::clicked, this, &SucursalPcDialog::guardarPedido);
    connect(_latitud, &QLineEdit::textChanged, this, &SucursalPcDialog::actualizarVistaPrevia);
    connect(_longitud, &QLineEdit::textChanged, this, &SucursalPcDialog::actualizarVistaPrevia);
    // activated fires only for a choice by the user, so the setCurrentIndex above cannot set it
    // off. The flag goes before reject because the finished handler in mostrarSucursalPcDialog
    // reads it while the dialog closes.
    connect(_encargado, &QComboBox::activated, this, [this](int indice) {
        if (_encargado->itemData(indice).toString() == kNuevoUsuario) {
            _nuevoUsuario = true;
            reject();
        }
    });
    // The stored texts were in place before textChanged was connected, so the first map needs this
    // call.
    actualizarVistaPrevia();
}

// A snapshot of the texts as typed, with no trimming or checks. The new-user entry is not a
// person, so its marker is turned into an empty manager.
EdicionSucursalPc SucursalPcDialog::edicion() const {
    const QString encargado = _encargado->currentData().toString();
    return {
        .nombre = _nombre->text(),
        .direccion = _direccion->text(),
        .telefono = _telefono->text(),
        .notas = _notas->toPlainText(),
        .latitud = _latitud->text(),
        .longitud = _longitud->text(),
        .encargado = encargado == kNuevoUsuario ? QString() : encargado,
        .activa = _activa->valor(),
        .matriz = _matriz->valor(),
    };
}

// Runs on every edit of either coordinate but rebuilds the map only when the parsed point changes.
// Turning 19.5 into 19.50 beside -99.25 gives the key "19.5,-99.25" both times, so the map stays.
void SucursalPcDialog::actualizarVistaPrevia() {
    const double lat = _numero(Json(_latitud->text().trimmed()));
    const double lng = _numero(Json(_longitud->text().trimmed()));
    // A zero in either coordinate counts as no place, as does a pair that coordenadaEnRango
    // rejects.
    const bool lugar = lat != 0.0 && lng != 0.0 && mapa::coordenadaEnRango(lat, lng);
    // Seventeen significant digits tell any two different doubles apart, so no move of the point
    // is missed.
    const QString clave = lugar ? QStringLiteral("%1,%2").arg(lat, 0, 'g', 17).arg(lng, 0, 'g', 17) : QString();
    if (clave == _previaDe && (_vistaPrevia != nullptr) == lugar)
        return;
    _previaDe = clave;
    // Deleting a widget also takes it out of its layout, so _previa needs no cleanup of its own.
    delete _vistaPrevia;
    _vistaPrevia = nullptr;
    if (!lugar)
        return;
    _vistaPrevia = _mapaSimplePc({QStringLiteral("Sucursal")}, {{lat, lng}});
    _vistaPrevia->setObjectName(QStringLiteral("vistaPreviaSucursal"));
    _vistaPrevia->setFixedHeight(180);
    _previa->addWidget(_vistaPrevia);
}

// Locks both buttons for the length of a request; guardarDesde also reads the flag to drop a
// second save. The save icon makes way for the progress indicator and is put back afterwards.
void SucursalPcDialog::setGuardando(bool guardando) {
    _guardando = guardando;
    _cancelar->setEnabled(!guardando);
    _guardar->setEnabled(!guardando);
    _progreso->setVisible(guardando);
    if (guardando)
        _guardar->setIcon(QIcon());
    else
        iconos::ponerEn(_guardar, iconos::guardar, Qt::white, 16);
}

namespace {

// The parameters are taken by value so that they live in the coroutine's own frame and outlast the
// handler call that started it.
QCoro::Task<> guardarDesde(QPointer<SucursalPcDialog> dialogo, QPointer<PcDashboardPage> pagina,
                           std::shared_ptr<bool> guardada) {
    if (!dialogo || !pagina || dialogo->guardando())
        co_return;
    const EdicionSucursalPc edicion = dialogo->edicion();
    // Refused before anything is locked or sent, so the dialog stays open and usable.
    if (edicion.nombre.trimmed().isEmpty()) {
        pagina->_snack(QStringLiteral("Escribe el nombre de la sucursal."), true);
        co_return;
    }
    dialogo->setGuardando(true);
    ApiService::SucursalGuardar datos = _sucursalGuardarPc(dialogo->sucursal(), edicion);
    auto envio = ApiService::guardarSucursal(std::move(datos));
    const Json respuesta = co_await envio;
    // The page may have been destroyed or left during the request, and then there is nowhere to
    // report. The dialog is checked separately, as it can go while the page stays.
    if (!pagina || !pagina->ciclo().sigueMostrado())
        co_return;
    if (dialogo)
        dialogo->setGuardando(false);
    // Only a true ok counts as saved; any other answer ends in the error message, with the dialog
    // still open and its texts kept for another try.
    if (json::campo(respuesta, "ok") == true) {
        if (dialogo && dialogo->isVisible()) {
            *guardada = true;
            // Closing ends the wait in mostrarSucursalPcDialog, which then reads the flag, so it
            // must already be set.
            dialogo->accept();
        }
        co_return;
    }
    pagina->_snack(_texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo guardar.")), true);
}

} // namespace

// After the dialog closes, a new-user request leads to the users section and drops the edits, a
// cancel ends quietly, and a save is reported and followed by the reloads. The reference may
// dangle after a wait, so past the first co_await only vive is used.
QCoro::Task<> mostrarSucursalPcDialog(PcDashboardPage &pagina, Json sucursal) {
    if (!permisos::puedeAdministrarCadenaPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para administrar sucursales."), true);
        co_return;
    }
    const QPointer<PcDashboardPage> vive(&pagina);
    auto *dialogo = new SucursalPcDialog(pagina, std::move(sucursal), pagina.window());
    const QPointer<SucursalPcDialog> vigilado(dialogo);
    // Both results live on the heap and are shared with the handlers, so they can be read after
    // the wait even if the dialog no longer exists.
    auto guardada = std::make_shared<bool>(false);
    QObject::connect(dialogo, &SucursalPcDialog::guardarPedido, dialogo,
                     [vigilado, vive, guardada] { tareaVigilada(guardarDesde(vigilado, vive, guardada)); });
    auto nuevoUsuario = std::make_shared<bool>(false);
    QObject::connect(dialogo, &QDialog::finished, dialogo,
                     [vigilado, nuevoUsuario] { *nuevoUsuario = vigilado && vigilado->pidioNuevoUsuario(); });
    auto cierre = abrirYEsperar(dialogo);
    co_await cierre;
    if (!vive || !vive->ciclo().sigueMostrado())
        co_return;
    if (*nuevoUsuario) {
        vive->cambiarSeccion(PcSection::usuarios);
        co_return;
    }
    if (!*guardada)
        co_return;
    vive->_snack(QStringLiteral("Sucursal guardada."));
    // The general reload finishes before the board's own load starts; the page is checked again in
    // between because it can be left during the wait.
    auto recarga = vive->ciclo().cargarTodo();
    co_await recarga;
    if (!vive || !vive->ciclo().sigueMostrado())
        co_return;
    auto tablero = vive->ciclo().inventario().cargarMultisucursalPc(true);
    co_await tablero;
}
