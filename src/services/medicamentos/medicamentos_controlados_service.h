#pragma once

// Tells whether a product is a controlled medicine: the name of a controlled
// substance, or of a brand that contains one, appears as a whole word in its
// descriptive texts. Every product save applies it.

#include "core/json.h"

#include <QString>
#include <QStringList>

struct ClasificacionMedicamentoControlado {
    bool esControlado = false;
    QString terminoCoincidente; // the term as listed; empty when nothing matched
};

class MedicamentosControladosService final {
public:
    MedicamentosControladosService() = delete;

    // The one answer for every product that is not controlled.
    static const ClasificacionMedicamentoControlado &noControlado();

    // Searches "nombre", "nombre_producto", "medicamento", "marca",
    // "principio_activo", "sustancia_activa", "presentacion", "categoria",
    // "descripcion" and "descripcion_ia", joined in that order.
    static ClasificacionMedicamentoControlado clasificarProducto(const Json &producto);
    static ClasificacionMedicamentoControlado clasificarTexto(const QString &texto);

    // A copy of the product with "es_controlado", "controlado_por_ia" and
    // "controlado_coincidencia" set, and "requiere_receta" true when controlled.
    static Json aplicarAProducto(const Json &producto);

private:
    // Lower case, accents folded, everything outside a-z and 0-9 a blank,
    // single blanks between words.
    static QString _normalizar(const QString &texto);
    static const QStringList &_terminosNormalizados();
};
