/*
 * Builds the cards and rows that fill the dashboard sections, and prepares the data some of them
 * show. Sales history is first reduced to fractions of its largest amount, which the chart turns
 * into rectangles from its current size on each paint. Payment amounts and shares become text
 * once, when their row is created. The activity panel picks its entries from a set of counters,
 * has them laid out as rows and puts them in a titled panel with a button. Widgets are handed to
 * Qt parents or layouts, which then own them.
 */
#include "widgets/dashboard_panels.h"

#include "core/lectores.h"
#include "widgets/assets.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dashboard {

namespace {

// Both the most sales taken from the history and the number of flat bars drawn when there is
// nothing to compare.
constexpr int barrasPorDefecto = 14;
// Lowest bar as a fraction of the chart's height, so a sale of zero still shows: 8 pixels in a
// chart 100 high. _chartValues and BarsChart::barras both apply it.
constexpr double alturaMinima = 0.08;

} // namespace

// `cuerpo` and `trailing` may be null. Without a trailing piece the title goes straight into the
// column, with no adaptable row around it.
Panel::Panel(const QString &titulo, QWidget *cuerpo, QWidget *trailing, QWidget *parent)
    : Tarjeta(parent), _titulo(etiquetaRecortada(titulo, 2, 18, QFont::ExtraBold, paleta::textoOscuro, this)), _trailing(trailing),
      _cuerpo(cuerpo) {
    setObjectName(QStringLiteral("panel"));
    setRadio(22);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(14);
    if (trailing) {
        auto *linea = new QWidget(this);
        const QMargins m = contentsMargins();
        // The row lies inside the card's margins, so they are taken off the cut: it then
        // corresponds to the width of the whole panel.
        auto *fila = new FilaAdaptable(corteTitulo - m.left() - m.right(), linea);
        fila->setEspacios(12, 10);
        fila->setAlineacionFila(Qt::AlignVCenter);
        // The trailing piece is wrapped in a horizontal scroller, so a wide one can scroll in its
        // place instead of widening the panel.
        auto *desplazable = new DesplazableHorizontal(trailing);
        desplazable->setDesdeDerecha(true);
        fila->agregar(_titulo, 1);
        fila->agregar(desplazable, 0, Qt::AlignLeft);
        columna->addWidget(linea);
    } else {
        columna->addWidget(_titulo);
    }
    if (cuerpo)
        columna->addWidget(cuerpo);
}

