/*
 * Lists the stored prescriptions and adds new ones, either from a photo sent for analysis or from
 * a dialog filled in by hand. Both ways end in cargarRecetas, which fetches the whole list again
 * instead of adding a card locally. _procesando keeps a second entry from being sent while one is
 * at the server; _cargando, _cargaFallida and _recetas decide what redibujarLista draws. Methods
 * change these members first and then call aplicarEstado, and redibujarLista where the list is
 * concerned. After each wait the coroutines check that the page still exists before using it.
 */
#include "pages/recetas/recetas_page.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "services/api/api_configuracion.h"
#include "widgets/campo_formal.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dashboard_panels.h"
#include "widgets/dialogo_modal.h"
#include "widgets/foto_camara.h"
#include "widgets/indicador_progreso.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace {

// Null and text made of blanks both come out empty, so callers need only isEmpty() to decide
// whether there is something to show.
QString textoRecortado(const Json &valor) {
    if (valor.is_null())
        return QString();
    return json::texto(valor).trimmed();
}

// The first of the keys present, as text.
QString primero(const Json &receta, std::initializer_list<const char *> claves) {
    // The choice goes by null and not by emptiness. With "paciente" set to "" and "cliente" to
    // "Ana" the result is empty, and vistaReceta then puts its placeholder.
    return textoRecortado(json::primeroNoNulo(receta, claves));
}

// Title and subtitle form one button text with a line break between them, so both share the same
// font and colour. The icon set here is for the enabled state; aplicarEstado repaints it later.
QPushButton *accionReceta(iconos::Icono icono, const QString &titulo, const QString &subtitulo, const QString &nombre) {
    auto *boton = new QPushButton(titulo + QLatin1Char('\n') + subtitulo);
    boton->setObjectName(nombre);
    boton->setMinimumHeight(72);
    boton->setIconSize(QSize(28, 28));
    boton->setStyleSheet(
        QStringLiteral("QPushButton{background:#FFFFFF; border:1px solid #E2E8F0; border-radius:16px; padding:12px;"
                       "text-align:left; font-weight:600; color:#0F172A;} QPushButton:disabled{color:#94A3B8;}"));
    boton->setIcon(iconos::qicon(icono, QColor(paleta::azul), 28));
    return boton;
}

// The style sheet greys only the text of a disabled button, so the icon is redrawn in a matching
// colour. It reads isEnabled(), which means it has to be called after setEnabled.
void pintarIcono(QPushButton *boton, iconos::Icono icono) {
    boton->setIcon(iconos::qicon(icono, QColor(boton->isEnabled() ? paleta::azul : paleta::pizarra), 28));
}

// The patient line is added without a test because vistaReceta makes sure it is not empty. The
// other lines are left out when empty, so the card has no bare "Folio: " label.
QWidget *tarjetaReceta(const RecetasPage::Vista &v) {
    auto *tarjeta = new Tarjeta;
    tarjeta->setObjectName(QStringLiteral("recetaCard"));
    tarjeta->setRelleno(16, 14);
    tarjeta->setSombra(false);
    auto *columna = new QVBoxLayout(tarjeta);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(4);
    auto *paciente = new EtiquetaRecortada(v.paciente, 1, tarjeta);
    paciente->setObjectName(QStringLiteral("recetaPaciente"));
    paciente->setEstilo(15, QFont::Bold);
    columna->addWidget(paciente);
    auto agregar = [&](const QString &texto, const char *nombre, int lineas, QRgb color) {
        auto *etiqueta = new EtiquetaRecortada(texto, lineas, tarjeta);
        etiqueta->setObjectName(QString::fromLatin1(nombre));
        etiqueta->setColor(QColor(color));
        columna->addWidget(etiqueta);
    };
    if (!v.medico.isEmpty())
        agregar(QStringLiteral("Medico: ") + v.medico, "recetaMedico", 1, paleta::textoOscuro);
    if (!v.folio.isEmpty())
        agregar(QStringLiteral("Folio: ") + v.folio, "recetaFolio", 1, paleta::textoOscuro);
    if (!v.notas.isEmpty())
        agregar(v.notas, "recetaNotas", 3, paleta::textoGris);
    return tarjeta;
}

// Holds copies of the dialog's texts, already trimmed, so they can be used without the fields they
// came from.
struct CapturaManual {
    QString paciente, medico, folio, notas;
};

