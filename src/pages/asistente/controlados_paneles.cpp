/*
 * Builds the panels of a page about controlled products, and a dialog of labelled rows and images.
 * Private helpers make the small parts, such as buttons, dotted lines and columns; the panel
 * functions arrange them and wrap them with _panel in a card of one look, headed by _panelHeader.
 * Data come in as lists and are drawn once, so new data need a new panel. Most widgets start
 * without a parent and get one when a layout takes them, which leaves a returned panel for the
 * caller to place. Clicks go out through the callbacks passed in.
 */
#include "pages/asistente/controlados_paneles.h"

#include "widgets/dialogo_modal.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/imagen_red.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>
#include <numbers>

namespace controlados {

namespace {

constexpr int kEspacio = 14;

// Without a parent the button belongs to nobody until a layout takes it, as happens when the
// panels below put it in a column.
QPushButton *botonTexto(const QString &texto, const QString &nombre, QWidget *parent = nullptr) {
    auto *boton = new QPushButton(texto, parent);
    boton->setObjectName(nombre);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setMinimumHeight(36);
    boton->setStyleSheet(QStringLiteral("QPushButton { background: #EFF6FF; color: #2563EB; border: 1px solid #BFDBFE;"
                                        " border-radius: 10px; padding: 0 14px; font-weight: 600; }"));
    return boton;
}

// Top alignment keeps the dot at the start of the text when that wraps to several lines. A 10
// pixel square with a 5 pixel radius comes out as a circle.
QWidget *puntoYTexto(const QColor &color, QWidget *texto) {
    auto *fila = new QWidget;
    auto *disposicion = new QHBoxLayout(fila);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(10);
    auto *punto = new QLabel;
    punto->setFixedSize(10, 10);
    punto->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(color.name()));
    disposicion->addWidget(punto, 0, Qt::AlignTop);
    disposicion->addWidget(texto, 1);
    return fila;
}

// _InfoLine: a coloured dot before a text.
QWidget *lineaInfo(QRgb color, const QString &texto) {
    auto *etiqueta = etiquetaRecortada(texto, 0, 13, QFont::Normal, QColor(0xFF334155));
    etiqueta->setObjectName(QStringLiteral("lineaInfo"));
    return puntoYTexto(QColor(color), etiqueta);
}

// _CountBadge.
QLabel *insigniaCuenta(int cuenta) {
    auto *insignia = etiquetaPlana(QString::number(cuenta), 12, QFont::Bold, QColor(paleta::blanco));
    insignia->setObjectName(QStringLiteral("pendientesCuenta"));
    insignia->setAlignment(Qt::AlignCenter);
    insignia->setMinimumWidth(28);
    insignia->setStyleSheet(
        QStringLiteral("background: #2563EB; color: white; border-radius: 11px; padding: 2px 8px;"));
    return insignia;
}

// _ConfirmButton: a 24 px tinted icon button.
QPushButton *botonConfirmar(iconos::Icono icono, QRgb color, const QString &nombre, const QString &texto) {
    // The icon is a character drawn with the icon font set below, so the tool tip and the
    // accessible name are what say in words what the button does.
    auto *boton = new QPushButton(icono.texto());
    boton->setObjectName(nombre);
    boton->setToolTip(texto);
    boton->setAccessibleName(texto);
    boton->setFixedSize(24, 24);
    boton->setCursor(Qt::PointingHandCursor);
    boton->setFont(iconos::fuente(16));
    const QColor c(color);
    // The background is the icon's own colour at alpha 30 of 255, about 12 %: for 0xFF2563EB the
    // rule would read rgba(37, 99, 235, 30). The arg calls fill the placeholders in order, so
    // their order has to stay.
    boton->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: rgba(%2, %3, %4, 30); border: none;"
                                        " border-radius: 6px; }")
                             .arg(c.name())
                             .arg(c.red())
                             .arg(c.green())
                             .arg(c.blue()));
    return boton;
}

