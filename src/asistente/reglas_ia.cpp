/*
 * Sorts a chat question by its keywords and answers it from fixed texts or from the loaded data.
 * reglaOperativa() is the one place that picks an operational rule: _chatIaPideReporte() builds on
 * it, the ticket check gives way to that, and _respuestaOperativaChatIaPc() turns the rule into a
 * report, a notice or a refusal. Matching works on lower-cased text without accent folding, so the
 * keywords are written without accents. In the lists that are tried in turn, the first match wins,
 * so their order is part of the behaviour. Nothing is remembered between questions.
 */
#include "asistente/reglas_ia.h"

#include "asistente/reportes_inventario_ia.h"

#include <algorithm>

namespace asistente {

// Any other character ends a token, accented letters included: "Stock 0, hoy" gives "stock", "0"
// and "hoy". Repeated words collapse, as the result is a set, and empty tokens are never inserted.
QSet<QString> _tokensChatIa(const QString &texto) {
    QSet<QString> tokens;
    QString actual;
    for (const QChar c : texto.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            actual += c;
        } else if (!actual.isEmpty()) {
            tokens.insert(actual);
            actual.clear();
        }
    }
    // The last word has no separator after it, so it is added here.
    if (!actual.isEmpty())
        tokens.insert(actual);
    return tokens;
}

// True as soon as one keyword matches. The whole-word rule keeps "pin" from matching "pintura",
// while a phrase such as "sin stock" is also found inside "sin stocks".
bool _chatIaContiene(const QString &texto, const QStringList &claves) {
    const QString minusculas = texto.toLower();
    const QSet<QString> tokens = _tokensChatIa(minusculas);
    for (const QString &c : claves) {
        const QString clave = c.toLower().trimmed();
        if (clave.isEmpty())
            continue;
        // Tokens never contain a blank, so a phrase could not be found among them and has to be
        // sought in the text itself.
        if (clave.contains(QLatin1Char(' ')) ? minusculas.contains(clave) : tokens.contains(clave))
            return true;
    }
    return false;
}

namespace {

// One value for each operational answer; a new one needs keywords in reglaOperativa() and a case
// in _respuestaOperativaChatIaPc().
enum class Operativa { reporte, caducidad, inexistencia, stockBajo, historial };

// The operational rules' keywords. A word that only asks for a report
// ("reporte", "informe", ...) names no report: the report named beside it
// wins ("reporte de caducidad" is the expiry list), and only a question that
// names none, or names the sales, gets the sales report.
std::optional<Operativa> reglaOperativa(const QString &texto) {
    static const QStringList pideReporte = {QStringLiteral("reporte"), QStringLiteral("reportes"),
                                            QStringLiteral("informe"), QStringLiteral("resumen"),
                                            QStringLiteral("grafica"), QStringLiteral("graficas")};
    static const QStringList nombraVentas = {QStringLiteral("vendio"), QStringLiteral("vendieron"),
                                             QStringLiteral("vendido"), QStringLiteral("ventas del dia"),
                                             QStringLiteral("ventas de hoy")};
    struct Claves {
        Operativa regla;
        QStringList claves;
    };
    // Tried from top to bottom, and the first group with a match decides: "historial de caducidad"
    // is the expiry list, because that group stands before the history.
    static const Claves especificas[] = {
        {Operativa::caducidad,
         {QStringLiteral("caduca"), QStringLiteral("caducar"), QStringLiteral("caducidad"),
          QStringLiteral("vencimiento"), QStringLiteral("vencidos")}},
        {Operativa::inexistencia,
         {QStringLiteral("inexistencia"), QStringLiteral("sin stock"), QStringLiteral("stock 0"),
          QStringLiteral("agotado"), QStringLiteral("agotados")}},
        {Operativa::stockBajo, {QStringLiteral("stock bajo"), QStringLiteral("bajo stock")}},
        {Operativa::historial,
         {QStringLiteral("historial"), QStringLiteral("historia"), QStringLiteral("cuando se vendio"),
          QStringLiteral("quien vendio"), QStringLiteral("quien lo vendio"), QStringLiteral("cuando se perdio"),
          QStringLiteral("perdio"), QStringLiteral("robo"), QStringLiteral("robos"), QStringLiteral("hormiga")}},
    };
    // These words need no request for a report beside them: "que se vendio hoy" is enough.
    if (_chatIaContiene(texto, nombraVentas))
        return Operativa::reporte;
    const bool pide = _chatIaContiene(texto, pideReporte);
    // "ventas" alone does not decide; it counts only next to a word that asks for a report. Since
    // this comes before the specific groups, "reporte de ventas y caducidad" is the sales report.
    if (pide && _chatIaContiene(texto, {QStringLiteral("ventas"), QStringLiteral("venta")}))
        return Operativa::reporte;
    for (const Claves &r : especificas)
        if (_chatIaContiene(texto, r.claves))
            return r.regla;
    if (pide)
        return Operativa::reporte;
    return std::nullopt;
}

} // namespace

