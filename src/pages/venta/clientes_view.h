#pragma once

// The clients section: a read-only table of the pharmacy's clients, the
// first 90 that the top-bar search lets through, under a header that counts
// all of them.

#include "pages/dashboard/seccion.h"

#include <QList>

namespace dashboard {
class HeroPanel;
class Panel;
} // namespace dashboard
class QVBoxLayout;

// The rows of a section's table and the count text of its header.
struct ListaTabla {
    QString conteo;
    QList<QList<QWidget *>> filas;
};

class SeccionClientes final : public PcDashboardSeccion {
    Q_OBJECT
public:
    static constexpr int maximoFilas = 90;

    explicit SeccionClientes(PcDashboardPage &pagina, QWidget *parent = nullptr);

    QString textoConteo() const;
    // The table, or the "Sin resultados" card.
    QWidget *tabla() const { return _tabla; }

    static ListaTabla _listTableView(const Json &clientes, const QString &busqueda);

protected:
    void refrescar() override;

private:
    void construirTabla();

    dashboard::HeroPanel *_encabezado;
    QVBoxLayout *_cuerpo;
    QWidget *_tabla = nullptr;
    Json _mostrados;
    QString _busqueda;
};

QWidget *_clientesView(PcDashboardPage &pagina);
