/*
 * Runs the supplier form and the supplier detail as coroutines that open a dialog, wait for the
 * server and for the closing, and then go on with the page. The form emits a signal when its save
 * button is pressed; the save runs as a separate task, which closes the form and reloads the page
 * on success, and the opener waits for that task too. The detail opens at once with a waiting
 * indicator, receives its history or a failure notice later, and closes with a result code that
 * decides whether the form or the stock entry opens next. The page and the dialogs can disappear
 * during any wait, so they are held in `QPointer` and tested again afterwards.
 */
#include "pages/inventario/dialogos_proveedor.h"

#include "core/escritura_sin_respuesta.h"
#include "core/lectores.h"
#include "core/proveedores_pc.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/entrada_proveedor_dialog.h"
#include "pages/inventario/piezas_proveedor.h"
#include "services/api/api_inventario.h"
#include "services/inventario/entrada_proveedor.h"
#include "services/inventario/lecturas_confirmacion.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

using lectores::_texto;

const QString kGuardarTexto = QStringLiteral("Guardar proveedor");

// The form mixes one-line and multi-line inputs, which have no common text getter. Any other
// widget, or a null one, gives an empty string.
QString textoDe(const QWidget *campo) {
    if (const auto *linea = qobject_cast<const QLineEdit *>(campo))
        return linea->text();
    if (const auto *area = qobject_cast<const QPlainTextEdit *>(campo))
        return area->toPlainText();
    return QString();
}

// The values are matched by position, and since they are all strings a swapped pair would still
// compile. The order here is not the one on screen, where the RFC comes before the address.
proveedores::CamposProveedor camposDe(const ProveedorDialog &d) {
    return {textoDe(d.nombre()),    textoDe(d.contacto()), textoDe(d.telefono()), textoDe(d.correo()),
            textoDe(d.direccion()), textoDe(d.rfc()),      textoDe(d.notas())};
}

// Completes once the reply came and, after a save, the reload ended and the
// green message showed.
QCoro::Task<> guardarDesde(QPointer<ProveedorDialog> dialogo, QPointer<PcDashboardPage> pagina,
                           std::shared_ptr<const Json> editado) {
    // A save already under way makes this return without sending, so one form has at most one
    // request in flight.
    if (!dialogo || !pagina || dialogo->guardando())
        co_return;
    // The pointer is null for a new supplier; otherwise it is the record the form was opened with.
    const proveedores::ProveedorAGuardar datos = proveedores::_proveedorAGuardarPc(camposDe(*dialogo), editado.get());
    // The name is tested after the fields were prepared, so what is checked is exactly what would
    // be sent. The form stays open and was not yet locked.
    if (datos.campos.nombre.isEmpty()) {
        pagina->_snack(QStringLiteral("El nombre del proveedor es obligatorio."), true);
        co_return;
    }
    // Must come before the wait below, because the flag is what turns away a second press and
    // keeps the form from being cancelled meanwhile.
    dialogo->setGuardando(true);
    ApiService::ProveedorGuardar cuerpo{
        .contacto = datos.campos.contacto,
        .direccion = datos.campos.direccion,
        .email = datos.campos.email,
        .id = datos.id,
        .nombre = datos.campos.nombre,
        .notas = datos.campos.notas,
        .rfc = datos.campos.rfc,
        .telefono = datos.campos.telefono,
    };
    const Json respuesta = co_await ApiService::guardarProveedor(std::move(cuerpo));
    // The page is tested first because every message from here on goes through it; without it
    // there is nobody to tell.
    if (!pagina || !pagina->ciclo().sigueMostrado())
        co_return;
    // Unlocked for both outcomes: after a refusal the typed fields remain and the user can correct
    // them, press again or cancel.
    if (dialogo)
        dialogo->setGuardando(false);
    if (!ApiService::okVerdadero(respuesta)) {
        pagina->_snack(inventario::_errorDeRespuesta(respuesta, QStringLiteral("No se pudo guardar proveedor.")), true);
        co_return;
    }
    // When the form is already gone or hidden, a successful save ends here with no reload and no
    // message.
    if (!dialogo || !dialogo->isVisible())
        co_return;
    // The form closes before the reload starts, so the user does not wait in front of it while the
    // lists are read again.
    dialogo->accept();
    co_await pagina->ciclo().cargarTodo();
    // The reload is another wait, so the page has to be tested once more before it is used.
    if (pagina)
        pagina->_snack(QStringLiteral("Proveedor guardado."));
}

} // namespace

