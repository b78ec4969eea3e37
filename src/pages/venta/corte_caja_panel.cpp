/*
 * Draws the register's closing panel: four figures, the notes field, the notice of a saved closing
 * and the print and close buttons. The panel keeps no business data of its own; `refrescar` reads
 * the dashboard's state and the notes in CajaDiaPc and writes them to the widgets. Clicks start
 * coroutines that work elsewhere, and their progress comes back through the state's `cambio`
 * signal, which leads to `refrescar` again. As that signal is frequent, costly restyling and icon
 * changes are skipped when nothing visible would differ.
 */
#include "pages/venta/corte_caja_panel.h"

#include "core/tarea_vigilada.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/caja_dia_pc.h"
#include "venta/corte_caja.h"
#include "widgets/dashboard_kit.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Dynamic property on the value label that records the colour last painted; `pintarFigura`
// compares against it and `colorDe` reads it.
const char *const kColor = "colorFigura";

// On a new label the property is unset and reads as an invalid colour, so the first call with a
// real colour goes through.
void pintarFigura(QWidget *caja, QLabel *valor, const QColor &color) {
    // A style sheet set again polishes the box anew, at every key of the sale search.
    if (valor->property(kColor).value<QColor>() == color)
        return;
    valor->setProperty(kColor, color);
    valor->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 800;").arg(color.name()));
    // The `#name` selector keeps the tint off the labels inside, so the box must have its object
    // name before this runs. HexArgb carries the opacity, which the default colour name would
    // drop.
    caja->setStyleSheet(QStringLiteral("#%1 { background: %2; border-radius: 12px; }")
                            .arg(caja->objectName(), paleta::conOpacidad(color, 0.09).name(QColor::HexArgb)));
}

// A compact figure: the icon and the label over the value, on a box tinted
// with the figure's colour.
QWidget *figura(const QString &nombre, const QString &etiqueta, iconos::Icono icono, const QColor &color,
                QLabel **valor) {
    // The box is returned and its value label goes out through `valor`, which must not be null.
    // The label starts empty, to be filled by `refrescar`.
    auto *caja = new QWidget;
    caja->setObjectName(QStringLiteral("figuraCorte") + nombre);
    caja->setAttribute(Qt::WA_StyledBackground);
    caja->setMinimumWidth(110);
    auto *columna = new QVBoxLayout(caja);
    columna->setContentsMargins(12, 10, 12, 10);
    columna->setSpacing(4);
    auto *fila = new QHBoxLayout;
    fila->setSpacing(6);
    fila->addWidget(iconos::etiqueta(icono, color, 16, caja));
    auto *texto = etiquetaTextoPlano(etiqueta, caja);
    texto->setStyleSheet(QStringLiteral("color: #64748B; font-weight: 600;"));
    fila->addWidget(texto, 1);
    columna->addLayout(fila);
    *valor = etiquetaTextoPlano(QString(), caja);
    (*valor)->setObjectName(QStringLiteral("valorCorte") + nombre);
    columna->addWidget(*valor);
    pintarFigura(caja, *valor, color);
    return caja;
}

// The spinner sits in a layout set on the button itself, over its left edge, while the button goes
// on painting its own text. It starts hidden; `refrescar` shows it while the matching work runs.
QPushButton *botonConIndicador(const QString &texto, const QString &nombre, IndicadorProgreso **indicador,
                               const QColor &colorIndicador) {
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setAutoDefault(false);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(40);
    auto *fila = new QHBoxLayout(boton);
    fila->setContentsMargins(12, 0, 0, 0);
    *indicador = new IndicadorProgreso(16, colorIndicador, boton);
    (*indicador)->setObjectName(nombre + QStringLiteral("Progreso"));
    (*indicador)->hide();
    fila->addWidget(*indicador, 0, Qt::AlignLeft | Qt::AlignVCenter);
    fila->addStretch(1);
    return boton;
}

} // namespace