// The "Registrar receta" dialog; none unless "Guardar" closed it.
QCoro::Task<std::optional<CapturaManual>> pedirCapturaManual(QWidget *padre) {
    auto *dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("registrarRecetaDialogo"));
    dialogo->setWindowTitle(QStringLiteral("Registrar receta"));
    auto *contenido = new QWidget;
    auto *campos = new QVBoxLayout(contenido);
    campos->setContentsMargins(0, 0, 0, 0);
    campos->setSpacing(10);
    auto *paciente = campoformal::linea(QString(), iconos::persona, QStringLiteral("campoPaciente"));
    auto *medico = campoformal::linea(QString(), iconos::medicamento, QStringLiteral("campoMedico"));
    auto *folio = campoformal::linea(QString(), iconos::numeros, QStringLiteral("campoFolio"));
    auto *notas = campoformal::area(QString(), 3, QStringLiteral("campoNotas"));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Paciente"), paciente));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Medico"), medico));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Folio"), folio));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Notas / productos indicados"), notas));
    QVBoxLayout *columna = columnaDialogoDesplazable(dialogo, QStringLiteral("Registrar receta"), contenido, 440, 520);
    auto *fila = new QHBoxLayout;
    fila->addStretch(1);
    auto *cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelarReceta"), false, dialogo);
    auto *guardar = botonDialogo(QStringLiteral("Guardar"), QStringLiteral("guardarReceta"), true, dialogo);
    iconos::ponerEn(guardar, iconos::guardar, QColor(paleta::blanco), 18);
    fila->addWidget(cancelar);
    fila->addWidget(guardar);
    columna->addLayout(fila);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(guardar, &QPushButton::clicked, dialogo, &QDialog::accept);
    // The fields belong to the dialog and may be gone when the coroutine resumes, so their text is
    // copied out as soon as the dialog is accepted. The lambda captures the shared pointer by
    // value, which keeps the target alive for both sides.
    auto captura = std::make_shared<CapturaManual>();
    QObject::connect(dialogo, &QDialog::accepted, dialogo, [=] {
        *captura = {paciente->text().trimmed(), medico->text().trimmed(), folio->text().trimmed(),
                    notas->toPlainText().trimmed()};
    });
    // Opened only after the buttons and the accepted handler are connected, so the copy is already
    // filled when an accepted result arrives here.
    auto espera = abrirYEsperar(dialogo);
    const int resultado = co_await espera;
    if (resultado != QDialog::Accepted)
        co_return std::nullopt;
    co_return *captura;
}

} // namespace

// Turns a stored record of either shape into the texts of a card. An entry that is not an object,
// such as a bare string, becomes the notes under the placeholder patient. From an object,
// {"cliente": "Ana", "id": 7} gives patient Ana and folio 7, with doctor and notes empty.
RecetasPage::Vista RecetasPage::vistaReceta(const Json &receta) {
    if (!receta.is_object())
        return {QStringLiteral("Receta sin paciente"), {}, {}, textoRecortado(receta)};
    Vista v{primero(receta, {"paciente", "cliente"}), primero(receta, {"medico"}), primero(receta, {"folio", "id"}),
            primero(receta, {"notas", "descripcion"})};
    if (v.paciente.isEmpty())
        v.paciente = QStringLiteral("Receta sin paciente");
    return v;
}

