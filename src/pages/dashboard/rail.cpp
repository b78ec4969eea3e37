/*
 * Draws the dashboard's navigation rail and keeps it in step with the page state. A change of the
 * state reaches refrescar, which filters the entry table by permission, rebuilds the buttons if
 * the sections differ from those on show, and then hands them their selection and badge. Clicks go
 * the other way: an entry's click leaves as the seccionElegida signal, and the rail doesn't change
 * the current section itself. Compact and wide share the same widgets except the entries, which
 * take their mode when built and are replaced when it changes. The rail holds the state by
 * reference, so the state must outlive it.
 */
#include "pages/dashboard/rail.h"

#include "services/sesion/permisos_pc.h"
#include "core/sucursales_pc.h"
#include "pages/dashboard/state.h"
#include "widgets/assets.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace dashboard {

namespace {

// Inside a button a label draws with the button's text colour.
void colorear(QWidget *w, const QColor &color) {
    // The palette is copied, changed and set back, so its other roles keep their colours. Both
    // roles are set, so the result is the same for a label on its own and for one inside a button.
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    w->setPalette(p);
}

// A picture of `lado` pixels from an asset, or the icon when the asset is missing.
QLabel *imagenOIcono(const QString &asset, iconos::Icono icono, int lado, const QColor &color, bool *conAsset,
                     QWidget *parent) {
    const QPixmap imagen = cargarAsset(asset);
    QLabel *label = nullptr;
    if (!imagen.isNull()) {
        label = new QLabel(parent);
        // The picture is fitted inside the square without distortion; one that isn't square leaves
        // a gap, which the centring below splits evenly.
        label->setPixmap(imagen.scaled(lado, lado, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        label->setAlignment(Qt::AlignCenter);
    } else {
        // The icon gets five sixths of the box in integer arithmetic, at least 12: a box of 28
        // gives 23, one of 26 gives 21 and one of 48 gives 40.
        label = iconos::etiqueta(icono, color, std::max(12, lado * 5 / 6), parent);
    }
    // Both branches end up the same size, so a missing asset doesn't shift the layout around it.
    label->setFixedSize(lado, lado);
    // Callers that don't recolour the result later, such as the brand boxes, pass null here.
    if (conAsset)
        *conAsset = !imagen.isNull();
    return label;
}

// A box with a rounded fill behind its content.
class CajaRedondeada final : public QFrame {
public:
    explicit CajaRedondeada(QWidget *parent = nullptr) : QFrame(parent) {}
    // refrescarEstadoServidor calls this at every refresh, so an unchanged colour returns before
    // asking for a repaint.
    void setFondo(const QColor &fondo) {
        if (fondo == _fondo)
            return;
        _fondo = fondo;
        update();
    }

protected:
    // The base paintEvent isn't called, so a frame shape set on this widget would not be drawn.
    void paintEvent(QPaintEvent *) override {
        QPainter pintor(this);
        pintor.setRenderHint(QPainter::Antialiasing);
        pintor.setPen(Qt::NoPen);
        pintor.setBrush(_fondo);
        pintor.drawRoundedRect(QRectF(rect()), 14, 14);
    }

private:
    QColor _fondo;
};

} // namespace

// The badge of an entry: a rounded pill whose text is cut with an ellipsis
// when the entry is too narrow for it.
class PastillaRail final : public QWidget {
public:
    explicit PastillaRail(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("badgeRail"));
        QFont f = font();
        f.setPixelSize(10);
        f.setWeight(QFont::Bold);
        // sizeHint and paintEvent both measure with this font, so the width asked for matches the
        // text drawn.
        setFont(f);
        // Maximum lets the layout squeeze the pill down to minimumSizeHint but not stretch it
        // beyond its text.
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QString texto() const { return _texto; }
    // An empty text hides the pill, which also frees its place in the layout. The size hint
    // depends on the text, so updateGeometry has to go with the repaint; without it a longer text
    // would be drawn in the old width.
    void setTexto(const QString &t) {
        _texto = t;
        setVisible(!t.isEmpty());
        updateGeometry();
        update();
    }
    void setColores(const QColor &fondo, const QColor &tinta) {
        _fondo = fondo;
        _tinta = tinta;
        update();
    }
    // The text plus 5 pixels of padding on either side: a text 20 wide asks for 30.
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {fm.horizontalAdvance(_texto) + 2 * relleno, fm.height() + 4};
    }
    // The narrowest the pill may get is 18 pixels (2 * 5 + 8). A text under 8 wide keeps its own
    // smaller width, so the minimum doesn't exceed the hint.
    QSize minimumSizeHint() const override {
        const QSize s = sizeHint();
        return {std::min(s.width(), 2 * relleno + 8), s.height()};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter pintor(this);
        pintor.setRenderHint(QPainter::Antialiasing);
        pintor.setPen(Qt::NoPen);
        pintor.setBrush(_fondo);
        // Half a pixel in from the edges keeps the antialiased border inside the widget, and a
        // radius of half the height makes the ends semicircles.
        const QRectF caja = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        pintor.drawRoundedRect(caja, caja.height() / 2, caja.height() / 2);
        pintor.setPen(_tinta);
        const QRect area = rect().adjusted(relleno, 0, -relleno, 0);
        // The text is cut to the width left between the paddings; centred at full length, a long
        // one would lose both its beginning and its end.
        pintor.drawText(area, Qt::AlignCenter, fontMetrics().elidedText(_texto, Qt::ElideRight, area.width()));
    }

private:
    static constexpr int relleno = 5;
    QString _texto;
    QColor _fondo;
    QColor _tinta;
};

// Built on the first call and shared by reference from then on. The section identifies an entry,
// not its label: controlados is shown as "Catalogo". The section usuarios has a key in
// claveSeccion but no row here, so the rail doesn't offer it.
const QList<NavItem> &entradasRail() {
    static const QList<NavItem> entradas = {
        {PcSection::inicio, iconos::inicio, QStringLiteral("Inicio"),
         QStringLiteral("assets/icons/module_inicio_3d.png")},
        {PcSection::ventas, iconos::ventas, QStringLiteral("Ventas"),
         QStringLiteral("assets/icons/module_ventas_3d.png")},
        {PcSection::inventario, iconos::inventario, QStringLiteral("Inventario"),
         QStringLiteral("assets/icons/module_inventario_3d.png")},
        {PcSection::compras, iconos::compras, QStringLiteral("Compras"),
         QStringLiteral("assets/icons/module_compras_3d.png")},
        {PcSection::clientes, iconos::clientes, QStringLiteral("Clientes"),
         QStringLiteral("assets/icons/module_clientes_3d.png")},
        {PcSection::proveedores, iconos::proveedores, QStringLiteral("Proveedores"),
         QStringLiteral("assets/icons/module_proveedores_3d.png")},
        {PcSection::reportes, iconos::reportes, QStringLiteral("Reportes"),
         QStringLiteral("assets/icons/module_reportes_3d.png")},
        {PcSection::controlados, iconos::catalogo, QStringLiteral("Catalogo"),
         QStringLiteral("assets/icons/module_controlados_3d.png")},
        {PcSection::multisucursal, iconos::multisucursal, QStringLiteral("Multisucursal"), QString()},
        {PcSection::configuracion, iconos::configuracion, QStringLiteral("Configuracion"),
         QStringLiteral("assets/icons/module_configuracion_3d.png")},
    };
    return entradas;
}

// The permissions are asked again at each call, so a change in the user's rights shows at the next
// refresh. The order of the table is kept, which refrescar needs to compare the lists position by
// position.
QList<NavItem> _navItems() {
    QList<NavItem> visibles;
    for (const NavItem &item : entradasRail())
        if (permisos::_puedeAbrirSeccionPc(item.seccion))
            visibles.append(item);
    return visibles;
}

// The rail passes the result to mostrar at every refresh, so a count that drops to 0 clears the
// old badge through the empty string.
QString _badgeFor(const PcDashboardPageState &estado, PcSection seccion) {
    switch (seccion) {
    case PcSection::inventario: {
        const auto bajos = estado.inventarioDerivado().stockBajo().size();
        return bajos > 0 ? QString::number(bajos) : QString();
    }
    case PcSection::multisucursal: {
        const auto activas = sucursales::_sucursalesActivasPc(estado.listaSucursales).size();
        return activas > 0 ? QString::number(activas) : QString();
    }
    case PcSection::controlados:
        return QStringLiteral("Medicamentos");
    default:
        return QString();
    }
}

// Without a default label, compilers that warn about unhandled enum values point out a section
// missing from the switch. The final return covers that case with an empty key, which would leave
// the entry with the bare name "nav_".
QString claveSeccion(PcSection seccion) {
    switch (seccion) {
    case PcSection::inicio:
        return QStringLiteral("inicio");
    case PcSection::usuarios:
        return QStringLiteral("usuarios");
    case PcSection::inventario:
        return QStringLiteral("inventario");
    case PcSection::multisucursal:
        return QStringLiteral("multisucursal");
    case PcSection::compras:
        return QStringLiteral("compras");
    case PcSection::ventas:
        return QStringLiteral("ventas");
    case PcSection::clientes:
        return QStringLiteral("clientes");
    case PcSection::proveedores:
        return QStringLiteral("proveedores");
    case PcSection::reportes:
        return QStringLiteral("reportes");
    case PcSection::controlados:
        return QStringLiteral("controlados");
    case PcSection::configuracion:
        return QStringLiteral("configuracion");
    }
    return QString();
}

// With 400 visible and a maximum of 500, a list at 0 goes to 260; from 260 the step would reach
// 520 and is capped at 500; from 500, which is past 492, it returns to 0. A list that fits has a
// maximum of 0 and gets 0.
int destinoMenuInferior(int alturaVisible, int desplazamiento, int maximo) {
    const int limite = std::max(0, maximo);
    // The margin of 8 counts a list that stopped a few pixels short as being at its end; otherwise
    // the next click would be spent on those pixels.
    if (desplazamiento >= limite - 8)
        return 0;
    // At 200 visible 65 % is just 130, so the floor of 180 applies; from about 277 upwards the
    // percentage decides.
    const int paso = std::max(180, static_cast<int>(std::lround(alturaVisible * 0.65)));
    return std::min(desplazamiento + paso, limite);
}

// The item and the mode are fixed for the entry's lifetime. imagenOIcono fills in _conAsset, which
// has to happen before the aplicarColores call at the end, since that decides from it whether to
// tint the picture.
EntradaRail::EntradaRail(const NavItem &item, bool compacto, QWidget *parent)
    : QAbstractButton(parent), _item(item), _compacto(compacto), _imagen(nullptr), _badge(new PastillaRail(this)) {
    setObjectName(QStringLiteral("nav_") + claveSeccion(item.seccion));
    setCursor(Qt::PointingHandCursor);
    // Compact mode shows no label, so there the tooltip and the accessible name are what carry it.
    setToolTip(item.etiqueta);
    setAccessibleName(item.etiqueta);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    const int lado = compacto ? 28 : 26;
    _imagen = imagenOIcono(item.asset, item.icono, lado, Qt::white, &_conAsset, this);
    // The mouse passes through the picture, as it does through the label and the badge, so the
    // whole entry is one click target.
    _imagen->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Starts the pill hidden; mostrar brings the first text.
    _badge->setTexto(QString());

    // Here the picture stands above the badge and no label is made: _etiqueta stays null, which
    // aplicarColores and users of etiquetaVisible must allow for.
    if (compacto) {
        auto *columna = new QVBoxLayout(this);
        columna->setContentsMargins(6, 10, 6, 10);
        columna->setSpacing(4);
        columna->addWidget(_imagen, 0, Qt::AlignHCenter);
        columna->addWidget(_badge, 0, Qt::AlignHCenter);
    } else {
        _etiqueta = new EtiquetaRecortada(item.etiqueta, 1, this);
        _etiqueta->setEstilo(14, QFont::Bold);
        _etiqueta->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *fila = new QHBoxLayout(this);
        fila->setContentsMargins(8, 10, 8, 10);
        fila->setSpacing(6);
        fila->addWidget(_imagen, 0, Qt::AlignVCenter);
        // The label has the stretch, so it takes the spare width while the picture and the badge
        // stay at their own sizes.
        fila->addWidget(_etiqueta, 1, Qt::AlignVCenter);
        fila->addWidget(_badge, 0, Qt::AlignVCenter);
    }
    aplicarColores();
}

// Returned as a plain QWidget because PastillaRail is defined in this source file and is
// incomplete for those who include the header.
QWidget *EntradaRail::insignia() const {
    return _badge;
}

QString EntradaRail::badge() const {
    return _badge->texto();
}

// Called at every refresh, so it touches the pill when its text differs and the colours when the
// selection flips. _actual has to be stored before aplicarColores, which reads it.
void EntradaRail::mostrar(bool actual, const QString &badge) {
    const bool cambioActual = actual != _actual;
    _actual = actual;
    if (badge != _badge->texto())
        _badge->setTexto(badge);
    if (cambioActual)
        aplicarColores();
}

void EntradaRail::aplicarColores() {
    const QColor azul(paleta::azul);
    const QColor tinta = _actual ? azul : QColor(Qt::white);
    // A picture from an asset has its own colours; the fallback icon must follow the ink, or it
    // would stay white on the white box of the current entry.
    if (!_conAsset)
        colorear(_imagen, tinta);
    if (_etiqueta)
        _etiqueta->setColor(tinta);
    _badge->setColores(_actual ? paleta::conOpacidad(azul, 0.12) : paleta::conOpacidad(Qt::white, 0.18), tinta);
    update();
}

void EntradaRail::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setPen(Qt::NoPen);
    QColor fondo = _actual ? QColor(Qt::white) : paleta::conOpacidad(Qt::white, 0.10);
    // The current entry is already opaque white, so the hover shade is for the others.
    if (!_actual && underMouse())
        fondo = paleta::conOpacidad(Qt::white, 0.18);
    pintor.setBrush(fondo);
    pintor.drawRoundedRect(QRectF(rect()), 16, 16);
    // The outline sits 1 pixel inside the box with its radius reduced from 16 to 15, so it runs
    // parallel to the edge. On the current entry it is light blue, since white would vanish
    // against the fill.
    if (hasFocus()) {
        pintor.setBrush(Qt::NoBrush);
        pintor.setPen(QPen(_actual ? QColor(paleta::azulClaro) : QColor(Qt::white), 1.5));
        pintor.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 15, 15);
    }
}

} // namespace dashboard

