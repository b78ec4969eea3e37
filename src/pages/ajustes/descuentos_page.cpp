/*
 * Builds the discounts form and maps it to and from the "descuentos" settings module. The
 * constructor makes the controls with their starting values and hands them to the base page
 * through iniciar; from then on the controls themselves hold the state. aplicar fills them from a
 * stored module, toJson reads them back under the same keys, and revisar judges the two limits.
 * refrescarVista makes the limits and rules follow the main switch.
 */
#include "pages/ajustes/descuentos_page.h"

#include "pages/ajustes/piezas_ajustes.h"
#include "services/ajustes/modulo_ajustes.h"
#include "widgets/zq_formal_ui.h"

namespace ajustes {

DescuentosPage::DescuentosPage(QWidget *parent)
    : PaginaModulo(OpcionesPagina{.titulo = QStringLiteral("Descuentos"), .modulo = QStringLiteral("descuentos")},
                   parent) {
    _activos = new SwitchFormal(true, iconos::descuento, QStringLiteral("Permitir descuentos"),
                                QStringLiteral("Activa o bloquea descuentos en ventas."));
    // The starting texts "10" and "100" match the fallbacks in aplicar, so a new form and a module
    // without these keys show the same limits. Change both places together.
    _maximo = new CampoFormal(QStringLiteral("Descuento máximo %"), iconos::porcentaje, QStringLiteral("10"));
    _monto = new CampoFormal(QStringLiteral("Monto máximo"), iconos::dinero, QStringLiteral("100"));
    _porcentaje = new SwitchFormal(true, iconos::porcentaje, QStringLiteral("Por porcentaje"),
                                   QStringLiteral("Permite descuentos tipo 10%."));
    _montoFijo = new SwitchFormal(true, iconos::dinero, QStringLiteral("Por monto"),
                                  QStringLiteral("Permite descuentos fijos."));
    _requiereAdmin = new SwitchFormal(true, iconos::candado, QStringLiteral("Requiere autorización"),
                                      QStringLiteral("Solicita autorización de administrador."));
    _motivo = new SwitchFormal(true, iconos::notas, QStringLiteral("Pedir motivo"),
                               QStringLiteral("Guardar motivo en bitácora."));
    _ticket = new SwitchFormal(true, iconos::recibo, QStringLiteral("Imprimir en ticket"),
                               QStringLiteral("Mostrar descuento aplicado."));
    _nota = new CampoFormal(QStringLiteral("Nota interna"), iconos::notas, QString(), 3);
    // Only the main switch needs a connection: the other controls affect nothing else on the form,
    // and their values are read when toJson runs.
    connect(_activos, &SwitchFormal::cambiado, this, [this] { refrescarVista(); });
    auto *tarjeta = new FormalCard({_activos, _maximo, _monto, FormalCard::divisor(), _porcentaje, _montoFijo,
                                    _requiereAdmin, _motivo, _ticket, _nota});
    iniciar({new ZQSectionTitle(QStringLiteral("Reglas de descuento"),
                                QStringLiteral("Controla límites y autorizaciones.")),
             tarjeta});
    refrescarVista();
}

// Reads every value from the controls, including disabled ones, so turning discounts off does not
// lose the limits or rules. A limit that cannot be read as a number becomes 0 here; revisar is
// what reports such text.
Json DescuentosPage::toJson() const {
    return Json{{"descuentos_activos", _activos->valor()},
                {"descuento_maximo", enteroDeTexto(_maximo->texto()).value_or(0)},
                {"monto_maximo", decimalDeTexto(_monto->texto()).value_or(0.0)},
                {"pedir_motivo", _motivo->valor()},
                {"requiere_admin", _requiereAdmin->valor()},
                {"permitir_monto_fijo", _montoFijo->valor()},
                {"permitir_porcentaje", _porcentaje->valor()},
                {"imprimir_descuento_ticket", _ticket->valor()},
                {"nota_interna", _nota->texto().trimmed()}};
}

void DescuentosPage::aplicar(const Json &datos) {
    // A missing flag counts as on, which agrees with the switches' starting state.
    auto b = [&datos](const char *clave) { return bandera(json::campo(datos, clave), true); };
    _activos->setValor(b("descuentos_activos"));
    _maximo->setTexto(textoCampo(json::campo(datos, "descuento_maximo"), QStringLiteral("10")));
    _monto->setTexto(textoCampo(json::campo(datos, "monto_maximo"), QStringLiteral("100")));
    _motivo->setValor(b("pedir_motivo"));
    _requiereAdmin->setValor(b("requiere_admin"));
    _montoFijo->setValor(b("permitir_monto_fijo"));
    _porcentaje->setValor(b("permitir_porcentaje"));
    _ticket->setValor(b("imprimir_descuento_ticket"));
    _nota->setTexto(textoCampo(json::campo(datos, "nota_interna")));
}

// Returns the message to show, or an empty string when both limits are acceptable. It does not
// look at _activos, so the limits must be valid even while discounts are off.
QString DescuentosPage::revisar() const {
    // The fallback is -1 rather than the 0 used in toJson, so that unreadable text fails the range
    // test instead of passing as a limit of zero. For instance 0, 25 and 100 pass, while 120 or a
    // text without a number is refused.
    const qint64 maximo = enteroDeTexto(_maximo->texto()).value_or(-1);
    const double monto = decimalDeTexto(_monto->texto()).value_or(-1);
    if (maximo < 0 || maximo > 100 || monto < 0)
        return QStringLiteral("Revisa descuento máximo y monto máximo.");
    return QString();
}

void DescuentosPage::refrescarVista() {
    const bool activos = _activos->valor();
    _maximo->setEnabled(activos);
    _monto->setEnabled(activos);
    // _activos is left out of this list on purpose: if it were disabled with the rest, discounts
    // could not be turned on again.
    for (SwitchFormal *s : {_porcentaje, _montoFijo, _requiereAdmin, _motivo, _ticket})
        s->setConManejador(activos);
}

} // namespace ajustes