// Stacks the pieces in list order and takes them over as children, so a piece can be in one column
// only.
QWidget *columna(const QList<QWidget *> &piezas, int espacio) {
    auto *contenedor = new QWidget;
    auto *disposicion = new QVBoxLayout(contenedor);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(espacio);
    for (QWidget *pieza : piezas)
        disposicion->addWidget(pieza);
    return contenedor;
}

// The image and the broken-image icon share a frame of fixed height and take turns being visible,
// so a failed load does not change the height of the row.
QWidget *imagenDialogo(const QString &direccion) {
    auto *marco = new QWidget;
    marco->setObjectName(QStringLiteral("dialogoImagen"));
    marco->setFixedHeight(150);
    auto *disposicion = new QVBoxLayout(marco);
    disposicion->setContentsMargins(0, 0, 0, 0);
    auto *imagen = new ImagenRed(marco);
    imagen->setAjuste(ImagenRed::Ajuste::Contener);
    imagen->setRadio(12);
    auto *rota = iconos::etiqueta(iconos::imagenRota, QColor(paleta::textoGris), 40, marco);
    rota->setObjectName(QStringLiteral("dialogoImagenRota"));
    rota->setAlignment(Qt::AlignCenter);
    rota->hide();
    disposicion->addWidget(imagen);
    disposicion->addWidget(rota);
    // This also covers a later recovery: any state but Fallida brings the image back. The frame is
    // the context object, so the connection ends with it, and the two captured pointers, its
    // children, are not used after that.
    QObject::connect(imagen, &ImagenRed::estadoCambiado, marco, [imagen, rota](ImagenRed::Estado estado) {
        const bool fallida = estado == ImagenRed::Estado::Fallida;
        imagen->setVisible(!fallida);
        rota->setVisible(fallida);
    });
    // Set after the connection is made, so that a state change raised while the address is being
    // set is not missed.
    imagen->setUrl(QUrl(direccion));
    return marco;
}

// _DialogInfoRow.
QWidget *filaDialogo(const QString &etiqueta, const QString &valor) {
    auto *caja = new Tarjeta;
    caja->setObjectName(QStringLiteral("filaDialogo"));
    caja->setFondo(QColor(paleta::fondoClaro));
    caja->setBorde(QColor(paleta::borde));
    caja->setRadio(12);
    caja->setSombra(false);
    caja->setRelleno(12, 10);
    auto *disposicion = new QVBoxLayout(caja);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->setSpacing(4);
    auto *titulo = etiquetaRecortada(etiqueta, 2, 12, QFont::DemiBold, QColor(paleta::textoGris));
    titulo->setObjectName(QStringLiteral("filaDialogoEtiqueta"));
    // An empty value is shown as still to be completed instead of leaving a bare label; a value of
    // spaces is not empty and is passed on as it is.
    auto *texto = etiquetaRecortada(valor.isEmpty() ? QStringLiteral("Por completar") : valor, 0, 14, QFont::Normal,
                                    QColor(paleta::textoOscuro));
    texto->setObjectName(QStringLiteral("filaDialogoValor"));
    disposicion->addWidget(titulo);
    disposicion->addWidget(texto);
    return caja;
}

} // namespace

// A fixed notice that depends on no data. It is built without a parent, so the caller has to place
// it in a layout.
QWidget *_securityNotice() {
    const QColor ambar(paleta::ambar);
    auto *aviso = new Tarjeta;
    aviso->setObjectName(QStringLiteral("avisoSeguridad"));
    aviso->setFondo(QColor(0xFFFFFBEB));
    aviso->setBorde(paleta::conOpacidad(ambar, 0.45));
    aviso->setRadio(16);
    aviso->setSombra(false);
    aviso->setRelleno(16, 14);
    auto *fila = new QHBoxLayout(aviso);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(iconos::etiqueta(iconos::seguridad, ambar, 24, aviso), 0, Qt::AlignTop);
    auto *titulo =
        etiquetaRecortada(QStringLiteral("Aviso de seguridad Boticel"), 2, 15, QFont::Bold, QColor(0xFF92400E));
    auto *texto = etiquetaRecortada(
        QStringLiteral("Este catalogo privado es una referencia interna de Boticel para apoyar a ZQ IA y al personal. "
                       "No se exporta desde la app. Verifica siempre receta, sustancia activa, presentacion, fraccion, "
                       "registro sanitario, lote, caducidad y normativa vigente con el responsable sanitario antes de "
                       "vender, negar o reclasificar un producto. Boticel no sustituye criterio profesional ni "
                       "autorizacion legal."),
        0, 13, QFont::Normal, QColor(0xFF78350F));
    texto->setObjectName(QStringLiteral("avisoSeguridadTexto"));
    fila->addWidget(columna({titulo, texto}, 4), 1);
    return aviso;
}

