#pragma once

// The users section's view: a read-only overview of the pharmacy's users and
// of the sessions open on its devices, from the dashboard's full load. Its
// own action is closing another device's session; "Agregar usuario" opens
// the users page.

#include "core/json.h"
#include "pages/dashboard/seccion.h"
#include "widgets/marco_seccion.h"

#include <QCoro/QCoroTask>

namespace dashboard {
class TablaLimitada;
} // namespace dashboard

class SeccionUsuarios final : public PcDashboardSeccion {
    Q_OBJECT
public:
    static constexpr int maximoFilas = 90;

    explicit SeccionUsuarios(PcDashboardPage &pagina, QWidget *parent = nullptr);

    dashboard::HeroPanel *encabezado() const { return _marco.encabezado(); }
    QString textoBadge() const { return _marco.textoBadge(); }
    dashboard::TablaLimitada *tabla() const { return _tabla; }
    QWidget *panelSesiones() const { return _panelSesiones; }

    QCoro::Task<> cerrarSesionActivaPc(Json sesion);

protected:
    void refrescar() override;

private:
    struct Firma {
        Json usuarios;
        Json sesiones;
        QString busqueda;
        bool cerrando = false;
        bool operator==(const Firma &) const = default;
    };
    Firma firmaActual() const;
    void construir();
    QWidget *sesionesActivasPcPanel();
    QWidget *panelUsuarios();

    dashboard::MarcoSeccion _marco;
    QWidget *_panelSesiones = nullptr;
    QWidget *_panelUsuarios = nullptr;
    dashboard::TablaLimitada *_tabla = nullptr;
    Firma _firma;
};

QWidget *_usuariosView(PcDashboardPage &pagina);
