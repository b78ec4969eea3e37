// The users section on the real dashboard against the stand-in server: the
// users table with its cap, counts and pills read with the dashboard's flag
// reader, the sessions table, closing another device's session, and
// "Agregar usuario" opening the users page.

#include "pages/administracion/seccion_usuarios.h"
#include "pages/dashboard/ciclo.h"
#include "pages/usuarios/usuarios_page.h"
#include "pages/venta/venta_prueba.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"
#include "support/widgets_prueba.h"
#include "widgets/confirmacion.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/paleta.h"
#include "widgets/snack_bar.h"
#include "widgets/tabla_limitada.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QPushButton>

using tablero::asentar;

namespace {

Json J(const char *texto) {
    return Json::parse(texto);
}

// "s2" is the id of Luis's session in both closing tests; change it there and the scripted reply
// no longer matches the request.
const QString kCerrar = QStringLiteral("/api/sesiones/s2/cerrar");

QString snack(const PcDashboardPage &pagina) {
    const SnackBar *s = SnackBar::currentOn(&pagina);
    return s ? s->texto() : QString();
}

// Cells are widgets of different kinds, so each known kind is tried in turn for its text. An empty
// cell or a widget of another kind gives an empty string, since qobject_cast passes a null pointer
// through.
QString celda(const dashboard::TablaDatos &tabla, int fila, int columna) {
    QWidget *w = tabla.celda(fila, columna);
    if (auto *p = qobject_cast<dashboard::StatusPill *>(w))
        return p->etiqueta()->texto();
    if (auto *b = qobject_cast<QPushButton *>(w))
        return b->text();
    if (auto *t = qobject_cast<EtiquetaRecortada *>(w))
        return t->texto();
    return QString();
}

// Owns the page it is given: the class name is copied out before the page is deleted, and the
// invalid QVariant stands for a page closed without a result.
QCoro::Task<QVariant> tomarPagina(QString *clase, QWidget *pagina) {
    *clase = QString::fromLatin1(pagina->metaObject()->className());
    delete pagina;
    co_return QVariant();
}

} // namespace

class TestSeccionUsuarios final : public QObject {
    Q_OBJECT
    StandInServer server;
    QTemporaryDir carpeta;

