/*
 * Lets the user choose a point on a map, by tapping it or by searching for an address, and keeps
 * the address field it is given in step. Each change of point goes through fijarPunto(), which
 * raises _versionPunto; the two coroutines remember that number and compare it when a reply
 * arrives, so a late answer does not overwrite a newer choice. After a change the map is rebuilt,
 * redibujar() brings the widgets in line with the state, and notificarCambio() tells the host.
 * Values set by the host take the same path without that last step.
 */
#include "widgets/ubicacion_mapa_picker.h"

#include "core/lectores.h"
#include "core/tarea_vigilada.h"
#include "services/mapa/geocodificacion.h"
#include "widgets/iconos.h"
#include "widgets/indicador_progreso.h"
#include "widgets/mapa/mapa_tiles.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <optional>
#include <utility>

namespace {

constexpr int kAltoMapa = 230;

// Null or text that is not a number gives 0, which the callers take as no coordinate: "19.43"
// becomes 19.43, "abc" becomes 0.
double coordenadaDe(const Json &valor) {
    if (valor.is_null())
        return 0;
    bool ok = false;
    const double numero = json::texto(valor).trimmed().toDouble(&ok);
    return ok ? numero : 0;
}

} // namespace

// The address field belongs to the caller: it is read, written and watched here, so it has to
// outlive the picker's use of it. The child widgets are all built before the first redibujar(),
// which touches nearly every one of them.
ZQUbicacionMapaPicker::ZQUbicacionMapaPicker(QLineEdit *direccion, double latitud, double longitud,
                                             const QString &titulo, const QString &pistaBusqueda, AlCambiar alCambiar,
                                             QWidget *parent)
    : QWidget(parent), _direccion(direccion), _alCambiar(std::move(alCambiar)), _latitudHost(latitud),
      _longitudHost(longitud) {
    setObjectName(QStringLiteral("ubicacionMapaPicker"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#ubicacionMapaPicker{background:#FFFFFF; border:1px solid #E2E8F0;"
                                 "border-radius:16px;}"));
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(14, 14, 14, 14);
    columna->setSpacing(10);

    auto *cabecera = new QHBoxLayout;
    cabecera->addWidget(iconos::etiqueta(iconos::mapa, QColor(paleta::azul), 22, this));
    auto *tituloEtiqueta = new EtiquetaRecortada(titulo, 1, this);
    tituloEtiqueta->setEstilo(15, QFont::Bold);
    cabecera->addWidget(tituloEtiqueta, 1);
    _quitar = new QPushButton(QStringLiteral("Quitar"), this);
    _quitar->setObjectName(QStringLiteral("quitarUbicacion"));
    iconos::ponerEn(_quitar, iconos::limpiar, QColor(paleta::rojo), 16);
    connect(_quitar, &QPushButton::clicked, this, [this] { quitar(); });
    cabecera->addWidget(_quitar);
    columna->addLayout(cabecera);

    auto *filaBusqueda = new QHBoxLayout;
    _busqueda = new QLineEdit(this);
    _busqueda->setObjectName(QStringLiteral("busquedaUbicacion"));
    _busqueda->setPlaceholderText(pistaBusqueda);
    _busqueda->addAction(iconos::qicon(iconos::buscar, QColor(paleta::azul), 18), QLineEdit::LeadingPosition);
    _busqueda->setText(_direccion->text().trimmed());
    connect(_busqueda, &QLineEdit::returnPressed, this, [this] { tareaVigilada(buscarUbicacion()); });
    filaBusqueda->addWidget(_busqueda, 1);
    _buscar = new QPushButton(this);
    _buscar->setObjectName(QStringLiteral("buscarUbicacion"));
    iconos::ponerEn(_buscar, iconos::enviar, QColor(paleta::azul), 20);
    connect(_buscar, &QPushButton::clicked, this, [this] { tareaVigilada(buscarUbicacion()); });
    filaBusqueda->addWidget(_buscar);
    _progresoBusqueda = new IndicadorProgreso(18, QColor(paleta::azul), this);
    filaBusqueda->addWidget(_progresoBusqueda);
    columna->addLayout(filaBusqueda);

    _mensajeEtiqueta = new QLabel(this);
    _mensajeEtiqueta->setObjectName(QStringLiteral("mensajeUbicacion"));
    _mensajeEtiqueta->setTextFormat(Qt::PlainText);
    _mensajeEtiqueta->setWordWrap(true);
    _mensajeEtiqueta->setStyleSheet(QStringLiteral("color:#DC2626; font-weight:700;"));
    columna->addWidget(_mensajeEtiqueta);

    _cajaResultados = new QWidget(this);
    _cajaResultados->setObjectName(QStringLiteral("resultadosUbicacion"));
    _listaResultados = new QVBoxLayout(_cajaResultados);
    _listaResultados->setContentsMargins(0, 0, 0, 0);
    _listaResultados->setSpacing(4);
    columna->addWidget(_cajaResultados);

    auto *cajaMapa = new QWidget(this);
    cajaMapa->setFixedHeight(kAltoMapa);
    _contenedorMapa = new QVBoxLayout(cajaMapa);
    _contenedorMapa->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(cajaMapa);

    auto *filaEstado = new QHBoxLayout;
    _iconoEstado = new QLabel(this);
    filaEstado->addWidget(_iconoEstado, 0, Qt::AlignTop);
    _estado = new EtiquetaRecortada(QString(), 2, this);
    _estado->setObjectName(QStringLiteral("estadoUbicacion"));
    filaEstado->addWidget(_estado, 1);
    columna->addLayout(filaEstado);
    // The status line shows the address, so typing in the field or a setText() from a lookup
    // refreshes it through here.
    connect(_direccion, &QLineEdit::textChanged, this, [this] { redibujar(); });

    _aplicarIniciales(latitud, longitud);
    if (_seleccionado)
        rehacerMapa(std::pair{_latitud, _longitud}, 15);
    else
        rehacerMapa(std::pair{latitudInicial, longitudInicial}, 5);
    redibujar();
    // A point without an address gets one looked up. The timer lets the constructor finish first,
    // and is dropped if the picker is destroyed before it fires.
    if (_seleccionado && _direccion->text().trimmed().isEmpty()) {
        QTimer::singleShot(0, this,
                           [this] { tareaVigilada(resolverDireccionDesdeCoordenadas(_latitud, _longitud, true)); });
    }
}

