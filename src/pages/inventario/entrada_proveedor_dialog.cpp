/*
 * Builds the window in which one purchase from a supplier is captured, and runs its barcode search
 * and its save. What is typed goes straight into a single EntradaProveedorPc, whose cambio signal
 * leads back to mostrar(), which repaints the widgets from it. For the search and the save the
 * dialog just emits a signal; the coroutines connected by mostrarEntradaProveedorPcDialog() do the
 * work, put their messages on the dashboard and close the dialog. When a save gets no answer, its
 * key is marked or released in the page's sinConfirmar, which the purchase consults through its
 * pendiente callback.
 */
#include "pages/inventario/entrada_proveedor_dialog.h"

#include "core/escritura_sin_respuesta.h"
#include "core/fechas.h"
#include "core/productos_pc.h"
#include "core/proveedores_pc.h"
#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/inventario_carga.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inventario/dialogos_proveedor.h"
#include "pages/inventario/piezas_proveedor.h"
#include "services/inventario/entrada_proveedor.h"
#include "services/inventario/lecturas_confirmacion.h"
#include "services/sesion/permisos_pc.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dialogo_modal.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/selector_caducidad.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Title and explanation share the checkbox's own text, split by a newline, so a click on either
// line toggles it.
QCheckBox *interruptor(const QString &titulo, const QString &linea, const QString &nombre, QWidget *parent) {
    auto *caja = new QCheckBox(titulo + QLatin1Char('\n') + linea, parent);
    caja->setObjectName(nombre);
    caja->setStyleSheet(QStringLiteral("QCheckBox { font-weight: 600; color: #0F172A; spacing: 10px; }"));
    return caja;
}

// Writes only when the text differs. setText() moves the cursor to the end and clears the
// selection and the undo history even for an equal text, so an unconditional write from mostrar()
// would disturb someone who is typing.
void ponerTexto(QLineEdit *campo, const QString &texto) {
    if (campo->text() != texto)
        campo->setText(texto);
}

} // namespace