ProveedorDialog::ProveedorDialog(QWidget *parent, const Json &proveedor)
    : QDialog(parent), _cancelar(nullptr), _guardar(nullptr), _progreso(nullptr) {
    // Anything that is not a JSON object means a new supplier. `mostrarProveedorPcDialog` applies
    // the same test when it picks the right to check, so the title and the right agree.
    const bool nuevo = !proveedor.is_object();
    const QString titulo = nuevo ? QStringLiteral("Nuevo proveedor") : QStringLiteral("Editar proveedor");
    setObjectName(QStringLiteral("proveedorDialog"));
    setModal(true);
    setWindowTitle(titulo);
    const proveedores::CamposProveedor campos = proveedores::_camposProveedorPc(proveedor);

    auto *contenido = new QWidget;
    auto *filas = new QVBoxLayout(contenido);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(12);
    _nombre = proveedorpc::campoLinea(QStringLiteral("Nombre del proveedor"), QStringLiteral("proveedorNombre"),
                                      iconos::proveedores, contenido);
    _contacto = proveedorpc::campoLinea(QStringLiteral("Contacto"), QStringLiteral("proveedorContacto"),
                                        iconos::persona, contenido);
    _telefono = proveedorpc::campoLinea(QStringLiteral("Telefono"), QStringLiteral("proveedorTelefono"),
                                        iconos::telefono, contenido, Qt::ImhDialableCharactersOnly);
    _correo = proveedorpc::campoLinea(QStringLiteral("Correo"), QStringLiteral("proveedorCorreo"), iconos::correo,
                                      contenido, Qt::ImhEmailCharactersOnly);
    _rfc =
        proveedorpc::campoLinea(QStringLiteral("RFC"), QStringLiteral("proveedorRfc"), iconos::credencial, contenido);
    _direccion =
        proveedorpc::campoArea(QStringLiteral("Direccion"), QStringLiteral("proveedorDireccion"), 2, contenido);
    _notas = proveedorpc::campoArea(QStringLiteral("Notas"), QStringLiteral("proveedorNotas"), 3, contenido);
    _nombre->setText(campos.nombre);
    _contacto->setText(campos.contacto);
    _telefono->setText(campos.telefono);
    _correo->setText(campos.email);
    _rfc->setText(campos.rfc);
    _direccion->setPlainText(campos.direccion);
    _notas->setPlainText(campos.notas);
    filas->addLayout(proveedorpc::fila({{_nombre, 2}, {_contacto, 1}}));
    filas->addLayout(proveedorpc::fila({{_telefono, 1}, {_correo, 1}, {_rfc, 1}}));
    filas->addWidget(_direccion);
    filas->addWidget(_notas);

    _progreso = new IndicadorProgreso(16, QColor(paleta::azul), this);
    _cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarDialogo"), false, this);
    _guardar = botonDialogo(kGuardarTexto, QStringLiteral("guardarProveedor"), true, this);
    proveedorpc::armarDialogo(this, titulo, contenido, 760, {_cancelar, _progreso, _guardar});
    // Has to follow the creation of both buttons and the indicator, since it hands all three to
    // `marcarGuardando`. The resting state is thus set by the same path that restores it after a
    // save.
    setGuardando(false);
    connect(_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_guardar, &QPushButton::clicked, this, &ProveedorDialog::guardarPedido);
}

void ProveedorDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The focus is given on showing and not in the constructor, so typing starts in the name each
    // time the form appears.
    _nombre->setFocus(Qt::OtherFocusReason);
}

// Qt sends the Escape key and the window's close button through this method, as the cancel button
// is too. Ignoring it during a save keeps the form open until the reply comes; `accept()` does not
// pass here.
void ProveedorDialog::reject() {
    if (!_guardando)
        QDialog::reject();
}

void ProveedorDialog::setGuardando(bool guardando) {
    // `reject()` and `guardarDesde` read this flag, so it is the actual lock; the buttons and the
    // indicator only show it.
    _guardando = guardando;
    proveedorpc::marcarGuardando(_guardar, _cancelar, _progreso, iconos::guardar, guardando);
}

