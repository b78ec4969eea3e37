#pragma once

// The administrator notifications on the dashboard: the home panel with
// "Leida" per row, the mark of one notification, and the dialog of the bell,
// which shows them all and marks them all as read. They only remove entries
// from the state's list; the next full load brings the server's view back.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QString>

class PcDashboardPage;
class QWidget;

// The panel "Notificaciones administrativas" with the first 6 entries.
QWidget *_inicioNotificacionesAdminPc(PcDashboardPage &pagina);

// Marks the notification with this raw "id" as read; an id that is not above
// 0 does nothing. On success every entry with that id leaves the list.
QCoro::Task<> marcarNotificacionAdminPc(PcDashboardPage &pagina, Json id);

// Empties the list, marks all as read on the server without waiting for it,
// and shows every entry in the dialog; completes once the dialog has closed.
QCoro::Task<> abrirNotificacionesAdminPc(PcDashboardPage &pagina);

// Shown in amber when the server did not mark them all.
QString mensajeFalloMarcarTodas();