// The panels below all go through here, which keeps radius, border, shadow and padding the same; a
// change here shows in all of them. The name goes on the card itself, and contenido becomes its
// child.
Tarjeta *_panel(QWidget *contenido, const QString &nombre) {
    auto *panel = new Tarjeta;
    panel->setObjectName(nombre);
    panel->setRadio(18);
    panel->setBorde(QColor(paleta::borde));
    panel->setSombra(true);
    panel->setRelleno(18, 16);
    auto *disposicion = new QVBoxLayout(panel);
    disposicion->setContentsMargins(0, 0, 0, 0);
    disposicion->addWidget(contenido);
    return panel;
}

QWidget *_panelHeader(const QString &titulo, QWidget *derecha) {
    auto *encabezado = new QWidget;
    auto *fila = new QHBoxLayout(encabezado);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(10);
    auto *texto = etiquetaRecortada(titulo, 2, 16, QFont::Bold, QColor(paleta::textoOscuro));
    texto->setObjectName(QStringLiteral("panelTitulo"));
    fila->addWidget(texto, 1);
    // derecha may be null, and then the title has the whole width; otherwise the stretch on the
    // title pushes the extra widget to the far end.
    if (derecha)
        fila->addWidget(derecha, 0, Qt::AlignVCenter);
    return encabezado;
}

// The arcs are worked out once here, so a chart does not follow later changes of the list. total
// is only written in the middle; it is not compared with the sum of the fractions.
DonutChart::DonutChart(const QList<FractionData> &fracciones, int total, QWidget *parent)
    : QWidget(parent), _arcos(_arcosDona(fracciones)), _centro(QString::number(total)) {
    setObjectName(QStringLiteral("donaFracciones"));
    setFixedSize(116, 116);
}

void DonutChart::paintEvent(QPaintEvent *) {
    QPainter pintor(this);
    pintor.setRenderHint(QPainter::Antialiasing);
    // A pen stroke is centred on its path, so half of grosorDona falls outside this rectangle;
    // margenDona has to cover that half or the widget's edge cuts the ring.
    const QRectF anillo = QRectF(rect()).adjusted(margenDona, margenDona, -margenDona, -margenDona);
    // Qt counts sixteenths of a degree, counter-clockwise from three o'clock.
    constexpr double dieciseisavos = 180.0 * 16 / std::numbers::pi;
    for (const ArcoDona &arco : _arcos) {
        QPen pluma{QColor(arco.color)};
        pluma.setWidthF(grosorDona);
        // Round caps reach half a pen width past each end, so an arc looks longer than its
        // barrido.
        pluma.setCapStyle(Qt::RoundCap);
        pintor.setPen(pluma);
        // The arcs are in radians running clockwise, and the minus signs turn them to Qt's
        // direction. A start of -π/2 becomes 1440 sixteenths, which is 90 degrees or twelve
        // o'clock; a sweep of π becomes -2880, half a turn clockwise. Rounding instead of cutting
        // keeps each figure within half a sixteenth.
        pintor.drawArc(anillo, static_cast<int>(std::lround(-arco.inicio * dieciseisavos)),
                       static_cast<int>(std::lround(-arco.barrido * dieciseisavos)));
    }
    QFont fuente = font();
    fuente.setPixelSize(20);
    fuente.setWeight(QFont::Bold);
    pintor.setFont(fuente);
    pintor.setPen(QColor(paleta::textoOscuro));
    pintor.drawText(rect(), Qt::AlignCenter, _centro);
}

