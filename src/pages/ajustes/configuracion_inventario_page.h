#pragma once

// The inventory rules of the pharmacy (low stock, expiry alerts, sales
// without stock, movements, required data, purchase prices, the default
// location and a note): the inventory-rule keys of the pharmacy
// configuration record. Pushed over the dashboard from the inventory and
// supplier actions. Saving is off until a load brought the record, so a
// failed load never overwrites the stored rules with defaults.

#include "services/ajustes/reglas_inventario.h"
#include "widgets/iconos.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QWidget>

class AvisoCargaFallida;
class IndicadorProgreso;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace ajustes {

class CampoFormal;
class SwitchFormal;

// A summary tile: icon and label in the tile's colour, the value in large type.
class ResumenInventarioCard final : public QFrame {
    Q_OBJECT
public:
    ResumenInventarioCard(iconos::Icono icono, const QString &etiqueta, QWidget *parent = nullptr);
    void mostrar(const QString &valor, const QColor &color);
    QString valor() const;
    QColor color() const { return _color; }

private:
    iconos::Icono _icono;
    QLabel *_insignia;
    QLabel *_valor;
    QLabel *_etiqueta;
    QColor _color;
};

class ConfiguracionInventarioPage final : public QWidget {
    Q_OBJECT
public:
    explicit ConfiguracionInventarioPage(QWidget *parent = nullptr);

    QCoro::Task<> cargarConfiguracion();
    QCoro::Task<> guardarConfiguracion();
    // The rules as the page shows them now.
    ReglasInventario reglas() const;
    // The map a save sends.
    Json datosConfiguracion() const;

    bool cargando() const { return _cargando; }
    bool guardando() const { return _guardando; }
    bool cargaValida() const { return _cargaValida; }
    QPushButton *botonGuardar() const { return _guardar; }
    AvisoCargaFallida *avisoCarga() const { return _aviso; }
    ResumenInventarioCard *resumenStock() const { return _resumenStock; }
    ResumenInventarioCard *resumenCaducidad() const { return _resumenCaducidad; }
    ResumenInventarioCard *resumenSinStock() const { return _resumenSinStock; }
    ResumenInventarioCard *resumenMovimientos() const { return _resumenMovimientos; }

private:
    void mostrar(const ReglasInventario &reglas);
    void refrescar();
    void mostrarEstado();

    bool _cargando = true;
    bool _guardando = false;
    bool _cargaValida = false;
    quint64 _cargaActual = 0;
    SwitchFormal *_alertasStock;
    CampoFormal *_stockMinimo;
    SwitchFormal *_alertasCaducidad;
    CampoFormal *_diasCaducidad;
    CampoFormal *_diasCriticos;
    SwitchFormal *_ventaSinStock;
    SwitchFormal *_stockNegativo;
    SwitchFormal *_movimientos;
    SwitchFormal *_pedirLote;
    SwitchFormal *_pedirCaducidad;
    SwitchFormal *_sinCodigo;
    SwitchFormal *_precioCompra;
    CampoFormal *_ubicacion;
    CampoFormal *_nota;
    ResumenInventarioCard *_resumenStock;
    ResumenInventarioCard *_resumenCaducidad;
    ResumenInventarioCard *_resumenSinStock;
    ResumenInventarioCard *_resumenMovimientos;
    AvisoCargaFallida *_aviso;
    QPushButton *_guardar;
    IndicadorProgreso *_indicadorGuardar;
    QStackedWidget *_cuerpo;
};

} // namespace ajustes
