/*
 * Runs the application window: it sets the theme, opens at a size that fits the screen and moves
 * between start-up gate, login and dashboard. nuevoInicio hands the gate two builders, and the
 * dashboard gets a callback that returns to a new gate. These functions hold the window through a
 * QPointer, because they are kept by pages and may be called when it no longer exists. Closing can
 * take two rounds: the first ends the pages, and if final marks are pending the window stays until
 * they are done and then closes itself.
 */
#include "pages/inicio/pc_desktop_app.h"

#include "core/tarea_vigilada.h"
#include "pages/dashboard/ciclo.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/inicio/pc_login_page.h"
#include "services/actualizacion/pc_update_service.h"
#include "widgets/idioma_pc.h"
#include "widgets/page_host.h"
#include "widgets/paleta.h"

#include <QCloseEvent>
#include <QLocale>
#include <QPointer>
#include <QScreen>

namespace {

// Text fields filled white with rounded outlines that turn blue while focused.
const QString kTema =
    QStringLiteral("QLineEdit { background: white; color: #0F172A; border: 1px solid #CBD5E1; border-radius: 12px;"
                   " padding: 0 10px; min-height: 38px; selection-background-color: #2563EB; }"
                   "QLineEdit:focus { border: 2px solid #2563EB; }"
                   "QLineEdit:disabled { background: #F1F5F9; color: #94A3B8; }");

// The window's own size, and the room the system's title bar and borders
// take around it.
constexpr QSize kTamanoPropio(1280, 800);
// Order is left, top, right, bottom, so the default window needs 1296 x 848 of free screen.
constexpr QMargins kMarco(8, 40, 8, 8);

// A window of `ventana`, its frame included, centred in `disponible`.
QRect centrada(QSize ventana, const QRect &disponible) {
    // Centres the frame and then strips it, because setGeometry takes the area inside the frame.
    // In a free area of 1920 x 1040 at the origin, 1280 x 800 with its frame starts at (312, 96),
    // so the result starts at (320, 136).
    QRect conMarco(QPoint(0, 0), ventana.grownBy(kMarco));
    conMarco.moveCenter(disponible.center());
    return conMarco.marginsRemoved(kMarco);
}

} // namespace

BoticelPcApp::BoticelPcApp(QWidget *parent) : BoticelPcApp(&BoticelPcApp::construirDashboard, {}, parent) {}

// The theme comes before the first page. The gate is built last because nuevoInicio reads
// _limites, and its builders later use _constructorDashboard.
BoticelPcApp::BoticelPcApp(ConstructorDashboard constructorDashboard, LimitesInicio limites, QWidget *parent)
    : QMainWindow(parent), _constructorDashboard(std::move(constructorDashboard)), _limites(limites),
      _host(new PageHost(this)) {
    setObjectName(QStringLiteral("boticelPcApp"));
    setWindowTitle(QStringLiteral("Boticel PC"));
    resize(kTamanoPropio);
    aplicarTema();
    setCentralWidget(_host);
    _host->push(nuevoInicio(true));
}

void BoticelPcApp::aplicarTema() {
    // Every calendar, number and date the window shows is Spanish (Mexico),
    // whatever the machine's language.
    const QLocale programa(QString::fromLatin1(idioma::kLocalePrograma));
    // The default reaches QLocale objects created from here on, so it is set before pages exist;
    // setLocale covers this window and the widgets inside it.
    QLocale::setDefault(programa);
    setLocale(programa);

    QPalette colores = palette();
    colores.setColor(QPalette::Window, QColor(paleta::fondoClaro));
    colores.setColor(QPalette::Base, Qt::white);
    colores.setColor(QPalette::Text, QColor(paleta::textoOscuro));
    colores.setColor(QPalette::WindowText, QColor(paleta::textoOscuro));
    colores.setColor(QPalette::Button, Qt::white);
    colores.setColor(QPalette::ButtonText, QColor(paleta::textoOscuro));
    colores.setColor(QPalette::Highlight, QColor(paleta::azul));
    colores.setColor(QPalette::HighlightedText, Qt::white);
    colores.setColor(QPalette::Link, QColor(paleta::azul));
    setPalette(colores);

    QFont fuente = font();
    fuente.setFamilies({QStringLiteral("Roboto"), QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"),
                        QStringLiteral("DejaVu Sans")});
    setFont(fuente);
    setStyleSheet(kTema);
}

