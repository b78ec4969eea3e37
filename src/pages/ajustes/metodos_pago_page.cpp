/*
 * Builds the payment-methods form from one table of switches and carries its values to and from
 * the module map. Each table row becomes a switch stored with its key and fallback, and that list
 * then drives both directions: `toJson` reads the switches and `aplicar` sets them. The two text
 * fields are handled by name beside the list. The constructor ends in `iniciar`, whose first load
 * already calls `toJson`, so the list and both fields must exist before it.
 */
#include "pages/ajustes/metodos_pago_page.h"

#include "pages/ajustes/piezas_ajustes.h"
#include "services/ajustes/modulo_ajustes.h"
#include "widgets/zq_formal_ui.h"

namespace ajustes {

MetodosPagoPage::MetodosPagoPage(QWidget *parent)
    : PaginaModulo(OpcionesPagina{.titulo = QStringLiteral("Métodos de pago"),
                                  .modulo = QStringLiteral("metodos_pago"),
                                  .avisoOffline = true,
                                  .indicadorAlGuardar = true},
                   parent) {
    // `clave` can be kept as a bare pointer in `_interruptores` after this local table is gone,
    // because it points to a string literal.
    struct Fila {
        const char *clave;
        bool respaldo;
        iconos::Icono icono;
        const char *titulo;
        const char *subtitulo;
    };
    const Fila filas[] = {
        {"efectivo", true, iconos::efectivo, "Efectivo", "Permite cobrar en efectivo."},
        {"tarjeta", true, iconos::tarjetaPago, "Tarjeta", "Permite cobros con terminal."},
        {"transferencia", true, iconos::intercambio, "Transferencia", "Permite pagos por transferencia."},
        {"pago_mixto", true, iconos::pagoMixto, "Pago mixto", "Permite dividir el pago."},
        {"mercado_pago", false, iconos::ventas, "Mercado Pago / terminal", "Marca si usa terminal externa."},
        {"pedir_referencia", true, iconos::numeros, "Pedir referencia", "Folio en tarjeta/transferencia."},
        {"imprimir_metodo_pago", true, iconos::recibo, "Imprimir método en ticket",
         "Mostrar método de pago en ticket."},
    };
    for (const Fila &f : filas)
        _interruptores.append(
            {f.clave, f.respaldo,
             new SwitchFormal(f.respaldo, f.icono, QString::fromUtf8(f.titulo), QString::fromUtf8(f.subtitulo))});
    _terminal = new CampoFormal(QStringLiteral("Nombre de terminal"), iconos::tarjetaPago);
    _nota = new CampoFormal(QStringLiteral("Nota interna"), iconos::notas, QString(), 3);

    QList<QWidget *> permitidos;
    QList<QWidget *> terminal;
    // The split goes by position: rows 0 to 3 (`efectivo` to `pago_mixto`) fill the first card and
    // rows 4 to 6 the second. A row inserted among the first four pushes `pago_mixto` into the
    // second card unless the 4 grows with it.
    for (qsizetype i = 0; i < _interruptores.size(); ++i)
        (i < 4 ? permitidos : terminal) << _interruptores[i].tile;
    terminal << _terminal << _nota;
    iniciar(
        {new ZQSectionTitle(QStringLiteral("Métodos permitidos"),
                            QStringLiteral("Estos métodos aparecerán al cobrar una venta.")),
         new FormalCard(permitidos),
         new ZQSectionTitle(QStringLiteral("Terminal y ticket"), QStringLiteral("Opciones de referencia e impresión.")),
         new FormalCard(terminal)});
}

Json MetodosPagoPage::toJson() const {
    Json mapa = Json::object();
    for (const Interruptor &i : _interruptores)
        mapa[i.clave] = i.tile->valor();
    mapa["terminal"] = _terminal->texto().trimmed();
    mapa["nota_interna"] = _nota->texto().trimmed();
    return mapa;
}

void MetodosPagoPage::aplicar(const Json &datos) {
    // Each switch falls back to its own row's value: without its key, `mercado_pago` goes off
    // while `tarjeta` goes on.
    for (const Interruptor &i : _interruptores)
        i.tile->setValor(bandera(json::campo(datos, i.clave), i.respaldo));
    _terminal->setTexto(textoCampo(json::campo(datos, "terminal")));
    _nota->setTexto(textoCampo(json::campo(datos, "nota_interna")));
}

} // namespace ajustes