using dashboard::EntradaRail;
using dashboard::NavItem;

// Builds the parts for both modes at once and leaves sizes and visibility to aplicarMedidas.
// Members are initialised in the order the header declares them, so _contenidoLista has to stay
// declared before _columnaLista and _finLista, which are built on it. Widgets made here without a
// parent get one when they are placed in a layout or in the scroll area.
PcDashboardRail::PcDashboardRail(PcDashboardPageState &estado, QWidget *parent)
    : QFrame(parent), _estado(estado), _marcaAncha(new QWidget(this)), _marcaCompacta(new QWidget(this)),
      _lista(new QScrollArea), _contenidoLista(new QWidget), _columnaLista(new QVBoxLayout(_contenidoLista)),
      _finLista(new QWidget(_contenidoLista)), _desplazar(new QToolButton),
      _estadoServidor(new dashboard::CajaRedondeada(this)), _iconoServidor(nullptr), _textoServidor(nullptr) {
    setObjectName(QStringLiteral("railNavegacion"));

    // Brand box: the header logo with the name wide, the home picture alone compact.
    _marcaAncha->setObjectName(QStringLiteral("marcaRail"));
    {
        auto *fila = new QHBoxLayout(_marcaAncha);
        fila->setContentsMargins(4, 0, 0, 0);
        fila->setSpacing(12);
        fila->addWidget(dashboard::imagenOIcono(QStringLiteral("assets/icons/boticel_logo_header.png"),
                                                iconos::farmacia, 48, Qt::white, nullptr, _marcaAncha));
        auto *nombres = new QVBoxLayout;
        nombres->setSpacing(2);
        nombres->addWidget(etiquetaPlana(QStringLiteral("Boticel"), 22, QFont::ExtraBold, Qt::white, _marcaAncha));
        nombres->addWidget(etiquetaPlana(QStringLiteral("Version PC"), 13, QFont::DemiBold,
                                            paleta::conOpacidad(Qt::white, 0.78), _marcaAncha));
        fila->addLayout(nombres, 1);
    }
    _marcaCompacta->setObjectName(QStringLiteral("marcaRailCompacta"));
    {
        auto *fila = new QHBoxLayout(_marcaCompacta);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->addWidget(dashboard::imagenOIcono(QStringLiteral("assets/icons/module_inicio_3d.png"), iconos::farmacia,
                                                44, Qt::white, nullptr, _marcaCompacta),
                        0, Qt::AlignHCenter);
    }

    // The entry list, with the scroll button laid over its bottom.
    _lista->setObjectName(QStringLiteral("menuInferiorScroll"));
    _lista->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so entries shrink to fit and no horizontal scrolling
    // is needed.
    _lista->setWidgetResizable(true);
    _lista->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _lista->viewport()->setAutoFillBackground(false);
    _lista->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: rgba(255, 255, 255, 30); width: 6px; margin: 0px; "
                       "border-radius: 3px; }"
                       "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 170); min-height: 32px; "
                       "border-radius: 3px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    // An empty strip that ends the list. It is taller than the scroll button laid over the list
    // (56 against 46 wide, 50 against 42 compact), so the last entry can be scrolled clear of the
    // button.
    _finLista->setObjectName(QStringLiteral("finMenuInferior"));
    _columnaLista->addWidget(_finLista);
    // Takes the spare height below the strip, so a short list stays at the top instead of
    // spreading out.
    _columnaLista->addStretch(1);
    _lista->setWidget(_contenidoLista);
    // This has to follow setWidget, which turns the content's background filling on; with it on,
    // the rail's blue would be covered.
    _contenidoLista->setAutoFillBackground(false);

    _desplazar->setObjectName(QStringLiteral("desplazarMenuInferior"));
    iconos::ponerEn(_desplazar, iconos::bajar, Qt::white, 28);
    _desplazar->setToolTip(QStringLiteral("Ver mas"));
    _desplazar->setCursor(Qt::PointingHandCursor);
    _desplazar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _desplazar->setStyleSheet(QStringLiteral("QToolButton { background: rgba(29, 78, 216, 235); color: white; "
                                             "border: none; border-radius: 12px; }"
                                             "QToolButton:hover { background: rgba(30, 64, 175, 245); }"));
    connect(_desplazar, &QToolButton::clicked, this, &PcDashboardRail::desplazarMenuInferior);

    auto *areaLista = new QWidget(this);
    auto *capas = new QGridLayout(areaLista);
    capas->setContentsMargins(0, 0, 0, 0);
    capas->addWidget(_lista, 0, 0);
    // Sharing the grid cell with the list is what makes the two overlap; the button is added
    // second and so lies on top.
    capas->addWidget(_desplazar, 0, 0, Qt::AlignBottom);

    // Server status.
    _estadoServidor->setObjectName(QStringLiteral("estadoServidorRail"));
    {
        auto *fila = new QHBoxLayout(_estadoServidor);
        fila->setContentsMargins(10, 8, 10, 8);
        fila->setSpacing(8);
        _iconoServidor = iconos::etiqueta(iconos::servidorOnline, Qt::white, 20, _estadoServidor);
        _iconoServidor->setObjectName(QStringLiteral("iconoEstadoServidor"));
        _textoServidor = etiquetaPlana(QString(), 13, QFont::Bold, Qt::white, _estadoServidor);
        _textoServidor->setObjectName(QStringLiteral("textoEstadoServidor"));
        fila->addWidget(_iconoServidor);
        fila->addWidget(_textoServidor, 1);
    }

    // The margins depend on the mode and are set by aplicarMedidas, which finds this column again
    // through layout().
    auto *columna = new QVBoxLayout(this);
    columna->setSpacing(14);
    columna->addWidget(_marcaAncha);
    columna->addWidget(_marcaCompacta);
    columna->addWidget(areaLista, 1);
    columna->addWidget(_estadoServidor);

    // The parts that cambio reports are ignored: any change refreshes the whole rail.
    connect(&_estado, &PcDashboardPageState::cambio, this, &PcDashboardRail::refrescar);
    // Needs all the widgets above to exist. refrescar comes after it and creates the first entries
    // and the server text.
    aplicarMedidas();
    refrescar();
}