RecetasPage::RecetasPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recetasPage"));
    _actualizar = new QPushButton;
    _actualizar->setObjectName(QStringLiteral("actualizarRecetas"));
    _actualizar->setToolTip(QStringLiteral("Actualizar"));
    _actualizar->setFlat(true);
    iconos::ponerEn(_actualizar, iconos::actualizar, QColor(paleta::blanco), 22);
    connect(_actualizar, &QPushButton::clicked, this, [this] { tareaVigilada(cargarRecetas()); });

    auto *intro = new ZQGlassCard({});
    auto *introTitulo = new EtiquetaRecortada(QStringLiteral("Control de recetas"), 1);
    introTitulo->setEstilo(18, QFont::Bold);
    auto *introTexto = new EtiquetaRecortada(
        QStringLiteral("Consulta recetas escaneadas, productos indicados y ventas relacionadas."), 3);
    introTexto->setColor(QColor(paleta::textoGris));
    intro->columna()->addWidget(introTitulo);
    intro->columna()->addWidget(introTexto);

    _escanear = accionReceta(iconos::camara, QStringLiteral("Escanear"), QStringLiteral("Enviar imagen a IA"),
                             QStringLiteral("accionEscanearReceta"));
    _registrar = accionReceta(iconos::notas, QStringLiteral("Registrar"), QStringLiteral("Captura manual"),
                              QStringLiteral("accionRegistrarReceta"));
    connect(_escanear, &QPushButton::clicked, this, [this] { tareaVigilada(escanearReceta()); });
    connect(_registrar, &QPushButton::clicked, this, [this] { tareaVigilada(registrarManual()); });
    auto *acciones = new QWidget;
    auto *fila = new QHBoxLayout(acciones);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(12);
    fila->addWidget(_escanear, 1);
    fila->addWidget(_registrar, 1);

    _progreso = new QProgressBar;
    _progreso->setObjectName(QStringLiteral("progresoRecetas"));
    // A range from 0 to 0 makes QProgressBar show a moving busy bar, which suits a wait whose
    // length is unknown.
    _progreso->setRange(0, 0);
    _progreso->setTextVisible(false);
    _progreso->setFixedHeight(4);
    _progreso->setStyleSheet(QStringLiteral("QProgressBar{border:none; background:#DBEAFE;}"
                                            "QProgressBar::chunk{background:#2563EB;}"));

    // The list has a container and layout of its own, so that redibujarLista can empty it without
    // touching the rest of the page.
    auto *listado = new QWidget;
    _lista = new QVBoxLayout(listado);
    _lista->setContentsMargins(0, 0, 0, 0);
    _lista->setSpacing(10);

    auto *cuerpo = dashboard::_pageScroll(
        {intro,
         new ZQSectionTitle(QStringLiteral("Acciones rapidas"),
                            QStringLiteral("Escanea una receta o captura los datos manualmente.")),
         acciones, _progreso,
         new ZQSectionTitle(QStringLiteral("Recetas guardadas"), QStringLiteral("Datos cargados desde el backend.")),
         listado});
    auto *pagina = new ZQFormalPage(QStringLiteral("Recetas"), cuerpo, {_actualizar});
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pagina);
    // Both calls use widgets made above, so they must stay after the construction. The load comes
    // last and redraws the list when its answer arrives.
    aplicarEstado();
    redibujarLista();
    tareaVigilada(cargarRecetas());
}

// Refreshing needs both flags to be down, while scanning and registering look only at _procesando.
// An entry can therefore be saved while the list is still loading, which is how two loads come to
// overlap in cargarRecetas.
void RecetasPage::aplicarEstado() {
    _actualizar->setEnabled(!_cargando && !_procesando);
    _escanear->setEnabled(!_procesando);
    _registrar->setEnabled(!_procesando);
    // The icons follow the enabled state, so they are painted after the setEnabled calls.
    pintarIcono(_escanear, iconos::camara);
    pintarIcono(_registrar, iconos::notas);
    _progreso->setVisible(_procesando);
}

// Empties the list and draws one of four states, tested in this order: loading, failed, empty,
// cards. It only reads the members, so they must be up to date before the call.
void RecetasPage::redibujarLista() {
    // takeAt returns null once the layout is empty, which ends the loop. It removes the item but
    // leaves its widget alive under the container, so the two are disposed of separately.
    while (QLayoutItem *item = _lista->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater waits for the event loop, so without hiding them the old cards could
            // still be seen among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (_cargando) {
        auto *espera = new IndicadorProgreso(28);
        espera->setObjectName(QStringLiteral("cargandoRecetas"));
        _lista->addWidget(espera, 0, Qt::AlignHCenter);
        return;
    }
    // Tested before the empty case, because a failed load also leaves _recetas empty and would
    // otherwise read as having no prescriptions.
    if (_cargaFallida) {
        auto *falla =
            new dashboard::EmptyState(iconos::sinRed, QStringLiteral("Recetas no disponibles"),
                                      QStringLiteral("No se pudieron cargar las recetas. Intenta actualizar."));
        falla->setObjectName(QStringLiteral("recetasNoCargadas"));
        _lista->addWidget(falla);
        return;
    }
    if (_recetas.empty()) {
        _lista->addWidget(new dashboard::EmptyState(iconos::notas, QStringLiteral("Sin recetas"),
                                                    QStringLiteral("Todavia no hay recetas registradas.")));
        return;
    }
    for (const Json &receta : _recetas)
        _lista->addWidget(tarjetaReceta(vistaReceta(receta)));
}