// A zero in either coordinate means that no point is chosen.
void ZQUbicacionMapaPicker::_aplicarIniciales(double latitud, double longitud) {
    fijarPunto(latitud, longitud, latitud != 0 && longitud != 0);
}

// The version rises only when something really changes, so setting the same point again does not
// invalidate a lookup under way. A search that began at version 3 finds 4 after a tap elsewhere
// and leaves that tap alone.
void ZQUbicacionMapaPicker::fijarPunto(double latitud, double longitud, bool seleccionado) {
    if (latitud == _latitud && longitud == _longitud && seleccionado == _seleccionado)
        return;
    _latitud = latitud;
    _longitud = longitud;
    _seleccionado = seleccionado;
    ++_versionPunto;
}

void ZQUbicacionMapaPicker::notificarCambio() {
    if (_alCambiar)
        _alCambiar(ZQUbicacionMapaValor{_latitud, _longitud, _seleccionado});
}

// Compared with the host's last values, not with the current point: a host that passes the same
// old coordinates again does not undo what the user has chosen since. The host is not notified of
// its own values.
void ZQUbicacionMapaPicker::setIniciales(double latitud, double longitud) {
    if (latitud == _latitudHost && longitud == _longitudHost)
        return;
    _latitudHost = latitud;
    _longitudHost = longitud;
    _aplicarIniciales(latitud, longitud);
    rehacerMapa(std::nullopt, 0);
    redibujar();
    if (_seleccionado)
        moverTrasMarco(15);
}

void ZQUbicacionMapaPicker::moverTrasMarco(int zoom) {
    // The point is read when the timer fires, not when it is set, because by then the selection
    // may have moved or been removed.
    QTimer::singleShot(0, this, [this, zoom] {
        if (_seleccionado && _mapa)
            _mapa->setCamara(mapa::Camara(mapa::Coordenada{_latitud, _longitud}, zoom));
    });
}

