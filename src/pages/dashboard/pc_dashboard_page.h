#pragma once

// The program's main page after a sign-in: the navigation rail on the left,
// the top bar above the content area, and the floating assistant over
// everything. It owns the one state every section reads; what fills the
// state (timers, health check, full load, logout) comes in through the hooks
// below, so the frame runs without a server.

#include "core/pc_section.h"

#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class IaFloatingSurface;
class ImpresionPc;
class PcDashboardCiclo;
class PcDashboardContenido;
class PcDashboardPageState;
class PcDashboardRail;
class PcDashboardTopbar;
class MostradorVentaPc;
class VersionPc;
class QLineEdit;

namespace venta {
class SeleccionesVentaPc;
}

class PcDashboardPage final : public QWidget {
    Q_OBJECT
public:
    explicit PcDashboardPage(QWidget *parent = nullptr);
    ~PcDashboardPage() override;

    // Below this width the dashboard is compact.
    static constexpr int anchoCompacto = 900;

    PcDashboardPageState &estado() const { return *_estado; }
    bool compacto() const { return _compacto; }

    // The lifecycle (timers, health check, full load, logout). It starts the
    // first time the page is shown inside its page host, once asked to: a
    // page built without a server (a test of the frame) never starts it.
    PcDashboardCiclo &ciclo() const { return *_ciclo; }
    void iniciarAlMostrarse() { _iniciarAlMostrarse = true; }

    // The working branch and the client of the sale.
    venta::SeleccionesVentaPc &selecciones() const { return *_selecciones; }
    // The cart and the search road of the sale.
    MostradorVentaPc &mostrador() const { return *_mostrador; }
    // The print actions.
    ImpresionPc &impresion() const { return *_impresion; }
    // The published update and the manual update.
    VersionPc &version() const { return *_version; }

    // Hooks of the lifecycle, set to the lifecycle's own operations; a hook
    // left empty does nothing.
    std::function<void()> alRecargar;              // "Recargar" and "Reintentar": the full load
    std::function<void()> alCerrarSesion;          // the logout button
    std::function<void()> alCambiarAMultisucursal; // the silent board load when that section opens
    std::function<void()> alAbrirNotificaciones;   // the bell

    // Shows the section when the user may open it, else the red refusal.
    void cambiarSeccion(PcSection seccion);
    QString _tituloActual() const;

    // The view of a section, built each time the section is shown.
    using FabricaSeccion = std::function<QWidget *(PcDashboardPage &)>;
    void registrarSeccion(PcSection seccion, FabricaSeccion fabrica);
    FabricaSeccion fabricaSeccion(PcSection seccion) const;

    // The top-bar search field (busquedaGlobalController); its focus is
    // busquedaGlobalFocus.
    QLineEdit *busquedaGlobalController() const;
    void enfocarBusquedaGlobal();
    // Empties the field and busquedaGlobal.
    void limpiarBusquedaGlobal();

    void recargar();
    void _snack(const QString &mensaje, bool error = false);

    PcDashboardRail *rail() const { return _rail; }
    PcDashboardTopbar *topbar() const { return _topbar; }
    PcDashboardContenido *contenido() const { return _contenido; }
    IaFloatingSurface *iaFlotante() const { return _ia; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void disponer();
    // By copy: a hook may end the page, and with it the hook itself.
    static void llamar(std::function<void()> gancho);

    PcDashboardPageState *_estado;
    std::unique_ptr<PcDashboardCiclo> _ciclo;
    venta::SeleccionesVentaPc *_selecciones = nullptr;
    MostradorVentaPc *_mostrador = nullptr;
    ImpresionPc *_impresion = nullptr;
    VersionPc *_version = nullptr;
    bool _iniciarAlMostrarse = false;
    bool _cicloIniciado = false;
    bool _compacto = false;
    QWidget *_columna;
    PcDashboardTopbar *_topbar;
    PcDashboardContenido *_contenido;
    PcDashboardRail *_rail;
    IaFloatingSurface *_ia;
    std::map<PcSection, FabricaSeccion> _fabricas;
};
