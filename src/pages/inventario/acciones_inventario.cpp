/*
 * Carries out the inventory's writes from the dashboard: adding stock, deleting a product and
 * creating one. The two dialogs just hold the form and emit signals; free coroutines validate,
 * send and report, holding dialog and page through QPointer because either may go away during a
 * wait. A write whose outcome is unknown is marked in the page state's sinConfirmar, then the
 * server is read back to decide whether it happened. That shared record blocks a repeat of the
 * same write, even from a dialog opened later. Confirmed writes end in stockCambiado, then a full
 * reload, then the success message.
 */
#include "pages/inventario/acciones_inventario.h"

#include "core/escritura_sin_respuesta.h"
#include "core/lectores.h"
#include "core/productos_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/ajustes/configuracion_inventario_page.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "services/api/api_inventario.h"
#include "services/api/api_respuesta.h"
#include "services/inventario/lecturas_confirmacion.h"
#include "services/inventario/producto_por_codigo.h"
#include "services/medicamentos/medicamentos_controlados_service.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/confirmacion.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/selector_caducidad.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <limits>

namespace {

const QString kGuardarProductoFallo = QStringLiteral("No se pudo guardar el producto.");

// Asked again after a wait, since the page may have been destroyed or left meanwhile. The pointer
// is tested first, so ciclo() is not reached on a page that is gone.
bool mostrado(const QPointer<PcDashboardPage> &pagina) {
    return pagina && pagina->ciclo().sigueMostrado();
}

// The pointer check lets callers report after a wait without testing the page themselves; with the
// page gone the text is dropped.
void rojo(const QPointer<PcDashboardPage> &pagina, const QString &texto) {
    if (pagina)
        pagina->_snack(texto, true);
}

void verde(const QPointer<PcDashboardPage> &pagina, const QString &texto) {
    if (pagina)
        pagina->_snack(texto, false);
}

// Goes to SnackBar directly to pass its own color, where rojo and verde pick between the two
// variants of _snack with a flag.
void ambar(const QPointer<PcDashboardPage> &pagina, const QString &texto) {
    if (pagina)
        SnackBar::showOn(pagina, texto, QColor(paleta::ambar), SnackBar::duracionPorDefecto);
}

// The notice of a write not known yet, under the dialog's fields.
QLabel *avisoSinConfirmar(QWidget *parent) {
    // Starts empty and hidden, so it takes no room in the form until mostrarAviso gives it a text.
    QLabel *aviso = etiquetaPlanaAjustada(QString(), 13, QFont::DemiBold, QColor(paleta::ambar), parent);
    aviso->setObjectName(QStringLiteral("avisoSinConfirmar"));
    aviso->hide();
    return aviso;
}

// An empty text hides the label, so the result of bloqueo can be passed straight in: empty means
// nothing holds the write.
void mostrarAviso(QLabel *aviso, const QString &texto) {
    aviso->setText(texto);
    aviso->setVisible(!texto.isEmpty());
}

// What keeps a write of that record off: one on its way (sent from this
// dialog or from one closed since) or one not known yet; empty when none.
QString avisoRetenido(const QPointer<PcDashboardPage> &pagina, const QString &registro,
                      const sinrespuesta::Escritura &escritura) {
    // A page that is gone also gives an empty text, the same as no hold, so a caller about to send
    // has to check the page on its own, as guardarStock and guardarProductoNuevo do first.
    if (!pagina || !pagina->estado().sinConfirmar.contiene(registro))
        return {};
    // Both kinds of hold pass the check above; this one just picks the wording, on its way or
    // still unconfirmed.
    if (pagina->estado().sinConfirmar.enCamino(registro))
        return sinrespuesta::avisoEnCamino(escritura);
    return sinrespuesta::avisoPendiente(escritura);
}

// Releases first and notifies after, so that whoever reads the state on that notice already finds
// the record free. With the state gone there is nothing left to release.
void soltarRegistro(const QPointer<PcDashboardPageState> &estado, const QString &registro) {
    if (!estado)
        return;
    estado->sinConfirmar.soltar(registro);
    estado->notificar(PcDashboardPageState::Parte::inventario);
}

// The record is held as on its way from here until its answer; the guard
// frees it when it still is at the end of the write (the page went away).
auto retenerEnCamino(PcDashboardPageState &estado, const QString &registro) {
    estado.sinConfirmar.enviando(registro);
    estado.notificar(PcDashboardPageState::Parte::inventario);
    // The guard runs at whichever co_return ends the caller, so it holds a QPointer: the state may
    // be gone by then. A record already released is left alone, as it is no longer on its way. The
    // result must be kept in a named variable until the end of the write; dropped, it would free
    // the record at once.
    return qScopeGuard([e = QPointer<PcDashboardPageState>(&estado), registro] {
        if (e && e->sinConfirmar.enCamino(registro))
            soltarRegistro(e, registro);
    });
}

QString entreComillas(const QString &texto) {
    return QLatin1Char('"') + texto + QLatin1Char('"');
}

// One ending serves the three writes because entrada, eliminacion and alta are all feminine nouns
// in Spanish.
const QString kQuedoRegistrada = QStringLiteral("quedo registrada");

// The three texts are pieces that the sinrespuesta notices put into their sentences: what was
// sent, how it ends if it went through, and what to look at. A product named Gasas gives: la
// entrada de stock de "Gasas".
sinrespuesta::Escritura escrituraStock(const Json &producto) {
    return {QStringLiteral("la entrada de stock de ") + entreComillas(productos::_nombreProducto(producto)),
            kQuedoRegistrada, QStringLiteral("el stock del producto")};
}

sinrespuesta::Escritura escrituraEliminacion(const Json &producto) {
    return {QStringLiteral("la eliminacion de ") + entreComillas(productos::_nombreProducto(producto)),
            kQuedoRegistrada, QStringLiteral("el inventario")};
}

// Takes the name from the form, as there is no product record to read it from yet. It is trimmed
// for display here, while the record key is built from the text as typed.
sinrespuesta::Escritura escrituraAlta(const productos::CamposProductoNuevo &campos) {
    return {QStringLiteral("el alta de ") + entreComillas(campos.nombre.trimmed()), kQuedoRegistrada,
            QStringLiteral("el inventario")};
}

// The label doubles as placeholder, accessible name and tooltip. The object name matters beyond
// styling: ProductoNuevoDialog::campo finds its fields by it.
QLineEdit *campoTexto(const QString &etiqueta, const QString &nombre, QWidget *parent,
                      Qt::InputMethodHints teclado = Qt::ImhNone) {
    auto *campo = new QLineEdit(parent);
    campo->setObjectName(nombre);
    campo->setPlaceholderText(etiqueta);
    campo->setAccessibleName(etiqueta);
    campo->setToolTip(etiqueta);
    campo->setInputMethodHints(teclado);
    campo->setMinimumHeight(40);
    return campo;
}

// A field under its label.
QWidget *conEtiqueta(const QString &etiqueta, QWidget *campo, std::optional<iconos::Icono> icono = std::nullopt) {
    // The box is born without a parent and gets one when the layout it joins belongs to a widget.
    // The field, created under another parent, moves into this box when added to its column.
    auto *caja = new QWidget;
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    if (icono)
        fila->addWidget(iconos::etiqueta(*icono, QColor(paleta::pizarra), 16, caja));
    fila->addWidget(etiquetaPlana(etiqueta, 12, QFont::DemiBold, QColor(paleta::textoGris), caja), 1);
    columna->addLayout(fila);
    columna->addWidget(campo);
    return caja;
}

// The actions row joins the outer column after the content has been laid out, so the buttons are
// not part of contenido. Modality is set here because it has to be in place before the dialog is
// shown.
QVBoxLayout *marcoDialogo(QDialog *dialogo, const QString &titulo, int ancho, QWidget *contenido,
                          QHBoxLayout *acciones) {
    dialogo->setModal(true);
    dialogo->setWindowTitle(titulo);
    QVBoxLayout *columna = columnaDialogoDesplazable(dialogo, titulo, contenido, ancho, 460);
    columna->addLayout(acciones);
    return columna;
}

// The error of a failed product save: the reply's own text, else (the
// wrapper's generic one, or none) the dialog's fallback.
QString errorGuardadoProducto(const Json &resultado) {
    const QString error = lectores::_texto(json::campo(resultado, "error"));
    // The generic text compared here lacks the final period that kGuardarProductoFallo has, so
    // both the empty and the generic case end in the same punctuated sentence. A different text
    // from the server is shown as it came.
    if (error.isEmpty() || error == QLatin1String("No se pudo guardar el producto"))
        return kGuardarProductoFallo;
    return error;
}

} // namespace