void ZQUbicacionMapaPicker::setHabilitado(bool habilitado) {
    _habilitado = habilitado;
    redibujar();
}

// Replaces the map widget, since the markers are handed over in its constructor. Without a centre
// the new map takes over the old one's camera, so the view does not jump; the camera is therefore
// read before the old map is let go.
void ZQUbicacionMapaPicker::rehacerMapa(std::optional<std::pair<double, double>> centro, int zoom) {
    std::optional<mapa::Camara> camara;
    if (centro)
        camara = mapa::Camara(mapa::Coordenada{centro->first, centro->second}, zoom);
    else if (_mapa)
        camara = _mapa->camara();
    QList<PuntoMapa> puntos;
    if (_seleccionado)
        puntos.append(PuntoMapa{mapa::Coordenada{_latitud, _longitud}, QString()});
    // Deleted later, because a tap on this same map leads here while its signal is still being
    // delivered.
    if (_mapa)
        _mapa->deleteLater();
    auto *nuevo = new MapaTiles(puntos);
    nuevo->setObjectName(QStringLiteral("mapaUbicacion"));
    if (camara)
        nuevo->setCamara(*camara);
    // Each new map needs its own connection; the old one ends with the old widget.
    connect(nuevo, &MapaTiles::tocado, this, [this](double lat, double lon) { tocarMapa(lat, lon); });
    _contenedorMapa->addWidget(nuevo);
    _mapa = nuevo;
}