DetalleProveedorDialog::DetalleProveedorDialog(QWidget *parent, const Json &proveedor) : QDialog(parent) {
    setObjectName(QStringLiteral("detalleProveedorDialog"));
    setModal(true);
    const QString titulo = proveedores::_nombreProveedorPc(proveedor);
    setWindowTitle(titulo);
    const QString guion = QStringLiteral("-");

    auto *contenido = new QWidget;
    auto *columna = new QVBoxLayout(contenido);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    auto *pastillas = new QHBoxLayout;
    pastillas->setSpacing(12);
    pastillas->addWidget(new dashboard::InfoPill(iconos::persona, QStringLiteral("Contacto"),
                                                 _texto(json::campo(proveedor, "contacto"), guion)));
    pastillas->addWidget(new dashboard::InfoPill(iconos::telefono, QStringLiteral("Telefono"),
                                                 _texto(json::campo(proveedor, "telefono"), guion)));
    // The address comes from its own reader and may be empty, so the dash is put in here, while
    // the two pills above pass it as the fallback of `_texto`.
    const QString correo = proveedores::_correoProveedorPc(proveedor);
    pastillas->addWidget(
        new dashboard::InfoPill(iconos::correo, QStringLiteral("Correo"), correo.isEmpty() ? guion : correo));
    pastillas->addStretch(1);
    columna->addLayout(pastillas);
    columna->addWidget(
        etiquetaPlana(QStringLiteral("Productos surtidos"), 16, QFont::Bold, QColor(paleta::textoOscuro), contenido));
    // The stack starts with the waiting page alone. The table or the failure notice is added later
    // as a second page and made current.
    _historial = new QStackedWidget(contenido);
    auto *espera = new IndicadorProgreso(28, QColor(paleta::azul));
    espera->setObjectName(QStringLiteral("cargandoHistorial"));
    auto *centro = new QWidget;
    auto *centrado = new QHBoxLayout(centro);
    centrado->addWidget(espera, 0, Qt::AlignCenter);
    _historial->addWidget(centro);
    columna->addWidget(_historial, 1);

    auto *cerrar = botonDialogo(QStringLiteral("Cerrar"), QStringLiteral("cerrarDetalle"), false, this);
    auto *editar = botonDialogo(QStringLiteral("Editar"), QStringLiteral("editarDesdeDetalle"), false, this);
    iconos::ponerEn(editar, iconos::editar, QColor(paleta::azul), 16);
    auto *entrada = botonDialogo(QStringLiteral("Entrada"), QStringLiteral("entradaDesdeDetalle"), true, this);
    iconos::ponerEn(entrada, iconos::entradaLista, Qt::white, 16);
    proveedorpc::armarDialogo(this, titulo, contenido, 920, {cerrar, editar, entrada});
    connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
    // The two buttons close with their own codes, which `mostrarDetalleProveedorPc` compares after
    // the closing; the plain close button goes through `reject` and opens nothing else.
    connect(editar, &QPushButton::clicked, this, [this] { done(Editar); });
    connect(entrada, &QPushButton::clicked, this, [this] { done(Entrada); });
}

// Both outcomes set `_tabla`, the failed one included, so this turns false as soon as the request
// is answered either way.
bool DetalleProveedorDialog::cargando() const {
    return _tabla == nullptr;
}

void DetalleProveedorDialog::mostrarHistorial(const Json &productos) {
    QList<QList<QWidget *>> filas;
    for (const Json &fila : lectores::_lista(productos)) {
        const proveedores::CompraHistorial c = proveedores::_compraHistorialPc(fila);
        // A purchase marked as added to the stock shows the resulting amount, so an
        // `existenciaNueva` of 24 reads "Nuevo 24" in green. The others say "Historial" in blue,
        // with no amount.
        QWidget *stock = c.sumada
                             ? new dashboard::StatusPill(QStringLiteral("Nuevo ") + QString::number(c.existenciaNueva),
                                                         QColor(paleta::verde))
                             : new dashboard::StatusPill(QStringLiteral("Historial"), QColor(paleta::azul));
        filas.append({new dashboard::TableText(c.producto, true), new dashboard::TableText(c.codigo),
                      new dashboard::TableText(QString::number(c.cantidad)), new dashboard::TableText(c.compra.texto()),
                      new dashboard::TableText(c.fecha), stock});
    }
    _tabla = dashboard::_dataTable({QStringLiteral("Producto"), QStringLiteral("Codigo"), QStringLiteral("Cantidad"),
                                    QStringLiteral("Compra"), QStringLiteral("Fecha"), QStringLiteral("Stock")},
                                   filas);
    _tabla->setObjectName(QStringLiteral("historialProveedor"));
    _historial->addWidget(_tabla);
    _historial->setCurrentWidget(_tabla);
}

void DetalleProveedorDialog::mostrarHistorialFallido() {
    // The notice takes the place of the table in the same member, which also ends the loading
    // state.
    _tabla = new dashboard::EmptyState(iconos::advertencia, QStringLiteral("No se pudo cargar el historial"),
                                       QStringLiteral("Cierra y vuelve a abrir el proveedor para consultarlo."));
    _tabla->setObjectName(QStringLiteral("historialFallido"));
    _historial->addWidget(_tabla);
    _historial->setCurrentWidget(_tabla);
}

