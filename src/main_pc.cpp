#include "pages/inicio/pc_desktop_app.h"
#include "widgets/idioma_pc.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Boticel PC"));
    QApplication::setOrganizationName(QStringLiteral("Boticel"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.0+87"));
    idioma::usarEspanol(app);

    BoticelPcApp window;
    window.show();
    return app.exec();
}