// The stock dialog.

AgregarStockDialog::AgregarStockDialog(QWidget *parent, const std::optional<Json> &productoInicial)
    : QDialog(parent), _producto(new inventario::ProductoPorCodigo(this)), _enfocarCodigo(!productoInicial) {
    // Builds the form, then loads the initial product, paints it and connects the signals last.
    // Searching, choosing the date and saving leave the dialog as signals, which
    // mostrarAgregarStockPcDialog ties to the coroutines below.
    setObjectName(QStringLiteral("agregarStockDialog"));
    auto *contenido = new QWidget;
    auto *filas = new QVBoxLayout(contenido);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(12);

    _codigo = campoTexto(QStringLiteral("Codigo de barras"), QStringLiteral("codigoStock"), contenido);
    _buscar = botonDialogo(QStringLiteral("Buscar"), QStringLiteral("buscarStock"), false, contenido);
    iconos::ponerEn(_buscar, iconos::buscar, QColor(paleta::azul), 16);
    _buscando = new IndicadorProgreso(16, QColor(paleta::azul), contenido);
    _buscando->setFixedSize(16, 16);
    _buscando->hide();
    auto *filaCodigo = new QHBoxLayout;
    filaCodigo->setSpacing(10);
    filaCodigo->addWidget(conEtiqueta(QStringLiteral("Codigo de barras"), _codigo, iconos::escaner), 1);
    filaCodigo->addWidget(_buscando, 0, Qt::AlignBottom);
    filaCodigo->addWidget(_buscar, 0, Qt::AlignBottom);
    filas->addLayout(filaCodigo);

    _cajaProducto = new QFrame(contenido);
    _cajaProducto->setObjectName(QStringLiteral("productoStock"));
    _cajaProducto->setStyleSheet(QStringLiteral("#productoStock { background: #F1F5F9; border-radius: 14px; }"));
    auto *filaProducto = new QHBoxLayout(_cajaProducto);
    filaProducto->setContentsMargins(12, 10, 12, 10);
    filaProducto->setSpacing(12);
    _nombreProducto = etiquetaPlana(QString(), 14, QFont::Bold, QColor(paleta::textoOscuro), _cajaProducto);
    _nombreProducto->setObjectName(QStringLiteral("nombreProductoStock"));
    _stockActual = etiquetaPlana(QString(), 13, QFont::Normal, QColor(paleta::textoGris), _cajaProducto);
    _stockActual->setObjectName(QStringLiteral("stockActual"));
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    textos->addWidget(_nombreProducto);
    textos->addWidget(_stockActual);
    filaProducto->addLayout(textos, 1);
    filas->addWidget(_cajaProducto);

    // The digits hint just suggests a keyboard to input methods and rejects nothing, so letters or
    // a zero can still be typed. guardarStock is where the range is checked.
    _cantidad = campoTexto(QStringLiteral("Cantidad"), QStringLiteral("cantidadStock"), contenido, Qt::ImhDigitsOnly);
    _cantidad->setText(QStringLiteral("1"));
    _caducidad = campoTexto(QStringLiteral("Caducidad"), QStringLiteral("caducidadStock"), contenido);
    // The date cannot be typed: a click caught by eventFilter asks for the picker, and the field
    // starts with the default date, so it holds a text in the format the save expects.
    _caducidad->setReadOnly(true);
    _caducidad->setText(caducidad::caducidadPorDefecto());
    _caducidad->setCursor(Qt::PointingHandCursor);
    _caducidad->installEventFilter(this);
    auto *filaCantidad = new QHBoxLayout;
    filaCantidad->setSpacing(10);
    filaCantidad->addWidget(conEtiqueta(QStringLiteral("Cantidad"), _cantidad), 1);
    filaCantidad->addWidget(conEtiqueta(QStringLiteral("Caducidad"), _caducidad, iconos::calendario), 1);
    filas->addLayout(filaCantidad);
    _avisoBloqueo = avisoSinConfirmar(contenido);
    filas->addWidget(_avisoBloqueo);
    filas->addStretch(1);

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    _cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarStock"), false, this);
    _guardandoIndicador = new IndicadorProgreso(16, QColor(paleta::azul), this);
    _guardandoIndicador->setFixedSize(16, 16);
    _guardandoIndicador->hide();
    _guardar = botonDialogo(QStringLiteral("Agregar stock"), QStringLiteral("guardarStock"), true, this);
    iconos::ponerEn(_guardar, iconos::inventario, Qt::white, 16);
    acciones->addWidget(_cancelar);
    acciones->addWidget(_guardandoIndicador, 0, Qt::AlignVCenter);
    acciones->addWidget(_guardar);
    marcoDialogo(this, QStringLiteral("Agregar stock"), 620, contenido, acciones);

    // The product is set before cambio is connected, so its signal would not reach the dialog;
    // that is why the code field and the product box are filled by hand just below.
    if (productoInicial)
        _producto->usarProducto(lectores::_map(*productoInicial));
    _codigo->setText(_producto->codigo());
    mostrarProducto();

    // textEdited fires for the user's typing and not for setText, so filling the field from code
    // does not feed the same code back into _producto.
    connect(_codigo, &QLineEdit::textEdited, this, [this](const QString &texto) { _producto->setCodigo(texto); });
    connect(_codigo, &QLineEdit::returnPressed, this, &AgregarStockDialog::buscarPedido);
    connect(_buscar, &QPushButton::clicked, this, &AgregarStockDialog::buscarPedido);
    connect(_guardar, &QPushButton::clicked, this, &AgregarStockDialog::guardarPedido);
    connect(_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_producto, &inventario::ProductoPorCodigo::cambio, this, &AgregarStockDialog::mostrarProducto);
}

