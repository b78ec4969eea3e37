/*
 * Child widgets and layouts are built once in the constructors, while the page background, header
 * band, card and watermark are painted by hand in paintEvent. ZQFormalPage stacks header and
 * content in a column but keeps the watermark out of that layout, so resizeEvent has to size it.
 * Both logo getters try a shipped picture first and fall back on logoDibujado, each with its own
 * size and backing. Null entries in a list of actions or pieces are skipped, so a caller may pass
 * optional widgets unfiltered.
 */
#include "widgets/zq_formal_ui.h"

#include "widgets/assets.h"
#include "widgets/iconos.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// QColor built from a QRgb ignores the alpha byte, so the page is filled opaque whatever the
// leading FF says.
constexpr QRgb fondoPagina = 0xFFF4F7FB;
constexpr int radioEncabezado = 26;

// The pharmacy cross of the logo, drawn when the picture is not shipped.
QPixmap logoDibujado(int lado, bool sobreBlanco) {
    // Every measure below is a fraction of `lado`, so the 88 and 420 pixel versions have the same
    // proportions.
    QPixmap lienzo(lado, lado);
    // A new pixmap has undefined pixels until it is filled.
    lienzo.fill(Qt::transparent);
    QPainter pintor(&lienzo);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    // The cross uses the same blue as the middle of the header band, so there it needs a white
    // plate to stand out.
    if (sobreBlanco) {
        pintor.setBrush(Qt::white);
        pintor.drawRoundedRect(QRectF(0, 0, lado, lado), lado * 0.28, lado * 0.28);
    }
    pintor.setBrush(QColor(paleta::azul));
    // For a side of 88 the arm is 19.36 thick and 54.56 long round the centre 44: the upright bar
    // spans x 34.32 to 53.68 and y 16.72 to 71.28, and the level bar swaps the axes.
    const double brazo = lado * 0.22;
    const double largo = lado * 0.62;
    const double centro = lado / 2.0;
    pintor.drawRoundedRect(QRectF(centro - brazo / 2, centro - largo / 2, brazo, largo), brazo * 0.3, brazo * 0.3);
    pintor.drawRoundedRect(QRectF(centro - largo / 2, centro - brazo / 2, largo, brazo), brazo * 0.3, brazo * 0.3);
    return lienzo;
}

} // namespace

ZQLogoWatermark::ZQLogoWatermark(double opacidad, int tamano, Qt::Alignment alineacion, QWidget *parent)
    : QWidget(parent), _opacidad(std::clamp(opacidad, 0.0, 1.0)), _tamano(tamano), _alineacion(alineacion) {
    setObjectName(QStringLiteral("zqLogoWatermark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

QPixmap ZQLogoWatermark::logoSuave() {
    const QPixmap asset = cargarAsset(QStringLiteral("assets/icons/boticel_logo_soft.png"));
    return asset.isNull() ? logoDibujado(420, false) : asset;
}

// The box shrinks with the widget and the logo keeps its proportions inside it. A square logo with
// `_tamano` 420 in an 800 x 300 widget gets a 420 x 300 box, becomes 300 x 300 and, centred,
// starts at x 250. A logo smaller than the box is enlarged.
QRect ZQLogoWatermark::areaLogo() const {
    const QPixmap logo = logoSuave();
    const QSize caja(std::min(_tamano, width()), std::min(_tamano, height()));
    const QSize tamano = logo.size().scaled(caja, Qt::KeepAspectRatio);
    return QStyle::alignedRect(layoutDirection(), _alineacion, tamano, rect());
}

void ZQLogoWatermark::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::SmoothPixmapTransform);
    pintor.setOpacity(_opacidad);
    pintor.drawPixmap(areaLogo(), logoSuave());
}

ZQFormalHeader::ZQFormalHeader(const QString &titulo, const QList<QWidget *> &acciones, bool mostrarVolver,
                               QWidget *parent)
    : QWidget(parent), _titulo(new EtiquetaRecortada(titulo, 1, this)), _acciones(acciones) {
    setObjectName(QStringLiteral("zqFormalHeader"));
    // The fixed vertical policy holds the band at its size hint, so the page's spare height goes
    // to the content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(18, 14, 18, 16);
    fila->setSpacing(12);

    if (mostrarVolver) {
        _volver = new QPushButton(this);
        iconos::ponerEn(_volver, iconos::volver, Qt::white, 24);
        _volver->setObjectName(QStringLiteral("zqVolver"));
        _volver->setToolTip(QStringLiteral("Volver"));
        _volver->setCursor(Qt::PointingHandCursor);
        // The hover radius of 20 in the style sheet is half this side, which makes the highlight a
        // circle; change both together.
        _volver->setFixedSize(40, 40);
        _volver->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"
                                              "QPushButton:hover { background: rgba(255,255,255,40);"
                                              " border-radius: 20px; }"));
        // The page is asked to close before the signal goes out, so this header must still exist
        // when closePageOf returns.
        connect(_volver, &QPushButton::clicked, this, [this] {
            PageHost::closePageOf(this);
            Q_EMIT volver();
        });
        fila->addWidget(_volver);
    } else {
        auto *logo = new QLabel(this);
        logo->setObjectName(QStringLiteral("zqLogoEncabezado"));
        logo->setFixedSize(44, 44);
        logo->setPixmap(logoEncabezado().scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        logo->setAlignment(Qt::AlignCenter);
        _logo = logo;
        fila->addWidget(logo);
    }

    _titulo->setObjectName(QStringLiteral("zqTitulo"));
    _titulo->setEstilo(22, QFont::Black);
    _titulo->setColor(Qt::white);
    // The title alone has a stretch factor, so it takes the spare width and pushes the actions to
    // the far edge.
    fila->addWidget(_titulo, 1, Qt::AlignVCenter);
    // Nulls are skipped only here; `_acciones` keeps the list as given, so acciones() can return
    // null entries.
    for (QWidget *accion : _acciones)
        if (accion)
            fila->addWidget(accion, 0, Qt::AlignVCenter);
}

