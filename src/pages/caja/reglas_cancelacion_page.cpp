/*
 * Builds the form for the seven on/off rules, the two time limits and the note, and turns it into
 * the module's Json and back. The table kReglas drives the switches: the constructor creates one
 * per entry, toJson reads them and aplicar sets them by the same index, so table, enum and array
 * must stay in step. Limits travel as text in the fields; aplicar shows the stored value, revisar
 * rejects what does not read as zero or more, and toJson converts the text to a number. The
 * configuration right is asked for when the page is built and again in revisar.
 */
#include "pages/caja/reglas_cancelacion_page.h"

#include "pages/ajustes/piezas_ajustes.h"
#include "services/ajustes/modulo_ajustes.h"
#include "services/sesion/permisos_pc.h"
#include "venta/reglas_cancelacion.h"
#include "widgets/paleta.h"
#include "widgets/zq_formal_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// One switch of the form. `clave` is both the key in the module's Json and the object name of the
// switch, so changing it changes what is saved and what is found under that name.
struct Regla {
    const char *clave;
    const char *titulo;
    const char *subtitulo;
    iconos::Icono icono;
};

// In the order the module is saved.
const std::array<Regla, 7> kReglas{{
    {"permitir_cancelaciones", "Permitir cancelaciones", "Permite cancelar ventas completas.", iconos::cancelar},
    {"permitir_devoluciones", "Permitir devoluciones", "Permite devolver productos.", iconos::devolucion},
    {"requiere_admin", "Requiere autorización", "Acciones críticas requieren administrador.", iconos::escudo},
    {"pedir_motivo", "Pedir motivo", "Solicita explicación.", iconos::notas},
    {"regresar_stock", "Regresar stock", "Suma nuevamente inventario al devolver.", iconos::inventarioSucursal},
    {"registrar_movimiento", "Registrar movimiento", "Guarda acción en bitácora.", iconos::historial},
    {"imprimir_comprobante", "Imprimir comprobante", "Imprime comprobante.", iconos::imprimir},
}};

// Positions in kReglas, used to place switches by name in the card: `stock` is 4, so
// _interruptores[stock] is the "regresar_stock" switch. A rule added or moved in the table needs
// the same change here, and the array size of 7 must follow.
enum Indice { cancelaciones, devoluciones, admin, motivo, stock, movimiento, comprobante };

const QString kSinPermiso = QStringLiteral("No tienes permiso para cambiar las reglas de cancelación.");

// Plain text format keeps any markup characters in the text literal. The colour is written as
// #rrggbb, so an alpha part would be lost.
QLabel *linea(const QString &texto, QRgb color, bool negrita) {
    auto *l = new QLabel(texto);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;%2").arg(QColor(color).name(), negrita ? " font-weight: 800;" : ""));
    return l;
}

// The texts take the stretch and the icon stays at the top, so a message that wraps to more lines
// grows downwards beside it.
QWidget *pantallaSinPermiso() {
    auto *contenido = new QWidget;
    auto *fila = new QHBoxLayout(contenido);
    fila->setContentsMargins(0, 0, 0, 0);
    fila->setSpacing(14);
    fila->addWidget(iconos::etiqueta(iconos::candado, QColor(paleta::ambar), 28), 0, Qt::AlignTop);
    auto *textos = new QVBoxLayout;
    textos->addWidget(linea(QStringLiteral("Sin permiso para reglas de cancelación"), paleta::textoOscuro, true));
    textos->addWidget(
        linea(QStringLiteral("Pide al propietario que active el permiso de configuración."), paleta::textoGris, false));
    fila->addLayout(textos, 1);
    auto *tarjeta = new ajustes::FormalCard({contenido});
    tarjeta->setObjectName(QStringLiteral("sinPermisoReglas"));
    return tarjeta;
}

// The stored limit as the field shows it: a whole number written as a
// decimal reads as that number; anything else as stored.
QString textoLimite(const Json &valor, const QString &siFalta) {
    if (const std::optional<qint64> n = venta::limiteRegla(valor))
        return QString::number(*n);
    // A value that limiteRegla does not take still reaches the field, where revisar judges its
    // text, instead of being replaced silently by a default.
    return ajustes::textoCampo(valor, siFalta);
}

} // namespace

