// Inside the packaged program, for the Windows run's closes: signs in as
// "admin", sells one product, signs out, comes back through the user's card
// and PIN, and closes the window BOTICEL_CIERRE_MS after the dashboard shows
// again, while its full load, the network thread, the pool and the stores
// are busy. What is checked is the program's own exit, so nothing here ends
// it but a stuck session.
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_desktop_app.h"
#include "pages/inicio/pc_login_page.h"
#include "pages/inicio/seleccion_usuario_page.h"
#include "pages/inicio/seleccion_usuario_piezas.h"
#include "pages/inicio/ventana_prueba.h"
#include "venta/cola_codigos.h"
#include "venta/selecciones_venta.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// A session runs acceso, tablero, venta, carrito, ticket, salida, then acceso again, pin, tablero
// and cerrando. The login page leads from acceso straight to tablero; the user cards lead there
// through pin. Both visits share the same steps.
enum class Paso { acceso, pin, tablero, venta, carrito, ticket, salida, cerrando };

// Lives across ticks. entradas stays 0 until the first dashboard has loaded, then 1, which is how
// tablero tells the visit that sells from the one that closes. limite starts counting when the
// object is built.
struct Sesion {
    Paso paso = Paso::acceso;
    int entradas = 0;
    QDeadlineTimer limite{std::chrono::minutes(4)};
};

// Flushed line by line, since std::_Exit need not flush what is still buffered.
void contar(const char *texto) {
    std::fprintf(stderr, "cierre: %s\n", texto);
    std::fflush(stderr);
}

BoticelPcApp *ventana() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *v = qobject_cast<BoticelPcApp *>(w))
            return v;
    return nullptr;
}

// A click only on a button that is there and takes it.
bool pulsar(QWidget *raiz, const char *nombre) {
    auto *boton = raiz->findChild<QAbstractButton *>(QString::fromLatin1(nombre));
    // False means "not yet": the caller keeps its step and the next tick tries again.
    if (!boton || !boton->isVisible() || !boton->isEnabled())
        return false;
    QTest::mouseClick(boton, Qt::LeftButton);
    return true;
}

// One tick of the session: it does at most one step and returns without blocking, so the program's
// own event loop runs between steps. A step whose page, dialog or data is not ready changes
// nothing and is tried again.
void avanzar(Sesion &s) {
    // Comes before the time limit, so a slow exit is not cut short by the _Exit below.
    if (s.paso == Paso::cerrando)
        return;
    if (s.limite.hasExpired()) {
        contar("the session did not finish in 4 minutes");
        // Ends at once without destructors or atexit handlers; code 3 marks a stuck session.
        std::_Exit(3);
    }
    BoticelPcApp *v = ventana();
    if (!v)
        return;
    QWidget *pagina = ventana_prueba::visible(*v);
    auto *tablero = qobject_cast<PcDashboardPage *>(pagina);
    switch (s.paso) {
    case Paso::acceso:
        if (auto *acceso = qobject_cast<PcLoginPage *>(pagina)) {
            auto *correo = acceso->findChild<QLineEdit *>(QStringLiteral("correoField"));
            auto *clave = acceso->findChild<QLineEdit *>(QStringLiteral("passwordField"));
            auto *entrar = acceso->findChild<QAbstractButton *>(QStringLiteral("entrarButton"));
            if (!correo || !clave || !entrar || !entrar->isEnabled() || !acceso->isVisible())
                return;
            // Typing adds to what the field holds: if the click below fails, a second try without
            // this would give "adminadmin".
            correo->clear();
            clave->clear();
            QTest::keyClicks(correo, QStringLiteral("admin"));
            QTest::keyClicks(clave, QStringLiteral("admin123"));
            if (pulsar(acceso, "entrarButton")) {
                contar("signing in");
                s.paso = Paso::tablero;
            }
        } else if (auto *usuarios = qobject_cast<SeleccionUsuarioPage *>(pagina)) {
            if (!usuarios->grid() || usuarios->grid()->tarjetas().isEmpty())
                return;
            QTest::mouseClick(usuarios->grid()->tarjetas().at(0), Qt::LeftButton);
            s.paso = Paso::pin;
        }
        return;
    case Paso::pin:
        if (QDialog *d = inicio_prueba::dialogoVisible(QStringLiteral("pinDialog"))) {
            auto *campo = d->findChild<QLineEdit *>(QStringLiteral("pinField"));
            if (!campo)
                return;
            QTest::keyClicks(campo, QStringLiteral("1234"));
            QTest::keyClick(campo, Qt::Key_Return);
            contar("PIN given");
            s.paso = Paso::tablero;
        }
        return;
    case Paso::tablero:
        if (!tablero)
            return;
        // Checked before the load test below, so the close does not wait for the second load to
        // end.
        if (s.entradas == 1) {
            // Unset or not a number gives 0, which closes on the next turn of the event loop.
            const int tras = qEnvironmentVariableIntValue("BOTICEL_CIERRE_MS");
            contar("dashboard again: closing the window");
            s.paso = Paso::cerrando;
            // With the window as context, the call is dropped if the window is destroyed first.
            QTimer::singleShot(tras, v, [v] { v->close(); });
            return;
        }
        if (!tablero->estado().servidorOnline || tablero->estado().cargando)
            return;
        s.entradas = 1;
        tablero->cambiarSeccion(PcSection::ventas);
        s.paso = Paso::venta;
        return;
    case Paso::venta:
        // The code is queued only once a sales branch with a positive id is selected.
        if (!tablero || tablero->selecciones().sucursalVentaPcId() <= 0)
            return;
        tablero->ciclo().colaCodigos().encolar(QStringLiteral("7501000000017"), OrigenCodigo::teclado);
        s.paso = Paso::carrito;
        return;
    case Paso::carrito:
        // The queued code may take several ticks to reach the cart, so payment waits for a line in
        // it.
        if (tablero && !tablero->estado().carritoPc.empty() && pulsar(tablero, "cobrarVenta"))
            s.paso = Paso::ticket;
        return;
    case Paso::ticket:
        if (QDialog *d = inicio_prueba::dialogoVisible(QStringLiteral("preguntaImprimirTicket")); d && pulsar(d, "no")) {
            contar("sold");
            s.paso = Paso::salida;
        }
        return;
    case Paso::salida:
        // An empty cart shows that the sale has been cleared before signing out.
        if (tablero && tablero->estado().carritoPc.empty() && pulsar(tablero, "cerrarSesion")) {
            contar("signed out");
            s.paso = Paso::acceso;
        }
        return;
    case Paso::cerrando:
        return;
    }
}

void arrancar() {
    auto *reloj = new QTimer(qApp);
    // The lambda owns the only Sesion; mutable lets each tick change it.
    QObject::connect(reloj, &QTimer::timeout, qApp, [sesion = Sesion{}]() mutable { avanzar(sesion); });
    reloj->start(50);
}

} // namespace

// Qt runs this while the application object is being constructed, so main() needs no call; the
// ticks begin with the event loop.
Q_COREAPP_STARTUP_FUNCTION(arrancar)
