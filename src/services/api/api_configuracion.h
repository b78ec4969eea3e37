#pragma once

// Server routines for the pharmacy's configuration record and its named
// settings modules, the logo background removal, the administrators'
// notifications, support tickets, the assistant, prescriptions and customer
// product requests. Like every wrapper they never throw: maps answer "ok"
// false with an "error" text, lists answer empty rows.

#include "core/json.h"
#include "services/api/api_llamada.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace ApiService {

QCoro::Task<Json> obtenerConfiguracionFarmacia();
// A non-null `propietarioUsuarioId` wins over the settings' own
// "propietario_usuario_id"; with neither, the key is not sent.
QCoro::Task<Json> guardarConfiguracionFarmacia(Json configuracion, Json propietarioUsuarioId = nullptr);

// `farmaciaId` below 1 means the current pharmacy.
QCoro::Task<Json> obtenerConfiguracionModulo(QString modulo, qint64 farmaciaId = 0);
QCoro::Task<Json> guardarConfiguracionModulo(QString modulo, Json configuracion, qint64 farmaciaId = 0);

// The same save with the status of the server's reply (0 when none came) and
// the reply as decoded, for the queue of saves, which must tell a refusal from
// a failure to answer.
using GuardadoModulo = MapaConEstado;
QCoro::Task<GuardadoModulo> _guardarConfiguracionModuloConEstado(QString modulo, Json configuracion, qint64 farmaciaId);

// Multipart upload of a picture file; answers the decoded reply as it came.
QCoro::Task<Json> quitarFondoLogoFarmacia(QString rutaArchivo);

// The three notification routines send nothing unless
// puedeVerNotificacionesAdmin() holds.
QCoro::Task<ListaApi> obtenerNotificacionesAdmin();
QCoro::Task<Json> marcarNotificacionAdminLeida(QString notificacionId);
QCoro::Task<Json> marcarNotificacionesAdminLeidas();

QCoro::Task<Json> crearTicketSoporte(QString asunto, QString canal, QString categoria, QString mensaje,
                                     QString prioridad, QString contacto = QString());
QCoro::Task<ListaApi> listarTicketsSoporte();

// `historial` is the conversation so far, oldest first, as maps with "rol"
// and "texto"; only its last 10 entries are sent.
QCoro::Task<Json> enviarMensajeIA(QString mensaje, Json historial);
QCoro::Task<ListaApi> obtenerSugerenciasIA();
// The chat's own text for a failed request.
QString _mensajeIaLimpio(const QString &error);

QCoro::Task<ListaApi> listarRecetas();
QCoro::Task<Json> guardarReceta(QString folio, QString medico, QString notas, QString paciente);
QCoro::Task<Json> analizarReceta(QString rutaFoto);
QCoro::Task<Json> registrarProductoSolicitado(int cantidadSolicitada, QString categoria, QString clienteNombre,
                                              QString clienteTelefono, QString nombreProducto, QString notas,
                                              qint64 sucursalId);

} // namespace ApiService
