/*
 * Provides the building blocks of a settings form: a rounded card, a switch tile, a labelled text
 * field and the offline band. The tile and the field wrap a Qt editor in small get and set
 * methods, so a page can move values without handling the editor itself. The field picks a
 * one-line or a multi-line editor once, in its constructor, and its other methods branch on which
 * pointer is set. The tile sends its changes of look through `pintar`, which rebuilds the colours
 * from two flags.
 */
#include "pages/ajustes/piezas_ajustes.h"

#include "widgets/paleta.h"

#include "widgets/interruptor.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace ajustes {

FormalCard::FormalCard(const QList<QWidget *> &piezas, QWidget *parent) : QFrame(parent) {
    setObjectName(QStringLiteral("formalCard"));
    _columna = new QVBoxLayout(this);
    _columna->setContentsMargins(16, 14, 16, 14);
    _columna->setSpacing(8);
    // Adding a piece to the layout makes the card its parent, so the card deletes it; a piece
    // belongs in one card only.
    for (QWidget *pieza : piezas)
        _columna->addWidget(pieza);
}

// The line comes back without a parent and belongs to the caller until it is added to a layout.
QFrame *FormalCard::divisor() {
    auto *linea = new QFrame;
    linea->setFrameShape(QFrame::HLine);
    linea->setFixedHeight(1);
    linea->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(QColor(paleta::borde).name()));
    return linea;
}

void FormalCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath forma;
    // The half-pixel inset keeps the 1-pixel outline whole, because a pen is centred on its path.
    // In a card 200 wide the path runs from 0.5 to 199.5 and the stroke covers 0 to 200; without
    // the inset, half of it would be clipped at the edges.
    forma.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    p.fillPath(forma, paleta::conOpacidad(QColor(paleta::blanco), 0.92));
    p.setPen(QPen(paleta::conOpacidad(QColor(paleta::pizarra), 0.22), 1));
    p.drawPath(forma);
}

SwitchFormal::SwitchFormal(bool valor, iconos::Icono icono, const QString &titulo, const QString &subtitulo,
                           QWidget *parent)
    : QFrame(parent), _icono(icono) {
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 6, 0, 6);
    fila->setSpacing(12);
    _insignia = new QLabel(this);
    _insignia->setFixedSize(40, 40);
    _insignia->setAlignment(Qt::AlignCenter);
    fila->addWidget(_insignia);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(2);
    _titulo = new QLabel(titulo, this);
    _titulo->setTextFormat(Qt::PlainText);
    _titulo->setWordWrap(true);
    _subtitulo = new QLabel(subtitulo, this);
    _subtitulo->setTextFormat(Qt::PlainText);
    _subtitulo->setWordWrap(true);
    _subtitulo->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(QColor(paleta::textoGris).name()));
    textos->addWidget(_titulo);
    textos->addWidget(_subtitulo);
    fila->addLayout(textos, 1);
    _interruptor = new Interruptor(QString(), this);
    _interruptor->setObjectName(QStringLiteral("interruptor"));
    _interruptor->setAccessibleName(titulo);
    _interruptor->setChecked(valor);
    fila->addWidget(_interruptor);
    // Connected after the initial `setChecked`, so building the tile emits no `cambiado`.
    connect(_interruptor, &QCheckBox::toggled, this, [this](bool v) { Q_EMIT cambiado(v); });
    pintar();
}

bool SwitchFormal::valor() const {
    return _interruptor->isChecked();
}

void SwitchFormal::setValor(bool valor) {
    // Holds back `toggled` until the end of the method, so a value set from code, such as a loaded
    // one, emits no `cambiado`. A page that depends on the switch has to refresh itself
    // afterwards.
    const QSignalBlocker bloqueo(_interruptor);
    _interruptor->setChecked(valor);
}

void SwitchFormal::setConManejador(bool conManejador) {
    _conManejador = conManejador;
    pintar();
}

void SwitchFormal::setSiempreColor(bool siempre) {
    _siempreColor = siempre;
    pintar();
}

QString SwitchFormal::titulo() const {
    return _titulo->text();
}

void SwitchFormal::pintar() {
    // Disables the whole tile, switch included, when there is no handler. `_siempreColor` matters
    // only in that case: it keeps the blue icon and dark title on a tile that cannot be used,
    // which otherwise turn slate.
    setEnabled(_conManejador);
    const bool color = _conManejador || _siempreColor;
    _colorIcono = QColor(color ? paleta::azul : paleta::pizarra);
    const QColor titulo(color ? paleta::textoOscuro : paleta::pizarra);
    _insignia->setPixmap(iconos::qicon(_icono, _colorIcono, 20).pixmap(20, 20));
    _insignia->setStyleSheet(
        QStringLiteral("background: %1; border-radius: 20px;").arg(QColor(paleta::azulPalido).name()));
    _titulo->setStyleSheet(QStringLiteral("color: %1; font-weight: 700;").arg(titulo.name()));
}