QCoro::Task<> RecetasPage::cargarRecetas() {
    const QPointer<RecetasPage> yo(this);
    // The newest load wins: the start's load ending after the one that follows
    // a save must not take the new prescription away.
    const quint64 mia = ++_cargaActual;
    // Set before the redraw, so the old cards give way to the indicator while the request runs.
    _cargando = true;
    aplicarEstado();
    redibujarLista();
    ApiService::ListaApi lista = co_await ApiService::listarRecetas();
    // The page is tested first, because _cargaActual is one of its members. If loads 1 and 2
    // overlap, _cargaActual is 2 and the answer to load 1 leaves here without clearing _cargando,
    // so the indicator stays until load 2 ends.
    if (!yo || mia != _cargaActual)
        co_return;
    _cargaFallida = !lista.ok;
    // A failed load drops the earlier rows instead of keeping them, in line with the failure
    // notice that takes the place of the list.
    _recetas = lista.ok ? std::move(lista.filas) : Json::array();
    _cargando = false;
    aplicarEstado();
    redibujarLista();
}

// Asks for the data in a dialog, sends it and reloads the list if the server accepted it.
// Cancelling the dialog ends it without a message.
QCoro::Task<> RecetasPage::registrarManual() {
    if (_procesando)
        co_return;
    const QPointer<RecetasPage> yo(this);
    std::optional<CapturaManual> captura = co_await pedirCapturaManual(this);
    // _procesando is tested again because it is not set while the dialog is open, so another entry
    // may have started in the meantime.
    if (!yo || !captura || _procesando)
        co_return;
    // One of these three is enough, but the doctor alone is not: with only medico filled in, the
    // entry is refused and nothing is sent.
    if (captura->paciente.isEmpty() && captura->folio.isEmpty() && captura->notas.isEmpty()) {
        dashboard::_snack(this, QStringLiteral("Captura paciente, folio o notas de la receta."), true);
        co_return;
    }
    _procesando = true;
    aplicarEstado();
    // The order is folio, doctor, notes, patient, unlike that of the dialog. All four are QString,
    // so the compiler would not notice a swap.
    const Json respuesta =
        co_await ApiService::guardarReceta(captura->folio, captura->medico, captura->notas, captura->paciente);
    if (!yo)
        co_return;
    // Cleared before the reload, so the buttons work again while the list is being fetched and a
    // failed save can be tried again.
    _procesando = false;
    aplicarEstado();
    if (json::campo(respuesta, "ok") == Json(true)) {
        dashboard::_snack(this, QStringLiteral("Receta guardada."));
        // Reached only after a successful save. The page may be deleted during this wait too, so
        // nothing after it may use a member without a new check.
        co_await cargarRecetas();
    } else {
        dashboard::_snack(
            this, json::textoDe(json::campo(respuesta, "error"), QStringLiteral("No se pudo guardar la receta")), true);
    }
}

// Follows the same course as registrarManual, with a photo in place of the dialog. No photo means
// no request and no message.
QCoro::Task<> RecetasPage::escanearReceta() {
    if (_procesando)
        co_return;
    const QPointer<RecetasPage> yo(this);
    const std::optional<QString> foto = co_await camara::tomarFoto(this, QStringLiteral("Escanear receta"));
    if (!yo || !foto || _procesando)
        co_return;
    // Set once the photo is there, so the busy bar covers the wait for the server and not the time
    // spent at the camera.
    _procesando = true;
    aplicarEstado();
    const Json respuesta = co_await ApiService::analizarReceta(*foto);
    if (!yo)
        co_return;
    _procesando = false;
    aplicarEstado();
    if (json::campo(respuesta, "ok") == Json(true)) {
        dashboard::_snack(this, QStringLiteral("Receta analizada y guardada."));
        co_await cargarRecetas();
    } else {
        // Shows the error given in the answer, with a fixed text to fall back on. The list is not
        // reloaded, so it stays as it was.
        dashboard::_snack(
            this, json::textoDe(json::campo(respuesta, "error"), QStringLiteral("No se pudo analizar la receta")),
            true);
    }
}
