#include "services/almacenes/preferencias.h"

namespace {
QString &archivoDePruebas() {
    static QString ruta;
    return ruta;
}
} // namespace

std::unique_ptr<QSettings> Preferencias::abrir() {
    if (!archivoDePruebas().isEmpty())
        return std::make_unique<QSettings>(archivoDePruebas(), QSettings::IniFormat);
    // Named explicitly so the store does not depend on the application's
    // names being set before the first read.
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Boticel"),
                                       QStringLiteral("Boticel PC"));
}

void Preferencias::_usarArchivoDePruebas(const QString &ruta) { archivoDePruebas() = ruta; }