QCoro::Task<> mostrarProveedorPcDialog(PcDashboardPage &pagina, Json proveedor) {
    const bool nuevo = !proveedor.is_object();
    // Creating and editing ask for different rights, so a user may be allowed one and refused the
    // other. Both are tested before a dialog is built.
    if (nuevo && !permisos::puedeCrearProveedorPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para crear proveedores."), true);
        co_return;
    }
    if (!nuevo && !permisos::puedeConfigurarPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para editar proveedores."), true);
        co_return;
    }
    auto *dialogo = new ProveedorDialog(pagina.window(), proveedor);
    // The record is moved only after the dialog has read it and `nuevo` was worked out; moving it
    // earlier would leave both with an emptied value. Shared ownership keeps it alive for every
    // save attempt.
    auto editado = nuevo ? nullptr : std::make_shared<const Json>(std::move(proveedor));
    // The save runs on its own; the caller waits for it too, so the reload
    // and the message are done when this completes.
    auto guardado = std::make_shared<std::optional<QCoro::Task<>>>();
    // The dialog is also the context object, so the connection ends with it. The guard keeps a
    // press during a save from replacing the running task; after a refused save, a new press
    // replaces the finished one.
    QObject::connect(
        dialogo, &ProveedorDialog::guardarPedido, dialogo,
        [d = QPointer<ProveedorDialog>(dialogo), p = QPointer<PcDashboardPage>(&pagina), editado, guardado] {
            if (d && !d->guardando())
                guardado->emplace(guardarDesde(d, p, editado));
        });
    auto cierre = abrirYEsperar(dialogo);
    co_await cierre;
    // Empty when the form was closed without any save attempt. If the last attempt was refused and
    // the form then cancelled, that task has already finished and the wait ends at once.
    if (*guardado)
        co_await std::move(**guardado);
}

QCoro::Task<> mostrarDetalleProveedorPc(PcDashboardPage &pagina, Json proveedor) {
    // The history is requested by id, so a supplier without a positive one is refused before
    // anything opens.
    const qint64 id = proveedores::_idProveedorPc(proveedor);
    if (id <= 0) {
        pagina._snack(QStringLiteral("Proveedor sin ID valido."), true);
        co_return;
    }
    const QPointer<PcDashboardPage> vive(&pagina);
    QPointer<DetalleProveedorDialog> dialogo = new DetalleProveedorDialog(pagina.window(), proveedor);
    // The dialog is opened before the request, so the waiting indicator shows meanwhile. Its
    // closing is awaited only further down; if the user closes it during the request, the result
    // code is kept in the task.
    auto cierre = abrirYEsperar(dialogo);
    // Taken before the request leaves, to mark the moment the history was asked for. Taken after
    // the reply, it would also cover entries sent during the wait, which that history may not
    // contain.
    const sinrespuesta::Turno desde = sinrespuesta::tomarTurno();
    ApiService::ListaApi historial = co_await ApiService::obtenerHistorialProveedor(id);
    // The user may have closed the detail while the history was loading. The release below does
    // not depend on the dialog, only on the page and a good reply.
    if (dialogo) {
        if (historial.ok)
            dialogo->mostrarHistorial(historial.filas);
        else
            dialogo->mostrarHistorialFallido();
    }
    // The purchases are shown as the server has them: an entry of this
    // supplier whose answer had not come when they were asked for may be
    // tried again as they show.
    if (vive && historial.ok) {
        vive->estado().sinConfirmar.soltarBajo(inventario::prefijoProveedor(id), desde);
        // The state was changed from outside the page's own flow, so the parts that show the lists
        // have to be told.
        vive->estado().notificar(PcDashboardPageState::Parte::listas);
    }
    // Waiting here makes the next dialog open only after the detail has closed, so the two are not
    // stacked.
    const int salida = co_await std::move(cierre);
    if (!vive)
        co_return;
    // The form gets the record the detail was opened with, and `mostrarProveedorPcDialog` checks
    // the right to edit itself, so the detail's button needs no check of its own.
    if (salida == DetalleProveedorDialog::Editar)
        co_await mostrarProveedorPcDialog(*vive, proveedor);
    else if (salida == DetalleProveedorDialog::Entrada)
        co_await mostrarEntradaProveedorPcDialog(*vive, proveedor);
}
