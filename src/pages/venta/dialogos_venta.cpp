/*
 * Asks the user for the data of a new branch or client, has it saved and hands the saved record to
 * the page's sale selections. The two public functions differ in the FormaAlta they fill and share
 * the coroutines behind it. mostrarAlta checks the permission and awaits pedirAlta, which opens
 * the dialog and starts guardarDesde on each guardarPedido. guardarDesde puts its result in a
 * shared optional before it accepts the dialog, and pedirAlta reads that optional after the close,
 * so an empty one means there is no record to choose.
 */
#include "pages/venta/dialogos_venta.h"

#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/venta/venta_pc.h"
#include "pages/venta/venta_piezas.h"
#include "services/sesion/permisos_pc.h"
#include "venta/cliente_venta.h"
#include "venta/selecciones_venta.h"
#include "venta/sucursal_venta.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace venta {

namespace {

// Up to one line gives a QLineEdit, more give a QPlainTextEdit of fixed height.
// FormularioAltaDialog::texto tells these same two classes apart, so a third kind of field needs a
// branch there too.
QWidget *nuevoCampo(const CampoFormulario &forma, QWidget *parent) {
    QWidget *campo = nullptr;
    if (forma.lineas <= 1) {
        auto *linea = new QLineEdit(parent);
        linea->setPlaceholderText(forma.etiqueta);
        campo = linea;
    } else {
        auto *area = new QPlainTextEdit(parent);
        area->setPlaceholderText(forma.etiqueta);
        // Without this, Tab would type a tab character into the area instead of moving on to the
        // next field.
        area->setTabChangesFocus(true);
        // With a line spacing of 16, a document margin of 4 and 3 lines, the area is 3 * 16 + 2 *
        // 4 + 6 = 62 high.
        const int alto = QFontMetrics(area->font()).lineSpacing() * forma.lineas;
        area->setFixedHeight(alto + 2 * static_cast<int>(area->document()->documentMargin()) + 6);
        campo = area;
    }
    campo->setObjectName(forma.nombre);
    campo->setAccessibleName(forma.etiqueta);
    campo->setToolTip(forma.etiqueta);
    campo->setInputMethodHints(forma.teclado);
    // setFixedHeight has already given an area its minimum, so the larger value wins: an area of
    // 62 keeps 62, while a QLineEdit, with no minimum set, gets 40.
    campo->setMinimumHeight(std::max(campo->minimumHeight(), 40));
    return campo;
}

using Guardador = std::function<QCoro::Task<AltaEnServidor>(QStringList textos)>;

// What tells one dialog from the other. The first of campos is the mandatory name, and guardar
// receives the texts in the order of campos. guardar and trasAlta are called without a check, so a
// new form must set both.
struct FormaAlta {
    QString titulo;
    QString nombreDialogo;
    QList<CampoFormulario> campos;
    QString textoGuardar;
    QString nombreGuardar;
    QString sinNombre; // the refusal of an empty first field
    Guardador guardar;
    bool permitido = false;
    QString sinPermiso;
    // What follows a save: the reload and the choice of the new record.
    QCoro::Task<> (SeleccionesVentaPc::*trasAlta)(AltaEnServidor, QString) = nullptr;
};

// nombre is the trimmed text of the first field, carried along because the dialog is not read
// again after it closes.
struct AltaHecha {
    AltaEnServidor alta;
    QString nombre;
};

// The texts come untrimmed and in field order; the guardar functions pick them by index.
QStringList textosDe(const FormularioAltaDialog &dialogo, qsizetype cuantos) {
    QStringList textos;
    for (qsizetype i = 0; i < cuantos; ++i)
        textos.append(dialogo.texto(i));
    return textos;
}

// The QPointer turns null once the dialog is destroyed; isVisible covers one that is closed but
// still exists.
bool dialogoAbierto(const QPointer<FormularioAltaDialog> &dialogo) {
    return dialogo && dialogo->isVisible();
}

// Handles one press of the save button. It can outlive the dialog and the page, hence the
// QPointers and the shared result. forma points into mostrarAlta's frame, which may end during the
// save, so it is not read after the await.
QCoro::Task<> guardarDesde(QPointer<FormularioAltaDialog> dialogo, QPointer<PcDashboardPage> pagina,
                           const FormaAlta *forma, std::shared_ptr<std::optional<AltaHecha>> hecha) {
    // Nothing suspends between this test and setGuardando(true), so a second press during a save
    // finds guardando() true and leaves.
    if (!dialogo || !pagina || dialogo->guardando())
        co_return;
    const QString nombre = dialogo->texto(0).trimmed();
    if (nombre.isEmpty()) {
        _snackVenta(pagina, forma->sinNombre, Tono::error);
        co_return;
    }
    dialogo->setGuardando(true);
    // The copy keeps the function object alive in this frame while its task runs, even if forma is
    // gone by then.
    const Guardador guardar = forma->guardar;
    auto guardado = guardar(textosDe(*dialogo, forma->campos.size()));
    AltaEnServidor alta = co_await guardado;
    // During the save the page may have been destroyed or left, or the dialog closed. The reply is
    // then dropped before either is touched.
    if (!pagina || !pagina->ciclo().sigueMostrado() || !dialogoAbierto(dialogo))
        co_return;
    dialogo->setGuardando(false);
    if (!alta.ok) {
        _snackVenta(pagina, alta.error, Tono::error);
        co_return;
    }
    *hecha = AltaHecha{std::move(alta), nombre};
    // The result is stored before this call because accept() closes the dialog, and pedirAlta
    // reads the result after the close.
    dialogo->accept();
}

// The dialog; completes with the saved record once it closed after a save.
QCoro::Task<std::optional<AltaHecha>> pedirAlta(PcDashboardPage &pagina, const FormaAlta &forma) {
    auto *dialogo =
        new FormularioAltaDialog(pagina.window(), forma.titulo, forma.campos, forma.textoGuardar, forma.nombreGuardar);
    dialogo->setObjectName(forma.nombreDialogo);
    // Shared with the saves started below, so one that outlasts this coroutine still holds a valid
    // object.
    auto hecha = std::make_shared<std::optional<AltaHecha>>();
    QObject::connect(dialogo, &FormularioAltaDialog::guardarPedido, dialogo,
                     [d = QPointer<FormularioAltaDialog>(dialogo), p = QPointer<PcDashboardPage>(&pagina), &forma,
                      hecha] { tareaVigilada(guardarDesde(d, p, &forma, hecha)); });
    auto cierre = abrirYEsperar(dialogo);
    co_await cierre;
    std::optional<AltaHecha> resultado = *hecha;
    co_return resultado;
}

// forma is taken by value so that it lives in this frame while the dialog is open; pedirAlta and
// the saves refer to it without a copy.
QCoro::Task<> mostrarAlta(PcDashboardPage &pagina, FormaAlta forma) {
    if (!forma.permitido) {
        _snackVenta(&pagina, forma.sinPermiso, Tono::error);
        co_return;
    }
    // After the await the reference pagina may no longer be valid, so the code below goes through
    // vive.
    const QPointer<PcDashboardPage> vive(&pagina);
    auto dialogo = pedirAlta(pagina, forma);
    std::optional<AltaHecha> hecha = co_await dialogo;
    if (!hecha || !vive)
        co_return;
    SeleccionesVentaPc &selecciones = vive->selecciones();
    // trasAlta is a pointer to member: this calls sucursalCreada or clienteCreado, depending on
    // the form.
    auto eleccion = (selecciones.*forma.trasAlta)(hecha->alta, hecha->nombre);
    co_await eleccion;
}

} // namespace

