#pragma once

// Shared pieces of the settings pages' tests: the environment (stand-in
// server, a throwaway folder for the local copy, a signed-in administrator
// of pharmacy 7), the module path, the snack bar on display and the tiles
// and fields of a page found by their titles.

#include "core/app_config.h"
#include "pages/ajustes/pagina_modulo.h"
#include "pages/ajustes/piezas_ajustes.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "support/stand_in_server.h"
#include "support/test_env.h"
#include "widgets/aviso_carga_fallida.h"
#include "widgets/snack_bar.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace ajustesprueba {

inline constexpr qint64 kFarmacia = 7;

inline QString ruta(const QString &modulo) {
    return QStringLiteral("/api/configuracion/modulo/%1/%2").arg(modulo).arg(kFarmacia);
}

inline Json administrador() {
    return Json{{"id", 5}, {"nombre", "Ana"}, {"rol", "admin"}, {"farmacia_id", kFarmacia}};
}

struct Entorno {
    std::unique_ptr<QTemporaryDir> carpeta;
    QStringList lineas;

    bool preparar(StandInServer &server) {
        if (!testenv::usarServidor(server))
            return false;
        ApiService::_fijarSalidaLog([this](const QString &linea) { lineas << linea; });
        return true;
    }
    // A new local copy, the administrator signed in, the server on.
    void reiniciar(StandInServer &server) {
        LocalDb::cerrarTodas();
        carpeta = std::make_unique<QTemporaryDir>();
        Preferencias::_usarArchivoDePruebas(carpeta->filePath(QStringLiteral("boticel.ini")));
        LocalDb::fijarCarpeta(carpeta->path());
        ApiService::aplicarUsuarioActual(administrador());
        server.reset();
        AppConfig::usarServidorDePruebas(server.origin());
        lineas.clear();
    }
    void terminar() {
        ApiService::aplicarUsuarioActual(Json());
        LocalDb::cerrarTodas();
    }
};

// Scripts the module's GET to answer `data` and its POST to take the map.
inline void modulo(StandInServer &server, const QString &nombre, const Json &data) {
    server.on("GET", ruta(nombre), ScriptedReply::json(Json{{"ok", true}, {"data", data}}));
    server.on("POST", ruta(nombre), [](const RecordedRequest &r) {
        return ScriptedReply::json(Json{{"ok", true}, {"data", r.json()}});
    });
}

// Shows `pagina` and waits until its first load is over.
template <typename Pagina> bool abierta(Pagina &pagina) {
    pagina.resize(900, 760);
    pagina.show();
    return QTest::qWaitFor([&pagina] { return !pagina.cargando(); }, 10000);
}

inline QString snack(const QWidget *pagina) {
    const SnackBar *s = SnackBar::currentOn(pagina);
    return s ? s->texto() : QString();
}

inline QColor colorSnack(const QWidget *pagina) {
    const SnackBar *s = SnackBar::currentOn(pagina);
    return s ? s->fondo() : QColor();
}

inline ajustes::SwitchFormal *tile(const QWidget *pagina, const QString &titulo) {
    for (auto *t : pagina->findChildren<ajustes::SwitchFormal *>())
        if (t->titulo() == titulo)
            return t;
    return nullptr;
}

inline ajustes::CampoFormal *campo(const QWidget *pagina, const QString &etiqueta) {
    for (auto *c : pagina->findChildren<ajustes::CampoFormal *>())
        if (c->etiqueta() == etiqueta)
            return c;
    return nullptr;
}

// The reason the band of a failed load gives.
inline QString detalleAvisoCarga(const ajustes::PaginaModulo &pagina) {
    auto *detalle = pagina.avisoCarga()->findChild<QLabel *>(QStringLiteral("detalleAvisoCarga"));
    return detalle && detalle->isVisible() ? detalle->text() : QString();
}

// Clicks the tile's switch as a user would.
inline void alternar(ajustes::SwitchFormal *t) {
    QVERIFY(t);
    t->interruptor()->click();
}

// Presses "Guardar" and waits for the page's report.
inline void guardarYEsperar(ajustes::PaginaModulo &pagina) {
    if (SnackBar *s = SnackBar::currentOn(&pagina))
        s->dismiss();
    QVERIFY(pagina.botonGuardar()->isEnabled());
    pagina.botonGuardar()->click();
    QTRY_VERIFY_WITH_TIMEOUT(!snack(&pagina).isEmpty(), 10000);
}

// The body of the last save of `nombre`, without the pharmacy and the
// acting user that every save carries.
inline Json ultimoGuardado(const StandInServer &server, const QString &nombre) {
    const QList<RecordedRequest> escritos = server.requestsTo(ruta(nombre));
    for (auto it = escritos.crbegin(); it != escritos.crend(); ++it) {
        if (it->method != "POST")
            continue;
        Json cuerpo = it->json();
        for (const char *clave : {"farmacia_id", "usuario_id", "usuario_nombre", "usuario_rol"})
            cuerpo.erase(clave);
        return cuerpo;
    }
    return Json();
}

} // namespace ajustesprueba
