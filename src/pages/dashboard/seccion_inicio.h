#pragma once

// The home section: the day of the signed-in user from what the full load
// placed in the state (header, today's cards, important alerts, sales and
// cash, administrator notifications, recent activity). It sends nothing of
// its own; each card and alert shows only with the right its figure belongs to.

#include "core/dinero.h"
#include "pages/dashboard/inicio_piezas.h"
#include "pages/dashboard/seccion.h"

#include <QList>
#include <QPointer>

class PcDashboardPageState;

namespace dashboard {
class PaginaSeccion;
}

namespace inicio {

// Today's cash register as the home view shows it.
struct CajaInicio {
    bool abierta = true;
    QString horaApertura;
    QString cajero;
    Dinero efectivo;
};
CajaInicio cajaInicio(const PcDashboardPageState &estado);

QString tituloCabecera(const PcDashboardPageState &estado);
QString subtituloCabecera(const PcDashboardPageState &estado);

QList<dashboard::InicioMetricData> metricasInicio(PcDashboardPage &pagina);
QList<dashboard::Activity> alertasInicio(const PcDashboardPageState &estado);
QList<dashboard::ProgressMetricData> progresoCajaInicio(const PcDashboardPageState &estado);
// At most 5 entries.
QList<dashboard::Activity> actividadRecienteInicio(const PcDashboardPageState &estado);

} // namespace inicio

class SeccionInicio final : public PcDashboardSeccion {
    Q_OBJECT
public:
    explicit SeccionInicio(PcDashboardPage &pagina, QWidget *parent = nullptr);
    dashboard::PaginaSeccion *paginaActual() const;

protected:
    void refrescar() override;

private:
    void construir();

    QPointer<dashboard::PaginaSeccion> _pagina;
};

QWidget *_inicioView(PcDashboardPage &pagina);