FormularioAltaDialog::FormularioAltaDialog(QWidget *parent, const QString &titulo, const QList<CampoFormulario> &campos,
                                           const QString &textoGuardar, const QString &nombreGuardar)
    : QDialog(parent), _cancelar(nullptr), _guardar(nullptr), _progreso(nullptr), _textoGuardar(textoGuardar) {
    setModal(true);
    setWindowTitle(titulo);
    setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    auto *encabezado = etiquetaPlana(titulo, 20, QFont::Bold, QColor(paleta::textoOscuro), this);
    encabezado->setObjectName(QStringLiteral("tituloDialogo"));
    columna->addWidget(encabezado);

    // Created without a parent because setWidget below gives it to the scroll area.
    auto *contenido = new QWidget;
    auto *filas = new QVBoxLayout(contenido);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(12);
    for (const CampoFormulario &forma : campos) {
        auto *fila = new QHBoxLayout;
        fila->setSpacing(10);
        fila->addWidget(iconos::etiqueta(forma.icono, QColor(paleta::pizarra), 18, contenido), 0,
                        forma.lineas > 1 ? Qt::AlignTop : Qt::AlignVCenter);
        QWidget *campo = nuevoCampo(forma, contenido);
        fila->addWidget(campo, 1);
        filas->addLayout(fila);
        // The position in this list is the index that texto and campo take, so it must follow the
        // order of campos.
        _campos.append(campo);
    }
    auto *desplazable = new QScrollArea(this);
    desplazable->setWidget(contenido);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setFocusPolicy(Qt::NoFocus);
    desplazable->setFixedWidth(640);
    // A form whose hint is 300 high gets a minimum of 304 and needs no scrolling; one of 600 stops
    // at 420 and scrolls.
    desplazable->setMinimumHeight(std::min(contenido->sizeHint().height() + 4, 420));
    columna->addWidget(desplazable, 1);

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    _cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarDialogo"), false, this);
    _progreso = new IndicadorProgreso(16, QColor(paleta::azul), this);
    _progreso->setFixedSize(16, 16);
    _progreso->hide();
    _guardar = botonDialogo(textoGuardar, nombreGuardar, true, this);
    iconos::ponerEn(_guardar, iconos::guardar, Qt::white, 16);
    acciones->addWidget(_cancelar);
    acciones->addWidget(_progreso, 0, Qt::AlignVCenter);
    acciones->addWidget(_guardar);
    columna->addLayout(acciones);

    connect(_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The button just emits the signal. Saving and closing are left to guardarDesde, so a failed
    // save can leave the dialog open.
    connect(_guardar, &QPushButton::clicked, this, &FormularioAltaDialog::guardarPedido);
}

void FormularioAltaDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!_campos.isEmpty())
        _campos.first()->setFocus(Qt::OtherFocusReason);
}