// Gives one of two bodies under the same heading, depending on whether the list is empty. Both
// callbacks must hold a function: the clicks call them without a test, and an empty std::function
// throws when called.
QWidget *_pendientesPanel(const QList<PendienteIa> &pendientes, const std::function<void()> &accion,
                          const std::function<void()> &verTodos) {
    QList<QWidget *> piezas;
    piezas << _panelHeader(QStringLiteral("Pendientes de validacion IA"),
                           insigniaCuenta(static_cast<int>(pendientes.size())));
    // With nothing pending the badge reads 0, a green note takes the place of the rows, and the
    // early return leaves out the button for seeing all.
    if (pendientes.isEmpty()) {
        auto *vacio = new Tarjeta;
        vacio->setObjectName(QStringLiteral("sinPendientesIa"));
        vacio->setFondo(QColor(0xFFECFDF5));
        vacio->setBorde(QColor(0xFFA7F3D0));
        vacio->setRadio(12);
        vacio->setSombra(false);
        vacio->setRelleno(12, 10);
        auto *fila = new QHBoxLayout(vacio);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->addWidget(iconos::etiqueta(iconos::aprobado, QColor(paleta::verde), 18, vacio), 0, Qt::AlignTop);
        fila->addWidget(
            etiquetaRecortada(QStringLiteral("Sin productos pendientes de validacion IA en el inventario actual."), 0,
                              13, QFont::DemiBold, QColor(0xFF065F46)),
            1);
        piezas << vacio;
        return _panel(columna(piezas, 12), QStringLiteral("panelPendientes"));
    }
    for (const PendienteIa &pendiente : pendientes) {
        auto *fila = new QWidget;
        fila->setObjectName(QStringLiteral("filaPendiente"));
        auto *disposicion = new QHBoxLayout(fila);
        disposicion->setContentsMargins(0, 0, 0, 0);
        disposicion->setSpacing(8);
        auto *nombre = etiquetaRecortada(pendiente.nombre, 1, 14, QFont::DemiBold, QColor(paleta::textoOscuro));
        nombre->setObjectName(QStringLiteral("pendienteNombre"));
        auto *coincide = etiquetaRecortada(QStringLiteral("Coincide: ") + pendiente.coincidencia, 1, 12, QFont::Normal,
                                           QColor(paleta::textoGris));
        coincide->setObjectName(QStringLiteral("pendienteCoincide"));
        disposicion->addWidget(columna({nombre, coincide}, 2), 1);
        auto *confianza = etiquetaPlana(pendiente.confianzaTexto, 13, QFont::Bold, QColor(paleta::azul));
        confianza->setObjectName(QStringLiteral("pendienteConfianza"));
        disposicion->addWidget(confianza);
        auto *aprobar = botonConfirmar(iconos::confirmar, paleta::verde, QStringLiteral("pendienteAprobar"),
                                       QStringLiteral("Aprobar"));
        auto *rechazar = botonConfirmar(iconos::limpiar, paleta::rojo, QStringLiteral("pendienteRechazar"),
                                        QStringLiteral("Rechazar"));
        // The callback is copied into the lambda, since a reference could dangle by the time of a
        // click, long after this function has returned. The button is its own context object, so
        // the connection goes away with it.
        QObject::connect(aprobar, &QPushButton::clicked, aprobar, [accion] { accion(); });
        QObject::connect(rechazar, &QPushButton::clicked, rechazar, [accion] { accion(); });
        disposicion->addWidget(aprobar);
        disposicion->addWidget(rechazar);
        piezas << fila;
    }
    auto *todos = botonTexto(QStringLiteral("Ver todos"), QStringLiteral("pendientesVerTodos"));
    QObject::connect(todos, &QPushButton::clicked, todos, [verTodos] { verTodos(); });
    piezas << todos;
    return _panel(columna(piezas, 12), QStringLiteral("panelPendientes"));
}