// Narrower than having a rule. "Dame un resumen" selects the sales report but names nothing, so
// the answer is false, while "resumen de inventario" gives true. In the same way "robo" selects
// the history rule and still gives false, because the word is not in the final list.
bool _chatIaPideReporte(const QString &texto) {
    const std::optional<Operativa> regla = reglaOperativa(texto);
    if (!regla)
        return false;
    // The expiry and out-of-stock lists are named by any of their own words
    // ("reporte de productos agotados", "de vencimiento").
    if (*regla == Operativa::caducidad || *regla == Operativa::inexistencia)
        return true;
    return _chatIaContiene(texto, {QStringLiteral("ventas"), QStringLiteral("inventario"),
                                   QStringLiteral("inventarios"), QStringLiteral("stock"), QStringLiteral("caducidad"),
                                   QStringLiteral("caducidades"), QStringLiteral("historial")});
}

// The report check must come first, since "levanta un reporte" is also one of the ticket phrases.
// On its own that phrase names no report and so counts as a ticket request; followed by "de
// ventas" it does not.
bool _chatIaSolicitaTicket(const QString &texto) {
    // "Levanta un reporte de ventas" asks for the report, whoever asks.
    if (_chatIaPideReporte(texto))
        return false;
    // Only an explicit request: a complaint alone gets an answer that offers one.
    static const QStringList frases = {QStringLiteral("crear ticket"),
                                       QStringLiteral("crear un ticket"),
                                       QStringLiteral("crea un ticket"),
                                       QStringLiteral("crea ticket"),
                                       QStringLiteral("levantar ticket"),
                                       QStringLiteral("levantar un ticket"),
                                       QStringLiteral("levanta un ticket"),
                                       QStringLiteral("levanta ticket"),
                                       QStringLiteral("levantar un reporte"),
                                       QStringLiteral("levanta un reporte"),
                                       QStringLiteral("abrir ticket"),
                                       QStringLiteral("abrir un ticket"),
                                       QStringLiteral("abre un ticket"),
                                       QStringLiteral("abre ticket"),
                                       QStringLiteral("hacer ticket"),
                                       QStringLiteral("hacer un ticket"),
                                       QStringLiteral("generar ticket"),
                                       QStringLiteral("generar un ticket"),
                                       QStringLiteral("genera un ticket"),
                                       QStringLiteral("contactame con soporte"),
                                       QStringLiteral("contactarme con soporte"),
                                       QStringLiteral("contactar soporte"),
                                       QStringLiteral("hablar con soporte"),
                                       QStringLiteral("whatsapp de soporte")};
    // The phrases are sought anywhere in the text, so "quiero crear un ticket ya" matches, but the
    // words must stand together and in this order.
    const QString minusculas = texto.toLower();
    if (std::any_of(frases.begin(), frases.end(), [&minusculas](const QString &f) { return minusculas.contains(f); }))
        return true;
    // The second way to ask: "soporte" and one of the other words, apart and in any order, as in
    // "un asesor de soporte". "soporte" alone is not a request and is left to the quick answers.
    return _chatIaContiene(texto, {QStringLiteral("soporte")}) &&
           _chatIaContiene(texto, {QStringLiteral("contact"), QStringLiteral("whatsapp"), QStringLiteral("ticket"),
                                   QStringLiteral("asesor"), QStringLiteral("humano")});
}

// Each entry is a phrase, so it is found anywhere in the text, and a lone "problema" or "error"
// does not count as a complaint.
bool _chatIaReportaFalla(const QString &texto) {
    return _chatIaContiene(texto, {QStringLiteral("no funciona"), QStringLiteral("tengo un problema"),
                                   QStringLiteral("tengo una falla"), QStringLiteral("hay un error"),
                                   QStringLiteral("me marca error")});
}

