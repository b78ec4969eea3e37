// The program's own start, as its main does it, to the first frame (see
// arranque.h), with its data folder and settings in a folder of its own.

#include "arranque.h"

#include "core/instancia_unica.h"
#include "core/memoria.h"
#include "pages/inicio/pc_desktop_app.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "widgets/idioma_pc.h"

#include <QApplication>
#include <QTemporaryDir>

int main(int argc, char **argv) {
    memoria::ajustarAsignador();
    QApplication app(argc, argv);
    QTemporaryDir carpeta;
    Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
    LocalDb::fijarCarpeta(carpeta.path());
    QApplication::setApplicationName(QStringLiteral("Boticel PC"));
    QApplication::setOrganizationName(QStringLiteral("Boticel"));
    idioma::usarEspanol(app);
    InstanciaUnica instancia(LocalDb::carpeta());
    if (!instancia.tomar())
        return 1;
    BoticelPcApp ventana;
    new bench::PrimerCuadro(&ventana);
    ventana.show();
    return app.exec();
}