// Builds the widgets first, then subscribes to the state and refreshes once, because the figures,
// the notice and the final look of the buttons are left unset during construction.
CorteCajaPanel::CorteCajaPanel(PcDashboardPage &pagina, QWidget *parent) : QWidget(parent), _pagina(pagina) {
    setObjectName(QStringLiteral("panelCorteCaja"));
    CajaDiaPc &caja = CajaDiaPc::de(pagina);

    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    auto *figuras = new QWidget;
    auto *cuadricula = new CuadriculaAdaptable(
        {.aspecto = 1.9, .minimoCelda = 120, .aspectoUnaColumna = 4.0, .maximoColumnas = 4, .espacio = 10}, figuras);
    cuadricula->addWidget(
        figura(QStringLiteral("Ventas"), QStringLiteral("Ventas"), iconos::recibo, QColor(paleta::azul), &_ventas));
    cuadricula->addWidget(
        figura(QStringLiteral("Caja"), QStringLiteral("Caja"), iconos::ventas, QColor(paleta::verde), &_caja));
    cuadricula->addWidget(figura(QStringLiteral("Efectivo"), QStringLiteral("Efectivo"), iconos::efectivo,
                                 QColor(paleta::ambar), &_efectivo));
    // The only box kept as a member, because its colour changes with the number of pending sales;
    // the other three keep the colour given here.
    _cajaPendientes = figura(QStringLiteral("Pendientes"), QStringLiteral("Pend."), iconos::subirNube,
                             QColor(paleta::verde), &_pendientes);
    cuadricula->addWidget(_cajaPendientes);
    columna->addWidget(figuras);

    _observaciones = new QLineEdit;
    _observaciones->setObjectName(QStringLiteral("observacionesCorte"));
    _observaciones->setPlaceholderText(QStringLiteral("Observaciones del corte"));
    _observaciones->addAction(iconos::qicon(iconos::notas, QColor(paleta::textoGris)), QLineEdit::LeadingPosition);
    // The notes come from CajaDiaPc rather than from the field, so a panel that is built anew
    // shows what was typed in the previous one.
    _observaciones->setText(caja.observacionesCorte);
    // `textEdited` fires for the user's typing but not for `setText`, so the text that `refrescar`
    // writes is not sent back as an edit.
    connect(_observaciones, &QLineEdit::textEdited, this,
            [this](const QString &texto) { CajaDiaPc::de(_pagina).observacionesCorte = texto; });
    columna->addWidget(_observaciones);

    _aviso = new QWidget;
    _aviso->setObjectName(QStringLiteral("avisoCorte"));
    _aviso->setAttribute(Qt::WA_StyledBackground);
    _aviso->setStyleSheet(
        QStringLiteral("#avisoCorte { background: #ECFDF5; border: 1px solid #A7F3D0; border-radius: 12px; }"));
    auto *filaAviso = new QHBoxLayout(_aviso);
    filaAviso->setContentsMargins(12, 10, 12, 10);
    filaAviso->addWidget(iconos::etiqueta(iconos::confirmar, QColor(paleta::verde), 18, _aviso));
    _textoAviso = etiquetaTextoPlano(QString(), _aviso);
    _textoAviso->setObjectName(QStringLiteral("textoAvisoCorte"));
    _textoAviso->setWordWrap(true);
    _textoAviso->setStyleSheet(QStringLiteral("color: #047857; font-weight: 600;"));
    filaAviso->addWidget(_textoAviso, 1);
    columna->addWidget(_aviso);

    _imprimir = botonConIndicador(QStringLiteral("Imprimir"), QStringLiteral("imprimirCorte"), &_imprimiendo,
                                  QColor(paleta::azul));
    _imprimir->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #2563EB; border-radius: 10px; color: #2563EB;"
                       " background: white; font-weight: 700; }"
                       " QPushButton:disabled { color: #94A3B8; border-color: #CBD5E1; }"));
    _cerrar = botonConIndicador(QStringLiteral("Cerrar caja"), QStringLiteral("cerrarCajaPc"), &_cerrando, Qt::white);
    _cerrar->setStyleSheet(QStringLiteral("QPushButton { border-radius: 10px; color: white; background: #2563EB;"
                                          " font-weight: 700; } QPushButton:disabled { background: #94A3B8; }"));
    columna->addWidget(dashboard::_buttonPair(_imprimir, _cerrar));
    // The click only starts the task. The disabled button and spinner appear when the state
    // reports `imprimiendo`.
    connect(_imprimir, &QPushButton::clicked, this,
            [this] { tareaVigilada(_pagina.impresion().imprimirResumenCortePc()); });
    connect(_cerrar, &QPushButton::clicked, this,
            [this] { tareaVigilada(CajaDiaPc::de(_pagina).corte.cerrarCajaPc()); });

    auto *actualizar = new QPushButton(QStringLiteral("Actualizar"));
    actualizar->setObjectName(QStringLiteral("actualizarCorte"));
    actualizar->setFlat(true);
    actualizar->setAutoDefault(false);
    actualizar->setCursor(Qt::PointingHandCursor);
    actualizar->setStyleSheet(QStringLiteral("QPushButton { color: #2563EB; font-weight: 600; }"));
    iconos::ponerEn(actualizar, iconos::actualizar, QColor(paleta::azul), 16);
    // Reloads the closing summary alone, not the whole dashboard.
    connect(actualizar, &QPushButton::clicked, this,
            [this] { tareaVigilada(CajaDiaPc::de(_pagina).corte.cargarResumenCortePc()); });

    auto *panel = new dashboard::Panel(QStringLiteral("Corte de caja"), cuerpo, actualizar);
    auto *marco = new QVBoxLayout(this);
    marco->setContentsMargins(0, 0, 0, 0);
    marco->addWidget(panel);

    // With the panel as context object, the connection ends when the panel is destroyed, so the
    // lambda cannot run on a deleted one.
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        using Parte = PcDashboardPageState::Parte;
        // `partes` may carry several flags at once; one of these four is enough to refresh, and a
        // change made up only of other parts is ignored.
        if (partes & (Parte::caja | Parte::venta | Parte::conexion | Parte::usuario))
            refrescar();
    });
    refrescar();
}

