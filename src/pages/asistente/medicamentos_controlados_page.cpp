/*
 * Shows the medicine catalogue with its metric cards, filters, paged table and side panels. The
 * fixed parts are built first with a loading notice; once the catalogue has arrived, the body is
 * built and filled. Every later change of category, fraction, page, search or product list is
 * stored in a field and then goes through reconstruir(), which filters, counts pages, computes the
 * metrics and redraws the parts from those fields. A change of width goes through
 * aplicarDisposicion() instead, which redraws just the metric cards and moves the columns. Nothing
 * here writes to the catalogue or to the product list.
 */
#include "pages/asistente/medicamentos_controlados_page.h"

#include "pages/asistente/controlados_paneles.h"
#include "widgets/dashboard_kit.h"
#include "widgets/flujo.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/tabla_limitada.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace {

constexpr int kEspacio = 14;
// aplicarDisposicion() adds it twice, left and right, when it works out the width the table's card
// needs. It has to follow the padding _panel really uses, or the right column would drop under the
// table too early or too late.
constexpr int kRellenoPanel = 18; // controlados::_panel's side padding

// Takes every piece out of `caja` at once; deleted later, since a piece may
// be the button whose click is being handled.
void vaciar(QLayout *caja) {
    // takeAt() hands the item over to the caller and closes the gap, so index 0 is right on each
    // turn and null marks the empty layout. Spacers have no widget and only their item is deleted.
    // Pieces have to be added as widgets, not as nested layouts, since the widgets inside a nested
    // layout would not be found here.
    while (QLayoutItem *item = caja->takeAt(0)) {
        if (QWidget *pieza = item->widget()) {
            // A widget without a parent becomes a window of its own, so it is hidden before it is
            // detached. Detaching it now, ahead of the delayed deletion, also keeps old pieces
            // from turning up among the page's children next to their replacements.
            pieza->hide();
            pieza->setParent(nullptr);
            pieza->deleteLater();
        }
        delete item;
    }
}

// Both states have a border of the same width and the same padding, so choosing a chip changes its
// colours and not its size, and the strip does not shift. The radius of 16 goes with the height of
// 34 given in construirCuerpo().
QString estiloChip(bool elegido) {
    return elegido ? QStringLiteral("QPushButton { background: #2563EB; color: white; border: 1px solid #2563EB;"
                                    " border-radius: 16px; padding: 0 14px; font-weight: 600; }")
                   : QStringLiteral("QPushButton { background: white; color: #334155; border: 1px solid #E2E8F0;"
                                    " border-radius: 16px; padding: 0 14px; font-weight: 600; }");
}

QString estiloMini(bool elegido) {
    return elegido ? QStringLiteral("QPushButton { background: #EFF6FF; color: #2563EB; border: 1px solid #2563EB;"
                                    " border-radius: 8px; padding: 0 10px; font-weight: 700; }")
                   : QStringLiteral("QPushButton { background: white; color: #334155; border: 1px solid #E2E8F0;"
                                    " border-radius: 8px; padding: 0 10px; font-weight: 600; }");
}

// Only the unselected style has a disabled look: the arrows are never drawn as selected, and the
// numbered buttons are always enabled.
QString estiloPagina(bool elegida) {
    return elegida ? QStringLiteral("QPushButton { background: #2563EB; color: white; border: none; border-radius: 8px;"
                                    " font-weight: 700; }")
                   : QStringLiteral("QPushButton { background: white; color: #334155; border: 1px solid #E2E8F0;"
                                    " border-radius: 8px; font-weight: 600; }"
                                    " QPushButton:disabled { color: #CBD5E1; }");
}

QPushButton *botonFiltro(const QString &texto, const QString &nombre, int alto) {
    auto *boton = new QPushButton(texto);
    boton->setObjectName(nombre);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFixedHeight(alto);
    return boton;
}

QString siNo(bool valor) {
    return valor ? QStringLiteral("Si") : QStringLiteral("No");
}

