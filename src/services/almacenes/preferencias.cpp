#include "services/almacenes/preferencias.h"

#include "core/archivo_privado.h"

#include <QDir>
#include <QFileInfo>

namespace {
QString &archivoDePruebas() {
    static QString ruta;
    return ruta;
}

// A store in a file (every system but Windows) is made, and kept, readable
// by the user alone.
class PreferenciasPrivadas final : public QSettings {
public:
    using QSettings::QSettings;
    ~PreferenciasPrivadas() override {
        sync();
#ifdef Q_OS_UNIX
        archivo_privado::restringir(fileName());
#endif
    }

    void prepararArchivo() {
        const QString ruta = fileName();
        if (ruta.isEmpty() || !QFileInfo(ruta).isAbsolute())
            return;
        QDir().mkpath(QFileInfo(ruta).absolutePath());
        archivo_privado::crearPrivado(ruta);
    }
};
} // namespace

std::unique_ptr<QSettings> Preferencias::abrir() {
    std::unique_ptr<PreferenciasPrivadas> preferencias;
    if (!archivoDePruebas().isEmpty())
        preferencias = std::make_unique<PreferenciasPrivadas>(archivoDePruebas(), QSettings::IniFormat);
    else
        // Named explicitly so the store does not depend on the application's
        // names being set before the first read.
        preferencias = std::make_unique<PreferenciasPrivadas>(QSettings::NativeFormat, QSettings::UserScope,
                                                              QStringLiteral("Boticel"), QStringLiteral("Boticel PC"));
#ifdef Q_OS_UNIX
    preferencias->prepararArchivo();
#endif
    return preferencias;
}

void Preferencias::_usarArchivoDePruebas(const QString &ruta) { archivoDePruebas() = ruta; }