// The ring and the legend are made from the same list, the legend in its order and with each
// fraction's colour. An empty list leaves the total in the middle and no legend lines.
QWidget *_fraccionesPanel(const QList<FractionData> &fracciones, int totalCatalogo) {
    auto *cuerpo = new QWidget;
    auto *fila = new QHBoxLayout(cuerpo);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(16);
    fila->addWidget(new DonutChart(fracciones, totalCatalogo), 0, Qt::AlignTop);
    QList<QWidget *> leyenda;
    for (const FractionData &f : fracciones) {
        auto *linea = new QWidget;
        linea->setObjectName(QStringLiteral("leyendaFraccion"));
        auto *disposicion = new QHBoxLayout(linea);
        disposicion->setContentsMargins(0, 0, 0, 0);
        auto *etiqueta = etiquetaRecortada(f.etiqueta, 1, 13, QFont::Normal, QColor(0xFF334155));
        etiqueta->setObjectName(QStringLiteral("leyendaEtiqueta"));
        auto *cantidad = etiquetaPlana(QString::number(f.cantidad), 13, QFont::Bold, QColor(paleta::textoOscuro));
        cantidad->setObjectName(QStringLiteral("leyendaCantidad"));
        disposicion->addWidget(puntoYTexto(QColor(f.color), etiqueta), 1);
        disposicion->addWidget(cantidad);
        leyenda << linea;
    }
    fila->addWidget(columna(leyenda, 6), 1);
    return _panel(columna({_panelHeader(QStringLiteral("Clasificacion por fraccion")), cuerpo}, 12),
                  QStringLiteral("panelFracciones"));
}

// The wording and the dot colours are fixed; the caller decides only what the button does. verLey
// must hold a function, since the click calls it without a test.
QWidget *_informacionImportantePanel(const std::function<void()> &verLey) {
    auto *ley = botonTexto(QStringLiteral("Ver Ley General de Salud, articulo 226"), QStringLiteral("verLeyGeneral"));
    QObject::connect(ley, &QPushButton::clicked, ley, [verLey] { verLey(); });
    return _panel(
        columna({_panelHeader(QStringLiteral("Informacion importante")),
                 lineaInfo(0xFF2563EB, QStringLiteral("La venta de productos controlados sin receta o permiso "
                                                      "aplicable puede generar sanciones administrativas y penales.")),
                 lineaInfo(0xFF059669, QStringLiteral("Asegurate de cumplir con Ley General de Salud, Reglamento de "
                                                      "Insumos para la Salud, COFEPRIS y procedimientos internos.")),
                 lineaInfo(0xFFF59E0B, QStringLiteral("Verifica empaque, lote, caducidad, receta, registro sanitario "
                                                      "y libro o sistema de control antes de surtir.")),
                 ley},
                12),
        QStringLiteral("panelInformacion"));
}