CampoFormal::CampoFormal(const QString &etiqueta, iconos::Icono icono, const QString &inicial, int lineas,
                         QWidget *parent)
    : QFrame(parent) {
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 4, 0, 4);
    columna->setSpacing(4);
    _etiqueta = new QLabel(etiqueta, this);
    _etiqueta->setTextFormat(Qt::PlainText);
    _etiqueta->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px; font-weight: 600;").arg(QColor(paleta::textoGris).name()));
    columna->addWidget(_etiqueta);
    const QString estilo = QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px; padding: 8px;")
                               .arg(QColor(paleta::fondoClaro).name(), QColor(paleta::borde).name());
    // Just one editor is created: 3 lines give a `QPlainTextEdit`, while 1 or less gives a
    // `QLineEdit`. The other pointer has to stay null, since the methods below test `_linea` to
    // choose.
    if (lineas > 1) {
        auto *fila = new QHBoxLayout;
        fila->setSpacing(8);
        auto *icon = iconos::etiqueta(icono, QColor(paleta::azul), 20, this);
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        fila->addWidget(icon);
        _varias = new QPlainTextEdit(this);
        _varias->setPlainText(inicial);
        _varias->setAccessibleName(etiqueta);
        _varias->setStyleSheet(estilo);
        // The height follows the font: with a line spacing of 16 pixels, 3 lines give 16 * 3 + 24
        // = 72. The padding and border in `estilo` use 18 of the extra 24. Longer text scrolls
        // instead of growing the field.
        _varias->setFixedHeight(QFontMetrics(_varias->font()).lineSpacing() * lineas + 24);
        fila->addWidget(_varias, 1);
        columna->addLayout(fila);
    } else {
        _linea = new QLineEdit(inicial, this);
        _linea->setAccessibleName(etiqueta);
        _linea->setPlaceholderText(etiqueta);
        _linea->setStyleSheet(estilo);
        _linea->addAction(iconos::qicon(icono, QColor(paleta::azul), 20), QLineEdit::LeadingPosition);
        columna->addWidget(_linea);
    }
}

void CampoFormal::setPista(const QString &pista) {
    if (_linea)
        _linea->setPlaceholderText(pista);
    else
        _varias->setPlaceholderText(pista);
}

QString CampoFormal::pista() const {
    return _linea ? _linea->placeholderText() : _varias->placeholderText();
}

void CampoFormal::setSufijo(const QString &sufijo) {
    // A multi-line field takes no suffix; the call is ignored.
    if (!_linea)
        return;
    // The first call moves the editor into a row with a new label; later calls find `_sufijo` set
    // and change only its text, so rows are not nested.
    if (!_sufijo) {
        auto *columna = static_cast<QVBoxLayout *>(layout());
        // The position is read before the editor is removed, as it could not be found afterwards.
        // The label holds index 0 and the editor 1, so the new row goes back in at 1, under the
        // label. The cast above holds because the constructor installs a `QVBoxLayout`.
        const int i = columna->indexOf(_linea);
        columna->removeWidget(_linea);
        auto *fila = new QHBoxLayout;
        fila->setSpacing(8);
        fila->addWidget(_linea, 1);
        _sufijo = new QLabel(this);
        _sufijo->setObjectName(QStringLiteral("sufijoCampo"));
        _sufijo->setTextFormat(Qt::PlainText);
        _sufijo->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(QColor(paleta::textoGris).name()));
        fila->addWidget(_sufijo);
        columna->insertLayout(i, fila);
    }
    _sufijo->setText(sufijo);
}

QString CampoFormal::texto() const {
    return _linea ? _linea->text() : _varias->toPlainText();
}

// Signals are not blocked here, unlike in `SwitchFormal::setValor`: whatever listens to the
// editor's `textChanged` also runs when a load changes the text.
void CampoFormal::setTexto(const QString &texto) {
    if (_linea)
        _linea->setText(texto);
    else
        _varias->setPlainText(texto);
}

QString CampoFormal::etiqueta() const {
    return _etiqueta->text();
}

QWidget *CampoFormal::editor() const {
    // The cast gives both branches a common type, as the two editor classes do not convert to each
    // other.
    return _linea ? static_cast<QWidget *>(_linea) : _varias;
}

QWidget *bannerOffline() {
    auto *banda = new QFrame;
    banda->setObjectName(QStringLiteral("bannerOffline"));
    banda->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps the background and border on the band itself; a bare rule
    // would also reach the icon and the text inside it.
    banda->setStyleSheet(QStringLiteral("#bannerOffline { background: #FFF7ED; border: 1px solid %1;"
                                        " border-radius: 14px; }")
                             .arg(QColor(paleta::ambar).name()));
    auto *fila = new QHBoxLayout(banda);
    fila->setContentsMargins(14, 10, 14, 10);
    fila->addWidget(iconos::etiqueta(iconos::servidorOffline, QColor(0xFF92400E), 20, banda));
    auto *texto = new QLabel(QStringLiteral("Configuración cargada."), banda);
    texto->setObjectName(QStringLiteral("textoBannerOffline"));
    texto->setTextFormat(Qt::PlainText);
    texto->setStyleSheet(QStringLiteral("color: #92400E; font-weight: 600;"));
    fila->addWidget(texto, 1);
    return banda;
}

} // namespace ajustes
