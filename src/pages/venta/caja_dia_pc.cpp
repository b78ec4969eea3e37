/*
 * Binds the closing of the register and the daily PDF report to one dashboard. `de` finds or
 * creates the single instance kept under the page's state. The constructor gives `corte` and
 * `reporte` their hooks as lambdas, so that code asks questions, shows messages, syncs offline
 * sales, prints and reloads without knowing the page. The notes live here: the closing and the
 * print actions both read them through hooks.
 */
#include "pages/venta/caja_dia_pc.h"

#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/impresion_acciones.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/venta/venta_pc.h"
#include "widgets/dialogo_impresion_sistema.h"
#include "widgets/dialogo_modal.h"
#include "widgets/iconos.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Builds the question without opening it; the caller opens it and reads the result. Cerrar caja
// ends it with `accept`, Cancelar with `reject`. The text is set as plain text, so markup
// characters in it appear as typed.
QDialog *preguntaCierre(QWidget *padre, const QString &texto) {
    auto *dialogo = new QDialog(padre);
    dialogo->setObjectName(QStringLiteral("preguntaCerrarCaja"));
    dialogo->setWindowTitle(QStringLiteral("Cerrar caja"));
    dialogo->setStyleSheet(QStringLiteral("QDialog { background: white; }"));
    auto *columna = new QVBoxLayout(dialogo);
    columna->setContentsMargins(24, 22, 24, 16);
    columna->setSpacing(14);
    auto *titulo = new QLabel(QStringLiteral("Cerrar caja"), dialogo);
    titulo->setObjectName(QStringLiteral("tituloDialogo"));
    QFont f = titulo->font();
    f.setPointSize(16);
    f.setBold(true);
    titulo->setFont(f);
    columna->addWidget(titulo);
    auto *cuerpo = new QLabel(texto, dialogo);
    cuerpo->setObjectName(QStringLiteral("textoDialogo"));
    cuerpo->setTextFormat(Qt::PlainText);
    cuerpo->setWordWrap(true);
    columna->addWidget(cuerpo);
    auto *botones = new QHBoxLayout;
    botones->addStretch(1);
    QPushButton *cancelar = botonDialogo(QStringLiteral("Cancelar"), QStringLiteral("cancelar"), false, dialogo);
    QPushButton *cerrar = botonDialogo(QStringLiteral("Cerrar caja"), QStringLiteral("cerrarCaja"), true, dialogo);
    iconos::ponerEn(cerrar, iconos::candadoReloj, Qt::white, 18);
    botones->addWidget(cancelar);
    botones->addWidget(cerrar);
    columna->addLayout(botones);
    QObject::connect(cancelar, &QPushButton::clicked, dialogo, &QDialog::reject);
    QObject::connect(cerrar, &QPushButton::clicked, dialogo, &QDialog::accept);
    return dialogo;
}

} // namespace

// The search by type among the state's direct children is what keeps one instance per dashboard:
// the first call creates it, later calls get the same one with its notes.
CajaDiaPc &CajaDiaPc::de(PcDashboardPage &pagina) {
    PcDashboardPageState &e = pagina.estado();
    if (auto *hecha = e.findChild<CajaDiaPc *>(QString(), Qt::FindDirectChildrenOnly))
        return *hecha;
    // The constructor passes the state as QObject parent, so the state deletes this object and the
    // caller must not.
    return *new CajaDiaPc(pagina);
}

// The hooks hold references to the page and its state, so both must be alive whenever `corte` or
// `reporte` calls one.
CajaDiaPc::CajaDiaPc(PcDashboardPage &pagina)
    : QObject(&pagina.estado()),
      corte({pagina.estado().resumenCorteHoy, pagina.estado().cerrandoCaja, pagina.estado().colaVentasOffline,
             pagina.estado().lecturaResumenCorte}),
      reporte(std::make_shared<DialogoImpresionSistema>(&pagina)) {
    PcDashboardPageState &e = pagina.estado();
    auto mensaje = [&pagina](const QString &texto, venta::Tono tono) { _snackVenta(&pagina, texto, tono); };
    auto mostrado = [&pagina] { return pagina.ciclo().sigueMostrado(); };
    corte.sigueMostrado = mostrado;
    corte.notificar = [&e] { e.notificar(PcDashboardPageState::Parte::caja); };
    corte.mensaje = mensaje;
    // Only `Accepted` confirms; dismissing the question with Esc counts as a no, like Cancelar.
    corte.confirmar = [&pagina](QString texto) -> QCoro::Task<bool> {
        QDialog *pregunta = preguntaCierre(pagina.window(), texto);
        auto espera = abrirYEsperar(pregunta);
        const int respuesta = co_await espera;
        co_return respuesta == QDialog::Accepted;
    };
    corte.sincronizarVentasOffline = [&pagina] { return pagina.mostrador().cobro.sincronizarVentasOfflinePc(true); };
    corte.imprimirResumenCorte = [&pagina] { return pagina.impresion().imprimirResumenCortePc(); };
    corte.cargarTodo = [&pagina] { return pagina.ciclo().cargarTodo(); };
    corte.observaciones = [this] { return observacionesCorte; };
    // Clearing the string alone would leave the old notes on screen: the notice for `caja` makes
    // the panel copy the empty text into its field.
    corte.limpiarObservaciones = [this, &e] {
        observacionesCorte.clear();
        e.notificar(PcDashboardPageState::Parte::caja);
    };
    pagina.impresion().observacionesCorte = [this] { return observacionesCorte; };
    reporte.sigueMostrado = mostrado;
    reporte.mensaje = mensaje;
}