    // The filling function captures both lists by reference, so it has to run before enSeccion()
    // returns; the lists are often temporaries of the calling test.
    static std::unique_ptr<PcDashboardPage> enUsuarios(const Json &usuarios, const Json &sesiones) {
        return tablero::enSeccion(
            PcSection::usuarios, tablero::administrador(),
            [&](PcDashboardPage &p) {
                p.estado().listaUsuarios = usuarios;
                p.estado().sesionesActivas = sesiones;
            },
            1400, 900);
    }
    static SeccionUsuarios *seccion(PcDashboardPage &pagina) { return pagina.findChild<SeccionUsuarios *>(); }
    // nullptr means either no section or no table inside the sessions panel. The second is the
    // normal case for an empty list, which has no table.
    static dashboard::TablaDatos *sesiones(PcDashboardPage &pagina) {
        SeccionUsuarios *s = seccion(pagina);
        return s ? s->panelSesiones()->findChild<dashboard::TablaDatos *>() : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(ventaprueba::usarEntorno(server, carpeta)); }
    void init() {
        server.reset();
        // Any request a test leaves unscripted gets a plain success, so the dashboard's own
        // loading does not fail.
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(Json{{"ok", true}}); });
    }
    void cleanup() {
        asentar();
        ApiService::aplicarUsuarioActual(nullptr);
        // The dashboard of the test is already destroyed here, so the wait is a static call; it
        // comes before the next init() resets the server.
        QCoro::waitFor(PcDashboardCiclo::esperarMarcasFinales());
    }

    void tablaDeUsuarios() {
        // The rows exercise the last column. Ana has no flags and counts as active but "Sin uso".
        // The nameless user is active by "si" and in use. Eva is in use but inactive, and inactive
        // wins. Luis has just "usuario_en_uso", which is then read. Mia has both keys, and
        // "en_uso" as false wins over the other one. Empty or missing roles read "cajero".
        const Json usuarios = J(R"([{"nombre":"Ana","usuario":"ana","correo":"ana@x.mx","rol":"administrador"},
            {"nombre":"","usuario":"","rol":"","activo":"si","en_uso":true},
            {"nombre":"Eva","rol":"admin","activo":false,"en_uso":true},
            {"nombre":"Luis","activo":"activo","usuario_en_uso":true},
            {"nombre":"Mia","en_uso":false,"usuario_en_uso":true}])");
        auto pagina = enUsuarios(usuarios, Json::array());
        SeccionUsuarios *s = seccion(*pagina);
        QVERIFY(s);
        QCOMPARE(s->textoBadge(), QStringLiteral("5 usuario(s)"));
        dashboard::TablaLimitada *t = s->tabla();
        QStringList titulos;
        for (int c = 0; c < t->modelo()->columnCount(); ++c)
            titulos << t->modelo()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titulos, (QStringList{"Nombre", "Usuario", "Correo", "Rol", "En uso"}));
        const auto texto = [t](int f, int c) { return t->modelo()->texto(f, c); };
        QCOMPARE(texto(0, 3), QStringLiteral("administrador"));
        QCOMPARE(texto(0, 4), QStringLiteral("Sin uso"));
        QCOMPARE(texto(1, 0), QStringLiteral("Usuario"));
        QCOMPARE(texto(1, 1), QStringLiteral("-"));
        QCOMPARE(texto(1, 2), QStringLiteral("-"));
        QCOMPARE(texto(1, 3), QStringLiteral("cajero"));
        QCOMPARE(texto(1, 4), QStringLiteral("En uso"));
        QCOMPARE(texto(2, 3), QStringLiteral("admin"));
        QCOMPARE(texto(2, 4), QStringLiteral("Inactivo"));
        // The colour is asked from the model through its own role, so the check needs no painting.
        QCOMPARE(t->modelo()->data(t->modelo()->index(2, 4), dashboard::ModeloTablaLimitada::RolColor).value<QColor>(),
                 QColor(paleta::rojo));
        QCOMPARE(texto(3, 4), QStringLiteral("En uso"));
        QCOMPARE(texto(4, 4), QStringLiteral("Sin uso"));
        QCOMPARE(sesiones(*pagina), nullptr); // the empty state instead of a table

        // 120 users against a cap of 90 rows: the table stops at 90 while the badge goes on
        // counting the whole list.
        Json muchos = Json::array();
        for (int i = 1; i <= 120; ++i)
            muchos.push_back(Json{{"nombre", "Usuario " + std::to_string(i)}});
        pagina->estado().listaUsuarios = muchos;
        pagina->estado().notificar();
        asentar();
        QCOMPARE(PRESENTE(seccion(*pagina))->tabla()->filas(), 90);
        QCOMPARE(PRESENTE(seccion(*pagina))->textoBadge(), QStringLiteral("120 usuario(s)"));
        // The search ignores case and runs before the cap. Users 110 to 119 lie beyond the first
        // 90, so capping first would leave one match, user 11, and not eleven.
        pagina->estado().busquedaGlobal = QStringLiteral("usuario 11");
        pagina->estado().notificar();
        asentar();
        QCOMPARE(PRESENTE(seccion(*pagina))->tabla()->filas(), 11); // 11 and 110 to 119
        QCOMPARE(PRESENTE(seccion(*pagina))->textoBadge(), QStringLiteral("120 usuario(s)"));
    }

    void sesionesYCierre() {
        // The two sessions cover both sides of each column: "WINDOWS" reads "PC" and "web" reads
        // "Dispositivo"; a missing branch gives "-", a missing role "cajero" and a missing date
        // "Sin actividad". The date is cut to day, month and time. The current session, marked
        // with "si", shows "Actual" where the other has its button.
        const Json lista = J(R"([{"id":"s1","nombre":"Ana","rol":"admin","plataforma":"WINDOWS",
              "ultima_actividad":"2025-03-04 17:05:00","es_actual":"si"},
            {"id":"s2","nombre":"Luis","plataforma":"web","sucursal_nombre":"Centro"}])");
        // The reloads (the dashboard's first one, whenever it lands, and the
        // one after the closing) list the same sessions.
        server.on("GET", QStringLiteral("/api/sesiones/activas"),
                  ScriptedReply::json(Json{{"ok", true}, {"sesiones", lista}}));
        auto pagina = enUsuarios(Json::array(), lista);
        dashboard::TablaDatos *t = sesiones(*pagina);
        QVERIFY(t);
        QCOMPARE(t->titulos(), (QStringList{"Usuario", "Rol", "Dispositivo", "Sucursal", "Actividad", "Accion"}));
        QCOMPARE(t->filas(), 2);
        QCOMPARE(celda(*t, 0, 2), QStringLiteral("PC"));
        QCOMPARE(celda(*t, 0, 3), QStringLiteral("-"));
        QCOMPARE(celda(*t, 0, 4), QStringLiteral("04/03 17:05"));
        QCOMPARE(celda(*t, 0, 5), QStringLiteral("Actual"));
        QCOMPARE(celda(*t, 1, 1), QStringLiteral("cajero"));
        QCOMPARE(celda(*t, 1, 2), QStringLiteral("Dispositivo"));
        QCOMPARE(celda(*t, 1, 4), QStringLiteral("Sin actividad"));
        QCOMPARE(celda(*t, 1, 5), QStringLiteral("Cerrar"));

        QStringList preguntas;
        bool responder = false;
        // The questions are answered here without a dialog on screen. `responder` is captured by
        // reference, so changing it later changes the next answer, and the object must live for as
        // long as the test clicks.
        RespuestaConfirmaciones respuestas([&](const PreguntaConfirmacion &p) {
            preguntas << p.texto;
            return responder;
        });
        auto *cerrar = qobject_cast<QPushButton *>(t->celda(1, 5));
        QTest::mouseClick(cerrar, Qt::LeftButton);
        QTRY_COMPARE(preguntas, QStringList{"Cerrar la sesion activa de Luis?"});
        // The answer was no, so the question alone must not have sent anything.
        QCOMPARE(server.count(kCerrar), 0);

        server.on("POST", kCerrar, ScriptedReply::json(J(R"({"ok":true,"message":"Sesion cerrada"})")));
        server.hold(kCerrar);
        responder = true;
        // Requests recorded so far are dropped, so the user list counted further down is not one
        // already asked for by the first loading.
        server.clearRequests();
        // The button is fetched again because the table may have been rebuilt since the first
        // click, which would leave the old pointer dangling.
        cerrar = qobject_cast<QPushButton *>(PRESENTE(sesiones(*pagina))->celda(1, 5));
        QTest::mouseClick(cerrar, Qt::LeftButton);
        QTRY_COMPARE(server.count(kCerrar), 1);
        // While it runs, no other session can be closed.
        asentar();
        QVERIFY(!qobject_cast<QPushButton *>(PRESENTE(sesiones(*pagina))->celda(1, 5))->isEnabled());
        // Until this point the reply was held back, which kept the closing under way while the
        // button was checked.
        server.release(kCerrar);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Sesion cerrada"));
        QTRY_VERIFY(server.count(QStringLiteral("/api/usuarios/listar")) >= 1);
        // The table is built again after the reload: until then it may be missing.
        QTRY_VERIFY([&] {
            const auto *tabla = sesiones(*pagina);
            const auto *boton = tabla ? qobject_cast<QPushButton *>(tabla->celda(1, 5)) : nullptr;
            return boton && boton->isEnabled();
        }());
    }

    void cierreRechazado() {
        // A session without "es_actual" is not the current one, so its row gets the closing
        // button. It is the single row here, hence row 0.
        auto pagina = enUsuarios(Json::array(), J(R"([{"id":"s2","nombre":"Luis"}])"));
        RespuestaConfirmaciones respuestas([](const PreguntaConfirmacion &) { return true; });
        server.on("POST", kCerrar, ScriptedReply::json(J(R"({"ok":false,"error":"Permiso insuficiente"})"), 403));
        QTest::mouseClick(qobject_cast<QPushButton *>(PRESENTE(sesiones(*pagina))->celda(0, 5)), Qt::LeftButton);
        QTRY_COMPARE(snack(*pagina), QStringLiteral("Permiso insuficiente"));
        // The server's own error text is shown, and in red, as the request was refused.
        QCOMPARE(SnackBar::currentOn(pagina.get())->fondo(), QColor(paleta::rojo));
        QTRY_VERIFY(server.count(QStringLiteral("/api/usuarios/listar")) >= 1);
    }

    void agregarUsuarioAbreLaPagina() {
        auto pagina = enUsuarios(Json::array(), Json::array());
        QString clase;
        // No page host is set up in this test: the replaced push receives the page, notes its
        // class and deletes it.
        pagina->ciclo().setEmpujarPagina([&clase](QWidget *p) { return tomarPagina(&clase, p); });
        auto *agregar = PRESENTE(seccion(*pagina))->findChild<QPushButton *>(QStringLiteral("agregarUsuarioPc"));
        QVERIFY(agregar);
        QTest::mouseClick(agregar, Qt::LeftButton);
        QTRY_COMPARE(clase, QStringLiteral("UsuariosPage"));
    }
};

BOTICEL_PRUEBA_MAIN(TestSeccionUsuarios)
#include "test_seccion_usuarios.moc"