// Builds the widgets, sets their starting values and only then connects the write-back, so that
// filling the fields is not taken for typing. The closing mostrar() does run with the connections
// live, but it writes the purchase's own values, and the handlers store the same text again.
EntradaProveedorDialog::EntradaProveedorDialog(QWidget *parent, inventario::EntradaProveedorPc *entrada)
    : QDialog(parent), _entrada(entrada) {
    // From here the dialog owns the purchase: it is deleted with its parent, so the reference that
    // entrada() gives is good only while the dialog lives.
    _entrada->setParent(this);
    setObjectName(QStringLiteral("entradaProveedorDialog"));
    setModal(true);
    const QString titulo = QStringLiteral("Entrada de proveedor");
    setWindowTitle(titulo);

    auto *contenido = new QWidget;
    auto *filas = new QVBoxLayout(contenido);
    filas->setContentsMargins(0, 0, 0, 0);
    filas->setSpacing(12);

    _proveedor = new QComboBox(contenido);
    _proveedor->setObjectName(QStringLiteral("entradaProveedor"));
    _proveedor->setAccessibleName(QStringLiteral("Proveedor que surtio"));
    _proveedor->setToolTip(QStringLiteral("Proveedor que surtio"));
    _proveedor->setMinimumHeight(40);
    for (const Json &p : _entrada->proveedores())
        _proveedor->addItem(iconos::qicon(iconos::proveedores, QColor(paleta::pizarra), 18),
                            proveedores::_nombreProveedorPc(p), QVariant(proveedores::_idProveedorPc(p)));
    // Looks up the supplier that the purchase already holds by the id stored with each item.
    // findData() gives -1 for an id that is not in the list, which leaves the box with nothing
    // chosen. The connection to elegirProveedor() is made later, so this selection is not reported
    // back.
    _proveedor->setCurrentIndex(_proveedor->findData(QVariant(_entrada->proveedorId())));
    filas->addWidget(_proveedor);

    _codigo = proveedorpc::campoLinea(QStringLiteral("Codigo de barras"), QStringLiteral("entradaCodigo"),
                                      iconos::escaner, contenido);
    _buscar = botonDialogo(QStringLiteral("Buscar"), QStringLiteral("buscarCodigoEntrada"), false, contenido);
    iconos::ponerEn(_buscar, iconos::buscar, QColor(paleta::azul), 16);
    _buscando = new IndicadorProgreso(16, QColor(paleta::azul), contenido);
    _buscando->setFixedSize(16, 16);
    filas->addLayout(proveedorpc::fila({{_codigo, 1}, {_buscando, 0}, {_buscar, 0}}));

    _producto = proveedorpc::campoLinea(QStringLiteral("Producto surtido"), QStringLiteral("entradaProducto"),
                                        iconos::medicamento, contenido);
    filas->addWidget(_producto);

    _encontrado = new QWidget(contenido);
    _encontrado->setObjectName(QStringLiteral("productoEncontrado"));
    _encontrado->setStyleSheet(QStringLiteral("#productoEncontrado { background: #F1F5F9; border-radius: 12px; }"));
    auto *caja = new QHBoxLayout(_encontrado);
    caja->setContentsMargins(12, 10, 12, 10);
    caja->setSpacing(12);
    _textoEncontrado = etiquetaPlana(QString(), 14, QFont::Bold, QColor(paleta::textoOscuro), _encontrado);
    _textoEncontrado->setObjectName(QStringLiteral("textoProductoEncontrado"));
    caja->addWidget(_textoEncontrado, 1);
    _encontrado->hide();
    filas->addWidget(_encontrado);

    _cantidad = proveedorpc::campoLinea(QStringLiteral("Cantidad"), QStringLiteral("entradaCantidad"),
                                        iconos::inventario, contenido, Qt::ImhDigitsOnly);
    _precio = proveedorpc::campoLinea(QStringLiteral("Precio compra"), QStringLiteral("entradaPrecio"),
                                      iconos::efectivo, contenido, Qt::ImhFormattedNumbersOnly);
    _lote =
        proveedorpc::campoLinea(QStringLiteral("Lote"), QStringLiteral("entradaLote"), iconos::credencial, contenido);
    filas->addLayout(proveedorpc::fila({{_cantidad, 1}, {_precio, 1}, {_lote, 1}}));

    _caducidad = proveedorpc::campoLinea(QStringLiteral("Caducidad"), QStringLiteral("entradaCaducidad"),
                                         iconos::calendario, contenido);
    // The date comes from the picker and not from the keyboard; the event filter turns a click on
    // the field into opening it.
    _caducidad->setReadOnly(true);
    _caducidad->installEventFilter(this);
    _notas = proveedorpc::campoLinea(QStringLiteral("Notas de compra"), QStringLiteral("entradaNotas"), iconos::notas,
                                     contenido);
    filas->addLayout(proveedorpc::fila({{_caducidad, 1}, {_notas, 2}}));

    _sumar =
        interruptor(QStringLiteral("Sumar al inventario"), QStringLiteral("Agrega existencia si el producto existe"),
                    QStringLiteral("sumarInventario"), contenido);
    _actualizarCosto = interruptor(QStringLiteral("Actualizar costo"), QStringLiteral("Guardar precio de compra"),
                                   QStringLiteral("actualizarCosto"), contenido);
    filas->addLayout(proveedorpc::fila({{_sumar, 1}, {_actualizarCosto, 1}}));

    _seleccionado = etiquetaPlana(QString(), 13, QFont::DemiBold, QColor(paleta::textoGris), contenido);
    _seleccionado->setObjectName(QStringLiteral("proveedorSeleccionado"));
    filas->addWidget(_seleccionado);

    _avisoBloqueo = etiquetaPlanaAjustada(QString(), 13, QFont::DemiBold, QColor(paleta::ambar), contenido);
    _avisoBloqueo->setObjectName(QStringLiteral("avisoSinConfirmar"));
    // Hidden until mostrarBloqueo() has a reason to show in it.
    _avisoBloqueo->hide();
    filas->addWidget(_avisoBloqueo);

    _guardando = new IndicadorProgreso(16, QColor(paleta::azul), this);
    _cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarDialogo"), false, this);
    _registrar = botonDialogo(QStringLiteral("Registrar entrada"), QStringLiteral("registrarEntrada"), true, this);
    proveedorpc::armarDialogo(this, titulo, contenido, 860, {_cancelar, _guardando, _registrar});

    // mostrar() does not refresh the quantity or the two switches, so their starting values are
    // copied here, once. A later change made to them on the purchase itself would not reach the
    // widgets.
    _cantidad->setText(_entrada->cantidad);
    _sumar->setChecked(_entrada->sumarInventario);
    _actualizarCosto->setChecked(_entrada->actualizarCosto);

    // The index is -1 when nothing is chosen, which is passed on as supplier id 0. Otherwise the
    // id stored with the item is used, so the order of the list does not matter.
    connect(_proveedor, &QComboBox::currentIndexChanged, this,
            [this](int i) { _entrada->elegirProveedor(i < 0 ? 0 : _proveedor->itemData(i).toLongLong()); });
    connect(_codigo, &QLineEdit::textChanged, this, [this](const QString &t) { _entrada->setCodigo(t); });
    // Enter in the code field asks for the same search as the button, so a scanner that ends its
    // code with Enter needs no click.
    connect(_codigo, &QLineEdit::returnPressed, this, &EntradaProveedorDialog::buscarPedido);
    connect(_buscar, &QPushButton::clicked, this, &EntradaProveedorDialog::buscarPedido);
    // Assigning the member emits nothing, so the block is asked for again here after each change
    // of the name.
    connect(_producto, &QLineEdit::textChanged, this, [this](const QString &t) {
        _entrada->nombreProducto = t;
        mostrarBloqueo();
    });
    connect(_cantidad, &QLineEdit::textChanged, this, [this](const QString &t) { _entrada->cantidad = t; });
    connect(_precio, &QLineEdit::textChanged, this, [this](const QString &t) { _entrada->precioCompra = t; });
    connect(_lote, &QLineEdit::textChanged, this, [this](const QString &t) { _entrada->lote = t; });
    connect(_notas, &QLineEdit::textChanged, this, [this](const QString &t) { _entrada->notas = t; });
    connect(_sumar, &QCheckBox::toggled, this, [this](bool on) { _entrada->sumarInventario = on; });
    connect(_actualizarCosto, &QCheckBox::toggled, this, [this](bool on) { _entrada->actualizarCosto = on; });
    connect(_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_registrar, &QPushButton::clicked, this, &EntradaProveedorDialog::registrarPedido);
    connect(_entrada, &inventario::EntradaProveedorPc::cambio, this, &EntradaProveedorDialog::mostrar);
    mostrar();
    _codigo->setFocus(Qt::OtherFocusReason);
}