// The entries are rebuilt outright, because refrescar compares sections alone and would see no
// difference after a change of mode. The refresh that follows gives the new entries their
// selection and badges.
void PcDashboardRail::setCompacto(bool compacto) {
    if (compacto == _compacto)
        return;
    _compacto = compacto;
    aplicarMedidas();
    reconstruirEntradas(dashboard::_navItems());
    refrescar();
}

// Holds all the measures that depend on the mode, apart from those inside the entries. It can run
// repeatedly, as it sets both cases in full.
void PcDashboardRail::aplicarMedidas() {
    setFixedWidth(anchoPara(_compacto));
    if (auto *columna = qobject_cast<QVBoxLayout *>(layout())) {
        if (_compacto)
            columna->setContentsMargins(10, 14, 10, 12);
        else
            columna->setContentsMargins(14, 18, 10, 14);
    }
    _marcaAncha->setVisible(!_compacto);
    _marcaCompacta->setVisible(_compacto);
    _columnaLista->setSpacing(_compacto ? 7 : 8);
    _columnaLista->setContentsMargins(0, 0, _compacto ? 4 : 6, 0); // clear of the scroll bar
    _finLista->setFixedHeight(_compacto ? 50 : 56);
    _desplazar->setFixedHeight(_compacto ? 42 : 46);
    _lista->setVerticalScrollBarPolicy(_compacto ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
    _textoServidor->setVisible(!_compacto);
    // With the text hidden the icon is centred in the status box; the empty alignment undoes that
    // when the rail goes wide again.
    if (auto *fila = qobject_cast<QHBoxLayout *>(_estadoServidor->layout()))
        fila->setAlignment(_iconoServidor, _compacto ? Qt::AlignHCenter : Qt::Alignment());
}

// Null when the user may not open the section, as it then has no entry. The pointer is good until
// the next rebuild, which replaces the entries.
dashboard::EntradaRail *PcDashboardRail::entrada(PcSection seccion) const {
    for (EntradaRail *e : _entradas)
        if (e->seccion() == seccion)
            return e;
    return nullptr;
}

// The label keeps its text while hidden, so this works in compact mode too.
QString PcDashboardRail::textoEstadoServidor() const {
    return _textoServidor->text();
}

void PcDashboardRail::reconstruirEntradas(const QList<NavItem> &items) {
    // Entries may be rebuilt from inside one of their own clicks: they go later.
    for (EntradaRail *vieja : std::as_const(_entradas)) {
        // Removed and hidden at once, so the old entries take no room beside the new ones while
        // they wait for the event loop to delete them.
        _columnaLista->removeWidget(vieja);
        vieja->hide();
        vieja->deleteLater();
    }
    _entradas.clear();
    for (const NavItem &item : items) {
        auto *nueva = new EntradaRail(item, _compacto, _contenidoLista);
        // Copied for the lambda, which outlives the loop and the list of items.
        const PcSection seccion = item.seccion;
        connect(nueva, &EntradaRail::clicked, this, [this, seccion] { Q_EMIT seccionElegida(seccion); });
        // The count so far is the next free position: 0 for the first entry, 1 for the second.
        // This keeps the entries above the end strip and the stretch.
        _columnaLista->insertWidget(static_cast<int>(_entradas.size()), nueva);
        _entradas.append(nueva);
    }
}

void PcDashboardRail::refrescar() {
    const QList<NavItem> items = dashboard::_navItems();
    // The sizes are compared first, so the loop can index both lists with i; it stops at the first
    // difference.
    bool iguales = items.size() == _entradas.size();
    for (qsizetype i = 0; iguales && i < items.size(); ++i)
        iguales = items[i].seccion == _entradas[i]->seccion();
    // When the sections match, the buttons are kept, so an ordinary change of state doesn't take
    // the keyboard focus from them.
    if (!iguales)
        reconstruirEntradas(items);
    for (EntradaRail *e : std::as_const(_entradas))
        e->mostrar(e->seccion() == _estado.seccionActual, dashboard::_badgeFor(_estado, e->seccion()));
    refrescarEstadoServidor();
}

void PcDashboardRail::refrescarEstadoServidor() {
    const bool online = _estado.servidorOnline;
    const QColor tinta = online ? QColor(Qt::white) : QColor(paleta::ambar);
    // The icon is text in a label, so a change of status swaps the text and keeps the widget.
    _iconoServidor->setText((online ? iconos::servidorOnline : iconos::servidorOffline).texto());
    dashboard::colorear(_iconoServidor, tinta);
    _textoServidor->setText(online ? QStringLiteral("Servidor online") : QStringLiteral("Sin conexion"));
    dashboard::colorear(_textoServidor, tinta);
    // In compact mode the text is hidden and the tooltip is where the status can be read.
    _estadoServidor->setToolTip(_textoServidor->text());
    // The header can't name CajaRedondeada, which is local to this file, so the member is a
    // QFrame. The cast relies on the constructor having created it as that type.
    static_cast<dashboard::CajaRedondeada *>(_estadoServidor)
        ->setFondo(online ? paleta::conOpacidad(Qt::white, 0.10) : QColor(0xFFFEF3C7));
}

void PcDashboardRail::desplazarMenuInferior() {
    QScrollBar *barra = _lista->verticalScrollBar();
    const int visible = _lista->viewport()->height();
    if (!_lista->isVisible() || visible <= 0)
        return;
    // A click during a running scroll counts from where the bar is at that moment, not from the
    // target of the earlier click.
    const int destino = dashboard::destinoMenuInferior(visible, barra->value(), barra->maximum());
    // Two animations would fight over the same value. A finished one deletes itself and leaves the
    // QPointer null, so there is nothing to stop then.
    if (_animacion)
        _animacion->stop();
    auto *animacion = new QPropertyAnimation(barra, "value", this);
    animacion->setDuration(260);
    animacion->setEasingCurve(QEasingCurve::OutCubic);
    animacion->setStartValue(barra->value());
    animacion->setEndValue(destino);
    _animacion = animacion;
    animacion->start(QAbstractAnimation::DeleteWhenStopped);
}

// This blue is the ground that the translucent white boxes of the entries and of the server status
// are blended with.
void PcDashboardRail::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.fillRect(rect(), QColor(paleta::azul));
}