// All at their widths the columns are about twice what the table's panel
// has at 1280; the category, form, concentration and origin give way first
// (the entry's dialog shows them), so the last columns stay in view.
QList<dashboard::ColumnaTabla> columnasCatalogo() {
    using dashboard::ColumnaTabla;
    using Tipo = ColumnaTabla::Tipo;
    // Builds a reader for one key of the row. The lambda keeps the bare pointer, which is fine for
    // the string literals passed below because they live as long as the program; a pointer to a
    // temporary string would dangle.
    auto campo = [](const char *clave) {
        return [clave](const Json &r) { return json::textoDe(json::campo(r, clave)); };
    };
    auto azul = [](const Json &) { return QColor(paleta::azul); };
    ColumnaTabla foto{QStringLiteral("Foto"), Tipo::Imagen, campo("imagen"), {}, {}, 70};
    // The return type is written out because the returns are braced lists, from which a lambda
    // cannot deduce one. An origin other than "global" counts as base, the same test the "Origen"
    // column makes.
    foto.sinImagen = [](const Json &r) -> std::pair<iconos::Icono, QColor> {
        if (json::textoDe(json::campo(r, "origen")) == QLatin1String("global"))
            return {iconos::imagen, QColor(paleta::azul)};
        return {iconos::medicamento, QColor(paleta::pizarra)};
    };
    // Entries are filled by position, so each {} holds the place of a field the column does not
    // use. The numbers 1 to 4 at the end follow the order in which columns give way: category,
    // form, concentration, origin. All the widths add up to 1370; without those four columns, 910
    // remain.
    return {
        foto,
        {QStringLiteral("Producto"), Tipo::Negrita, campo("producto"), {}, {}, 160},
        {QStringLiteral("Sustancia activa"), Tipo::Texto, campo("sustancia"), {}, {}, 140},
        {QStringLiteral("Concentracion"), Tipo::Texto, campo("concentracion"), {}, {}, 130, {}, 3},
        {QStringLiteral("Forma"), Tipo::Texto, campo("forma"), {}, {}, 100, {}, 2},
        {QStringLiteral("Categoria"), Tipo::Texto, campo("categoria"), {}, {}, 140, {}, 1},
        {QStringLiteral("Origen"),
         Tipo::Pill,
         [](const Json &r) {
             return json::textoDe(json::campo(r, "origen")) == QLatin1String("global") ? QStringLiteral("Global")
                                                                                       : QStringLiteral("Base");
         },
         [](const Json &r) {
             return QColor(json::textoDe(json::campo(r, "origen")) == QLatin1String("global") ? paleta::azul
                                                                                              : paleta::pizarra);
         },
         {},
         90,
         {},
         4},
        {QStringLiteral("Fraccion"), Tipo::Pill, campo("fraccion"), azul, {}, 90},
        {QStringLiteral("Requiere receta"), Tipo::Texto, campo("receta"), {}, {}, 130},
        {QStringLiteral("Controlado"), Tipo::Texto, campo("controlado"), {}, {}, 110},
        {QStringLiteral("Estado"),
         Tipo::Pill,
         campo("estado"),
         [](const Json &) { return QColor(paleta::verde); },
         {},
         120},
        {QStringLiteral("Acciones"),
         Tipo::Acciones,
         {},
         {},
         [](const Json &) {
             return QList<dashboard::AccionFila>{
                 {QStringLiteral("ver"), iconos::verClave, QColor(paleta::azul), QStringLiteral("Ver ficha")}};
         },
         90},
    };
}

// The keys have to match the ones columnasCatalogo() reads. `indice` is the entry's place within
// the shown page, not within the catalogue; the table hands it back with the row when its action
// is pressed, and it is then looked up in _filasPagina.
Json filaDe(const CatalogoMedicamento &e, int indice) {
    return Json{{"indice", indice},
                {"id", e.id},
                {"imagen", e.imagenUrl.trimmed()},
                {"origen", e.origen},
                {"producto", e.nombrePrincipal()},
                {"sustancia", e.sustancia},
                {"concentracion", e.concentracion},
                {"forma", e.forma},
                {"categoria", e.categoria},
                {"fraccion", e.fraccionCorta()},
                {"receta", siNo(e.requiereReceta)},
                {"controlado", siNo(e.controlado)},
                {"estado", e.estadoLabel()}};
}

} // namespace

// Keeps its own copy of the products, so the caller's list may change or go away without affecting
// the page. New products then have to come through actualizar().
MedicamentosControladosPage::MedicamentosControladosPage(bool embebido, const Json &productos, const QString &busqueda,
                                                         QWidget *parent)
    : QWidget(parent), _embebido(embebido), _propios(productos), _busqueda(busqueda.trimmed()) {
    construir();
}

// Reads the caller's list in place, without a copy, so that list has to outlive the page or be
// replaced through actualizar() first. A null pointer falls back to the page's own list.
MedicamentosControladosPage::MedicamentosControladosPage(bool embebido, const Json *productos, const QString &busqueda,
                                                         QWidget *parent)
    : QWidget(parent), _embebido(embebido), _productos(productos ? productos : &_propios),
      _busqueda(busqueda.trimmed()) {
    construir();
}

// Builds what can be seen before the catalogue arrives. cargar() comes last because its
// continuation uses the column and the loading panel made here.
void MedicamentosControladosPage::construir() {
    setObjectName(QStringLiteral("medicamentosControladosPage"));
    auto *exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(0, 0, 0, 0);
    _desplazable = new QScrollArea(this);
    _desplazable->setObjectName(QStringLiteral("catalogoDesplazable"));
    _desplazable->setWidgetResizable(true);
    _desplazable->setFrameShape(QFrame::NoFrame);
    // With no sideways bar, content wider than the view could not be reached. The wide parts deal
    // with that themselves: the chips scroll in their own strip, the fraction buttons wrap, and
    // the table gives up columns.
    _desplazable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *contenido = new QWidget;
    contenido->setObjectName(QStringLiteral("catalogoContenido"));
    _columna = new QVBoxLayout(contenido);
    _columna->setSpacing(kEspacio);
    _columna->addWidget(construirTitulo());
    _columna->addWidget(controlados::_securityNotice());

    _cargandoPanel = new QWidget;
    _cargandoPanel->setObjectName(QStringLiteral("catalogoCargando"));
    auto *filaCarga = new QHBoxLayout(_cargandoPanel);
    filaCarga->addStretch(1);
    filaCarga->addWidget(new IndicadorProgreso(22, QColor(paleta::azul)));
    filaCarga->addWidget(etiquetaPlana(QStringLiteral("Cargando catalogo privado Boticel..."), 14, QFont::DemiBold,
                                       QColor(paleta::textoGris)));
    filaCarga->addStretch(1);
    _columna->addWidget(controlados::_panel(_cargandoPanel, QStringLiteral("panelCargando")));
    // This stretch keeps the pieces at the top and has to stay the last item of the column,
    // because construirCuerpo() inserts the body just before it.
    _columna->addStretch(1);
    _desplazable->setWidget(contenido);
    exterior->addWidget(_desplazable);
    aplicarDisposicion();
    cargar();
}