InicioFarmaciaInstalada *BoticelPcApp::nuevoInicio(bool permitirInicioDirecto) {
    QPointer<BoticelPcApp> yo(this);
    ConstructorPagina dashboard = [yo]() -> QWidget * { return yo ? yo->construirDashboardAqui() : nullptr; };
    ConstructorPagina login = [yo]() -> QWidget * { return yo ? yo->construirLogin() : nullptr; };
    return new InicioFarmaciaInstalada(dashboard, login, permitirInicioDirecto, _limites);
}

void BoticelPcApp::volverAlInicio(bool permitirInicioDirecto) {
    _host->replaceAll(nuevoInicio(permitirInicioDirecto));
}

void BoticelPcApp::traerAlFrente() {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

// A screen of 1366 x 728 is wide enough but not high enough for 1296 x 848, so the window opens
// maximised and its restored size is cut to 1280 x 680. An invalid rectangle gives the default
// size at the origin.
BoticelPcApp::Apertura BoticelPcApp::apertura(const QRect &disponible) {
    if (!disponible.isValid())
        return {QRect(QPoint(0, 0), kTamanoPropio), false};
    const QSize conMarco = kTamanoPropio.grownBy(kMarco);
    if (conMarco.width() <= disponible.width() && conMarco.height() <= disponible.height())
        return {centrada(kTamanoPropio, disponible), false};
    // Restored from maximised, it still fits inside the free area.
    return {centrada(kTamanoPropio.boundedTo(disponible.size().shrunkBy(kMarco)), disponible), true};
}

void BoticelPcApp::mostrarAlAbrir() {
    const QScreen *pantalla = screen();
    const Apertura a = apertura(pantalla ? pantalla->availableGeometry() : QRect());
    // Set before showing, so that a maximised window has this geometry to go back to when
    // restored.
    setGeometry(a.geometria);
    if (a.maximizada)
        showMaximized();
    else
        show();
}

// Used by both the gate and the login page, so each dashboard gets the same way back. Returns null
// when the window was given an empty builder.
QWidget *BoticelPcApp::construirDashboardAqui() {
    QPointer<BoticelPcApp> yo(this);
    VolverAlInicio volver = [yo](bool permitirInicioDirecto) {
        if (yo)
            yo->volverAlInicio(permitirInicioDirecto);
    };
    return _constructorDashboard ? _constructorDashboard(volver) : nullptr;
}

QWidget *BoticelPcApp::construirLogin() {
    QPointer<BoticelPcApp> yo(this);
    auto *pagina = new PcLoginPage([yo]() -> QWidget * { return yo ? yo->construirDashboardAqui() : nullptr; });
    // The page stores this function itself, which is why it can capture the page's plain pointer.
    pagina->revisarActualizacionEnInicio = [pagina] { return PcUpdateService::revisarEnInicio(pagina); };
    return pagina;
}

QWidget *BoticelPcApp::construirDashboard(VolverAlInicio volverAlInicio) {
    auto *pagina = new PcDashboardPage;
    pagina->ciclo().setVolverAlInicio(std::move(volverAlInicio));
    pagina->ciclo().usarPuenteScanner();
    // Only the window checks for updates, so pages built by tests ask nothing.
    pagina->ciclo().enganches.revisarActualizacionEnInicio = [pagina] {
        return PcUpdateService::revisarEnInicio(pagina);
    };
    // Comes last, so that the way back, the scanner bridge and the update check are in place when
    // the page starts.
    pagina->iniciarAlMostrarse();
    return pagina;
}

// _cerrando makes the pages end once, however often the user closes. _esperandoMarcas keeps one
// wait running, so a further close during it is just ignored. The close queued after the wait
// enters here again and passes if nothing is pending.
void BoticelPcApp::closeEvent(QCloseEvent *event) {
    if (!_cerrando) {
        _cerrando = true;
        terminarPaginas();
    }
    if (!PcDashboardCiclo::hayMarcasPendientes()) {
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (!_esperandoMarcas)
        cerrarTrasMarcasFinales();
}

void BoticelPcApp::terminarPaginas() {
    // A dashboard ends now, so its mark that the user is no longer in use
    // leaves at once; the pages themselves go after this event.
    for (PcDashboardPage *dashboard : _host->findChildren<PcDashboardPage *>())
        tareaVigilada(dashboard->ciclo().terminar());
    for (QWidget *pagina : _host->pages())
        pagina->deleteLater();
}

QCoro::Task<> BoticelPcApp::cerrarTrasMarcasFinales() {
    // A QCoro task starts running at the call, so this flag is already up when closeEvent returns.
    _esperandoMarcas = true;
    QPointer<BoticelPcApp> yo(this);
    co_await PcDashboardCiclo::esperarMarcasFinales();
    if (!yo)
        co_return;
    _esperandoMarcas = false;
    // Queued, so that the close never runs inside another close event.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}