// Derives what is shown from the state fields, so callers change those first and call this last.
// It may run at any time after construction, also from within a setText() on the address field.
void ZQUbicacionMapaPicker::redibujar() {
    _quitar->setVisible(_seleccionado);
    _quitar->setEnabled(_habilitado);
    _busqueda->setEnabled(_habilitado);
    _buscar->setVisible(!_buscando);
    _buscar->setEnabled(!_buscando && _habilitado);
    _progresoBusqueda->setVisible(_buscando);
    _mensajeEtiqueta->setText(_mensaje);
    _mensajeEtiqueta->setVisible(!_mensaje.isEmpty());
    // A click on one of these rows can lead here, so the button is deleted later. The layout item
    // belongs to whoever takes it and is deleted at once.
    while (QLayoutItem *item = _listaResultados->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    _cajaResultados->setVisible(!_resultados.empty());
    for (std::size_t i = 0; i < _resultados.size() && i < 5; ++i) {
        // Each row keeps its own copy, which stays valid when a click empties or replaces
        // _resultados.
        const Json resultado = _resultados[i];
        const QString texto = textoResultado(resultado);
        auto *fila = new QPushButton(texto.isEmpty() ? QStringLiteral("Ubicacion encontrada") : texto);
        fila->setObjectName(QStringLiteral("resultadoUbicacion"));
        fila->setIcon(iconos::qicon(iconos::ubicacion, QColor(paleta::azul), 18));
        fila->setStyleSheet(QStringLiteral("text-align:left; padding:6px; border:1px solid #E2E8F0;"
                                           "border-radius:8px; background:#F8FAFC;"));
        connect(fila, &QPushButton::clicked, this, [this, resultado] {
            if (_habilitado)
                moverMapaAResultado(resultado, true);
        });
        _listaResultados->addWidget(fila);
    }
    _iconoEstado->setPixmap(iconos::qicon(_seleccionado ? iconos::pinUbicacion : iconos::sinUbicacion,
                                          QColor(_seleccionado ? paleta::azul : paleta::pizarra), 18)
                                .pixmap(18, 18));
    _estado->setTexto(textoUbicacionMapa());
}

QString ZQUbicacionMapaPicker::textoResultado(const Json &resultado) {
    return lectores::_texto(json::campo(resultado, "display_name")).trimmed();
}

// The first that applies wins: a running lookup, the address field, the search text, and last a
// fixed phrase for whether a point is chosen.
QString ZQUbicacionMapaPicker::textoUbicacionMapa() const {
    if (_resolviendo)
        return QStringLiteral("Buscando direccion de la ubicacion...");
    const QString direccion = _direccion->text().trimmed();
    if (!direccion.isEmpty())
        return direccion;
    const QString busqueda = _busqueda->text().trimmed();
    if (!busqueda.isEmpty())
        return busqueda;
    return _seleccionado ? QStringLiteral("Ubicacion seleccionada en el mapa")
                         : QStringLiteral("Sin ubicacion seleccionada");
}

// A bare number of four to six digits gets the country added: "64000" is searched as "64000
// Mexico", while "Calle 5" stays as it is.
QString ZQUbicacionMapaPicker::consultaBusqueda(const QString &texto) {
    static const QRegularExpression postal(QStringLiteral("^[0-9]{4,6}$"));
    return postal.match(texto).hasMatch() ? texto + QStringLiteral(" Mexico") : texto;
}

void ZQUbicacionMapaPicker::tocarMapa(double latitud, double longitud) {
    if (!_habilitado)
        return;
    // Comes before the lookup below, which records the version of the point it asks about.
    fijarPunto(latitud, longitud, true);
    _resultados = Json::array();
    _mensaje.clear();
    rehacerMapa(std::nullopt, 0);
    redibujar();
    // The host gets the coordinates at once, without waiting for the address, and hears again when
    // the lookup for this point is answered.
    notificarCambio();
    tareaVigilada(resolverDireccionDesdeCoordenadas(latitud, longitud, false));
}

void ZQUbicacionMapaPicker::quitar() {
    if (!_habilitado)
        return;
    // Besides clearing the point this raises the version, so a lookup still running cannot fill in
    // an address for it. The text of the address field is left alone.
    fijarPunto(0, 0, false);
    _resultados = Json::array();
    _mensaje.clear();
    rehacerMapa(std::nullopt, 0);
    redibujar();
    notificarCambio();
}

void ZQUbicacionMapaPicker::moverMapaAResultado(const Json &resultado, bool copiarDireccion, bool limpiarResultados) {
    const double lat = coordenadaDe(json::campo(resultado, "lat"));
    const double lon = coordenadaDe(json::campo(resultado, "lon"));
    // Leaves before any state is touched, so a result without usable coordinates keeps the current
    // point.
    if (lat == 0 || lon == 0)
        return;
    fijarPunto(lat, lon, true);
    _mensaje.clear();
    if (limpiarResultados)
        _resultados = Json::array();
    const QString texto = textoResultado(resultado);
    if (copiarDireccion && !texto.isEmpty()) {
        // This already triggers a redraw through textChanged, with the search box and the map
        // still old; the redibujar() below settles the final state.
        _direccion->setText(texto);
        _busqueda->setText(texto);
    }
    rehacerMapa(std::pair{lat, lon}, 16);
    redibujar();
    notificarCambio();
}

QCoro::Task<> ZQUbicacionMapaPicker::buscarUbicacion() {
    const QString texto = _busqueda->text().trimmed();
    if (texto.isEmpty() || _buscando || !_habilitado)
        co_return;
    // The picker can be destroyed while the request is awaited, so this is checked after resuming
    // and before any member is used.
    const QPointer<ZQUbicacionMapaPicker> yo(this);
    // A point chosen while the search runs wins over its first result.
    const quint64 version = _versionPunto;
    _busqueda->clearFocus();
    // Blocks a second search until this one ends; each path on which the picker survives sets it
    // back.
    _buscando = true;
    _mensaje.clear();
    _resultados = Json::array();
    redibujar();
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("6"));
    query.addQueryItem(QStringLiteral("countrycodes"), QStringLiteral("mx"));
    // QUrlQuery expects its values already percent-encoded and would leave a plus sign in the
    // address as it is.
    query.addQueryItem(QStringLiteral("q"), QString::fromUtf8(QUrl::toPercentEncoding(consultaBusqueda(texto))));
    try {
        const RespuestaGeo r = co_await geocodificacion::pedir(QStringLiteral("/search"), query);
        if (!yo)
            co_return;
        if (r.status != 200) {
            _buscando = false;
            _mensaje = QStringLiteral("No se pudo buscar esa direccion");
            redibujar();
            co_return;
        }
        Json lista = Json::array();
        // Elements that are not objects have no fields to read and are left out; a body that is
        // not an array counts as no matches.
        if (r.cuerpo.is_array())
            for (const Json &elemento : r.cuerpo)
                if (elemento.is_object())
                    lista.push_back(elemento);
        _buscando = false;
        _resultados = std::move(lista);
        _mensaje = _resultados.empty() ? QStringLiteral("No encontre coincidencias para ") + texto : QString();
        redibujar();
        if (!_resultados.empty() && version == _versionPunto) {
            // The first match becomes the chosen point, but the address field is not overwritten
            // and the list stays, so that another row can still be picked.
            const Json primero = _resultados[0];
            moverMapaAResultado(primero, false, false);
        }
    } catch (const std::exception &) {
        // An exception can also arrive after the wait, when the picker may be gone.
        if (!yo)
            co_return;
        _buscando = false;
        _mensaje = QStringLiteral("Sin conexion para buscar ubicacion");
        redibujar();
    }
}

