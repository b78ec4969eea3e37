// What the signed-in user may do on the dashboard: the permission test with
// every way a flag can arrive from the server, the sections each user may
// open and the chain rights.

#include "services/sesion/permisos_pc.h"
#include "services/api/api_usuario_actual.h"
#include "support/principal_pruebas.h"

#include <QStringList>
#include <QTest>

using namespace permisos;

namespace {

// The flags that todasLasClaves expects to get one common answer. puede_multisucursal is not among
// them; its effect also depends on the role and is checked through the sections and the combined
// rights.
const QStringList kClaves = {
    "puede_vender",          "puede_corte_caja",      "puede_ver_reportes",     "puede_ver_inventario",
    "puede_agregar_stock",   "puede_editar_productos", "puede_borrar_productos", "puede_entrada_proveedor",
    "puede_ver_proveedores", "puede_ver_clientes",    "puede_ver_movimientos",  "puede_agregar_ia",
    "puede_configuracion",   "puede_gestionar_usuarios"};

// The order here is the order of the titles in the expected strings below, so moving an entry
// breaks those rows.
const PcSection kSecciones[] = {PcSection::inicio,        PcSection::usuarios,   PcSection::inventario,
                                PcSection::multisucursal, PcSection::compras,    PcSection::ventas,
                                PcSection::clientes,      PcSection::proveedores, PcSection::reportes,
                                PcSection::controlados,   PcSection::configuracion};

// "null" signs everybody out.
void usuario(const QString &registro) {
    // The user is state held by ApiService, not an argument: the permission functions read whoever
    // was applied last. That is why cleanup() signs out after each test.
    ApiService::aplicarUsuarioActual(Json::parse(registro.toStdString()));
}

// The titles of the sections the current user may open, in their order.
QString seccionesAbiertas() {
    // One joined string checks which sections open and in what order, and a failed comparison
    // shows both lists whole.
    QStringList abiertas;
    for (PcSection s : kSecciones) {
        if (_puedeAbrirSeccionPc(s))
            abiertas << tituloSeccion(s);
    }
    return abiertas.join(QLatin1Char(','));
}

// Built from the same titles as seccionesAbiertas(), so the two are equal exactly when no section
// is closed.
QString todas() {
    QStringList titulos;
    for (PcSection s : kSecciones)
        titulos << tituloSeccion(s);
    return titulos.join(QLatin1Char(','));
}

} // namespace