// Repaints from the purchase in one pass, so it can be called after any change. It covers the
// texts that can change without typing, the strip of the found product, the busy marks and, last,
// the block. Writing a text can fire textChanged, but the handler then stores the value that was
// just read, so it goes no further.
void EntradaProveedorDialog::mostrar() {
    const inventario::EntradaProveedorPc &e = *_entrada;
    ponerTexto(_producto, e.nombreProducto);
    ponerTexto(_precio, e.precioCompra);
    ponerTexto(_caducidad, e.caducidad);
    const Json &producto = e.productoEncontrado();
    _encontrado->setVisible(!producto.is_null());
    // The thumbnail is built again only when the product differs from the one last shown;
    // otherwise each repaint would create a new image widget. The old one is deleted at once and
    // its pointer cleared, so a null product leaves none behind.
    if (producto != _productoMostrado) {
        _productoMostrado = producto;
        delete _miniatura;
        _miniatura = nullptr;
        if (!producto.is_null()) {
            _miniatura = new dashboard::ProductThumb(productos::_imagenProductoUrl(producto), _encontrado);
            // Position 0 puts the thumbnail before the text, which has been in this row since the
            // constructor.
            static_cast<QHBoxLayout *>(_encontrado->layout())->insertWidget(0, _miniatura);
        }
    }
    // An unknown stock is kept apart from an empty one: a value of 0 reads "Stock actual: 0",
    // while no value reads "Stock actual: -".
    const std::optional<qint64> stock = e.stockActual();
    _textoEncontrado->setText(QStringLiteral("Producto encontrado. Stock actual: ") +
                              (stock ? QString::number(*stock) : QStringLiteral("-")));
    _buscar->setEnabled(!e.buscando());
    // The icon gives way to the spinner beside the button while a search runs.
    _buscar->setIcon(e.buscando() ? QIcon() : iconos::qicon(iconos::buscar, QColor(paleta::azul), 16));
    _buscando->setVisible(e.buscando());
    const bool guardando = e.guardando();
    proveedorpc::marcarGuardando(_registrar, _cancelar, _guardando, iconos::entradaLista, guardando);
    _proveedor->setEnabled(!guardando);
    _sumar->setEnabled(!guardando);
    _actualizarCosto->setEnabled(!guardando);
    _seleccionado->setText(QStringLiteral("Proveedor seleccionado: ") + proveedores::_nombreProveedorPc(e.proveedor()));
    // Has to stay after marcarGuardando(), because it has the last word on whether the register
    // button is on: a block must keep it off even when no save is running.
    mostrarBloqueo();
}

