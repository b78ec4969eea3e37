#pragma once

// The sample pharmacy on the stand-in server: one pharmacy with two branches,
// an administrator and a cashier with known passwords and PINs, a few
// products, clients and today's sales (one of them cancelled). It answers
// what the start (sign-in, users, PINs, activity, logout) and the dashboard's
// full load ask, keeps the tokens it hands out and refuses protected paths
// without one of them. Clients and branches created from the sales section
// are kept in memory for the run, and so are the sales charged, recognised by
// their local uuid, the cash closing and which administrator notifications
// were read; the day's report comes as data and as a small PDF. The demo
// program (tools/demo_server) and the end-to-end tests use it alike.

#include "core/json.h"
#include "support/stand_in_server.h"

#include <QHash>

#include <optional>
#include <QString>

class ServidorDemo final {
public:
    struct Usuario {
        qint64 id;
        QString nombre;
        QString usuario;
        QString correo;
        QString password;
        QString pin;
        QString rol;
    };

    static constexpr quint16 puertoFijo = 8765;
    static constexpr qint64 farmaciaId = 1;
    static const Usuario &administrador();
    static const Usuario &cajero();
    static QString nombreFarmacia();

    // Answers every path of `server` that has no script of its own.
    explicit ServidorDemo(StandInServer &server);

    ScriptedReply responder(const RecordedRequest &peticion);

    // The user a bearer token was handed to; 0 for none.
    qint64 usuarioDelToken(const QByteArray &autorizacion) const;
    int tokensEmitidos() const { return _emitidos; }

private:
    ScriptedReply login(const RecordedRequest &peticion);
    ScriptedReply verificarPin(const RecordedRequest &peticion);
    ScriptedReply guardarPin(const RecordedRequest &peticion, qint64 quien);
    QString emitirToken(qint64 usuarioId);
    // Ends every session of the user: its tokens and its other devices'.
    void cerrarSesionesDe(qint64 usuarioId);
    // The counter: sales, their detail, the cash closing and the day's report.
    std::optional<ScriptedReply> responderCaja(const RecordedRequest &peticion, qint64 quien);
    ScriptedReply registrarVenta(const RecordedRequest &peticion, qint64 quien);
    ScriptedReply cerrarCaja(const RecordedRequest &peticion, qint64 quien);
    // Any branch's row of product `id`; null when there is none.
    const Json &productoPorId(qint64 id) const;
    // Takes each line's quantity off the branch's row of its product (`signo`
    // -1, never below 0) or puts it back (+1); the product is found by
    // "medicamento_id", else by name.
    void moverExistencias(const Json &lineas, qint64 sucursal, int signo);
    // Today's figures; `quien` is named as the cashier while the register is open.
    Json resumenHoy(qint64 quien) const;
    // The chain: generated map tiles (public, like pictures), branch saves and
    // activation, and the nearest stock of a product.
    static std::optional<ScriptedReply> tileDemo(const RecordedRequest &peticion);
    std::optional<ScriptedReply> responderCadena(const RecordedRequest &peticion);
    // The global medicines catalogue, public like the pictures.
    static std::optional<ScriptedReply> catalogoGlobalDemo(const RecordedRequest &peticion);
    // The multi-branch board: requests, transfers and the balancer.
    void prepararMultisucursal();
    std::optional<ScriptedReply> responderMultisucursal(const RecordedRequest &peticion, qint64 quien);
    Json tableroMultisucursal() const;
    // Puts `cantidad` of the transfer's product into the receiving branch
    // (as a new row when it holds none) and takes it from the sender unless
    // it `yaSalio` when the transfer was dispatched.
    void recibirTransferencia(const Json &transferencia, qint64 cantidad, bool yaSalio);
    // What branch `sucursal` holds of the transfer's product.
    qint64 existenciaEn(qint64 sucursal, const Json &transferencia) const;
    // The suppliers, their saves and the purchases entered from the program.
    static Json proveedoresIniciales();
    void iniciarCompras();
    std::optional<ScriptedReply> responderProveedores(const RecordedRequest &peticion, qint64 quien);
    ScriptedReply guardarProveedor(const Json &cuerpo);
    ScriptedReply registrarCompra(const Json &cuerpo, qint64 quien);
    // The records of the register: past closings, the daily report,
    // cancellations and returns, and the cancellation rules.
    void prepararRegistros();
    std::optional<ScriptedReply> responderRegistros(const RecordedRequest &peticion, qint64 quien);
    // The inventory: each branch's products, the search by code and the
    // writes of the inventory section (stock, deletion, new product).
    std::optional<ScriptedReply> responderInventario(const RecordedRequest &peticion);
    // The users and sessions: list, save, activation, closing a session.
    static Json registroUsuarioDemo(const Usuario &u);
    void iniciarUsuarios();
    // The users page's record of `id`, or of the user name or e-mail
    // `texto`; null when there is none.
    const Json *usuarioGuardado(qint64 id) const;
    const Json *usuarioGuardado(const QString &texto) const;
    // A stored user as a sign-in answers it, with the pharmacy's names.
    Json usuarioDeSesion(const Json &registro) const;
    QString nombreDe(qint64 usuarioId) const;
    std::optional<ScriptedReply> responderUsuarios(const RecordedRequest &peticion, qint64 quien);
    // Prescriptions, customer requests, the pharmacy configuration record and
    // (public, like the tiles) the geocoding of the map location picker.
    static Json recetasIniciales();
    static Json configuracionInicial();
    static std::optional<ScriptedReply> geocodificacionDemo(const RecordedRequest &peticion);
    std::optional<ScriptedReply> responderRecetas(const RecordedRequest &peticion, qint64 quien);

    // The settings modules saved from the settings pages, kept whole per
    // module; a module never saved is answered by the general module path.
    std::optional<ScriptedReply> responderAjustes(const RecordedRequest &peticion);
    Json _modulosAjustes = Json::object();
    // The assistant's chat and the support tickets.
    std::optional<ScriptedReply> responderAsistente(const RecordedRequest &peticion, qint64 quien);

    QHash<QString, qint64> _tokens;
    Json _clientes;
    Json _sucursales;
    Json _productos; // the rows of every branch
    QHash<qint64, QString> _pins;
    QHash<qint64, QString> _claves; // passwords
    Json _ventas;
    // A sale sent again under its local uuid is answered, not booked twice.
    QHash<QString, qint64> _ventaPorUuid;
    Json _cortes = Json::array();
    Json _cortesAnteriores = Json::array();
    Json _reglasCancelacion = Json::object();
    // Administrator notifications; those marked as read are no longer listed.
    Json _avisos;
    Json _proveedores;
    QHash<qint64, Json> _comprasProveedor; // newest first
    int _emitidos = 0;
    Json _solicitudes;
    Json _transferencias;
    Json _recomendaciones;
    qint64 _ultimoIdMultisucursal = 500;
    Json _usuariosDemo;
    Json _sesionesDemo; // other devices' sessions
    Json _ticketsSoporte = Json::array(); // newest first
    Json _recetas;
    qint64 _ultimoIdReceta = 2;
    Json _productosSolicitados = Json::array();
    Json _configuracion;
};