QWidget *_normativaPanel(const std::function<void()> &verNormativa) {
    struct Entrada {
        iconos::Icono icono;
        const char *titulo;
        const char *texto;
    };
    // A new row in this table adds an entry to the panel with no other change, as the loop below
    // takes icon, title and text from it.
    const Entrada entradas[] = {
        {iconos::documento, "Ley General de Salud",
         "Articulos 226, 227, 228 y capitulos de estupefacientes y psicotropicos."},
        {iconos::articulo, "Reglamento de Insumos para la Salud",
         "Articulos sobre farmacias, guarda, custodia, receta especial y libros de control."},
        {iconos::listaRevision, "NOM-059-SSA1-2015",
         "Buenas practicas y manejo seguro de insumos clasificados como controlados."},
    };
    QList<QWidget *> piezas{_panelHeader(QStringLiteral("Normativa aplicable"))};
    for (const Entrada &entrada : entradas) {
        auto *fila = new QWidget;
        fila->setObjectName(QStringLiteral("entradaNormativa"));
        auto *disposicion = new QHBoxLayout(fila);
        disposicion->setContentsMargins(0, 0, 0, 0);
        disposicion->setSpacing(10);
        disposicion->addWidget(iconos::etiqueta(entrada.icono, QColor(paleta::azul), 20, fila), 0, Qt::AlignTop);
        disposicion->addWidget(
            columna(
                {etiquetaRecortada(QString::fromUtf8(entrada.titulo), 2, 14, QFont::Bold, QColor(paleta::textoOscuro)),
                 etiquetaRecortada(QString::fromUtf8(entrada.texto), 0, 13, QFont::Normal, QColor(paleta::textoGris))},
                2),
            1);
        piezas << fila;
    }
    auto *toda = botonTexto(QStringLiteral("Ver toda la normativa"), QStringLiteral("verNormativa"));
    QObject::connect(toda, &QPushButton::clicked, toda, [verNormativa] { verNormativa(); });
    piezas << toda;
    return _panel(columna(piezas, 12), QStringLiteral("panelNormativa"));
}

// The parameters are taken by value because a coroutine can outlive its caller's arguments; the
// copies live in its frame until it ends. padre is a plain pointer and is used only before the
// wait.
QCoro::Task<> _showCatalogDialog(QWidget *padre, QList<FilaDialogo> filas, iconos::Icono icono, QString titulo,
                                 QList<AccionDialogo> acciones) {
    auto *dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("catalogoDialogo"));
    dialogo->setWindowTitle(titulo);
    QList<QWidget *> piezas;
    // A row with an image address is drawn as the image alone; its label and value are then left
    // out.
    for (const FilaDialogo &fila : filas)
        piezas << (fila.imagenUrl.isEmpty() ? filaDialogo(fila.etiqueta, fila.valor) : imagenDialogo(fila.imagenUrl));
    auto *contenido = columna(piezas, 10);
    // The step that adds the icon relies on the title being the first item of the returned column.
    QVBoxLayout *cuerpo = columnaDialogoDesplazable(dialogo, titulo, contenido, 560, 520);
    // The title line carries the dialog's icon before the text.
    if (QLayoutItem *item = cuerpo->takeAt(0)) {
        // takeAt unhooks the title from the column without deleting it. The layout of the new
        // header takes over the label, and the leftover item, now owned here, is deleted last;
        // deleting a layout item leaves its widget alive. An empty column would give null and skip
        // this step.
        auto *encabezado = new QWidget(dialogo);
        auto *fila = new QHBoxLayout(encabezado);
        fila->setContentsMargins(0, 0, 0, 0);
        fila->setSpacing(10);
        fila->addWidget(iconos::etiqueta(icono, QColor(paleta::azul), 24, encabezado));
        fila->addWidget(item->widget(), 1);
        delete item;
        cuerpo->insertWidget(0, encabezado);
    }
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    for (const AccionDialogo &accion : acciones) {
        auto *boton = botonDialogo(accion.texto, accion.nombre, false, dialogo);
        boton->setIcon(iconos::qicon(accion.icono, QColor(paleta::azul), 18));
        boton->setEnabled(accion.habilitada);
        // The handler itself does not close the dialog. An action without a function gives a
        // button with no effect, and the copy held by the lambda does not depend on the list of
        // actions.
        QObject::connect(boton, &QPushButton::clicked, dialogo, [alPulsar = accion.alPulsar] {
            if (alPulsar)
                alPulsar();
        });
        botones->addWidget(boton);
    }
    auto *cerrar = botonDialogo(QStringLiteral("Cerrar"), QStringLiteral("dialogoCerrar"), true, dialogo);
    QObject::connect(cerrar, &QPushButton::clicked, dialogo, &QDialog::accept);
    botones->addWidget(cerrar);
    cuerpo->addLayout(botones);
    co_await abrirYEsperar(dialogo);
}

} // namespace controlados
