/*
 * Builds the two branch dialogs in code and turns what their controls hold into plain values. Each
 * branch combo carries the branch id as item data, so choices are read back by id and the visible
 * name is only for the eye. In both dialogs 0 stands for no branch, whether nothing is selected or
 * the first entry of the optional origin is. The request dialog stays open when its send button is
 * pressed, and its owner reads `solicitud()` and switches `setEnviando` around the sending. The
 * origin dialog closes by itself, and its choice is read with `elegida()`.
 */
#include "pages/inventario/dialogos_multisucursal.h"

#include "core/lectores.h"
#include "core/sucursales_pc.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <limits>

namespace {

// A field's label with its icon above the control.
QWidget *campo(iconos::Icono icono, const QString &etiqueta, QWidget *control, QWidget *parent) {
    // Adding the control to this layout makes the box its parent, whatever parent it was created
    // with. The caller may still size the returned box as a whole, as the quantity field does.
    auto *caja = new QWidget(parent);
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    fila->addWidget(iconos::etiqueta(icono, QColor(paleta::pizarra), 18, caja));
    auto *texto = new QLabel(etiqueta, caja);
    texto->setTextFormat(Qt::PlainText);
    fila->addWidget(texto, 1);
    columna->addLayout(fila);
    columna->addWidget(control);
    return caja;
}

// The id is stored as a qint64, the type `findData` is later asked for and `toLongLong` reads
// back.
void llenarSucursales(QComboBox *combo, const Json &sucursales) {
    for (const Json &s : sucursales)
        combo->addItem(sucursales::_nombreSucursalPc(s), QVariant::fromValue(sucursales::_idSucursalPc(s)));
}

} // namespace

SolicitudProductoDialogo::SolicitudProductoDialogo(const Json &sucursalesLista, qint64 solicitanteId, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoSolicitarProducto"));
    setWindowTitle(QStringLiteral("Solicitar producto"));
    setMinimumWidth(640);

    // Created without a parent because the scroll area takes ownership of it in `setWidget` below.
    auto *contenido = new QWidget;
    auto *columna = new QVBoxLayout(contenido);
    columna->setSpacing(12);

    _solicitante = new QComboBox(contenido);
    _solicitante->setObjectName(QStringLiteral("solicitudSucursal"));
    llenarSucursales(_solicitante, sucursalesLista);
    // An id that is not in the list makes `findData` return -1, so the combo then starts with no
    // choice, as it does for an id of 0 or less.
    _solicitante->setCurrentIndex(solicitanteId > 0 ? _solicitante->findData(QVariant::fromValue(solicitanteId)) : -1);
    _origen = new QComboBox(contenido);
    _origen->setObjectName(QStringLiteral("solicitudOrigen"));
    // Its data is 0, the same value `solicitud()` gives when nothing is selected, so both reach
    // the request as no origin.
    _origen->addItem(QStringLiteral("Que el admin decida"), QVariant::fromValue(qint64{0}));
    llenarSucursales(_origen, sucursalesLista);
    // A combo selects its first item by itself when it is filled from empty; going back to -1
    // leaves the origin visibly unchosen.
    _origen->setCurrentIndex(-1);
    auto *sucursalesFila = new QHBoxLayout;
    sucursalesFila->addWidget(
        campo(iconos::storefront, QStringLiteral("Sucursal que solicita"), _solicitante, contenido), 1);
    sucursalesFila->addWidget(campo(iconos::salida, QStringLiteral("Origen opcional"), _origen, contenido), 1);
    columna->addLayout(sucursalesFila);

    _producto = new QLineEdit(contenido);
    _producto->setObjectName(QStringLiteral("solicitudProducto"));
    columna->addWidget(campo(iconos::medicamento, QStringLiteral("Producto"), _producto, contenido));

    _codigo = new QLineEdit(contenido);
    _codigo->setObjectName(QStringLiteral("solicitudCodigo"));
    _cantidad = new QLineEdit(QStringLiteral("1"), contenido);
    _cantidad->setObjectName(QStringLiteral("solicitudCantidad"));
    // This is only a hint for on-screen keyboards and stops no typed letter, so `solicitud()`
    // still has to cope with any text.
    _cantidad->setInputMethodHints(Qt::ImhDigitsOnly);
    auto *cantidadCampo = campo(iconos::numeros, QStringLiteral("Cantidad"), _cantidad, contenido);
    cantidadCampo->setFixedWidth(150);
    auto *codigoFila = new QHBoxLayout;
    codigoFila->addWidget(campo(iconos::codigoInterno, QStringLiteral("Codigo opcional"), _codigo, contenido), 1);
    codigoFila->addWidget(cantidadCampo);
    columna->addLayout(codigoFila);

    _prioridad = new QComboBox(contenido);
    _prioridad->setObjectName(QStringLiteral("solicitudPrioridad"));
    _prioridad->addItem(QStringLiteral("Normal"), QStringLiteral("normal"));
    _prioridad->addItem(QStringLiteral("Alta"), QStringLiteral("alta"));
    _prioridad->addItem(QStringLiteral("Urgente"), QStringLiteral("urgente"));
    columna->addWidget(campo(iconos::prioridad, QStringLiteral("Prioridad"), _prioridad, contenido));

    _motivo = new QPlainTextEdit(contenido);
    _motivo->setObjectName(QStringLiteral("solicitudMotivo"));
    // The height follows the font, from two to four lines plus 12 pixels: a line spacing of 16
    // gives 44 to 76.
    const int linea = QFontMetrics(_motivo->font()).lineSpacing();
    _motivo->setMinimumHeight(2 * linea + 12);
    _motivo->setMaximumHeight(4 * linea + 12);
    columna->addWidget(campo(iconos::notas, QStringLiteral("Motivo"), _motivo, contenido));

    auto *desplazable = new QScrollArea(this);
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    desplazable->setWidget(contenido);

    _cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("solicitudCancelar"), false, this);
    _enviar = botonDialogo(QStringLiteral("Enviar"), QStringLiteral("solicitudEnviar"), true, this);
    iconos::ponerEn(_enviar, iconos::enviar, Qt::white, 18);
    _spinner = new IndicadorProgreso(16, QColor(0xFF2563EB), this);
    _spinner->hide();
    connect(_cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The click is passed on as a signal and does not close the dialog, so the typed data is still
    // there if the sending fails.
    connect(_enviar, &QPushButton::clicked, this, &SolicitudProductoDialogo::enviarPulsado);

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    acciones->addWidget(_cancelar);
    acciones->addWidget(_spinner);
    acciones->addWidget(_enviar);
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(desplazable, 1);
    raiz->addLayout(acciones);
}

