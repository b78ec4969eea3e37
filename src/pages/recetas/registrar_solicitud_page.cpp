/*
 * Builds the form for a product a customer asked for and sends it to the server. The category is
 * free text and the chips are shortcuts into it: a chip writes its text to the field, and a change
 * in the field decides which chip looks marked, so the field alone holds the category. Saving runs
 * as a coroutine guarded by _guardando, which also drives the button's text, icon and spinner. A
 * reply with ok true closes the page with the result true; otherwise the page stays open with what
 * was typed.
 */
#include "pages/recetas/registrar_solicitud_page.h"

#include "core/json.h"
#include "core/tarea_vigilada.h"
#include "services/api/api_configuracion.h"
#include "widgets/campo_formal.h"
#include "widgets/dashboard_kit.h"
#include "widgets/flujo.h"
#include "widgets/indicador_progreso.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kChipMarcado =
    QStringLiteral("QPushButton{background:#EFF6FF; border:1px solid #2563EB; border-radius:14px; padding:6px 12px;"
                   "color:#2563EB; font-weight:700;}");
const QString kChip =
    QStringLiteral("QPushButton{background:#FFFFFF; border:1px solid #E2E8F0; border-radius:14px; padding:6px 12px;"
                   "color:#0F172A;}");

} // namespace

// Built once on first use and shared, so the returned reference stays valid while the program
// runs. The order is the order of the chips, and chipMarcado compares these texts letter by
// letter, accents included.
const QStringList &RegistrarSolicitudPage::categorias() {
    static const QStringList lista{QStringLiteral("Producto venta libre"),
                                   QStringLiteral("Producto con receta"),
                                   QStringLiteral("Material medico"),
                                   QStringLiteral("Botiquin y primeros auxilios"),
                                   QStringLiteral("Material de curación"),
                                   QStringLiteral("Salud sexual"),
                                   QStringLiteral("Cuidado personal"),
                                   QStringLiteral("Higiene"),
                                   QStringLiteral("Dermocosmetica"),
                                   QStringLiteral("Bebé y maternidad"),
                                   QStringLiteral("Monitoreo de salud"),
                                   QStringLiteral("Suplementos y vitaminas"),
                                   QStringLiteral("Ortopedia"),
                                   QStringLiteral("Bebidas"),
                                   QStringLiteral("Alimentos y snacks"),
                                   QStringLiteral("Abarrotes"),
                                   QStringLiteral("Baterias y accesorios"),
                                   QStringLiteral("Papeleria"),
                                   QStringLiteral("Limpieza del hogar"),
                                   QStringLiteral("Otro")};
    return lista;
}

// toInt reports failure for empty text, decimals and numbers too large for an int, so those take
// the same way out as 0 or a negative: " 3 " gives 3, while "", "2.5" and "-2" give 1.
int RegistrarSolicitudPage::cantidadSolicitada(const QString &texto) {
    bool ok = false;
    const int cantidad = texto.trimmed().toInt(&ok);
    return ok && cantidad >= 1 ? cantidad : 1;
}

RegistrarSolicitudPage::RegistrarSolicitudPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("registrarSolicitudPage"));
    auto *intro = new ZQGlassCard({});
    auto *introTitulo = new EtiquetaRecortada(QStringLiteral("Producto solicitado por cliente"), 2);
    introTitulo->setEstilo(18, QFont::Bold);
    auto *introTexto = new EtiquetaRecortada(
        QStringLiteral("Registra productos que el cliente pregunta y no tienes en existencia."), 3);
    introTexto->setColor(QColor(paleta::textoGris));
    intro->columna()->addWidget(introTitulo);
    intro->columna()->addWidget(introTexto);

    _producto = campoformal::linea(QStringLiteral("Ej. Suero oral"), iconos::buscar, QStringLiteral("campoProducto"));
    _categoria = campoformal::linea(QStringLiteral("Ej. Material de curación"), iconos::categoria,
                                    QStringLiteral("campoCategoria"));
    // The digits hint only suggests a keyboard and filters nothing, so other text can still be
    // typed or pasted; cantidadSolicitada settles what is sent.
    _cantidad = campoformal::linea(QString(), iconos::numeros, QStringLiteral("campoCantidad"), Qt::ImhDigitsOnly);
    _cantidad->setText(QStringLiteral("1"));
    _cliente = campoformal::linea(QString(), iconos::persona, QStringLiteral("campoCliente"));
    _telefono =
        campoformal::linea(QString(), iconos::telefono, QStringLiteral("campoTelefono"), Qt::ImhDialableCharactersOnly);
    _notas = campoformal::area(QStringLiteral("Ej. Cliente preguntó en mostrador"), 3, QStringLiteral("campoNotas"));

    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("chipsCategoria"));
    auto *flujo = new Flujo(8, chips);
    for (const QString &categoria : categorias()) {
        auto *chip = new QPushButton(categoria, chips);
        chip->setObjectName(QStringLiteral("chipCategoria"));
        chip->setCursor(Qt::PointingHandCursor);
        // The category is captured by value because the slot runs long after the loop variable is
        // gone.
        connect(chip, &QPushButton::clicked, this, [this, categoria] { seleccionarCategoria(categoria); });
        flujo->addWidget(chip);
        _chips.append(chip);
    }
    // Covers typing by hand as well: finishing the text of a category marks its chip, and changing
    // one letter more unmarks it.
    connect(_categoria, &QLineEdit::textChanged, this, [this] { marcarChips(); });

    _guardar = new QPushButton(QStringLiteral("Guardar solicitud"));
    _guardar->setObjectName(QStringLiteral("guardarSolicitud"));
    _guardar->setMinimumHeight(50);
    _guardar->setStyleSheet(QStringLiteral("QPushButton{background:#2563EB; color:white; border:none;"
                                           "border-radius:14px; font-weight:700;}"
                                           "QPushButton:disabled{background:#CBD5E1;}"));
    // A child of the button placed by coordinates, not by a layout; aplicarGuardando shows it only
    // while a save runs, when the button has no icon.
    _spinner = new IndicadorProgreso(18, Qt::white, _guardar);
    _spinner->setObjectName(QStringLiteral("spinnerSolicitud"));
    _spinner->move(16, 16);
    connect(_guardar, &QPushButton::clicked, this, [this] { tareaVigilada(guardarSolicitud()); });

    auto *formulario = new ZQGlassCard({});
    QVBoxLayout *campos = formulario->columna();
    campos->setSpacing(12);
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Producto"), _producto));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Categoría"), _categoria));
    campos->addWidget(chips);
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Cantidad solicitada"), _cantidad));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Cliente opcional"), _cliente));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Teléfono opcional"), _telefono));
    campos->addWidget(campoformal::conEtiqueta(QStringLiteral("Notas"), _notas));
    campos->addWidget(_guardar);

    auto *cuerpo = dashboard::_pageScroll(
        {intro,
         new ZQSectionTitle(QStringLiteral("Datos del producto"),
                            QStringLiteral("Captura el producto solicitado y la información del cliente.")),
         formulario});
    auto *pagina = new ZQFormalPage(QStringLiteral("Registrar solicitud"), cuerpo);
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pagina);
    // Both need the chips, the button and the spinner to exist already. They give the first look:
    // no chip marked, as the category starts empty, and the button enabled with its icon.
    marcarChips();
    aplicarGuardando();
}

