#pragma once

// The dashboard's navigation rail: the brand box, the entries of the sections
// the user may open with their badges, the button that scrolls the entries,
// and the server status. It follows the state at every change.

#include "core/pc_section.h"
#include "widgets/iconos.h"

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

class EtiquetaRecortada;
class PcDashboardPageState;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace dashboard {

// One entry of the rail; `icono` stands in when the picture is missing.
struct NavItem {
    PcSection seccion;
    iconos::Icono icono;
    QString etiqueta;
    QString asset; // empty: no picture
};

// Every entry, in the rail's order.
const QList<NavItem> &entradasRail();
// The entries the current user may open, in the rail's order.
QList<NavItem> _navItems();
// The badge of an entry: the low-stock count on `inventario` and the active
// branches on `multisucursal` (each when above 0), "Medicamentos" on
// `controlados`; empty for no badge.
QString _badgeFor(const PcDashboardPageState &estado, PcSection seccion);
// "inicio", "ventas", ...: the entry's objectName is "nav_" and this.
QString claveSeccion(PcSection seccion);

// Where desplazarMenuInferior takes the list: a step of 65 % of the visible
// height (at least 180) down, capped at the end, or back to the top when
// within 8 of the end.
int destinoMenuInferior(int alturaVisible, int desplazamiento, int maximo);

class PastillaRail;

class EntradaRail final : public QAbstractButton {
    Q_OBJECT
public:
    EntradaRail(const NavItem &item, bool compacto, QWidget *parent = nullptr);

    PcSection seccion() const { return _item.seccion; }
    QString etiqueta() const { return _item.etiqueta; }
    bool actual() const { return _actual; }
    QString badge() const;
    QLabel *imagen() const { return _imagen; }
    QWidget *insignia() const;
    EtiquetaRecortada *etiquetaVisible() const { return _etiqueta; }
    bool muestraAsset() const { return _conAsset; }

    void mostrar(bool actual, const QString &badge);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void aplicarColores();

    NavItem _item;
    bool _compacto;
    bool _actual = false;
    bool _conAsset = false;
    QLabel *_imagen;
    EtiquetaRecortada *_etiqueta = nullptr;
    PastillaRail *_badge;
};

} // namespace dashboard

class PcDashboardRail final : public QFrame {
    Q_OBJECT
public:
    explicit PcDashboardRail(PcDashboardPageState &estado, QWidget *parent = nullptr);

    static int anchoPara(bool compacto) { return compacto ? 92 : 254; }

    void setCompacto(bool compacto);
    bool compacto() const { return _compacto; }

    // Scrolls the entry list one step down, or back to the top from its end.
    void desplazarMenuInferior();

    QScrollArea *menuInferiorScroll() const { return _lista; }
    QToolButton *botonDesplazar() const { return _desplazar; }
    QList<dashboard::EntradaRail *> entradas() const { return _entradas; }
    dashboard::EntradaRail *entrada(PcSection seccion) const;
    QString textoEstadoServidor() const;
    QWidget *marcaAncha() const { return _marcaAncha; }
    QWidget *marcaCompacta() const { return _marcaCompacta; }

Q_SIGNALS:
    void seccionElegida(PcSection seccion);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refrescar();
    void reconstruirEntradas(const QList<dashboard::NavItem> &items);
    void refrescarEstadoServidor();
    void aplicarMedidas();

    PcDashboardPageState &_estado;
    bool _compacto = false;
    QWidget *_marcaAncha;
    QWidget *_marcaCompacta;
    QScrollArea *_lista;
    QWidget *_contenidoLista;
    QVBoxLayout *_columnaLista;
    QWidget *_finLista;
    QToolButton *_desplazar;
    QFrame *_estadoServidor;
    QLabel *_iconoServidor;
    QLabel *_textoServidor;
    QList<dashboard::EntradaRail *> _entradas;
    QPointer<QPropertyAnimation> _animacion;
};