// Looks up the address of a point, one request at a time. A call made meanwhile only leaves its
// point in _reversaPendiente, replacing an earlier one, and the running loop picks it up. With
// taps on A, B and C while A is being asked, B is overwritten, the reply for A is dropped as
// outdated, and C is asked next.
QCoro::Task<> ZQUbicacionMapaPicker::resolverDireccionDesdeCoordenadas(double latitud, double longitud,
                                                                       bool soloSiVacia) {
    if (latitud == 0 || longitud == 0 || !_habilitado)
        co_return;
    if (soloSiVacia && !_direccion->text().trimmed().isEmpty())
        co_return;
    const Reversa pedida{latitud, longitud, soloSiVacia, _versionPunto};
    if (_resolviendo) {
        // One lookup at a time: the latest point waits for the running one.
        _reversaPendiente = pedida;
        co_return;
    }
    const QPointer<ZQUbicacionMapaPicker> yo(this);
    _resolviendo = true;
    redibujar();
    std::optional<Reversa> siguiente = pedida;
    while (siguiente) {
        const Reversa actual = *siguiente;
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("format"), QStringLiteral("jsonv2"));
        query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("zoom"), QStringLiteral("18"));
        query.addQueryItem(QStringLiteral("lat"), QString::number(actual.latitud, 'f', 7));
        query.addQueryItem(QStringLiteral("lon"), QString::number(actual.longitud, 'f', 7));
        bool respondida = false;
        QString direccion;
        try {
            const RespuestaGeo r = co_await geocodificacion::pedir(QStringLiteral("/reverse"), query);
            if (!yo)
                co_return;
            respondida = r.status == 200;
            direccion = r.cuerpo.is_object() ? textoResultado(r.cuerpo) : QString();
        } catch (const std::exception &) {
            // A failed lookup shows no message: respondida stays false, and the loop goes on to a
            // waiting point if there is one.
            if (!yo)
                co_return;
        }
        // A reply for a point no longer chosen is dropped.
        const bool vigente = respondida && actual.version == _versionPunto;
        // Emptied as it is taken, so that a tap during the next request can leave its own point
        // here.
        siguiente = std::exchange(_reversaPendiente, std::nullopt);
        // The waiting point is checked again, since the selection, the enabled state or the
        // address may have changed while it waited.
        if (siguiente && (siguiente->version != _versionPunto || !_habilitado ||
                          (siguiente->soloSiVacia && !_direccion->text().trimmed().isEmpty())))
            siguiente.reset();
        // Stays true while another round follows, so that a new call waits instead of starting a
        // second loop. It is set before the texts below, whose change redraws the status line.
        _resolviendo = siguiente.has_value();
        // An address typed during the wait is kept when the lookup was only meant to fill an empty
        // field.
        if (vigente && !direccion.isEmpty() && (!actual.soloSiVacia || _direccion->text().trimmed().isEmpty())) {
            _direccion->setText(direccion);
            _busqueda->setText(direccion);
        }
        redibujar();
        // Sent after the address field is filled, and also when the reply held no address.
        if (vigente)
            notificarCambio();
    }
}
