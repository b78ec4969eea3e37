#pragma once

// The board's own panels: "Inventario por sucursal", "Solicitudes entre
// sucursales" and "Balanceador e inteligencia", and the row with action
// buttons the balancer shows. Each is built from the dashboard state at
// every refresh of the section; their buttons go to the board's actions.

#include "widgets/iconos.h"
#include "widgets/tarjeta.h"

#include <QColor>
#include <QString>

#include <functional>

class PcDashboardPage;
class QPushButton;

namespace multisucursal {

// A light card: the icon in a tinted circle, the bold title above the grey
// subtitle, and at the right the danger button (outlined red) then the
// primary one (filled in the row's colour), each only with a label; a
// button without an action is disabled.
class ActivityActionRowPc final : public Tarjeta {
    Q_OBJECT
public:
    struct Accion {
        QString etiqueta;
        std::function<void()> accion;
    };
    ActivityActionRowPc(iconos::Icono icono, const QString &titulo, const QString &subtitulo, const QColor &color,
                        Accion primaria, Accion peligro, QWidget *parent = nullptr);
    QString titulo() const { return _titulo; }
    QString subtitulo() const { return _subtitulo; }
    QPushButton *primaria() const { return _primaria; }
    QPushButton *peligro() const { return _peligro; }

private:
    QString _titulo;
    QString _subtitulo;
    QPushButton *_primaria = nullptr;
    QPushButton *_peligro = nullptr;
};

QWidget *_inventarioSucursalPcPanel(PcDashboardPage &pagina);
QWidget *_solicitudesMultisucursalPcPanel(PcDashboardPage &pagina);
QWidget *_balanceadorMultisucursalPcPanel(PcDashboardPage &pagina);

} // namespace multisucursal