// setText emits textChanged only when the text differs, so the direct call to marcarChips also
// covers a click on the category already written.
void RegistrarSolicitudPage::seleccionarCategoria(const QString &categoria) {
    _categoria->setText(categoria);
    marcarChips();
}

// Works from the field's text and keeps no selection of its own. Only outer spaces are forgiven:
// "Higiene " finds its chip, "higiene" finds none and gives null.
QPushButton *RegistrarSolicitudPage::chipMarcado() const {
    const QString actual = _categoria->text().trimmed();
    for (QPushButton *chip : _chips)
        if (chip->text() == actual)
            return chip;
    return nullptr;
}

// Restyles every chip, so the previous mark goes away without being remembered; with no match all
// of them get the plain style.
void RegistrarSolicitudPage::marcarChips() {
    const QPushButton *marcado = chipMarcado();
    for (QPushButton *chip : _chips)
        chip->setStyleSheet(chip == marcado ? kChipMarcado : kChip);
}

void RegistrarSolicitudPage::aplicarGuardando() {
    _guardar->setEnabled(!_guardando);
    _guardar->setText(_guardando ? QStringLiteral("Guardando...") : QStringLiteral("Guardar solicitud"));
    _guardar->setIcon(_guardando ? QIcon() : iconos::qicon(iconos::entradaLista, Qt::white, 20));
    _spinner->setVisible(_guardando);
}

// Checks the product, blocks a second save, waits for the server and then either closes the page
// or shows the error. An empty product stops it before any state changes.
QCoro::Task<> RegistrarSolicitudPage::guardarSolicitud() {
    if (_guardando)
        co_return;
    const QString producto = _producto->text().trimmed();
    if (producto.isEmpty()) {
        SnackBar::showOn(this, QStringLiteral("Escribe el producto que pidió el cliente"));
        co_return;
    }
    // The page can be closed and destroyed while the request is in flight. The pointer turns null
    // then, and the coroutine must end without touching a member.
    const QPointer<RegistrarSolicitudPage> yo(this);
    _guardando = true;
    aplicarGuardando();
    const int cantidad = cantidadSolicitada(_cantidad->text());
    // Only the product is trimmed and the quantity normalised here; the other fields are passed
    // just as they were typed.
    const Json respuesta = co_await ApiService::registrarProductoSolicitado(
        cantidad, _categoria->text(), _cliente->text(), _telefono->text(), producto, _notas->toPlainText(),
        _sucursalDestinoId);
    if (!yo)
        co_return;
    _guardando = false;
    aplicarGuardando();
    // Only a true value counts as saved; a reply without ok, or with another value in it, goes to
    // the error below.
    if (json::campo(respuesta, "ok") == Json(true)) {
        dashboard::_snack(this, QStringLiteral("Solicitud registrada correctamente"));
        // Closing comes last, after the snack has used this page as its context, and nothing
        // touches the page afterwards.
        PageHost::closePageOf(this, true);
        co_return;
    }
    dashboard::_snack(this, json::textoDe(json::campo(respuesta, "error"), QStringLiteral("No se pudo guardar")), true);
}