// Turns the purchase's answer about a block into the notice and the state of the button, which
// needs both no running save and no block. It is apart from mostrar() because it must also run
// when only the name or the page's state has changed.
void EntradaProveedorDialog::mostrarBloqueo() {
    const std::optional<QString> bloqueo = _entrada->bloqueo();
    _avisoBloqueo->setText(bloqueo.value_or(QString()));
    _avisoBloqueo->setVisible(bloqueo.has_value());
    _registrar->setEnabled(!_entrada->guardando() && !bloqueo);
}

// Escape, the window's close button and "Cancelar" all arrive here, since reject() is virtual.
// While a save runs the call is dropped, so the dialog stays until the outcome is known.
void EntradaProveedorDialog::reject() {
    if (!_entrada->guardando())
        QDialog::reject();
}

// Opens the date picker when the left button is released over the expiry field. Returning true
// keeps that release from the line edit; other events take their usual way. The picker is started
// as a task because an event filter cannot wait for it.
bool EntradaProveedorDialog::eventFilter(QObject *objeto, QEvent *evento) {
    if (objeto == _caducidad && evento->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(evento)->button() == Qt::LeftButton) {
        tareaVigilada(elegirCaducidad());
        return true;
    }
    return QDialog::eventFilter(objeto, evento);
}

// The dialog may be destroyed while the picker is open, so the pointer is tested before any member
// is touched. Closing the picker without a date leaves the expiry as it was.
QCoro::Task<> EntradaProveedorDialog::elegirCaducidad() {
    const QPointer<EntradaProveedorDialog> vivo(this);
    std::optional<QDate> fecha = co_await caducidad::elegirCaducidad(this);
    if (!vivo || !fecha)
        co_return;
    // Midnight is there only because _fechaCorta() is given a date with a time. Assigning the
    // member emits nothing, hence the repaint that follows.
    _entrada->caducidad = fechas::_fechaCorta(QDateTime(*fecha, QTime(0, 0)));
    mostrar();
}