// Takes the visible label of the figure, not its object name: "Pend." finds the pending sales,
// whereas "Pendientes" gives null like any unknown name.
QLabel *CorteCajaPanel::valor(const QString &figuraNombre) const {
    if (figuraNombre == QLatin1String("Ventas"))
        return _ventas;
    if (figuraNombre == QLatin1String("Caja"))
        return _caja;
    if (figuraNombre == QLatin1String("Efectivo"))
        return _efectivo;
    return figuraNombre == QLatin1String("Pend.") ? _pendientes : nullptr;
}

// Reads the recorded colour instead of parsing the style sheet; a null label gives an invalid
// colour.
QColor CorteCajaPanel::colorDe(const QLabel *valorFigura) {
    return valorFigura ? valorFigura->property(kColor).value<QColor>() : QColor();
}

// Can run at any time and any number of times, since it derives everything from the current state
// and never changes that state.
void CorteCajaPanel::refrescar() {
    const PcDashboardPageState &e = _pagina.estado();
    const Json &resumen = e.resumenCorteHoy;
    _ventas->setText(QString::number(venta::ventasCorte(resumen)));
    _caja->setText(venta::totalCorte(resumen).texto());
    _efectivo->setText(venta::efectivoResumenCorte(resumen).texto());
    // A queue that is not an array counts as empty. Three queued sales show "3" in red; none shows
    // "0" in green.
    const auto pendientes = e.colaVentasOffline.is_array() ? e.colaVentasOffline.size() : 0;
    _pendientes->setText(QString::number(pendientes));
    pintarFigura(_cajaPendientes, _pendientes, QColor(pendientes > 0 ? paleta::rojo : paleta::verde));

    const bool cerrada = venta::cajaCerradaHoyPc(resumen);
    // Once today's register is closed the notes can no longer be edited.
    _observaciones->setReadOnly(cerrada);
    _observaciones->setEnabled(!cerrada);
    const QString notas = CajaDiaPc::de(_pagina).observacionesCorte;
    // Setting the text moves the cursor to the end and drops the undo history. While the user
    // types, the stored notes already equal the field, so this check leaves the cursor alone.
    if (_observaciones->text() != notas)
        _observaciones->setText(notas);
    _aviso->setVisible(cerrada);
    _textoAviso->setText(venta::avisoCorteGuardado(resumen));

    _imprimir->setEnabled(!e.imprimiendo);
    _imprimiendo->setVisible(e.imprimiendo);
    // A closed register wins over a closing in progress: if `cerrandoCaja` is still true when the
    // summary already shows the closing, the button stays disabled but its spinner goes away.
    _cerrar->setEnabled(!cerrada && !e.cerrandoCaja);
    _cerrando->setVisible(e.cerrandoCaja && !cerrada);
    // An icon set again lays the panel, and the section around it, out anew:
    // the buttons change only when what they say does, not at every key of
    // the sale search.
    const Botones botones = cerrada ? Botones::cerrada : e.cerrandoCaja ? Botones::cerrando : Botones::abierta;
    // The pair is empty until the first refresh, so that one always sets the buttons. Afterwards,
    // any text or icon that depends on something other than `imprimiendo` and `botones` would go
    // stale here unless it is added to the comparison.
    if (_botonesMostrados && _botonesMostrados->first == e.imprimiendo && _botonesMostrados->second == botones)
        return;
    _botonesMostrados.emplace(e.imprimiendo, botones);
    // The icon is removed while printing so that it does not share the button with the spinner.
    if (e.imprimiendo)
        _imprimir->setIcon(QIcon());
    else
        iconos::ponerEn(_imprimir, iconos::imprimir, QColor(paleta::azul), 18);
    // Every case sets both text and icon, because the button otherwise keeps what the previous
    // state left. After a cancelled or failed closing, for example, `abierta` has to bring back
    // the label and icon that `cerrando` replaced.
    switch (botones) {
    case Botones::cerrada:
        _cerrar->setText(QStringLiteral("Cerrada"));
        iconos::ponerEn(_cerrar, iconos::confirmar, Qt::white, 18);
        break;
    case Botones::cerrando:
        _cerrar->setText(QStringLiteral("Cerrando..."));
        _cerrar->setIcon(QIcon());
        break;
    case Botones::abierta:
        _cerrar->setText(QStringLiteral("Cerrar caja"));
        iconos::ponerEn(_cerrar, iconos::ventas, Qt::white, 18);
        break;
    }
}

// Returned without a parent; the caller places it in a layout or owns it.
QWidget *_corteCajaPcPanel(PcDashboardPage &pagina) {
    return new CorteCajaPanel(pagina);
}
