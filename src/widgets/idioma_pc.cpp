#include "widgets/idioma_pc.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace idioma {

bool usarEspanol(QCoreApplication &app) {
    QLocale::setDefault(QLocale(QString::fromLatin1(kLocalePrograma)));
    bool todas = true;
    // qtbase holds the print, file and colour dialogs, the calendar and the
    // standard buttons (the program uses no other Qt module with texts).
    for (const char *catalogo : {"qtbase_es"}) {
        auto *traductor = new QTranslator(&app);
        if (traductor->load(QString::fromLatin1(catalogo), QStringLiteral(":/translations"))) {
            QCoreApplication::installTranslator(traductor);
        } else {
            delete traductor;
            todas = false;
        }
    }
    return todas;
}

} // namespace idioma