QString _respuestaRapidaChatIa(const QString &texto) {
    // The answers are plain literals with static lifetime, converted to QString only when one is
    // chosen.
    struct Regla {
        QStringList claves;
        const char *respuesta;
    };
    // Order decides when several rules match: "ayuda con la impresora" gets the support answer,
    // which stands before the printer one. The stem "contrase" is there because the tokenizer
    // splits "contraseña" at the ñ into "contrase" and "a".
    static const Regla reglas[] = {
        {{QStringLiteral("nifedipino"), QStringLiteral("nifedipina")},
         "Nifedipino es un producto farmaceutico antihipertensivo del grupo de los bloqueadores de canales de calcio. "
         "Se usa bajo indicacion medica para problemas como hipertension o angina, segun criterio profesional. No "
         "debe recomendarse como tratamiento desde ZQ IA ni sustituye una receta. En Boticel registralo en "
         "Inventario como producto de receta/no venta libre y verifica la normativa local antes de venderlo."},
        {{QStringLiteral("soporte"), QStringLiteral("ayuda")},
         "Ruta: Soporte. Ahi puedes crear un ticket, pedir contacto por WhatsApp o usar ZQ IA. Si quieres que cree el "
         "ticket ahora, escribe: crear ticket y describe el problema."},
        {{QStringLiteral("impresora"), QStringLiteral("papel"), QStringLiteral("bluetooth")},
         "Ruta: Configuracion > Impresoras. Ahi configuras impresora, tamano de papel, conexion Bluetooth/USB/red, "
         "logo, codigo de venta y corte de papel."},
        {{QStringLiteral("seguridad"), QStringLiteral("nip"), QStringLiteral("pin"), QStringLiteral("bloqueo"),
          QStringLiteral("contrasena"), QStringLiteral("contrase")},
         "Ruta: Configuracion > Seguridad. Ahi ajustas NIP, bloqueo por inactividad, cerrar sesion automatica, "
         "confirmaciones, intentos y bitacora."},
    };
    // Tested before the topics, so "la impresora no funciona" gets the offer of a ticket and not
    // the route to the printer settings.
    if (_chatIaReportaFalla(texto))
        return QStringLiteral("Lamento la falla. Si quieres que abra un ticket de soporte, escribe: crear ticket y "
                              "describe el problema. Tambien puedes ir a Soporte para pedir contacto por WhatsApp.");
    for (const Regla &r : reglas)
        if (_chatIaContiene(texto, r.claves))
            return QString::fromUtf8(r.respuesta);
    return {};
}

// The week is tested before the month, so "reporte semanal del mes" is weekly. A question that
// names neither period gets the daily report.
QString _periodoReporteIaPc(const QString &texto) {
    if (_chatIaContiene(texto, {QStringLiteral("semanal"), QStringLiteral("semana")}))
        return QStringLiteral("semanal");
    if (_chatIaContiene(texto, {QStringLiteral("mensual"), QStringLiteral("mes")}))
        return QStringLiteral("mensual");
    return QStringLiteral("diario");
}

// No value and a refusal are different results: no value means the question is not operational and
// the caller may try another kind of answer, while a refusal is the final text for the user.
std::optional<QString> _respuestaOperativaChatIaPc(const QString &texto, const DatosAsistentePc &datos,
                                                   const PermisoPc &tienePermiso) {
    const std::optional<Operativa> regla = reglaOperativa(texto);
    if (!regla)
        return std::nullopt;
    // Holding any one of the listed permissions is enough. An empty tienePermiso denies
    // everything, so a caller that forgets to supply it gets refusals and not data.
    auto permitido = [&tienePermiso](std::initializer_list<const char *> permisos) {
        return tienePermiso && std::any_of(permisos.begin(), permisos.end(), [&tienePermiso](const char *p) {
                   return tienePermiso(QString::fromLatin1(p));
               });
    };
    // An inventory that never came is not one without products.
    const QString sinInventario = avisoInventarioNoCargado(datos.estadoInventario);
    switch (*regla) {
    case Operativa::reporte:
        if (permitido({"puede_ver_reportes"}))
            return _generarReporteIaPc(datos, _periodoReporteIaPc(texto));
        return QStringLiteral("No tienes permiso para ver reportes, ventas o ganancias. Pide al administrador que "
                              "active el permiso de reportes para tu usuario.");
    case Operativa::caducidad:
        // The permission comes before the notice about the inventory, so a user without it gets
        // the refusal whatever the loading state. The two cases below follow the same order.
        if (permitido({"puede_ver_inventario"}))
            return sinInventario.isEmpty() ? _generarCaducidadesIaPc(datos.inventario) : sinInventario;
        return QStringLiteral("No tienes permiso para consultar inventario o caducidades.");
    case Operativa::inexistencia:
        if (permitido({"puede_ver_inventario"}))
            return sinInventario.isEmpty() ? _generarInexistenciasIaPc(datos.inventario) : sinInventario;
        return QStringLiteral("No tienes permiso para consultar inventario o existencias.");
    case Operativa::stockBajo:
        if (permitido({"puede_ver_inventario"}))
            return sinInventario.isEmpty() ? _generarStockBajoIaPc(datos.inventario) : sinInventario;
        return QStringLiteral("No tienes permiso para consultar inventario o stock bajo.");
    case Operativa::historial:
        // Either permission opens the history. The question is passed on because the product is
        // looked for in its words, and the notice for an inventory that was not loaded is handled
        // inside that function.
        if (permitido({"puede_ver_movimientos", "puede_ver_reportes"}))
            return _generarHistorialProductoIaPc(datos, texto);
        return QStringLiteral("No tienes permiso para ver historial de ventas o movimientos. Pide al administrador "
                              "el permiso de movimientos o reportes.");
    }
    // Each case above returns, so this line serves only a value outside the enumeration.
    return std::nullopt;
}

} // namespace asistente
