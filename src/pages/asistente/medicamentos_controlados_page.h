#pragma once

// The controlled-medicines catalogue. Inside the dashboard (`embebido`) it is
// given the loaded inventory and the top-bar search as its query, and is
// handed them again when they change.

#include "core/json.h"

#include <QString>
#include <QWidget>

namespace dashboard {
class HeroPanel;
}

class MedicamentosControladosPage final : public QWidget {
    Q_OBJECT
public:
    MedicamentosControladosPage(bool embebido, const Json &productos, const QString &busqueda,
                                QWidget *parent = nullptr);

    void actualizar(const Json &productos, const QString &busqueda);
    // The query alone, for a change that left the products as they were.
    void actualizarBusqueda(const QString &busqueda);

    bool embebido() const { return _embebido; }
    const Json &productos() const { return _productos; }
    QString busqueda() const { return _busqueda; }
    dashboard::HeroPanel *encabezado() const { return _encabezado; }

private:
    QString textoBadge() const;

    bool _embebido;
    Json _productos;
    QString _busqueda;
    dashboard::HeroPanel *_encabezado;
};
