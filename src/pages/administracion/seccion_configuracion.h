#pragma once

// The settings section's view: the shortcuts to the settings pages, the
// signed-in user's account data and the installed program against the
// published update. Rebuilt at every change of the dashboard's state.

#include "core/json.h"
#include "pages/dashboard/seccion.h"

#include <QString>

namespace dashboard {
class HeroPanel;
}
class QPushButton;
class QVBoxLayout;

// The pages the shortcuts lead to.
enum class AccesoConfiguracion {
    soporte,
    farmacia,
    cajaVentas,
    usuarios,
    impuestos,
    impresoras,
    seguridad,
    respaldos,
};

// The page a shortcut opens; `farmacia` is the pharmacy configuration the
// dashboard loaded (the printers page shows what a blank header prints).
QWidget *paginaDeConfiguracion(AccesoConfiguracion acceso, const Json &farmacia = Json());

class SeccionConfiguracion final : public PcDashboardSeccion {
    Q_OBJECT
public:
    explicit SeccionConfiguracion(PcDashboardPage &pagina, QWidget *parent = nullptr);

    dashboard::HeroPanel *encabezado() const { return _encabezado; }
    QString textoBadge() const;
    QWidget *accesos() const { return _accesos; }
    QWidget *datosUsuario() const { return _datosUsuario; }
    QWidget *panelVersion() const { return _version; }

    // The shortcut's guard, tested at the tap; then the page, when there is one.
    void abrirAcceso(AccesoConfiguracion acceso);

protected:
    void refrescar() override;

private:
    void construir();
    QWidget *_configuracionAccesosPcPanel();
    QWidget *panelDatosUsuario();
    QWidget *_versionAplicacionPanel();

    dashboard::HeroPanel *_encabezado;
    QVBoxLayout *_cuerpo;
    QWidget *_contenido = nullptr;
    QWidget *_accesos = nullptr;
    QWidget *_datosUsuario = nullptr;
    QWidget *_version = nullptr;
};

QWidget *_configuracionView(PcDashboardPage &pagina);