// isHidden reads the box's own hidden flag, so the answer is right even before the dialog is on
// screen, when isVisible would be false. The check is needed because the label keeps its last text
// after the box is hidden.
QString AgregarStockDialog::textoStockActual() const {
    return _cajaProducto->isHidden() ? QString() : _stockActual->text();
}

// Repaints everything from the current state, so it can be called at any moment: on a change in
// the search, when saving starts or ends, and once from the constructor.
void AgregarStockDialog::mostrarProducto() {
    const bool buscando = _producto->buscando();
    _buscar->setEnabled(!buscando && !_guardando);
    _buscando->setVisible(buscando);
    const std::optional<Json> &producto = _producto->producto();
    // bloqueo is assigned after construction, so it is still empty on the constructor's call. It
    // also needs a product to name; without one nothing is blocked and the save button stays live,
    // with guardarStock answering that a product must be searched first.
    const QString bloqueado = bloqueo && producto ? bloqueo(*producto, _producto->codigoParaEnviar()) : QString();
    mostrarAviso(_avisoBloqueo, bloqueado);
    _guardar->setEnabled(!_guardando && bloqueado.isEmpty());
    _cajaProducto->setVisible(producto.has_value());
    // Leaves the old thumbnail and texts in place; they are inside the box that was just hidden
    // and get replaced with the next product.
    if (!producto)
        return;
    // The thumbnail is made anew on each repaint. Deleting a widget also takes it out of its
    // layout, so index 0 is again the place to the left of the texts. The cast below holds because
    // the constructor gave the box a QHBoxLayout.
    delete _miniatura;
    _miniatura = new dashboard::ProductThumb(productos::_imagenProductoUrl(*producto), _cajaProducto);
    static_cast<QHBoxLayout *>(_cajaProducto->layout())->insertWidget(0, _miniatura);
    _nombreProducto->setText(productos::_nombreProducto(*producto));
    _stockActual->setText(QStringLiteral("Stock actual: ") + QString::number(productos::_stock(*producto)));
}

// The flag is set before the repaint because mostrarProducto reads it to enable the buttons. The
// save icon is dropped while the spinner is shown, and Cancelar is off so that button cannot close
// the dialog in mid write.
void AgregarStockDialog::setGuardando(bool guardando) {
    _guardando = guardando;
    _cancelar->setEnabled(!guardando);
    _guardandoIndicador->setVisible(guardando);
    _guardar->setIcon(guardando ? QIcon() : iconos::qicon(iconos::inventario, Qt::white, 16));
    mostrarProducto();
}

// With no initial product the user has to look one up, so the cursor starts in the code; with one,
// the quantity is what remains to be filled. The choice was fixed at construction.
void AgregarStockDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (_enfocarCodigo)
        _codigo->setFocus(Qt::OtherFocusReason);
    else
        _cantidad->setFocus(Qt::OtherFocusReason);
}