CancelacionesDevolucionesPage::CancelacionesDevolucionesPage(QWidget *parent)
    : PaginaModulo(ajustes::OpcionesPagina{.titulo = QStringLiteral("Cancelaciones"), .modulo = kModulo}, parent) {
    setObjectName(QStringLiteral("cancelacionesDevolucionesPage"));
    // Each switch starts on, the same fallback aplicar uses for an absent key.
    for (std::size_t k = 0; k < kReglas.size(); ++k) {
        _interruptores[k] = new ajustes::SwitchFormal(true, kReglas[k].icono, QString::fromUtf8(kReglas[k].titulo),
                                                      QString::fromUtf8(kReglas[k].subtitulo));
        _interruptores[k]->setObjectName(QString::fromLatin1(kReglas[k].clave));
    }
    _horas =
        new ajustes::CampoFormal(QStringLiteral("Horas para cancelar"), iconos::temporizador, QStringLiteral("24"));
    _horas->setObjectName(QStringLiteral("horas_cancelacion"));
    _dias = new ajustes::CampoFormal(QStringLiteral("Días para devolución"), iconos::calendario, QStringLiteral("7"));
    _dias->setObjectName(QStringLiteral("dias_devolucion"));
    // The hint only steers on-screen keyboards and does not stop other characters from being
    // typed, which is why revisar checks the text.
    for (ajustes::CampoFormal *numero : {_horas, _dias})
        numero->linea()->setInputMethodHints(Qt::ImhDigitsOnly);
    _nota = new ajustes::CampoFormal(QStringLiteral("Nota interna"), iconos::notas, QString(), 3);
    _nota->setObjectName(QStringLiteral("nota_interna"));

    // The card shows the switches in another order than the table: stock, movement, reason,
    // receipt. Only the index ties a switch to its key, so the layout can change without touching
    // what is saved.
    auto *reglas = new ajustes::FormalCard({_interruptores[cancelaciones], _interruptores[devoluciones],
                                            _interruptores[admin], _horas, _dias, ajustes::FormalCard::divisor(),
                                            _interruptores[stock], _interruptores[movimiento], _interruptores[motivo],
                                            _interruptores[comprobante], _nota});
    QList<QWidget *> piezas{
        new ZQSectionTitle(QStringLiteral("Reglas"), QStringLiteral("Cancelaciones, devoluciones y ajustes de stock.")),
        reglas};
    // The rules card is built and added even without the right, and only hidden, so aplicar and
    // toJson have their fields in both cases. _sinPermiso stays null for a user who has the right.
    const bool permitido = permisos::puedeConfigurarPc();
    if (!permitido) {
        _sinPermiso = pantallaSinPermiso();
        reglas->hide();
        piezas.prepend(_sinPermiso);
    }
    iniciar(piezas);
    if (!permitido)
        botonGuardar()->hide();
}

Json CancelacionesDevolucionesPage::toJson() const {
    Json modulo = Json::object();
    for (std::size_t k = 0; k < kReglas.size(); ++k)
        modulo[kReglas[k].clave] = _interruptores[k]->valor();
    // The fallbacks 24 and 7 apply to a text that does not read as a limit. revisar turns such a
    // text down, so they matter where toJson is called without that check.
    modulo["horas_cancelacion"] = venta::limiteDeTexto(_horas->texto()).value_or(24);
    modulo["dias_devolucion"] = venta::limiteDeTexto(_dias->texto()).value_or(7);
    modulo["nota_interna"] = _nota->texto().trimmed();
    return modulo;
}

void CancelacionesDevolucionesPage::aplicar(const Json &datos) {
    for (std::size_t k = 0; k < kReglas.size(); ++k)
        _interruptores[k]->setValor(ajustes::bandera(json::campo(datos, kReglas[k].clave), true));
    _horas->setTexto(textoLimite(json::campo(datos, "horas_cancelacion"), QStringLiteral("24")));
    _dias->setTexto(textoLimite(json::campo(datos, "dias_devolucion"), QStringLiteral("7")));
    _nota->setTexto(ajustes::textoCampo(json::campo(datos, "nota_interna")));
}

QString CancelacionesDevolucionesPage::revisar() const {
    // Asked again here because the constructor's answer only decided what is visible, and the
    // right may differ by the time of saving.
    if (!permisos::puedeConfigurarPc())
        return kSinPermiso;
    // Hours first; an unreadable text counts as negative.
    for (const ajustes::CampoFormal *campo : {_horas, _dias}) {
        if (venta::limiteDeTexto(campo->texto()).value_or(-1) < 0)
            return QStringLiteral("Los tiempos no pueden ser negativos.");
    }
    return QString();
}