// Each text is at once the chip's label, the end of its object name and the value given to the
// catalogue filter, so a changed word here has to be one that filtrar() knows. The order is that
// of the chips on screen.
const QStringList &MedicamentosControladosPage::categorias() {
    static const QStringList lista = {QStringLiteral("Todos"),
                                      QStringLiteral("Controlados"),
                                      QStringLiteral("Requiere receta"),
                                      QStringLiteral("Venta libre"),
                                      QStringLiteral("Antibioticos"),
                                      QStringLiteral("Analgesicos"),
                                      QStringLiteral("Gastrointestinal"),
                                      QStringLiteral("Cardiovascular"),
                                      QStringLiteral("Diabetes"),
                                      QStringLiteral("Respiratorio"),
                                      QStringLiteral("Neurologia"),
                                      QStringLiteral("Dermatologia"),
                                      QStringLiteral("Vitaminas"),
                                      QStringLiteral("Receta retenida"),
                                      QStringLiteral("Receta especial")};
    return lista;
}

// As with the categories, the text is the label, the object name's ending and the filter value.
// The list is a static built on first use, so the returned reference stays valid.
const QStringList &MedicamentosControladosPage::fracciones() {
    static const QStringList lista = {QStringLiteral("Todas"), QStringLiteral("I"),  QStringLiteral("II"),
                                      QStringLiteral("III"),   QStringLiteral("IV"), QStringLiteral("V"),
                                      QStringLiteral("VI")};
    return lista;
}

// The lower limits belong to the wider layout: 1020 is Ancha and 1019 Media, 720 is Media and 719
// Angosta.
MedicamentosControladosPage::Disposicion MedicamentosControladosPage::disposicionPara(int ancho) {
    if (ancho >= 1020)
        return Disposicion::Ancha;
    if (ancho >= 720)
        return Disposicion::Media;
    return Disposicion::Angosta;
}

// Runs as a coroutine started by construir(), which does not wait for it. Until it finishes,
// _cargado stays false and the other methods just store their values; the reconstruir() call below
// then uses whatever was stored last.
QCoro::Task<> MedicamentosControladosPage::cargar() {
    QPointer<MedicamentosControladosPage> yo(this);
    const ListaCatalogo lista = co_await CatalogoMedicamentosService::cargarBoticel();
    // The page may have been closed while the catalogue was loading. `this` would then dangle, so
    // no member may be touched before this check.
    if (!yo)
        co_return;
    _catalogo = lista;
    // Has to be set before reconstruir(), which returns at once without it. It also lets the
    // layout call at the end of construirCuerpo() draw the metric cards; those are replaced by the
    // ones reconstruir() draws right after, with the computed figures.
    _cargado = true;
    construirCuerpo();
    reconstruir();
    if (const QString aviso = CatalogoMedicamentosService::avisoCatalogo(); !aviso.isEmpty())
        _showSnack(aviso);
    // Sent last, when the table and the panels are already filled, so a listener can read the
    // finished page.
    Q_EMIT catalogoListo();
}