class TestPermisosPc final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A default Json is null, so this has the same effect as usuario("null").
    void cleanup() { ApiService::aplicarUsuarioActual(Json()); }

    // The same answer for every key: nobody, administrators by role, owners.
    void todasLasClaves_data() {
        QTest::addColumn<QString>("registro");
        QTest::addColumn<bool>("esperado");
        QTest::newRow("sin usuario") << "null" << false;
        QTest::newRow("rol administrador") << R"({"id":1,"rol":"administrador"})" << true;
        // The role is compared without regard to case or surrounding blanks.
        QTest::newRow("rol Administrador con blancos") << R"({"id":1,"rol":" Administrador "})" << true;
        QTest::newRow("rol admin") << R"({"id":1,"rol":"admin"})" << true;
        QTest::newRow("rol propietario") << R"({"id":1,"rol":"propietario"})" << true;
        // Being the owner outweighs the role: a cashier with this flag gets what an administrator
        // gets.
        QTest::newRow("propietario true") << R"({"id":2,"rol":"cajero","es_propietario_farmacia":true})" << true;
        // The administrator test does not read "si", the permission test does.
        QTest::newRow("propietario si") << R"({"id":2,"rol":"cajero","es_propietario_farmacia":"si"})" << true;
        QTest::newRow("propietario activo") << R"({"id":2,"rol":"cajero","es_propietario_farmacia":"activo"})"
                                            << true;
        // A text that is not empty is not enough; its content is read.
        QTest::newRow("propietario no") << R"({"id":2,"rol":"cajero","es_propietario_farmacia":"no"})" << false;
        QTest::newRow("cajero sin banderas") << R"({"id":3,"rol":"cajero"})" << false;
        // This role opens nothing by itself. It matters only together with puede_multisucursal, as
        // the later tables show.
        QTest::newRow("encargado sin banderas") << R"({"id":3,"rol":"encargado"})" << false;
    }
    void todasLasClaves() {
        QFETCH(QString, registro);
        QFETCH(bool, esperado);
        usuario(registro);
        for (const QString &clave : kClaves)
            QVERIFY2(tienePermisoPc(clave) == esperado, qPrintable(clave));
        // An invented key gets the same answer: administrators and owners pass whatever the key
        // is, and for the others there is no flag to find.
        QCOMPARE(tienePermisoPc(QStringLiteral("clave_inventada")), esperado);
        // Inicio stays open to everybody, even with nobody signed in.
        QCOMPARE(seccionesAbiertas(), esperado ? todas() : QStringLiteral("Inicio"));
    }

    // A cashier's own flag, as the server may send it.
    void banderaDelCajero_data() {
        QTest::addColumn<QString>("valor"); // JSON text; empty: the key is missing
        QTest::addColumn<bool>("esperado");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("texto 1") << R"("1")" << true;
        QTest::newRow("si") << R"("si")" << true;
        // Blanks around the text and its case are ignored, as with roles.
        QTest::newRow("SI con blancos") << R"(" SI ")" << true;
        QTest::newRow("activo") << R"("activo")" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("texto true") << R"("true")" << true;
        QTest::newRow("yes") << R"("yes")" << true;
        // Numbers other than 1 can count as well: 2 is true and 0 is false.
        QTest::newRow("2") << "2" << true;
        QTest::newRow("no") << R"("no")" << false;
        // Text "0" has to be read as the number would be, although it is not empty.
        QTest::newRow("texto 0") << R"("0")" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("texto vacio") << R"("")" << false;
        // Here the key is present with a null value, while in the row "falta" it is not in the
        // record; both deny.
        QTest::newRow("null") << "null" << false;
        QTest::newRow("falta") << "" << false;
    }
    void banderaDelCajero() {
        QFETCH(QString, valor);
        QFETCH(bool, esperado);
        Json registro = Json::parse(R"({"id":3,"rol":"cajero","nombre":"Luis"})");
        // The key is added only when the row has a value, since a missing key cannot be written as
        // JSON text.
        if (!valor.isEmpty())
            registro["puede_vender"] = Json::parse(valor.toStdString());
        ApiService::aplicarUsuarioActual(registro);
        // The general test, the shortcut for selling and the section Ventas must agree on every
        // form of the flag.
        QCOMPARE(tienePermisoPc(QStringLiteral("puede_vender")), esperado);
        QCOMPARE(puedeVenderPc(), esperado);
        QCOMPARE(_puedeAbrirSeccionPc(PcSection::ventas), esperado);
        // A flag grants its own right alone: another one, not in the record, stays false.
        QCOMPARE(tienePermisoPc(QStringLiteral("puede_corte_caja")), false);
    }

    void seccionesPorUsuario_data() {
        QTest::addColumn<QString>("registro");
        QTest::addColumn<QString>("secciones");
        // Adding stock leads to Compras; Inventario stays closed because it depends on seeing the
        // inventory.
        QTest::newRow("solo agregar stock") << R"({"id":4,"rol":"cajero","puede_agregar_stock":true})"
                                            << "Inicio,Compras";
        // Catalogo is the title of PcSection::controlados. Either selling or seeing the inventory
        // opens it, as this row and the next show.
        QTest::newRow("solo vender") << R"({"id":4,"rol":"cajero","puede_vender":1})"
                                     << "Inicio,Ventas,Catalogo";
        QTest::newRow("solo ver inventario") << R"({"id":4,"rol":"cajero","puede_ver_inventario":"si"})"
                                             << "Inicio,Inventario,Catalogo";
        // Seeing suppliers and receiving their deliveries open the same two sections, so either
        // flag will do.
        QTest::newRow("solo ver proveedores") << R"({"id":4,"rol":"cajero","puede_ver_proveedores":"1"})"
                                              << "Inicio,Compras,Proveedores";
        QTest::newRow("solo entrada de proveedor") << R"({"id":4,"rol":"cajero","puede_entrada_proveedor":true})"
                                                   << "Inicio,Compras,Proveedores";
        QTest::newRow("clientes y reportes")
            << R"({"id":4,"rol":"cajero","puede_ver_clientes":true,"puede_ver_reportes":"activo"})"
            << "Inicio,Clientes,Reportes";
        // "si" reads true here but is not the administrator's flag; it still
        // makes a chain administrator.
        QTest::newRow("solo configuracion") << R"({"id":4,"rol":"cajero","puede_configuracion":"si"})"
                                            << "Inicio,Usuarios,Multisucursal,Configuracion";
        // Unlike puede_configuracion, this flag gives the users section without the chain or the
        // settings.
        QTest::newRow("solo gestionar usuarios") << R"({"id":4,"rol":"cajero","puede_gestionar_usuarios":"si"})"
                                                 << "Inicio,Usuarios";
        // puede_multisucursal takes effect for certain roles only. "Cajero" with a capital counts
        // here, encargado counts in the next row, and vendedor gets nothing from the same flag.
        QTest::newRow("cajero multisucursal") << R"({"id":4,"rol":"Cajero","puede_multisucursal":true})"
                                              << "Inicio,Multisucursal";
        QTest::newRow("encargado multisucursal") << R"({"id":4,"rol":"encargado","puede_multisucursal":"si"})"
                                                 << "Inicio,Multisucursal";
        QTest::newRow("vendedor multisucursal") << R"({"id":4,"rol":"vendedor","puede_multisucursal":true})"
                                                << "Inicio";
        // A refusal in three forms, as text, as a number and as a number in text, each of which
        // must close its sections.
        QTest::newRow("banderas negadas")
            << R"({"id":4,"rol":"cajero","puede_vender":"no","puede_ver_inventario":0,"puede_configuracion":"0"})"
            << "Inicio";
    }
    void seccionesPorUsuario() {
        QFETCH(QString, registro);
        QFETCH(QString, secciones);
        usuario(registro);
        QCOMPARE(seccionesAbiertas(), secciones);
    }

    void derechosCombinados_data() {
        // One column per right, then the branch id. A row is the full answer for one user, so it
        // also shows which rights a flag does not bring.
        QTest::addColumn<QString>("registro");
        QTest::addColumn<bool>("gestionarUsuarios");
        QTest::addColumn<bool>("crearProveedor");
        QTest::addColumn<bool>("administrarCadena");
        QTest::addColumn<bool>("operarMultisucursal");
        QTest::addColumn<bool>("inventarioGeneral");
        QTest::addColumn<qint64>("sucursal");
        // With no user the branch is 0, the same as for a record without sucursal_id.
        QTest::newRow("sin usuario") << "null" << false << false << false << false << false << qint64(0);
        // The branch may arrive as text: "3" is read as 3.
        QTest::newRow("admin") << R"({"id":1,"rol":"admin","sucursal_id":"3"})" << true << true << true << true
                               << true << qint64(3);
        // The right to administrate the chain brings the right to operate it, but not the general
        // inventory.
        QTest::newRow("configuracion si") << R"({"id":4,"rol":"cajero","puede_configuracion":"si"})" << true
                                          << true << true << true << false << qint64(0);
        QTest::newRow("entrada de proveedor") << R"({"id":4,"rol":"cajero","puede_entrada_proveedor":1})" << false
                                              << true << false << false << false << qint64(0);
        // Opens the general inventory and none of the other four rights. The branch 2.9 is cut to
        // 2, not rounded to 3.
        QTest::newRow("super admin si") << R"({"id":4,"rol":"cajero","es_super_admin":"si","sucursal_id":2.9})"
                                        << false << false << false << false << true << qint64(2);
        // The role "caja" counts as a cashier here, like "cajero" in the sections table.
        QTest::newRow("cajero multisucursal") << R"({"id":4,"rol":"caja","puede_multisucursal":"1"})" << false
                                              << false << false << true << false << qint64(0);
        QTest::newRow("encargado con mayuscula y blancos") << R"({"id":4,"rol":" Encargado ","puede_multisucursal":"1"})"
                                                           << false << false << false << true << false << qint64(0);
        // The flag is set, but this role is not one of those it works for, so every right stays
        // false.
        QTest::newRow("gerente no opera el tablero") << R"({"id":4,"rol":"gerente","puede_multisucursal":true})"
                                                     << false << false << false << false << false << qint64(0);
        // The only row besides admin with all five rights, though its role is cashier: ownership
        // is enough.
        QTest::newRow("propietario") << R"({"id":4,"rol":"cajero","es_propietario_farmacia":"si"})" << true << true
                                     << true << true << true << qint64(0);
        // 8589934595 is 2 times 2^32 plus 3. Cut to 32 bits it would read as 3, a believable but
        // wrong branch.
        QTest::newRow("sucursal de 64 bits") << R"({"id":4,"rol":"cajero","sucursal_id":8589934595})" << false
                                             << false << false << false << false << qint64(8589934595);
    }
    void derechosCombinados() {
        QFETCH(QString, registro);
        usuario(registro);
        // QTEST fetches the expected value by column name, so each text must match a column
        // exactly. The first mismatch ends the row, leaving the rights after it unchecked.
        QTEST(puedeGestionarUsuariosPc(), "gestionarUsuarios");
        QTEST(puedeCrearProveedorPc(), "crearProveedor");
        QTEST(puedeAdministrarCadenaPc(), "administrarCadena");
        QTEST(puedeOperarMultisucursalPc(), "operarMultisucursal");
        QTEST(puedeVerInventarioGeneralPc(), "inventarioGeneral");
        QTEST(sucursalUsuarioPcId(), "sucursal");
    }

    void mensajeDePermiso() {
        // The message names the section by its title, not by its enum name, which is why
        // controlados reads as Catalogo.
        QCOMPARE(_mensajePermisoSeccionPc(PcSection::ventas), QStringLiteral("No tienes permiso para abrir Ventas."));
        QCOMPARE(_mensajePermisoSeccionPc(PcSection::controlados),
                 QStringLiteral("No tienes permiso para abrir Catalogo."));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestPermisosPc)
#include "test_permisos_pc.moc"