ApiService::SolicitudMultisucursal SolicitudProductoDialogo::solicitud() const {
    ApiService::SolicitudMultisucursal s;
    // The text is read into 64 bits first, so a large number can be compared before it is
    // narrowed: 2147483647 passes, while 2147483648 becomes 0.
    const qint64 cantidad = lectores::_entero(Json(_cantidad->text().trimmed().toStdString()));
    // A number past 32 bits would wrap on the wire; 0 is refused before sending.
    s.cantidad = cantidad > std::numeric_limits<int>::max() ? 0 : static_cast<int>(cantidad);
    s.codigo = _codigo->text().trimmed();
    s.motivo = _motivo->toPlainText().trimmed();
    s.prioridad = _prioridad->currentData().toString();
    s.productoNombre = _producto->text().trimmed();
    s.sucursalOrigenId = _origen->currentIndex() < 0 ? 0 : _origen->currentData().toLongLong();
    s.sucursalSolicitanteId = _solicitante->currentIndex() < 0 ? 0 : _solicitante->currentData().toLongLong();
    return s;
}

// The caller must pass false once a sending ends without closing the dialog, or both buttons stay
// disabled.
void SolicitudProductoDialogo::setEnviando(bool enviando) {
    _enviando = enviando;
    _cancelar->setEnabled(!enviando);
    _enviar->setEnabled(!enviando);
    _enviar->setIcon(enviando ? QIcon() : iconos::qicon(iconos::enviar, Qt::white, 18));
    _spinner->setVisible(enviando);
}

SucursalOrigenDialogo::SucursalOrigenDialogo(const Json &candidatos, QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dialogoSucursalOrigen"));
    setWindowTitle(QStringLiteral("Sucursal origen"));
    _sucursal = new QComboBox(this);
    _sucursal->setObjectName(QStringLiteral("origenSucursal"));
    llenarSucursales(_sucursal, candidatos);
    // With no candidates the index is -1, and the accept button below starts disabled.
    _sucursal->setCurrentIndex(_sucursal->count() > 0 ? 0 : -1);
    auto *cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("origenCancelar"), false, this);
    _aceptar = botonDialogo(QStringLiteral("Aceptar"), QStringLiteral("origenAceptar"), true, this);
    // Set by hand because the signal is connected only after the combo was filled, so the first
    // selection is not heard by the lambda.
    _aceptar->setEnabled(_sucursal->currentIndex() >= 0);
    connect(_sucursal, &QComboBox::currentIndexChanged, this,
            [this](int indice) { _aceptar->setEnabled(indice >= 0); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(_aceptar, &QPushButton::clicked, this, &QDialog::accept);

    auto *acciones = new QHBoxLayout;
    acciones->addStretch(1);
    acciones->addWidget(cancelar);
    acciones->addWidget(_aceptar);
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(campo(iconos::storefront, QStringLiteral("De donde saldra el producto"), _sucursal, this));
    raiz->addLayout(acciones);
}

// As the first candidate is preselected, a cancelled dialog still gives its id here; the dialog's
// own result tells whether the choice was accepted.
qint64 SucursalOrigenDialogo::elegida() const {
    return _sucursal->currentIndex() < 0 ? 0 : _sucursal->currentData().toLongLong();
}