QWidget *MedicamentosControladosPage::construirTitulo() {
    auto *bloque = new QWidget;
    bloque->setObjectName(QStringLiteral("catalogoTitulo"));
    auto *fila = new QHBoxLayout(bloque);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    // The size given here is for the wide layout; aplicarDisposicion() sets 58 or 50 afterwards,
    // and so needs this badge to exist before its first call.
    _iconoTitulo =
        new dashboard::InsigniaIcono(iconos::farmacia, QColor(paleta::azul), QColor(paleta::azulPalido), 58, 16);
    _iconoTitulo->setObjectName(QStringLiteral("catalogoIcono"));
    fila->addWidget(_iconoTitulo, 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->setSpacing(4);
    auto *titulo =
        etiquetaRecortada(QStringLiteral("Catalogo de medicamentos"), 2, 24, QFont::Bold, QColor(paleta::textoOscuro));
    titulo->setObjectName(QStringLiteral("catalogoTituloTexto"));
    textos->addWidget(titulo);
    textos->addWidget(
        etiquetaRecortada(QStringLiteral("Base local Boticel para buscar medicamentos, receta, controlados, "
                                         "presentaciones y venta libre."),
                          0, 14, QFont::Normal, QColor(paleta::textoGris)));
    fila->addLayout(textos, 1);
    return bloque;
}

// Builds the frame of the body once, after the load. The containers stay for the life of the page;
// the reconstruir methods later change what is in them.
void MedicamentosControladosPage::construirCuerpo() {
    // The parent is the white card that _panel put around the notice. Hiding the notice alone
    // would leave an empty card on the page.
    _cargandoPanel->parentWidget()->hide();
    _cuerpo = new QWidget;
    _cuerpo->setObjectName(QStringLiteral("catalogoCuerpo"));
    auto *columna = new QVBoxLayout(_cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(kEspacio);

    auto *metricas = new QWidget;
    metricas->setObjectName(QStringLiteral("catalogoMetricas"));
    _metricasCaja = new QVBoxLayout(metricas);
    _metricasCaja->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(metricas);

    // Filters: the category chips scroll sideways; the fraction line wraps.
    auto *chips = new QWidget;
    auto *filaChips = new QHBoxLayout(chips);
    filaChips->setContentsMargins(0, 0, 0, 0);
    filaChips->setSpacing(8);
    for (const QString &categoria : categorias()) {
        auto *chip = botonFiltro(categoria, QStringLiteral("chip_") + categoria, 34);
        // `categoria` is captured by value, so each chip keeps its own text after the loop has
        // moved on.
        connect(chip, &QPushButton::clicked, this, [this, categoria] { elegirCategoria(categoria); });
        filaChips->addWidget(chip);
        // Kept so that reconstruirFiltros() can restyle the same buttons. They are not rebuilt,
        // which leaves the strip's scroll position alone when a chip is chosen.
        _chips << chip;
    }
    auto *lineaFracciones = new QWidget;
    auto *flujo = new Flujo(8, lineaFracciones);
    flujo->addWidget(etiquetaPlana(QStringLiteral("Fraccion:"), 13, QFont::Bold, QColor(paleta::textoGris)));
    for (const QString &fraccion : fracciones()) {
        auto *boton = botonFiltro(fraccion, QStringLiteral("fraccion_") + fraccion, 30);
        boton->setMinimumWidth(40);
        connect(boton, &QPushButton::clicked, this, [this, fraccion] { elegirFraccion(fraccion); });
        flujo->addWidget(boton);
        _botonesFraccion << boton;
    }
    auto *filtros = new QWidget;
    auto *columnaFiltros = new QVBoxLayout(filtros);
    columnaFiltros->setContentsMargins(0, 0, 0, 0);
    columnaFiltros->setSpacing(12);
    columnaFiltros->addWidget(new DesplazableHorizontal(chips));
    columnaFiltros->addWidget(lineaFracciones);
    columna->addWidget(controlados::_panel(filtros, QStringLiteral("panelFiltros")));

    auto *tablaYDerecha = new QWidget;
    _filaTabla = new FilaAdaptable(0, tablaYDerecha);
    _filaTabla->setEspacios(kEspacio, kEspacio);
    _filaTabla->setAlineacionFila(Qt::AlignTop);
    // The shares 7 and 3 are the source of the 10 / 7 in aplicarDisposicion(): the table's card
    // gets seven tenths of the row. If the shares change, that sum has to change too.
    _filaTabla->agregar(construirListado(), 7);
    auto *derecha = new QWidget;
    derecha->setObjectName(QStringLiteral("catalogoColumnaDerecha"));
    _columnaDerecha = new QVBoxLayout(derecha);
    _columnaDerecha->setContentsMargins(0, 0, 0, 0);
    _columnaDerecha->setSpacing(kEspacio);
    _filaTabla->agregar(derecha, 3);
    columna->addWidget(tablaYDerecha);

    auto *inferior = new QWidget;
    inferior->setObjectName(QStringLiteral("catalogoInferior"));
    _filaInferior = new FilaAdaptable(0, inferior);
    _filaInferior->setEspacios(kEspacio, kEspacio);
    _filaInferior->setAlineacionFila(Qt::AlignTop);
    _filaInferior->agregar(controlados::_informacionImportantePanel([this] { _mostrarLeyGeneral(); }), 1);
    _filaInferior->agregar(controlados::_normativaPanel([this] { _mostrarNormativaCompleta(); }), 1);
    columna->addWidget(inferior);

    // Goes in just before the closing stretch. With title, notice, loading card and stretch the
    // count is 4, so the body lands at index 3.
    _columna->insertWidget(_columna->count() - 1, _cuerpo);
    // The first call, from construir(), came before the table row and the lower row existed and
    // skipped their limits. Without this one they would have none until the width next crossed
    // into another layout.
    aplicarDisposicion();
}

QWidget *MedicamentosControladosPage::construirListado() {
    auto *cuerpo = new QWidget;
    auto *columna = new QVBoxLayout(cuerpo);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(12);
    _etiquetaFiltrados = etiquetaPlana(QString(), 13, QFont::Bold, QColor(paleta::azul));
    _etiquetaFiltrados->setObjectName(QStringLiteral("catalogoFiltrados"));
    columna->addWidget(controlados::_panelHeader(QStringLiteral("Catalogo Boticel"), _etiquetaFiltrados));

    _tabla = new dashboard::TablaLimitada(columnasCatalogo(), filasPorPagina);
    _tabla->setObjectName(QStringLiteral("catalogoTabla"));
    // The action's name is ignored because the table has just one action. The index is checked
    // against the page now held in _filasPagina, so a row that no longer fits it opens nothing.
    // verMedicamento() takes its own copy of the entry, as the list may be replaced while the
    // dialog is open.
    connect(_tabla, &dashboard::TablaLimitada::accionActivada, this, [this](const QString &, const Json &registro) {
        const auto indice = static_cast<qsizetype>(json::campo(registro, "indice").get<int>());
        if (indice >= 0 && indice < _filasPagina.size())
            verMedicamento(_filasPagina.at(indice));
    });
    columna->addWidget(_tabla);

    // The notice shown in the table's place when no entry matches. Both sit in the same column,
    // and reconstruirListado() shows one or the other.
    auto *vacio = new Tarjeta;
    vacio->setObjectName(QStringLiteral("catalogoVacio"));
    vacio->setSombra(false);
    vacio->setFondo(QColor(0xFFFFFBEB));
    vacio->setBorde(paleta::conOpacidad(QColor(paleta::ambar), 0.35));
    vacio->setRadio(14);
    auto *filaVacio = new QHBoxLayout(vacio);
    filaVacio->setContentsMargins(0, 0, 0, 0);
    filaVacio->setSpacing(12);
    filaVacio->addWidget(iconos::etiqueta(iconos::busquedaVacia, QColor(paleta::ambar), 28, vacio), 0, Qt::AlignTop);
    auto *textoVacio = etiquetaRecortada(
        QStringLiteral("No se encontro esa sustancia. Si el empaque indica control sanitario, marca el producto "
                       "manualmente y valida con el responsable sanitario."),
        0, 14, QFont::DemiBold, QColor(0xFF92400E));
    textoVacio->setObjectName(QStringLiteral("catalogoVacioTexto"));
    filaVacio->addWidget(textoVacio, 1);
    _vacio = vacio;
    columna->addWidget(_vacio);

    auto *pie = new QWidget;
    pie->setObjectName(QStringLiteral("catalogoPie"));
    auto *filaPie = new QHBoxLayout(pie);
    filaPie->setContentsMargins(0, 0, 0, 0);
    _mostrando = etiquetaPlana(QString(), 13, QFont::Normal, QColor(paleta::textoGris));
    _mostrando->setObjectName(QStringLiteral("catalogoMostrando"));
    filaPie->addWidget(_mostrando, 1);
    _paginador = new QWidget;
    _paginador->setObjectName(QStringLiteral("catalogoPaginador"));
    auto *filaPaginas = new QHBoxLayout(_paginador);
    filaPaginas->setContentsMargins(0, 0, 0, 0);
    filaPaginas->setSpacing(6);
    filaPie->addWidget(_paginador);
    columna->addWidget(pie);
    return controlados::_panel(cuerpo, QStringLiteral("panelListado"));
}

// Acts only when the width crosses into another layout, since applying one rebuilds the metric
// cards, which would be wasteful at each step of a drag. Within a layout the adaptable rows handle
// the width on their own.
void MedicamentosControladosPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (disposicionPara(width()) != _disposicion)
        aplicarDisposicion();
}

// Also called before the body exists, hence the checks on the two rows. _tabla needs no check of
// its own: construirCuerpo() makes it right after _filaTabla and before calling this.
void MedicamentosControladosPage::aplicarDisposicion() {
    _disposicion = disposicionPara(width());
    const bool ancha = _disposicion == Disposicion::Ancha;
    const int margen = ancha ? 26 : 16;
    _columna->setContentsMargins(margen, 20, margen, 24);
    _iconoTitulo->setFixedSize(ancha ? 58 : 50, ancha ? 58 : 50);
    // Side by side only while the table's panel holds the columns that never
    // give way; otherwise the right column goes under the table.
    if (_filaTabla)
        _filaTabla->setCorte(ancha ? (_tabla->anchoImprescindible() + 2 * kRellenoPanel) * 10 / 7 + kEspacio : INT_MAX);
    if (_filaInferior)
        _filaInferior->setCorte(ancha ? 0 : INT_MAX);
    if (_cargado)
        reconstruirMetricas();
}

void MedicamentosControladosPage::actualizar(const Json &productos, const QString &busqueda) {
    // The same address means the caller changed the shared list in place, so it is read again
    // without a copy. Any other list is copied, and from then on the page reads its own copy and
    // no longer the list given at construction.
    if (&productos != _productos) {
        _propios = productos;
        _productos = &_propios;
    }
    _busqueda = busqueda.trimmed();
    // Before the load there is nothing to redraw; the stored values are used when cargar()
    // finishes. _pagina is left as it is, unlike when a category or fraction is chosen.
    if (_cargado)
        reconstruir();
}

// Does not redraw: the function is first asked at the next reconstruir(). `lista` is only compared
// by address, never read through this pointer.
void MedicamentosControladosPage::usarPendientesDe(const Json *lista,
                                                   std::function<std::vector<std::size_t>()> pendientes) {
    _listaDePendientes = lista;
    _pendientesDe = std::move(pendientes);
}

void MedicamentosControladosPage::actualizarBusqueda(const QString &busqueda) {
    _busqueda = busqueda.trimmed();
    if (_cargado)
        reconstruir();
}

void MedicamentosControladosPage::elegirCategoria(const QString &categoria) {
    _categoria = categoria;
    // A new filter starts at its first page; the old page number would point into a different
    // list.
    _pagina = 0;
    reconstruir();
}

void MedicamentosControladosPage::elegirFraccion(const QString &fraccion) {
    _fraccion = fraccion;
    _pagina = 0;
    reconstruir();
}

// Takes any number; reconstruir() holds the page shown within the range.
void MedicamentosControladosPage::irAPagina(int pagina) {
    _pagina = pagina;
    reconstruir();
}

// The order matters. The filtered list gives the page count, the count limits the page, and the
// drawing methods after that read the results from the fields, not from parameters.
void MedicamentosControladosPage::reconstruir() {
    if (!_cargado)
        return;
    _filtrados = CatalogoMedicamentosService::filtrar(_catalogo, _busqueda, _categoria, _fraccion);
    const int total = static_cast<int>(_filtrados.size());
    // Division rounded up, and at least one page so the page buttons have something to show. With
    // 10 rows a page, 23 matches give (23 + 9) / 10 = 3, and none give 0, raised to 1.
    _paginas = std::max(1, (total + filasPorPagina - 1) / filasPorPagina);
    // The field keeps its value; only the page shown is held within the count.
    _paginaMostrada = total == 0 ? 0 : std::clamp(_pagina, 0, _paginas - 1);
    std::optional<std::vector<std::size_t>> pendientes;
    // The function's answer belongs to one particular list, so it is used only while the page
    // reads that very list. After actualizar() has switched to a copy the addresses differ, and
    // the metrics get an empty optional instead.
    if (_pendientesDe && _productos == _listaDePendientes)
        pendientes = _pendientesDe();
    _metricas = ControladosMetrics::fromCatalogo(_catalogo, *_productos, std::move(pendientes));
    reconstruirMetricas();
    reconstruirFiltros();
    reconstruirListado();
    reconstruirColumnaDerecha();
}

// Uses the figures already in _metricas and computes none, which is why a change of layout can
// call it by itself.
void MedicamentosControladosPage::reconstruirMetricas() {
    vaciar(_metricasCaja);
    struct Metrica {
        QString valor;
        const char *etiqueta;
        const char *caption;
        iconos::Icono icono;
        QRgb color;
    };
    const Metrica tarjetas[] = {
        {QString::number(_metricas.totalCatalogo), "Catalogo Boticel", "Base + global", iconos::medicamento,
         0xFF059669},
        {QString::number(_metricas.totalControlados), "Controlados", "Requieren validar", iconos::catalogo, 0xFFF59E0B},
        {QString::number(_metricas.totalRequierenReceta), "Requieren receta", "Sugerido por base", iconos::documento,
         0xFF9333EA},
        {QString::number(_metricas.totalVentaLibre), "Venta libre", "Validar fraccion", iconos::storefront, 0xFF059669},
        {_metricas.ultimaActualizacionLabel(), "Ultima actualizacion", "Base local", iconos::calendario, 0xFF2563EB},
    };
    // The five cards make one row in the wide layout, rows of 3 and 2 in the middle one, and rows
    // of 2, 2 and 1 in the narrow one.
    const int columnas = _disposicion == Disposicion::Ancha ? 5 : _disposicion == Disposicion::Media ? 3 : 2;
    auto *rejilla = new QWidget;
    rejilla->setObjectName(QStringLiteral("catalogoRejillaMetricas"));
    CuadriculaAdaptable::Medidas medidas;
    medidas.aspecto = 1.9;
    medidas.aspectoUnaColumna = 1.9;
    medidas.espacio = 12;
    medidas.maximoColumnas = columnas;
    // Ignores the width it is given, so the grid always follows the page's layout and not a rule
    // of its own.
    medidas.columnas = [columnas](int) { return columnas; };
    auto *cuadricula = new CuadriculaAdaptable(medidas, rejilla);
    for (const Metrica &t : tarjetas) {
        auto *tarjeta = new dashboard::MetricCard(t.icono, QString::fromUtf8(t.etiqueta), t.valor,
                                                  QString::fromUtf8(t.caption), QColor(t.color), QString());
        tarjeta->setObjectName(QStringLiteral("metricaCatalogo"));
        // Five in a row leave a label less than its line at 1280; the card has room for two.
        tarjeta->etiqueta()->setMaxLineas(2);
        cuadricula->addWidget(tarjeta);
    }
    _metricasCaja->addWidget(rejilla);
}

void MedicamentosControladosPage::reconstruirFiltros() {
    // The chosen button is found by its text, so the label has to stay equal to the filter value.
    // as_const keeps the loop from detaching the shared list.
    for (QPushButton *chip : std::as_const(_chips))
        chip->setStyleSheet(estiloChip(chip->text() == _categoria));
    for (QPushButton *boton : std::as_const(_botonesFraccion))
        boton->setStyleSheet(estiloMini(boton->text() == _fraccion));
}

void MedicamentosControladosPage::reconstruirListado() {
    const int total = static_cast<int>(_filtrados.size());
    const int inicio = _paginaMostrada * filasPorPagina;
    // _filasPagina is replaced together with the table's rows because `indice` points into it. The
    // page was held in range, so this comes out empty only when nothing matched; mid() also copes
    // with a last page that is not full.
    _filasPagina = _filtrados.mid(inicio, filasPorPagina);
    Json filas = Json::array();
    for (qsizetype i = 0; i < _filasPagina.size(); ++i)
        filas.push_back(filaDe(_filasPagina.at(i), static_cast<int>(i)));
    _tabla->mostrar(filas);
    _tabla->setVisible(!_filasPagina.isEmpty());
    _vacio->setVisible(_filasPagina.isEmpty());
    _etiquetaFiltrados->setText(QString::number(total) + QStringLiteral(" filtrados"));
    reconstruirPaginador(total, static_cast<int>(_filasPagina.size()), inicio);
}

// The text counts from 1 while pages and `inicio` count from 0. On page index 2 with 10 rows a
// page and 23 matches, `inicio` is 20 and 3 rows are shown, which reads "Mostrando 21 a 23 de 23
// resultados". Without rows both ends are 0.
void MedicamentosControladosPage::reconstruirPaginador(int total, int filas, int inicio) {
    const int a = filas > 0 ? inicio + 1 : 0;
    const int b = filas > 0 ? inicio + filas : 0;
    _mostrando->setText(QStringLiteral("Mostrando %1 a %2 de %3 resultados").arg(a).arg(b).arg(total));

    QLayout *fila = _paginador->layout();
    vaciar(fila);
    const int pagina = _paginaMostrada;
    auto agregar = [this, fila](const QString &texto, const QString &nombre, bool elegida, bool habilitada,
                                int destino) {
        auto *boton = new QPushButton(texto);
        boton->setObjectName(nombre);
        boton->setFixedSize(28, 28);
        boton->setCursor(Qt::PointingHandCursor);
        boton->setEnabled(habilitada);
        boton->setStyleSheet(estiloPagina(elegida));
        // The target is fixed when the button is made. That holds because each page change
        // rebuilds all the buttons.
        connect(boton, &QPushButton::clicked, this, [this, destino] { irAPagina(destino); });
        fila->addWidget(boton);
    };
    // On the first page the target would be -1, but the button is then disabled; the same goes for
    // the next arrow on the last page.
    agregar(QStringLiteral("<"), QStringLiteral("paginaAnterior"), false, pagina > 0, pagina - 1);
    const int cuantos = std::min(3, _paginas);
    // Keeps the current page in the middle of up to three numbers, except at the ends. With 6
    // pages, index 0 gives 1 2 3, index 3 gives 3 4 5 and index 5 gives 4 5 6. With fewer than
    // three pages the second term is negative and the start is held at 0.
    const int primera = std::max(0, std::min(pagina - 1, _paginas - 3));
    for (int p = primera; p < primera + cuantos; ++p)
        agregar(QString::number(p + 1), QStringLiteral("pagina_%1").arg(p + 1), p == pagina, true, p);
    agregar(QStringLiteral(">"), QStringLiteral("paginaSiguiente"), false, pagina < _paginas - 1, pagina + 1);
}

// Rebuilt whole on each reconstruir(), because the panels take their data when they are made. The
// first callback answers a decision on a pending product, the second opens the explanatory dialog.
void MedicamentosControladosPage::reconstruirColumnaDerecha() {
    vaciar(_columnaDerecha);
    _columnaDerecha->addWidget(controlados::_pendientesPanel(
        _metricas.pendientesIa, [this] { _showActionSnack(); }, [this] { _mostrarPendientesIa(); }));
    _columnaDerecha->addWidget(controlados::_fraccionesPanel(_metricas.fracciones, _metricas.totalCatalogo));
}

void MedicamentosControladosPage::_showSnack(const QString &texto) {
    SnackBar::showOn(this, texto);
}

// No server route takes the decision yet, so nothing is sent and the product
// stays pending; the message must not say otherwise.
void MedicamentosControladosPage::_showActionSnack() {
    _showSnack(textoDecisionPendiente());
}

QString MedicamentosControladosPage::textoDecisionPendiente() {
    return QStringLiteral("La decision aun no se registra: la revision del catalogo todavia no se puede enviar desde "
                          "Boticel PC. El producto sigue pendiente.");
}

// The entry comes by value because a coroutine keeps its parameters in its own frame: the copy
// lasts until the dialog closes, whatever happens to the page's lists in the meantime.
QCoro::Task<> MedicamentosControladosPage::verMedicamento(CatalogoMedicamento e) {
    using controlados::FilaDialogo;
    QList<FilaDialogo> filas;
    if (!e.imagenUrl.isEmpty())
        filas.push_back({QString(), QString(), e.imagenUrl});
    filas.push_back({QStringLiteral("Origen"), e.origen == QLatin1String("global")
                                                   ? QStringLiteral("Catalogo global aprobado")
                                                   : QStringLiteral("Catalogo base")});
    filas.push_back({QStringLiteral("Sustancia"), e.sustancia});
    // Picture and laboratory are left out when empty. The other rows always appear, so an empty
    // value there shows as still to be filled in.
    if (!e.laboratorio.isEmpty())
        filas.push_back({QStringLiteral("Laboratorio"), e.laboratorio});
    filas.push_back({QStringLiteral("Concentracion"), e.concentracion});
    filas.push_back({QStringLiteral("Forma"), e.forma});
    filas.push_back({QStringLiteral("Via"), e.via});
    filas.push_back({QStringLiteral("Categoria"), e.categoria});
    filas.push_back({QStringLiteral("Subcategoria"), e.subcategoria});
    filas.push_back({QStringLiteral("Requiere receta"), siNo(e.requiereReceta)});
    filas.push_back({QStringLiteral("Controlado"), siNo(e.controlado)});
    filas.push_back({QStringLiteral("Fraccion"), e.fraccion});
    filas.push_back({QStringLiteral("Estado"), e.estadoLabel()});
    filas.push_back({QStringLiteral("Descripcion"), e.descripcion});

    QPointer<MedicamentosControladosPage> yo(this);
    const QString fuente = e.fuente;
    // The button is disabled when the entry has no source. The action holds a guarded pointer and
    // its own copy of the text, so copying works without the page and only the message depends on
    // it.
    controlados::AccionDialogo copiar{QStringLiteral("Copiar fuente"), QStringLiteral("copiarFuente"), iconos::copiar,
                                      !fuente.isEmpty(), [yo, fuente] {
                                          QGuiApplication::clipboard()->setText(fuente);
                                          if (yo)
                                              yo->_showSnack(QStringLiteral("Fuente copiada."));
                                      }};
    QList<controlados::AccionDialogo> acciones{copiar};
    co_await controlados::_showCatalogDialog(this, std::move(filas), iconos::farmacia, e.nombrePrincipal(),
                                             std::move(acciones));
}

// Shows fixed text on what the section is for; it does not read the pending products, which are in
// the right column's panel.
QCoro::Task<> MedicamentosControladosPage::_mostrarPendientesIa() {
    QList<controlados::FilaDialogo> filas{
        {QStringLiteral("Uso"), QStringLiteral("Aqui apareceran los medicamentos capturados con foto, etiqueta o IA "
                                               "que necesitan aprobacion de soporte ZQ.")},
        {QStringLiteral("Acciones"), QStringLiteral("Aprobar, editar, rechazar o marcar duplicado antes de publicarlo "
                                                    "en el catalogo global.")}};
    co_await controlados::_showCatalogDialog(this, std::move(filas), iconos::pendientes,
                                             QStringLiteral("Pendientes de validacion IA"));
}

// Fixed reference text with no actions, so the dialog has just its closing button.
QCoro::Task<> MedicamentosControladosPage::_mostrarNormativaCompleta() {
    QList<controlados::FilaDialogo> filas{
        {QStringLiteral("Ley General de Salud"),
         QStringLiteral("Articulos 226, 227, 228 y capitulos de estupefacientes y psicotropicos.")},
        {QStringLiteral("Reglamento de Insumos para la Salud"),
         QStringLiteral("Farmacias, guarda, custodia, receta especial, libros y controles sanitarios.")},
        {QStringLiteral("COFEPRIS"),
         QStringLiteral("Lineamientos y tramites para estupefacientes, psicotropicos y sustancias quimicas.")},
        {QStringLiteral("NOM-059-SSA1-2015"),
         QStringLiteral("Buenas practicas y manejo seguro de insumos clasificados como controlados.")}};
    co_await controlados::_showCatalogDialog(this, std::move(filas), iconos::listaRevision,
                                             QStringLiteral("Normativa aplicable"));
}

QCoro::Task<> MedicamentosControladosPage::_mostrarLeyGeneral() {
    QList<controlados::FilaDialogo> filas{
        {QStringLiteral("Articulo 226"), QStringLiteral("Referencia para fracciones de venta/suministro y receta. "
                                                        "Validar siempre con responsable sanitario.")},
        {QStringLiteral("Aviso"), QStringLiteral("Boticel ayuda a clasificar, pero no sustituye autorizacion legal ni "
                                                 "criterio profesional.")}};
    QPointer<MedicamentosControladosPage> yo(this);
    controlados::AccionDialogo copiar{
        QStringLiteral("Copiar liga"), QStringLiteral("copiarLiga"), iconos::copiar, true, [yo] {
            // Puts the address on the clipboard and opens no browser. The constant is plain ASCII,
            // so fromLatin1 gives it back unchanged.
            QGuiApplication::clipboard()->setText(QString::fromLatin1(controlados::ligaLeyGeneral));
            if (yo)
                yo->_showSnack(QStringLiteral("Liga de Ley General de Salud copiada."));
        }};
    QList<controlados::AccionDialogo> acciones{copiar};
    co_await controlados::_showCatalogDialog(this, std::move(filas), iconos::documento,
                                             QStringLiteral("Ley General de Salud"), std::move(acciones));
}
