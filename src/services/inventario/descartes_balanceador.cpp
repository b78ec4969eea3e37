/*
 * Stores one set of strings per `farmaciaId` as a list in the preferences; a write replaces the
 * whole list, so adding an entry means reading the set first.
 */
#include "services/inventario/descartes_balanceador.h"

#include "core/app_config.h"
#include "services/almacenes/preferencias.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>

namespace inventario {

namespace {

QString clave(qint64 farmaciaId) {
    return AppConfig::namespacedKey(QStringLiteral("multisucursal_recomendaciones_descartadas_") +
                                    QString::number(farmaciaId));
}

} // namespace

QSet<QString> leerRecomendacionesDescartadas(qint64 farmaciaId) {
    const QStringList guardadas = Preferencias::abrir()->value(clave(farmaciaId)).toStringList();
    return {guardadas.begin(), guardadas.end()};
}

void guardarRecomendacionesDescartadas(qint64 farmaciaId, const QSet<QString> &llaves) {
    QStringList lista(llaves.begin(), llaves.end());
    // QSet has no fixed order; sorting makes equal sets store equal lists.
    std::sort(lista.begin(), lista.end());
    Preferencias::abrir()->setValue(clave(farmaciaId), lista);
}

} // namespace inventario