namespace {

const QString kRevisaCompras =
    QStringLiteral("Revisa las compras del proveedor (Ver productos surtidos) antes de intentarlo de nuevo.");

// The three phrases that the shared notices are put together from: what was sent, how its success
// is worded and which list shows it. For a product named Gasas the first one reads: la entrada de
// proveedor de "Gasas".
sinrespuesta::Escritura escrituraCompra(const ApiService::CompraProveedor &compra, const QString &proveedor) {
    return {QStringLiteral("la entrada de proveedor de \"%1\"").arg(compra.nombreProducto),
            QStringLiteral("quedo registrada"), QStringLiteral("las compras de ") + proveedor};
}

// Runs the purchase's search and speaks only for the two results that need words; the others end
// without a message. After the wait only the page is checked, because the dialog is not touched
// again.
QCoro::Task<> buscarDesde(QPointer<EntradaProveedorDialog> dialogo, QPointer<PcDashboardPage> pagina) {
    if (!dialogo || !pagina)
        co_return;
    const inventario::EntradaProveedorPc::Busqueda r = co_await dialogo->entrada().buscar();
    if (!pagina || !pagina->ciclo().sigueMostrado())
        co_return;
    using B = inventario::EntradaProveedorPc::Busqueda;
    // Only a missing code is shown as an error. A code that is not in the inventory is an ordinary
    // case, and its message invites typing the name by hand.
    if (r == B::SinCodigo)
        pagina->_snack(QStringLiteral("Escribe o escanea un codigo."), true);
    else if (r == B::NoEncontrado)
        pagina->_snack(
            QStringLiteral("No esta en inventario. Puedes capturar el nombre y dejarlo como surtido del proveedor."));
}

// Saves the purchase and tells three endings apart: the server confirmed it, refused it, or gave
// no answer. A confirmed save, or an unanswered one that was then found among the supplier's
// purchases, closes the dialog and reloads the dashboard. The other endings return early and leave
// the dialog open with what was typed.
QCoro::Task<> registrarDesde(QPointer<EntradaProveedorDialog> dialogo, QPointer<PcDashboardPage> pagina) {
    if (!dialogo || !pagina || dialogo->entrada().guardando())
        co_return;
    // A reason given here stops the save before anything is sent.
    if (const std::optional<QString> motivo = dialogo->entrada().rechazo()) {
        pagina->_snack(*motivo, true);
        co_return;
    }
    // Both are copied before the wait. Afterwards the dialog may be gone, and the purchase with
    // it, while the key and the messages still need what was sent.
    const ApiService::CompraProveedor compra = dialogo->entrada().compra();
    const QString proveedor = proveedores::_nombreProveedorPc(dialogo->entrada().proveedor());
    const inventario::EntradaProveedorPc::Registro registro = co_await dialogo->entrada().registrar();
    if (!pagina || !pagina->ciclo().sigueMostrado())
        co_return;
    // Made from the purchase that was sent, with the same function that the pendiente callback
    // uses, so a mark set here is found when the same purchase is tried again.
    const QString clave = inventario::registroCompra(compra);
    QString exito = QStringLiteral("Entrada de proveedor registrada.");
    if (registro.sinRespuesta) {
        const sinrespuesta::Escritura escritura = escrituraCompra(compra, proveedor);
        switch (registro.desenlace) {
        case sinrespuesta::Desenlace::NoHecha:
            // The purchases were read and do not show it, so the key is released and the same
            // entry can be sent again.
            pagina->estado().sinConfirmar.soltar(clave);
            SnackBar::showOn(
                pagina,
                sinrespuesta::avisoNoRegistrada(QStringLiteral("Las compras de %1 no la muestran").arg(proveedor),
                                                QStringLiteral("la entrada")),
                QColor(paleta::ambar), SnackBar::duracionPorDefecto);
            co_return;
        case sinrespuesta::Desenlace::SinSaber:
            // Undecided, so the key stays marked. The wording depends on leida: either the
            // purchases were read and show an equal entry that cannot be told from an earlier one,
            // or they could not be read at all.
            pagina->estado().sinConfirmar.marcar(clave);
            pagina->_snack(registro.leida ? sinrespuesta::avisoSinDecidir(
                                                QStringLiteral("Las compras de %1 muestran una entrada "
                                                               "igual y no se pudieron leer las de antes")
                                                    .arg(proveedor),
                                                escritura, kRevisaCompras)
                                          : sinrespuesta::avisoLecturaFallida(escritura, kRevisaCompras),
                           true);
            // Shows the new block at once, without waiting for a change of the page's state.
            if (dialogo)
                dialogo->mostrarBloqueo();
            co_return;
        case sinrespuesta::Desenlace::Hecha:
            // From here on it counts as a confirmed save, except that the message says where the
            // entry was seen.
            pagina->estado().sinConfirmar.soltar(clave);
            exito = QStringLiteral("La entrada de proveedor de \"%1\" ya aparece en las compras de %2.")
                        .arg(compra.nombreProducto, proveedor);
            break;
        }
    } else if (!ApiService::okVerdadero(registro.respuesta)) {
        pagina->_snack(
            inventario::_errorDeRespuesta(registro.respuesta, QStringLiteral("No se pudo registrar la entrada.")),
            true);
        co_return;
    }
    if (!dialogo || !dialogo->isVisible())
        co_return;
    // The dialog closes first, the stock is reported as changed before the reload, and the message
    // waits for the reload, so that it appears over fresh data. The page is tested once more
    // because it may go away during that load.
    dialogo->accept();
    pagina->ciclo().inventario().stockCambiado();
    co_await pagina->ciclo().cargarTodo();
    if (pagina)
        pagina->_snack(exito);
}

} // namespace