// Returning true swallows the release, so the line edit does not handle it as well. Events of
// other objects or types go on to QDialog.
bool AgregarStockDialog::eventFilter(QObject *objeto, QEvent *evento) {
    if (objeto == _caducidad && evento->type() == QEvent::MouseButtonRelease) {
        Q_EMIT caducidadPedida();
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

namespace {

// Takes the pointers by value: the coroutine's frame keeps them across the wait, where a reference
// could dangle. A product that is found needs no code here, since the cambio signal of
// ProductoPorCodigo makes the dialog repaint.
QCoro::Task<> buscarStock(QPointer<AgregarStockDialog> dialogo, QPointer<PcDashboardPage> pagina) {
    if (!dialogo)
        co_return;
    // Checked before buscar, so an empty code never starts a search.
    if (dialogo->producto().codigo().isEmpty()) {
        rojo(pagina, QStringLiteral("Escribe o escanea un codigo."));
        co_return;
    }
    auto busqueda = dialogo->producto().buscar();
    const inventario::ProductoPorCodigo::Busqueda resultado = co_await busqueda;
    if (!mostrado(pagina))
        co_return;
    // Just this outcome gets a message here; the others end without one.
    if (resultado == inventario::ProductoPorCodigo::Busqueda::NoEncontrado)
        rojo(pagina, QStringLiteral("No se encontro ese producto."));
}

QCoro::Task<> elegirCaducidadStock(QPointer<AgregarStockDialog> dialogo) {
    if (!dialogo || dialogo->guardando())
        co_return;
    auto eleccion = caducidad::elegirCaducidad(dialogo);
    const std::optional<QDate> fecha = co_await eleccion;
    // The dialog may have been closed while the picker was open, and no date means none was
    // chosen, so the field keeps the previous one. The fixed format, such as 2030-03-05, is the
    // text guardarStock sends.
    if (dialogo && fecha)
        dialogo->caducidad()->setText(fecha->toString(QStringLiteral("yyyy-MM-dd")));
}

// Sends the entry and settles its outcome. Everything taken from the form is copied before the
// first wait, so later edits or a closed dialog do not change what is sent. The branch is the one
// chosen when the dialog was opened.
QCoro::Task<> guardarStock(QPointer<AgregarStockDialog> dialogo, QPointer<PcDashboardPage> pagina, qint64 sucursal) {
    if (!dialogo || !pagina || dialogo->guardando())
        co_return;
    const qint64 cantidad = lectores::_entero(Json(dialogo->cantidad()->text().trimmed()));
    const QString fecha = dialogo->caducidad()->text().trimmed();
    const QString codigo = dialogo->producto().codigoParaEnviar();
    // Both are needed: a code typed but not yet searched has no product behind it.
    if (!dialogo->producto().producto() || codigo.isEmpty()) {
        rojo(pagina, QStringLiteral("Primero busca el producto."));
        co_return;
    }
    if (cantidad <= 0) {
        rojo(pagina, QStringLiteral("La cantidad debe ser mayor a 0."));
        co_return;
    }
    // Sent as a 32-bit number, which a larger one would wrap to a negative entry.
    if (cantidad > std::numeric_limits<int>::max()) {
        rojo(pagina, QStringLiteral("La cantidad es demasiado grande."));
        co_return;
    }
    if (fecha.isEmpty()) {
        rojo(pagina, QStringLiteral("Selecciona la caducidad."));
        co_return;
    }
    // A copy, not a reference: the product is used after several waits, by which time the dialog
    // that owns it may be gone.
    const Json producto = *dialogo->producto().producto();
    const sinrespuesta::Escritura escritura = escrituraStock(producto);
    // This key must be built exactly as in the bloqueo of mostrarAgregarStockPcDialog. If they
    // differed, the dialog would not show the hold that this function enforces.
    const QString registro = inventario::registroStock(sucursal, codigo);
    if (const QString retenida = avisoRetenido(pagina, registro, escritura); !retenida.isEmpty()) {
        rojo(pagina, retenida);
        co_return;
    }
    // The hold is the product's at that branch, not this dialog's: closed
    // and opened again, a dialog finds the entry still on its way.
    const auto enCamino = retenerEnCamino(pagina->estado(), registro);
    dialogo->setGuardando(true);
    // The stock as the branch has it, to tell this entry apart should its
    // answer not come.
    auto lecturaAntes = inventario::leerStockEnSucursal(sucursal, producto);
    // A failed reading does not stop the entry; it just leaves less to compare with if the answer
    // gets lost.
    const std::optional<qint64> antes = co_await lecturaAntes;
    // Leaving the page at this point means nothing has been sent, and the guard frees the record
    // on the way out.
    if (!mostrado(pagina))
        co_return;
    // The cast loses nothing, as the checks above leave a quantity from 1 to the maximum of int.
    auto envio = ApiService::_agregarStockConEstado(codigo, static_cast<int>(cantidad), fecha, sucursal);
    const ApiService::MapaConEstado enviado = co_await envio;
    if (!mostrado(pagina))
        co_return;
    const Json &respuesta = enviado.respuesta;
    // Prepared from the reply for the plain case; a reply without stock_nuevo puts "ok" in place
    // of the number. It is used only if the write is confirmed, and the unknown branch replaces
    // it.
    QString exito = QStringLiteral("Stock actualizado. Nuevo stock: ") +
                    lectores::_texto(json::campo(json::campo(respuesta, "data"), "stock_nuevo"), QStringLiteral("ok"));
    // No usable answer does not mean the entry failed, so sending it again could add the stock
    // twice. The record is marked first and the user warned, and then the stock is read again to
    // look for the entry's effect.
    if (ApiService::_resultadoDesconocido(enviado)) {
        pagina->estado().sinConfirmar.marcar(registro);
        pagina->estado().notificar(PcDashboardPageState::Parte::inventario);
        ambar(pagina, sinrespuesta::avisoDesconocido(escritura));
        auto lectura = inventario::leerStockEnSucursal(sucursal, producto);
        const std::optional<qint64> despues = co_await lectura;
        if (!mostrado(pagina))
            co_return;
        // Judges by the two readings and the quantity sent. An undecided result leaves the record
        // marked, so the same entry stays blocked; the other two release it.
        const sinrespuesta::Desenlace visto = inventario::vistoEntradaStock(antes, despues, cantidad);
        if (visto != sinrespuesta::Desenlace::SinSaber)
            soltarRegistro(&pagina->estado(), registro);
        // Comes after the release: the repaint inside setGuardando asks bloqueo again and would
        // still show the notice if the record were held.
        if (dialogo)
            dialogo->setGuardando(false);
        const QString nombre = entreComillas(productos::_nombreProducto(producto));
        // A shorter wording without the product's name, since the sentences it is joined to
        // already carry it.
        const sinrespuesta::Escritura laEntrada{QStringLiteral("la entrada de stock"), kQuedoRegistrada, QString()};
        if (visto == sinrespuesta::Desenlace::NoHecha) {
            // Reading *despues here, and again in the success text, relies on vistoEntradaStock
            // answering SinSaber whenever that reading is missing.
            ambar(pagina,
                  sinrespuesta::avisoNoRegistrada(
                      QStringLiteral("El stock de %1 sigue en %2").arg(nombre).arg(*despues), laEntrada.accion));
            co_return;
        }
        if (visto == sinrespuesta::Desenlace::SinSaber) {
            // The missing reading is ruled out first, as nothing can be said without it; then the
            // missing earlier one. What remains is a change that does not settle the matter: with
            // 10 before and 12 after, the message says the stock went from 10 to 12.
            if (!despues)
                rojo(pagina, sinrespuesta::avisoLecturaFallida(escritura));
            else if (!antes)
                rojo(pagina,
                     sinrespuesta::avisoSinDecidir(
                         QStringLiteral("El stock de %1 es %2 y no se pudo leer el de antes").arg(nombre).arg(*despues),
                         laEntrada));
            else
                rojo(pagina, sinrespuesta::avisoSinDecidir(
                                 QStringLiteral("El stock de %1 paso de %2 a %3").arg(nombre).arg(*antes).arg(*despues),
                                 laEntrada));
            co_return;
        }
        // The entry was seen on the server, so this case goes on to the same ending as an ordinary
        // success, just with its own text.
        exito = QStringLiteral("La entrada de stock de %1 ya aparece en el servidor. Nuevo stock: %2")
                    .arg(nombre)
                    .arg(*despues);
    } else {
        // An answer came, be it yes or no, so nothing remains to be found out and the hold ends
        // before the dialog is repainted.
        soltarRegistro(&pagina->estado(), registro);
        if (dialogo)
            dialogo->setGuardando(false);
        // The dialog stays open with what was typed, so the user can correct it and try again.
        if (!ApiService::okVerdadero(respuesta)) {
            rojo(pagina,
                 lectores::_texto(json::campo(respuesta, "error"), QStringLiteral("No se pudo agregar stock.")));
            co_return;
        }
    }
    // Reached with the entry confirmed, by the reply or by the reading. Accepting closes the
    // dialog, which may already be gone.
    if (dialogo)
        dialogo->accept();
    // The page needs no new check here, as there has been no wait since the last one. After the
    // reload it may be gone, and verde checks that itself. The success text waits for the reload
    // so that it appears over the updated data.
    pagina->ciclo().inventario().stockCambiado();
    auto recarga = pagina->ciclo().cargarTodo();
    co_await recarga;
    verde(pagina, exito);
}

} // namespace

// The page reference is used just before the wait; what runs later, the dialog's callbacks
// included, goes through the QPointer p.
QCoro::Task<> mostrarAgregarStockPcDialog(PcDashboardPage &pagina, std::optional<Json> productoInicial) {
    if (!permisos::puedeAgregarStockPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para agregar stock."), true);
        co_return;
    }
    // With no branch to load into, it ends here without opening the dialog. The id is taken once,
    // so the reading, the entry and the record key all refer to the same branch.
    const std::optional<qint64> sucursal = pagina.ciclo().inventario()._sucursalCargaInventarioPcId();
    if (!sucursal)
        co_return;
    auto *dialogo = new AgregarStockDialog(pagina.window(), productoInicial);
    const QPointer<AgregarStockDialog> d(dialogo);
    const QPointer<PcDashboardPage> p(&pagina);
    const qint64 id = *sucursal;
    // Lets the dialog show a hold without knowing the page's state. It captures the guarded
    // pointer, since the function is called for as long as the dialog lives.
    dialogo->bloqueo = [p, id](const Json &producto, const QString &codigo) {
        return avisoRetenido(p, inventario::registroStock(id, codigo), escrituraStock(producto));
    };
    // The constructor painted the dialog before bloqueo was set, so a hold left by an earlier
    // dialog would not show until the next change without this call.
    dialogo->refrescar();
    // With the dialog as context, Qt drops the connection when it is destroyed, though the state
    // lives on.
    QObject::connect(&pagina.estado(), &PcDashboardPageState::cambio, dialogo, [d] {
        if (d)
            d->refrescar();
    });
    // Each request runs as a task of its own, so the wait for the dialog to close below is not
    // held up by a search or a save.
    QObject::connect(dialogo, &AgregarStockDialog::buscarPedido, dialogo, [d, p] { tareaVigilada(buscarStock(d, p)); });
    QObject::connect(dialogo, &AgregarStockDialog::guardarPedido, dialogo,
                     [d, p, id] { tareaVigilada(guardarStock(d, p, id)); });
    QObject::connect(dialogo, &AgregarStockDialog::caducidadPedida, dialogo,
                     [d] { tareaVigilada(elegirCaducidadStock(d)); });
    auto cierre = abrirYEsperar(dialogo);
    co_await cierre;
}

// Deletion.

QCoro::Task<> confirmarEliminarProductoPc(PcDashboardPage &pagina, Json producto) {
    if (!permisos::puedeBorrarProductosPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para eliminar productos."), true);
        co_return;
    }
    // The general inventory is read-only here, so the deletion is refused before any question is
    // asked.
    if (pagina.ciclo().inventario().inventarioPcSoloConsulta()) {
        pagina._snack(
            QStringLiteral("El inventario general es solo consulta. Selecciona una sucursal para modificar productos."),
            true);
        co_return;
    }
    // Zero or less counts as having no id: the deletion is sent by id alone, so without one there
    // is nothing to name the product to the server.
    const qint64 id = productos::_productoId(producto);
    if (id <= 0) {
        pagina._snack(QStringLiteral("Este producto no tiene ID para eliminar."), true);
        co_return;
    }
    // The branch goes into the record key and the later reading; the deletion call itself takes
    // just the product's id.
    const qint64 sucursal = pagina.ciclo().inventario()._sucursalInicialPcId();
    const QString registro = inventario::registroProducto(sucursal, id);
    const sinrespuesta::Escritura escritura = escrituraEliminacion(producto);
    // A deletion still unconfirmed blocks another one of the same product at that branch until its
    // outcome is known.
    if (pagina.estado().sinConfirmar.contiene(registro)) {
        pagina._snack(sinrespuesta::avisoPendiente(escritura), true);
        co_return;
    }
    // The row's button stays live while a deletion is on the wire: a second
    // click must not ask and send again.
    static QSet<qint64> eliminando;
    // The set is static, so it is shared by all calls, and it covers the time the question is open
    // as well as the sending. Other products can be deleted meanwhile.
    if (eliminando.contains(id))
        co_return;
    eliminando.insert(id);
    // Frees the id at every way out, a refusal in the question or a page left behind included;
    // otherwise that product could not be deleted again while the program runs.
    const auto libera = qScopeGuard([id] { eliminando.remove(id); });
    const QPointer<PcDashboardPage> p(&pagina);
    PreguntaConfirmacion pregunta{
        .titulo = QStringLiteral("Eliminar producto"),
        .texto = QStringLiteral("Seguro que quieres eliminar \"") + productos::_nombreProducto(producto) +
                 QStringLiteral("\"?"),
        .textoSi = QStringLiteral("Eliminar"),
        .textoNo = QStringLiteral("Cancelar"),
        .destructiva = true,
    };
    auto confirmacion = preguntarConfirmacion(&pagina, std::move(pregunta));
    const bool si = co_await confirmacion;
    // Nothing is sent if the user said no or the page stopped being shown while the question was
    // open.
    if (!si || !mostrado(p))
        co_return;
    auto envio = ApiService::_eliminarMedicamentoConEstado(id);
    const ApiService::MapaConEstado enviado = co_await envio;
    if (!mostrado(p))
        co_return;
    QString exito = QStringLiteral("Producto eliminado.");
    // As with stock, a lost answer is settled by reading: the branch's list is fetched to see
    // whether the product is still in it.
    if (ApiService::_resultadoDesconocido(enviado)) {
        p->estado().sinConfirmar.marcar(registro);
        p->estado().notificar(PcDashboardPageState::Parte::inventario);
        ambar(p, sinrespuesta::avisoDesconocido(escritura));
        auto lectura = inventario::leerProductosSucursal(sucursal);
        const std::optional<Json> lista = co_await lectura;
        if (!mostrado(p))
            co_return;
        // Turns the list into three cases: true when the product's id is still found, false when
        // it is not, and no value when the list could not be read. With id 42, one match gives
        // true and zero matches give false.
        const sinrespuesta::Desenlace visto = inventario::vistoEliminacion(
            lista ? std::optional<bool>(inventario::coincidencias(*lista, id, QString(), QString()) > 0)
                  : std::nullopt);
        const QString nombre = entreComillas(productos::_nombreProducto(producto));
        // Undecided keeps the mark, and with it the block at the start of this function.
        if (visto != sinrespuesta::Desenlace::SinSaber) {
            p->estado().sinConfirmar.soltar(registro);
            p->estado().notificar(PcDashboardPageState::Parte::inventario);
        }
        if (visto == sinrespuesta::Desenlace::NoHecha) {
            ambar(p,
                  sinrespuesta::avisoNoRegistrada(QStringLiteral("El producto %1 sigue en el inventario").arg(nombre),
                                                  QStringLiteral("la eliminacion")));
            co_return;
        }
        // The list gives a plain yes or no, so the one undecided case reported here is a reading
        // that failed.
        if (visto == sinrespuesta::Desenlace::SinSaber) {
            rojo(p, sinrespuesta::avisoLecturaFallida(escritura));
            co_return;
        }
        exito = QStringLiteral("El producto %1 ya no aparece en el inventario: la eliminacion quedo registrada.")
                    .arg(nombre);
    } else if (!ApiService::okVerdadero(enviado.respuesta)) {
        // The server answered and did not accept. The record is marked only for an unknown result,
        // so there is none to release here.
        rojo(p, lectores::_texto(json::campo(enviado.respuesta, "error"),
                                 QStringLiteral("No se pudo eliminar el producto.")));
        co_return;
    }
    // Both confirmed endings meet here, by the reply or by the product's absence from the list.
    p->ciclo().inventario().stockCambiado();
    auto recarga = p->ciclo().cargarTodo();
    co_await recarga;
    verde(p, exito);
}

// New product.

namespace {

// One field of the form as data. nombre becomes the object name, partes the stretch within its
// row: in the first row, 1 and 2 give the name about twice the width of the code. The texts are
// read with fromLatin1, so UTF-8 accents in them would come out garbled.
struct CampoNuevo {
    const char *nombre;
    const char *etiqueta;
    int partes;
    Qt::InputMethodHints teclado = Qt::ImhNone;
};

// Four rows: code and name; brand, laboratory, presentation; ingredient and
// category; price, initial and minimum stock.
const std::vector<std::vector<CampoNuevo>> kFilasNuevo = {
    {{"codigoProducto", "Codigo de barras", 1}, {"nombreProducto", "Nombre del producto", 2}},
    {{"marcaProducto", "Marca", 1},
     {"laboratorioProducto", "Laboratorio", 1},
     {"presentacionProducto", "Presentacion", 1}},
    {{"principioActivoProducto", "Principio activo", 1}, {"categoriaProducto", "Categoria", 1}},
    {{"precioVentaProducto", "Precio venta", 1, Qt::ImhFormattedNumbersOnly},
     {"stockInicialProducto", "Stock inicial", 1, Qt::ImhDigitsOnly},
     {"stockMinimoProducto", "Stock minimo", 1, Qt::ImhDigitsOnly}},
};

} // namespace

ProductoNuevoDialog::ProductoNuevoDialog(QWidget *parent, const QString &codigoInicial) : QDialog(parent) {
    setObjectName(QStringLiteral("productoNuevoDialog"));
    auto *contenido = new QWidget;
    auto *filas = new QVBoxLayout(contenido);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(12);
    for (const std::vector<CampoNuevo> &fila : kFilasNuevo) {
        auto *linea = new QHBoxLayout;
        linea->setSpacing(10);
        for (const CampoNuevo &c : fila) {
            QLineEdit *campo =
                campoTexto(QString::fromLatin1(c.etiqueta), QString::fromLatin1(c.nombre), contenido, c.teclado);
            // Kept in the order of the table for campo to search; the loop has to finish before
            // the default values are set below.
            _campos.append(campo);
            linea->addWidget(conEtiqueta(QString::fromLatin1(c.etiqueta), campo), c.partes);
        }
        filas->addLayout(linea);
    }
    _avisoBloqueo = avisoSinConfirmar(contenido);
    filas->addWidget(_avisoBloqueo);
    filas->addStretch(1);
    // campo returns null for an unknown name and the result is used unchecked, so these names must
    // match the table in kFilasNuevo letter by letter.
    campo(QStringLiteral("codigoProducto"))->setText(codigoInicial);
    campo(QStringLiteral("stockInicialProducto"))->setText(QStringLiteral("0"));
    campo(QStringLiteral("stockMinimoProducto"))->setText(QStringLiteral("5"));

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    _cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarProducto"), false, this);
    _indicador = new IndicadorProgreso(16, QColor(paleta::azul), this);
    _indicador->setFixedSize(16, 16);
    _indicador->hide();
    _guardar = botonDialogo(QStringLiteral("Guardar producto"), QStringLiteral("guardarProducto"), true, this);
    iconos::ponerEn(_guardar, iconos::guardar, Qt::white, 16);
    acciones->addWidget(_cancelar);
    acciones->addWidget(_indicador, 0, Qt::AlignVCenter);
    acciones->addWidget(_guardar);
    marcoDialogo(this, QStringLiteral("Nuevo producto"), 760, contenido, acciones);
    connect(_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_guardar, &QPushButton::clicked, this, &ProductoNuevoDialog::guardarPedido);
    // Only code and name are watched because the record key depends on just those two; a change in
    // price or stock cannot change whether the save is held.
    for (const char *nombre : {"codigoProducto", "nombreProducto"})
        connect(campo(QString::fromLatin1(nombre)), &QLineEdit::textChanged, this, &ProductoNuevoDialog::refrescar);
}

QLineEdit *ProductoNuevoDialog::campo(const QString &nombre) const {
    for (QLineEdit *c : _campos)
        if (c->objectName() == nombre)
            return c;
    return nullptr;
}

// Gives the texts as typed, with no trimming or conversion, so callers trim the name where they
// need it. A field renamed in the table has to be renamed here too, since a missing one would be a
// null pointer.
productos::CamposProductoNuevo ProductoNuevoDialog::campos() const {
    auto t = [this](const char *nombre) { return campo(QString::fromLatin1(nombre))->text(); };
    return {.codigo = t("codigoProducto"),
            .nombre = t("nombreProducto"),
            .marca = t("marcaProducto"),
            .principioActivo = t("principioActivoProducto"),
            .laboratorio = t("laboratorioProducto"),
            .presentacion = t("presentacionProducto"),
            .categoria = t("categoriaProducto"),
            .precioVenta = t("precioVentaProducto"),
            .stockInicial = t("stockInicialProducto"),
            .stockMinimo = t("stockMinimoProducto")};
}

// Sets the flag before refrescar, which reads it to decide on the save button.
void ProductoNuevoDialog::setGuardando(bool guardando) {
    _guardando = guardando;
    _cancelar->setEnabled(!guardando);
    _indicador->setVisible(guardando);
    _guardar->setIcon(guardando ? QIcon() : iconos::qicon(iconos::guardar, Qt::white, 16));
    refrescar();
}

// Asks about the hold for the texts now in the form, so typing another name can lift or bring the
// notice. An empty name does not disable the button; guardarProductoNuevo answers it with a
// message.
void ProductoNuevoDialog::refrescar() {
    const QString bloqueado = bloqueo ? bloqueo(campos()) : QString();
    mostrarAviso(_avisoBloqueo, bloqueado);
    _guardar->setEnabled(!_guardando && bloqueado.isEmpty());
}

void ProductoNuevoDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The code may have come filled in by the caller, so the cursor starts in the name, the one
    // field the save insists on.
    campo(QStringLiteral("nombreProducto"))->setFocus(Qt::OtherFocusReason);
}

namespace {

// Follows the course of guardarStock with one difference: the state before comes from the list
// already loaded, not from a reading, so the write itself is the first wait.
QCoro::Task<> guardarProductoNuevo(QPointer<ProductoNuevoDialog> dialogo, QPointer<PcDashboardPage> pagina,
                                   qint64 sucursal) {
    if (!dialogo || !pagina || dialogo->guardando())
        co_return;
    // One copy serves the key, the sending and the later comparison, so they agree even if the
    // dialog is closed meanwhile.
    const productos::CamposProductoNuevo campos = dialogo->campos();
    if (campos.nombre.trimmed().isEmpty()) {
        rojo(pagina, QStringLiteral("Escribe el nombre del producto."));
        co_return;
    }
    const sinrespuesta::Escritura escritura = escrituraAlta(campos);
    // Takes code and name untrimmed, the same as the dialog's bloqueo, so both arrive at the same
    // key.
    const QString registro = inventario::registroProductoNuevo(sucursal, campos.codigo, campos.nombre);
    if (const QString retenida = avisoRetenido(pagina, registro, escritura); !retenida.isEmpty()) {
        rojo(pagina, retenida);
        co_return;
    }
    // The dashboard lists the write branch's products (the general
    // inventory takes no new ones).
    const qsizetype antes =
        inventario::coincidencias(pagina->estado().productosInventario, 0, campos.codigo, campos.nombre);
    const auto enCamino = retenerEnCamino(pagina->estado(), registro);
    dialogo->setGuardando(true);
    Json producto = MedicamentosControladosService::aplicarAProducto(productos::_productoNuevoPc(campos, sucursal));
    auto envio = ApiService::_guardarMedicamentoConEstado(std::move(producto));
    const ApiService::MapaConEstado enviado = co_await envio;
    if (!mostrado(pagina))
        co_return;
    QString exito = QStringLiteral("Producto guardado en inventario.");
    // The new product may exist although no answer came. The mark goes in before the reading, so
    // the block holds even if the page is left during it.
    if (ApiService::_resultadoDesconocido(enviado)) {
        pagina->estado().sinConfirmar.marcar(registro);
        pagina->estado().notificar(PcDashboardPageState::Parte::inventario);
        ambar(pagina, sinrespuesta::avisoDesconocido(escritura));
        auto lectura = inventario::leerProductosSucursal(sucursal);
        const std::optional<Json> lista = co_await lectura;
        if (!mostrado(pagina))
            co_return;
        // Compares how many products match by code and name, with 0 as id because the new one has
        // none known. A count is needed and not a yes or no: with 1 match before, finding 1
        // afterwards does not show that the new one arrived.
        const sinrespuesta::Desenlace visto = inventario::vistoProductoNuevo(
            antes, lista ? std::optional<qsizetype>(inventario::coincidencias(*lista, 0, campos.codigo, campos.nombre))
                         : std::nullopt);
        // A decided outcome frees the record, before setGuardando repaints the notice and the
        // button.
        if (visto != sinrespuesta::Desenlace::SinSaber)
            soltarRegistro(&pagina->estado(), registro);
        if (dialogo)
            dialogo->setGuardando(false);
        const QString nombre = entreComillas(campos.nombre.trimmed());
        if (visto == sinrespuesta::Desenlace::NoHecha) {
            ambar(pagina, sinrespuesta::avisoNoRegistrada(QStringLiteral("%1 no aparece en el inventario").arg(nombre),
                                                          QStringLiteral("el alta")));
            co_return;
        }
        if (visto == sinrespuesta::Desenlace::SinSaber) {
            // Two causes lead here: a list that was read but does not settle it, and a list that
            // could not be read. Each has its own message.
            rojo(pagina,
                 lista ? sinrespuesta::avisoSinDecidir(QStringLiteral("El inventario cambio mientras tanto"), escritura)
                       : sinrespuesta::avisoLecturaFallida(escritura));
            co_return;
        }
        exito = QStringLiteral("El producto %1 ya aparece en el inventario: el alta quedo registrada.").arg(nombre);
    } else {
        // Any known answer ends the hold; a refusal then leaves the dialog open with its fields
        // for another try.
        soltarRegistro(&pagina->estado(), registro);
        if (dialogo)
            dialogo->setGuardando(false);
        if (!ApiService::okVerdadero(enviado.respuesta)) {
            rojo(pagina, errorGuardadoProducto(enviado.respuesta));
            co_return;
        }
    }
    // Shared ending of the confirmed cases; the reload brings the new product into the dashboard's
    // list before the message is shown.
    if (dialogo)
        dialogo->accept();
    pagina->ciclo().inventario().stockCambiado();
    auto recarga = pagina->ciclo().cargarTodo();
    co_await recarga;
    verde(pagina, exito);
}

} // namespace

// Opens the form and waits for it to close. As with stock, the branch is settled once at opening,
// and without one the function ends with no dialog.
QCoro::Task<> mostrarProductoRapidoPcDialog(PcDashboardPage &pagina, QString codigoInicial) {
    if (!permisos::puedeEditarProductosPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para crear o editar productos."), true);
        co_return;
    }
    const std::optional<qint64> sucursal = pagina.ciclo().inventario()._sucursalCargaInventarioPcId();
    if (!sucursal)
        co_return;
    auto *dialogo = new ProductoNuevoDialog(pagina.window(), codigoInicial);
    const QPointer<ProductoNuevoDialog> d(dialogo);
    const QPointer<PcDashboardPage> p(&pagina);
    const qint64 id = *sucursal;
    dialogo->bloqueo = [p, id](const productos::CamposProductoNuevo &campos) {
        // Without a name there is no write to compare with yet, so no notice is shown on a form
        // just opened. Both returns must be QString for the lambda's return type to be deduced.
        if (campos.nombre.trimmed().isEmpty())
            return QString();
        return avisoRetenido(p, inventario::registroProductoNuevo(id, campos.codigo, campos.nombre),
                             escrituraAlta(campos));
    };
    // Applies the hold check at once, as the constructor ran before bloqueo was set.
    dialogo->refrescar();
    QObject::connect(&pagina.estado(), &PcDashboardPageState::cambio, dialogo, [d] {
        if (d)
            d->refrescar();
    });
    QObject::connect(dialogo, &ProductoNuevoDialog::guardarPedido, dialogo,
                     [d, p, id] { tareaVigilada(guardarProductoNuevo(d, p, id)); });
    auto cierre = abrirYEsperar(dialogo);
    co_await cierre;
}

// Checks the permission before generating a code, with its own wording; the dialog's opener checks
// it again. The generated code is only the field's initial text, so the user can still change it.
QCoro::Task<> crearProductoConCodigoInternoPc(PcDashboardPage &pagina, productos::DigitoAlAzar digito) {
    if (!permisos::puedeEditarProductosPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para crear productos."), true);
        co_return;
    }
    auto dialogo = mostrarProductoRapidoPcDialog(pagina, productos::_generarCodigoInternoPc(digito));
    co_await dialogo;
}

void enfocarBusquedaInventario(PcDashboardPage &pagina) {
    if (!permisos::puedeVerInventarioPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para consultar inventario."), true);
        return;
    }
    // The section is changed before the search takes the focus, so the cursor is set with the
    // inventory already chosen.
    pagina.cambiarSeccion(PcSection::inventario);
    pagina.enfocarBusquedaGlobal();
    pagina._snack(QStringLiteral("Escanea o escribe codigo, nombre o principio activo arriba."), false);
}

void abrirReglasInventarioPc(PcDashboardPage &pagina) {
    if (!permisos::puedeConfigurarPc()) {
        pagina._snack(kSinPermisoReglasInventario, true);
        return;
    }
    // This function is not a coroutine, so the opening runs as a watched task and the call returns
    // without waiting for the page. The permission goes along as a function, not as the result
    // just obtained.
    tareaVigilada(pagina.ciclo().abrirPaginaPc(new ajustes::ConfiguracionInventarioPage, &permisos::puedeConfigurarPc));
}