MetricCard::MetricCard(iconos::Icono icono, const QString &etiqueta, const QString &valor, const QString &caption,
                       const QColor &color, const QString &asset, QWidget *parent)
    : Tarjeta(parent), _caption(caption), _valor(new TextoAjustado(valor, this)) {
    setObjectName(QStringLiteral("metricCard"));
    setRadio(20);
    setRelleno(16, 10);
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    // The picture wins over the icon; a null pixmap leaves the card with the tinted icon badge
    // instead.
    const QPixmap imagen = cargarAsset(asset);
    _conAsset = !imagen.isNull();
    if (_conAsset) {
        auto *foto = new QLabel(this);
        foto->setFixedSize(56, 56);
        foto->setAlignment(Qt::AlignCenter);
        // Keeps the proportions: a picture of 112 by 56 becomes 56 by 28, centred in the square
        // label.
        foto->setPixmap(imagen.scaled(56, 56, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        fila->addWidget(foto, 0, Qt::AlignVCenter);
    } else {
        fila->addWidget(new InsigniaIcono(icono, color, paleta::conOpacidad(color, 0.12), 48, 14, this), 0,
                        Qt::AlignVCenter);
    }
    auto *columna = new QVBoxLayout;
    columna->setSpacing(4);
    // This stretch and the one after the value share the spare height, which keeps both texts
    // centred beside the picture.
    columna->addStretch();
    _etiqueta = etiquetaRecortada(etiqueta, 1, 13, QFont::Normal, paleta::textoGris, this);
    columna->addWidget(_etiqueta);
    _valor->setEstilo(24, QFont::Black);
    columna->addWidget(_valor);
    columna->addStretch();
    fila->addLayout(columna, 1);
}

// The texts span the whole column, so they are centred through their own alignment and not through
// the layout.
EmptyState::EmptyState(iconos::Icono icono, const QString &titulo, const QString &contenido, QWidget *parent)
    : Tarjeta(parent), _titulo(titulo) {
    setObjectName(QStringLiteral("emptyState"));
    setRelleno(24, 24);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(8);
    columna->addWidget(iconos::etiqueta(icono, QColor(paleta::textoGris), 36, this));
    auto *cabeza = etiquetaRecortada(titulo, 0, 16, QFont::ExtraBold, paleta::textoOscuro, this);
    cabeza->setAlineacion(Qt::AlignHCenter);
    columna->addWidget(cabeza);
    auto *cuerpo = etiquetaRecortada(contenido, 0, 13, QFont::Normal, paleta::textoGris, this);
    cuerpo->setAlineacion(Qt::AlignHCenter);
    columna->addWidget(cuerpo);
}

// Gives bar heights from 0.08 to 1 for the first 14 sales at most, relative to the largest of
// them: amounts of 200, 50 and 0 become 1, 0.25 and 0.08. Anything but a filled array gives 14
// lowest bars; a shorter history gives fewer bars.
QList<double> _chartValues(const Json &historialVentas) {
    const QList<double> bajas(barrasPorDefecto, alturaMinima);
    if (!historialVentas.is_array() || historialVentas.empty())
        return bajas;
    const auto cuantas = std::min<std::size_t>(barrasPorDefecto, historialVentas.size());
    QList<double> montos;
    for (std::size_t i = 0; i < cuantas; ++i) {
        const Json &venta = historialVentas[i];
        // The total with tax is preferred, and the plain total is read only when that field is
        // null.
        const Json &conImpuesto = json::campo(venta, "total_con_impuesto");
        montos.append(lectores::_numero(conImpuesto.is_null() ? json::campo(venta, "total") : conImpuesto));
    }
    // Starting from 0 keeps negative amounts from setting the scale. If no amount is above 0, the
    // flat chart is returned, which also avoids dividing by zero below.
    double mayor = 0.0;
    for (const double monto : montos)
        mayor = std::max(mayor, monto);
    if (!(mayor > 0.0))
        return bajas;
    QList<double> alturas;
    for (const double monto : montos)
        alturas.append(std::clamp(monto / mayor, alturaMinima, 1.0));
    return alturas;
}

BarsChart::BarsChart(const QList<double> &valores, QWidget *parent) : QWidget(parent), _valores(valores) {
    setObjectName(QStringLiteral("barsChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Every third bar from the first, and the last one: of 14 bars, indices 0, 3, 6, 9, 12 and 13.
bool BarsChart::enfatizada(qsizetype indice, qsizetype total) {
    return indice % 3 == 0 || indice == total - 1;
}

// One rectangle per value, in order, for the current size. The width is split into equal slots
// with 5 free pixels on each side of the bar: 14 values in 280 give slots of 20, so bars 10 wide
// start at 5, 25, 45 and so on. In slots of 10 or less the bar has no width.
QList<QRectF> BarsChart::barras() const {
    QList<QRectF> rects;
    if (_valores.isEmpty())
        return rects;
    const double ranura = static_cast<double>(width()) / _valores.size();
    for (qsizetype i = 0; i < _valores.size(); ++i) {
        // The values come from the caller and may lie outside the range. The finite check is
        // needed because std::clamp lets a NaN through.
        const double valor = std::isfinite(_valores[i]) ? std::clamp(_valores[i], alturaMinima, 1.0) : alturaMinima;
        const double alto = valor * height();
        // Widget coordinates grow downwards, so the top of a bar is the height minus its own.
        rects.append(QRectF(i * ranura + 5, height() - alto, std::max(0.0, ranura - 10), alto));
    }
    return rects;
}

void BarsChart::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    const QList<QRectF> rects = barras();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF &barra = rects[i];
        // At most half the bar's width, so a bar 8 wide gets a radius of 4.
        const double radio = std::min(6.0, barra.width() / 2);
        QPainterPath camino;
        // Only the upper corners should look round. The shape is made longer by one radius at the
        // bottom, and the clip to the real bar cuts off the lower curves. Each setClipRect
        // replaces the previous clip, so the bars do not limit one another.
        camino.addRoundedRect(barra.adjusted(0, 0, 0, radio), radio, radio);
        pintor.setClipRect(barra);
        pintor.setBrush(QColor(enfatizada(i, rects.size()) ? paleta::azulOscuro : paleta::azulBorde));
        pintor.drawPath(camino);
    }
}

PaymentMethodRow::PaymentMethodRow(const PaymentMethodData &datos, QWidget *parent)
    : QWidget(parent),
      _monto(etiquetaPlana(_formatMoneyStatic(datos.monto), 14, QFont::DemiBold, QColor(paleta::textoOscuro), this)),
      _cuota(etiquetaPlana(textoPorcentaje(datos.porcentaje), 12, QFont::Normal, QColor(paleta::textoGris), this)) {
    setObjectName(QStringLiteral("paymentMethodRow"));
    auto *fila = new QHBoxLayout(this);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    const QColor color(datos.color);
    fila->addWidget(new InsigniaIcono(std::nullopt, color, color, 10, 5, this), 0, Qt::AlignVCenter);
    fila->addWidget(etiquetaRecortada(datos.nombre, 1, 14, QFont::ExtraBold, paleta::textoOscuro, this), 1);
    fila->addWidget(_monto);
    // A fixed width aligned to the right lines up the percentages of rows stacked one under
    // another, whether they read 5% or 100%.
    _cuota->setFixedWidth(44);
    _cuota->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fila->addWidget(_cuota);
}

QString PaymentMethodRow::_formatMoneyStatic(Dinero monto) {
    return monto.texto();
}

QString PaymentMethodRow::_formatMoneyStatic(double monto) {
    return lectores::_dinero(monto);
}

// Takes a fraction, so 0.256 reads 26%. Each share is rounded on its own and a list may not add up
// to 100: three equal thirds show 33% each.
QString PaymentMethodRow::textoPorcentaje(double fraccion) {
    const double cien = fraccion * 100.0;
    // Checked after multiplying, so an overflow to infinity also ends as 0%; std::llround has no
    // defined result for such values.
    return QString::number(std::isfinite(cien) ? std::llround(cien) : 0) + QLatin1Char('%');
}

QString PaymentMethodRow::textoMonto() const {
    return _monto->text();
}

QString PaymentMethodRow::textoCuota() const {
    return _cuota->text();
}

QWidget *filasMetodosPago(const QList<PaymentMethodData> &metodos, QWidget *parent) {
    auto *contenedor = new QWidget(parent);
    auto *columna = new QVBoxLayout(contenedor);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    for (const PaymentMethodData &metodo : metodos)
        columna->addWidget(new PaymentMethodRow(metodo, contenedor));
    return contenedor;
}

// The entries keep a fixed order, and each of the first three appears only with a count above 0.
// The user's entry is added without a condition, so the list is never empty.
QList<Activity> _entradasActividad(const DatosActividad &datos) {
    using lectores::_texto;
    QList<Activity> entradas;
    if (datos.imagenesPendientes > 0)
        entradas.append({QStringLiteral("Imagenes pendientes"),
                         QString::number(datos.imagenesPendientes) + QStringLiteral(" fotos por revisar"),
                         iconos::camara, QColor(paleta::ambar), QStringLiteral("assets/icons/module_camera_3d.png")});
    if (datos.productosStockBajo > 0)
        entradas.append({QStringLiteral("Stock bajo detectado"),
                         QString::number(datos.productosStockBajo) + QStringLiteral(" producto(s), primero: ") +
                             datos.primerProductoStockBajo,
                         iconos::advertencia, QColor(paleta::rojo),
                         QStringLiteral("assets/icons/module_stock_bajo_3d.png")});
    if (datos.sugerenciasIa > 0) {
        const Json &sugerencia = lectores::_map(datos.primeraSugerencia);
        // The inner call supplies the fallback for the outer one: first the reason, then the
        // product, then the fixed text.
        const QString motivo = _texto(json::campo(sugerencia, "motivo"),
                                      _texto(json::campo(sugerencia, "producto"), QStringLiteral("Nueva sugerencia")));
        entradas.append({QStringLiteral("Sugerencia IA"), motivo, iconos::destello, QColor(paleta::azul),
                         QStringLiteral("assets/icons/module_ia_3d.png")});
    }
    entradas.append({QStringLiteral("Usuario activo"), datos.nombreUsuario, iconos::persona, QColor(paleta::verde),
                     QStringLiteral("assets/icons/module_usuarios_3d.png")});
    return entradas;
}

Panel *_actividadPanel(const DatosActividad &datos, std::function<void()> verReportes, QWidget *parent) {
    // Created without a parent; the panel takes it in as its trailing piece.
    auto *boton = new QPushButton(QStringLiteral("Ver reportes"));
    boton->setObjectName(QStringLiteral("verReportes"));
    boton->setFlat(true);
    boton->setCursor(Qt::PointingHandCursor);
    auto *panel =
        new Panel(QStringLiteral("Actividad reciente"), filasActividad(_entradasActividad(datos)), boton, parent);
    // Replaces the name "panel" given by the constructor, so lookups and style rules by name must
    // use this one.
    panel->setObjectName(QStringLiteral("actividadPanel"));
    // The panel is the context object, so the connection ends with it. The callback is checked
    // because calling an empty std::function throws.
    QObject::connect(boton, &QPushButton::clicked, panel, [verReportes = std::move(verReportes)] {
        if (verReportes)
            verReportes();
    });
    return panel;
}

} // namespace dashboard