// An index out of range gives a null widget; both casts then yield null and the result is an empty
// string.
QString FormularioAltaDialog::texto(qsizetype i) const {
    QWidget *campo = _campos.value(i);
    if (auto *linea = qobject_cast<QLineEdit *>(campo))
        return linea->text();
    if (auto *area = qobject_cast<QPlainTextEdit *>(campo))
        return area->toPlainText();
    return QString();
}

// _guardando is also the flag guardarDesde tests to refuse a second save, so it must change
// together with the buttons.
void FormularioAltaDialog::setGuardando(bool guardando) {
    _guardando = guardando;
    _cancelar->setEnabled(!guardando);
    _guardar->setEnabled(!guardando);
    _guardar->setIcon(guardando ? QIcon() : iconos::qicon(iconos::guardar, Qt::white, 16));
    _progreso->setVisible(guardando);
}

QCoro::Task<> mostrarSucursalVentaPcDialog(PcDashboardPage &pagina) {
    FormaAlta forma{
        .titulo = QStringLiteral("Nueva sucursal"),
        .nombreDialogo = QStringLiteral("nuevaSucursalDialog"),
        .campos = {{QStringLiteral("Nombre de sucursal"), iconos::tienda, QStringLiteral("sucursalNombre")},
                   {QStringLiteral("Telefono"), iconos::telefono, QStringLiteral("sucursalTelefono"), 1,
                    Qt::ImhDialableCharactersOnly},
                   {QStringLiteral("Encargado"), iconos::credencial, QStringLiteral("sucursalEncargado")},
                   {QStringLiteral("Direccion"), iconos::ubicacion, QStringLiteral("sucursalDireccion"), 2},
                   {QStringLiteral("Notas"), iconos::notas, QStringLiteral("sucursalNotas"), 3}},
        .textoGuardar = QStringLiteral("Guardar sucursal"),
        .nombreGuardar = QStringLiteral("guardarSucursal"),
        .sinNombre = QStringLiteral("Escribe el nombre de la sucursal."),
        .guardar =
            [](QStringList t) {
                // The indexes follow campos above: 0 is the name, 2 the Encargado, 4 the Notas.
                // Reordering the fields means reordering these.
                SucursalNueva datos{t.value(0), t.value(1), t.value(2), t.value(3), t.value(4)};
                return guardarSucursalNueva(std::move(datos));
            },
        .permitido = permisos::puedeAdministrarCadenaPc(),
        .sinPermiso = QStringLiteral("No tienes permiso para crear sucursales."),
        .trasAlta = &SeleccionesVentaPc::sucursalCreada,
    };
    // forma is moved into the coroutine's own parameter. This function returns while the dialog is
    // still open, so a reference to its local would dangle.
    return mostrarAlta(pagina, std::move(forma));
}

// Permission is read when the form is built, at each opening, and mostrarAlta refuses with
// sinPermiso before a dialog exists.
QCoro::Task<> mostrarClienteVentaPcDialog(PcDashboardPage &pagina) {
    FormaAlta forma{
        .titulo = QStringLiteral("Nuevo cliente"),
        .nombreDialogo = QStringLiteral("nuevoClienteDialog"),
        .campos = {{QStringLiteral("Nombre del cliente"), iconos::persona, QStringLiteral("clienteNombre")},
                   {QStringLiteral("Telefono"), iconos::telefono, QStringLiteral("clienteTelefono"), 1,
                    Qt::ImhDialableCharactersOnly},
                   {QStringLiteral("Correo"), iconos::correo, QStringLiteral("clienteCorreo"), 1,
                    Qt::ImhEmailCharactersOnly},
                   {QStringLiteral("Direccion"), iconos::ubicacion, QStringLiteral("clienteDireccion"), 2,
                    Qt::ImhMultiLine},
                   {QStringLiteral("RFC"), iconos::credencial, QStringLiteral("clienteRfc")}},
        .textoGuardar = QStringLiteral("Guardar cliente"),
        .nombreGuardar = QStringLiteral("guardarCliente"),
        .sinNombre = QStringLiteral("Escribe el nombre del cliente."),
        .guardar =
            [](QStringList t) {
                // Same rule as for the branch: index 2 is the Correo and 4 the RFC because campos
                // lists them so.
                ApiService::DatosCliente datos{t.value(0), t.value(1), t.value(2), t.value(3), t.value(4)};
                return guardarClienteNuevo(std::move(datos));
            },
        .permitido = permisos::tienePermisoPc(QStringLiteral("puede_configuracion")),
        .sinPermiso = QStringLiteral("No tienes permiso para crear clientes."),
        .trasAlta = &SeleccionesVentaPc::clienteCreado,
    };
    return mostrarAlta(pagina, std::move(forma));
}

} // namespace venta
