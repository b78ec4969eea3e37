#pragma once

// The pharmacy's own data (name, branch, telephone, address with its point on
// the map, RFC, person in charge, hours and currency): the profile keys of
// the pharmacy configuration record. Pushed over the dashboard from the
// configuration view; it checks its own right again and shows a lock screen
// without it. A write sends only the profile keys; the server keeps the rest.
// Nothing is saved until a load has succeeded: the fields would otherwise
// send blanks over the stored profile.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class IndicadorProgreso;
class QComboBox;
class QLineEdit;
class QPushButton;
class ZQHorarioConfigField;
class ZQUbicacionMapaPicker;

class ConfiguracionFarmaciaPage final : public QWidget {
    Q_OBJECT
public:
    explicit ConfiguracionFarmaciaPage(QWidget *parent = nullptr);

    static constexpr const char *mensajeAyudaIa =
        "Soy la IA de Boticel. Te puedo ayudar a revisar los datos de tu negocio, ticket y sucursal.";

    // No user: no; an administrator: yes; else "es_propietario_farmacia" or,
    // failing that, "puede_configuracion" must be the boolean true.
    static bool tienePermiso();

    QCoro::Task<> cargarConfiguracion();
    QCoro::Task<> guardarConfiguracion();
    // The profile keys in the order they are sent.
    Json datosPerfil() const;

    static inline const QString kSinCargaValida =
        QStringLiteral("No se pudo cargar la configuración de la farmacia. Actualiza antes de guardar.");

    bool cargaValida() const { return _cargaValida; }
    bool cargando() const { return _cargando; }
    bool guardando() const { return _guardando; }
    QString moneda() const { return _moneda; }
    bool puntoSeleccionado() const { return _seleccionado; }
    ZQUbicacionMapaPicker *picker() const { return _picker; }

private:
    QWidget *pantallaSinPermiso();
    QWidget *formulario();
    void aplicarEstado();
    void mostrarMoneda();

    bool _cargando = true;
    bool _guardando = false;
    bool _cargaValida = false;
    // The owner as the stored record names it, sent back as it came.
    Json _propietarioUsuarioId;
    QString _moneda = QStringLiteral("MXN");
    double _latitud = 0;
    double _longitud = 0;
    bool _seleccionado = false;
    QLineEdit *_nombre = nullptr;
    QLineEdit *_sucursal = nullptr;
    QLineEdit *_telefono = nullptr;
    QLineEdit *_direccion = nullptr;
    QLineEdit *_rfc = nullptr;
    QLineEdit *_responsable = nullptr;
    QLineEdit *_apertura = nullptr;
    QLineEdit *_cierre = nullptr;
    QComboBox *_monedaSelector = nullptr;
    ZQUbicacionMapaPicker *_picker = nullptr;
    ZQHorarioConfigField *_campoApertura = nullptr;
    ZQHorarioConfigField *_campoCierre = nullptr;
    QPushButton *_guardar = nullptr;
    IndicadorProgreso *_spinner = nullptr;
    IndicadorProgreso *_progresoCarga = nullptr;
    QWidget *_cuerpo = nullptr;
};