QPixmap ZQFormalHeader::logoEncabezado() {
    const QPixmap asset = cargarAsset(QStringLiteral("assets/icons/boticel_logo_header.png"));
    return asset.isNull() ? logoDibujado(88, true) : asset;
}

void ZQFormalHeader::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    QLinearGradient degradado(0, 0, width(), 0);
    degradado.setColorAt(0.0, QColor(paleta::azulOscuro));
    degradado.setColorAt(0.5, QColor(paleta::azul));
    degradado.setColorAt(1.0, QColor(paleta::azulClaro));
    // Square top corners, rounded bottom ones.
    QPainterPath banda;
    const QRectF r = rect();
    banda.moveTo(r.topLeft());
    banda.lineTo(r.topRight());
    // Each lower corner is a curve whose control point is the corner itself. In an 800 x 70 band
    // the right edge stops at y 44 and the curve meets the bottom at x 774.
    banda.lineTo(r.right(), r.bottom() - radioEncabezado);
    banda.quadTo(r.bottomRight(), QPointF(r.right() - radioEncabezado, r.bottom()));
    banda.lineTo(r.left() + radioEncabezado, r.bottom());
    banda.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - radioEncabezado));
    banda.closeSubpath();
    pintor.fillPath(banda, degradado);
}

ZQFormalPage::ZQFormalPage(const QString &titulo, QWidget *contenido, const QList<QWidget *> &acciones,
                           bool mostrarVolver, QWidget *parent)
    : QWidget(parent), _marca(new ZQLogoWatermark(0.018, 420, Qt::AlignCenter, this)),
      _encabezado(new ZQFormalHeader(titulo, acciones, mostrarVolver, this)), _contenido(contenido) {
    setObjectName(QStringLiteral("zqFormalPage"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);
    columna->addWidget(_encabezado);
    // Without content a stretch fills the column and keeps the header at the top.
    if (_contenido)
        columna->addWidget(_contenido, 1);
    else
        columna->addStretch(1);
    _marca->lower();
}

void ZQFormalPage::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.fillRect(rect(), QColor(fondoPagina));
}

void ZQFormalPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // No layout manages the watermark, so it must follow the page's size here.
    _marca->setGeometry(rect());
    _marca->lower();
}

ZQGlassCard::ZQGlassCard(const QList<QWidget *> &contenido, int relleno, const QMargins &margen, QWidget *parent)
    : QFrame(parent), _columna(new QVBoxLayout(this)), _margen(margen) {
    setObjectName(QStringLiteral("zqGlassCard"));
    // The outer margin lies inside the widget, so the layout adds it to the padding: a left margin
    // of 10 with padding 18 puts the pieces at 28, still 18 from the painted card, which leaves
    // the margin out.
    _columna->setContentsMargins(margen.left() + relleno, margen.top() + relleno, margen.right() + relleno,
                                 margen.bottom() + relleno);
    _columna->setSpacing(12);
    for (QWidget *pieza : contenido)
        if (pieza)
            _columna->addWidget(pieza);
}

void ZQGlassCard::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the one-pixel outline on whole pixels and keeps it inside the
    // card's rectangle.
    const QRectF tarjeta = QRectF(rect().marginsRemoved(_margen)).adjusted(0.5, 0.5, -0.5, -0.5);
    pintor.setBrush(QColor(255, 255, 255, 199));
    pintor.setPen(QPen(QColor(255, 255, 255, 230), 1));
    pintor.drawRoundedRect(tarjeta, 22, 22);
    pintor.setPen(QPen(paleta::conOpacidad(QColor(paleta::borde), 0.7), 1));
    pintor.setBrush(Qt::NoBrush);
    // One pixel further in, the radius drops from 22 to 21 so both outlines stay parallel.
    pintor.drawRoundedRect(tarjeta.adjusted(1, 1, -1, -1), 21, 21);
}

ZQSectionTitle::ZQSectionTitle(const QString &titulo, const QString &subtitulo, QWidget *parent)
    : QWidget(parent), _titulo(new EtiquetaRecortada(titulo, 0, this)),
      _subtitulo(new EtiquetaRecortada(subtitulo, 0, this)) {
    setObjectName(QStringLiteral("zqSectionTitle"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    _titulo->setEstilo(20, QFont::Black);
    _titulo->setColor(QColor(paleta::textoOscuro));
    _subtitulo->setEstilo(14, QFont::Normal);
    _subtitulo->setColor(QColor(paleta::textoGris));
    columna->addWidget(_titulo);
    columna->addWidget(_subtitulo);
}