// Checks the permission, the branch and the supplier list before it builds anything. Without a
// branch it ends silently. Without suppliers it leads to the editor for a new one and then ends,
// so the entry has to be opened again afterwards.
QCoro::Task<> mostrarEntradaProveedorPcDialog(PcDashboardPage &pagina, Json proveedorInicial) {
    if (!permisos::puedeEntradaProveedorPc()) {
        pagina._snack(QStringLiteral("No tienes permiso para registrar entradas de proveedor."), true);
        co_return;
    }
    const std::optional<qint64> sucursal = pagina.ciclo().inventario()._sucursalCargaInventarioPcId();
    if (!sucursal)
        co_return;
    const Json &lista = pagina.estado().listaProveedores;
    if (!lista.is_array() || lista.empty()) {
        pagina._snack(QStringLiteral("Primero registra un proveedor."), true);
        co_await mostrarProveedorPcDialog(pagina);
        co_return;
    }
    auto *entrada = new inventario::EntradaProveedorPc(lista, proveedorInicial, *sucursal);
    const QPointer<PcDashboardPage> p(&pagina);
    // Lets the purchase ask whether an equal one is still unconfirmed. The marks are in the page's
    // state, so they outlive the dialog that set them and hold when the entry is opened again. A
    // page that is gone counts as nothing pending.
    entrada->pendiente = [p](const ApiService::CompraProveedor &compra) -> std::optional<QString> {
        if (!p || !p->estado().sinConfirmar.contiene(inventario::registroCompra(compra)))
            return std::nullopt;
        return sinrespuesta::avisoPendiente(escrituraCompra(compra, QString()), kRevisaCompras);
    };
    auto *dialogo = new EntradaProveedorDialog(pagina.window(), entrada);
    // Holds the save task, shared between the click handler that fills it and this function, which
    // waits for it at the end. It stays empty when no save was started.
    auto trabajo = std::make_shared<std::optional<QCoro::Task<>>>();
    const QPointer<EntradaProveedorDialog> d(dialogo);
    // Product and supplier are read when the signal arrives and not when it is connected, since
    // both can change until then.
    QObject::connect(entrada, &inventario::EntradaProveedorPc::consultando, dialogo, [d, p] {
        if (d && p && p->ciclo().sigueMostrado())
            SnackBar::showOn(p,
                             sinrespuesta::avisoDesconocido(escrituraCompra(
                                 d->entrada().compra(), proveedores::_nombreProveedorPc(d->entrada().proveedor()))),
                             QColor(paleta::ambar), SnackBar::duracionPorDefecto);
    });
    // A mark can be set or released in the page while this dialog is open, so the block is asked
    // for again on each change.
    QObject::connect(&pagina.estado(), &PcDashboardPageState::cambio, dialogo, [d] {
        if (d)
            d->mostrarBloqueo();
    });
    QObject::connect(dialogo, &EntradaProveedorDialog::buscarPedido, dialogo,
                     [d, p] { tareaVigilada(buscarDesde(d, p)); });
    // emplace() drops the task held before, so a click during a running save must not get this
    // far.
    QObject::connect(dialogo, &EntradaProveedorDialog::registrarPedido, dialogo, [d, p, trabajo] {
        if (d && !d->entrada().guardando())
            trabajo->emplace(registrarDesde(d, p));
    });
    auto cierre = abrirYEsperar(dialogo);
    co_await cierre;
    // The save task itself closes the dialog, and only then reloads and shows its message. Waiting
    // for the closing alone would let the caller go on too early.
    if (*trabajo)
        co_await std::move(**trabajo);
}
