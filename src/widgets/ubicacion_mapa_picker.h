#pragma once

// A card with which a form places something on the map: an address search
// (forward geocoding), a tile map where a tap picks the point (with a
// reverse lookup of its address) and a status line. The address field
// belongs to the host form; found addresses are written into it. The chosen
// point goes back to the host as a ZQUbicacionMapaValor.

#include "core/json.h"
#include "widgets/mapa/mapa_tiles.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class IndicadorProgreso;
class EtiquetaRecortada;

struct ZQUbicacionMapaValor {
    double latitud = 0;
    double longitud = 0;
    bool seleccionado = false;
};

class ZQUbicacionMapaPicker final : public QWidget {
    Q_OBJECT
public:
    using AlCambiar = std::function<void(const ZQUbicacionMapaValor &)>;

    ZQUbicacionMapaPicker(QLineEdit *direccion, double latitud, double longitud, const QString &titulo,
                          const QString &pistaBusqueda, AlCambiar alCambiar, QWidget *parent = nullptr);

    static constexpr double latitudInicial = 19.4326;
    static constexpr double longitudInicial = -99.1332;

    // The host's new values: a changed point is applied and, when selected,
    // the map moves to it at zoom 15 after the next frame.
    void setIniciales(double latitud, double longitud);
    void setHabilitado(bool habilitado);
    bool habilitado() const { return _habilitado; }

    QCoro::Task<> buscarUbicacion();
    QCoro::Task<> resolverDireccionDesdeCoordenadas(double latitud, double longitud, bool soloSiVacia = false);
    void moverMapaAResultado(const Json &resultado, bool copiarDireccion = false, bool limpiarResultados = true);
    // A tap on the map at the point (ignored while disabled).
    void tocarMapa(double latitud, double longitud);
    // "Quitar": no point; the address stays.
    void quitar();

    static QString textoResultado(const Json &resultado);
    QString textoUbicacionMapa() const;
    // 4 to 6 digits and nothing else are a postal code, sent with " Mexico".
    static QString consultaBusqueda(const QString &texto);

    bool buscando() const { return _buscando; }
    bool resolviendo() const { return _resolviendo; }
    bool seleccionado() const { return _seleccionado; }
    double latitud() const { return _latitud; }
    double longitud() const { return _longitud; }
    QString mensaje() const { return _mensaje; }
    const Json &resultados() const { return _resultados; }
    QLineEdit *busqueda() const { return _busqueda; }
    MapaTiles *mapa() const { return _mapa; }

private:
    void _aplicarIniciales(double latitud, double longitud);
    // Every change of the point counts, so a reply can tell it is late.
    void fijarPunto(double latitud, double longitud, bool seleccionado);
    void notificarCambio();
    // Builds the map again for the current point; `centro` null keeps the view.
    void rehacerMapa(std::optional<std::pair<double, double>> centro, int zoom);
    void redibujar();
    void moverTrasMarco(int zoom);

    QLineEdit *_direccion;
    AlCambiar _alCambiar;
    QLineEdit *_busqueda;
    QPushButton *_buscar;
    IndicadorProgreso *_progresoBusqueda;
    QPushButton *_quitar;
    QLabel *_mensajeEtiqueta;
    QWidget *_cajaResultados;
    QVBoxLayout *_listaResultados;
    QVBoxLayout *_contenedorMapa;
    QPointer<MapaTiles> _mapa;
    QLabel *_iconoEstado;
    EtiquetaRecortada *_estado;

    bool _habilitado = true;
    bool _buscando = false;
    bool _resolviendo = false;
    bool _seleccionado = false;
    QString _mensaje;
    Json _resultados = Json::array();
    double _latitud = 0;
    double _longitud = 0;
    // The host's last values, against which a new configuration is compared.
    double _latitudHost = 0;
    double _longitudHost = 0;
    quint64 _versionPunto = 0;
    struct Reversa {
        double latitud;
        double longitud;
        bool soloSiVacia;
        quint64 version; // of the point it was asked for
    };
    std::optional<Reversa> _reversaPendiente;
};
