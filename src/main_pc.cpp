#include "core/instancia_unica.h"
#include "core/memoria.h"
#include "pages/inicio/pc_desktop_app.h"
#include "services/almacenes/local_db.h"
#include "widgets/idioma_pc.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    memoria::ajustarAsignador();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Boticel PC"));
    QApplication::setOrganizationName(QStringLiteral("Boticel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0+87"));
    idioma::usarEspanol(app);

    // A second start of the same user brings the running window forward and ends.
    InstanciaUnica instancia(LocalDb::carpeta());
    if (!instancia.tomar()) {
        QObject::connect(&instancia, &InstanciaUnica::avisoTerminado, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        instancia.avisarALaPrimera();
        return app.exec();
    }

    BoticelPcApp window;
    QObject::connect(&instancia, &InstanciaUnica::mostrarPedido, &window, &BoticelPcApp::traerAlFrente);
    window.show();
    return app.exec();
}
