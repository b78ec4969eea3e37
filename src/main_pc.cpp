#include "core/instancia_unica.h"
#include "core/memoria.h"
#include "pages/inicio/pc_desktop_app.h"
#include "services/almacenes/local_db.h"
#include "services/salida/terminar_programa.h"
#include "widgets/idioma_pc.h"
#include "widgets/rueda_con_foco.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace {

int ejecutar(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Boticel PC"));
    QApplication::setOrganizationName(QStringLiteral("Boticel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0+87"));
    // Goes after the window, before the application: see terminarPrograma().
    salida::AlSalir alSalir;
    idioma::usarEspanol(app);
    rueda::instalarRuedaConFoco(app);

    // A second start of the same user brings the running window forward and
    // ends; a lock nobody answers for is taken over.
    InstanciaUnica instancia(LocalDb::carpeta());
    std::unique_ptr<BoticelPcApp> window;
    QObject::connect(&instancia, &InstanciaUnica::decidido, &app, [&](InstanciaUnica::Arranque arranque) {
        switch (arranque) {
        case InstanciaUnica::Arranque::propia:
            window = std::make_unique<BoticelPcApp>();
            QObject::connect(&instancia, &InstanciaUnica::mostrarPedido, window.get(), &BoticelPcApp::traerAlFrente);
            window->mostrarAlAbrir();
            return;
        case InstanciaUnica::Arranque::otraAvisada:
            QCoreApplication::exit(0);
            return;
        case InstanciaUnica::Arranque::bloqueada: {
            app.setQuitOnLastWindowClosed(false);
            auto *aviso = new QMessageBox(QMessageBox::Critical, QStringLiteral("Boticel PC"),
                                          InstanciaUnica::textoNoArranca(instancia.rutaCandado()), QMessageBox::Ok);
            aviso->setTextFormat(Qt::PlainText);
            aviso->setAttribute(Qt::WA_DeleteOnClose);
            QObject::connect(aviso, &QMessageBox::finished, &app, [] { QCoreApplication::exit(1); });
            aviso->show();
            return;
        }
        }
    });
    instancia.arrancar();
    return app.exec();
}

} // namespace

int main(int argc, char *argv[]) {
    memoria::ajustarAsignador();
    // The window, the application, the network thread, the pool and the
    // stores all end inside; then the process does.
    return salida::terminarProceso(ejecutar(argc, argv));
}
