// The users vocabulary without a window: roles, templates, the narrow truth
// test and the permission test, the form's starting values, its rules and
// checks, what the save sends and the record whose PIN is stored, and the
// texts of a session row.

#include "services/usuarios/usuarios_pc.h"
#include "support/json_compare.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace usuarios;

namespace {

// Checks the users page logic on plain values: free functions that read roles, permissions,
// branches and session texts, and the form FormularioUsuario. A form is built by desde from a user
// record (null for a new user), the branch list and, in some tests, whether the editor is the
// owner. It is then changed through its methods or by writing its fields, and read back through
// validar, cuerpo or registroParaPin. Records are JSON literals parsed by J, and permission maps
// are compared by their list of granted keys. Each slot builds its own forms and shares only
// constants, so slots can run alone or in any order.
Json J(const char *texto) {
    return Json::parse(texto);
}

// Counts a key only when its value is the JSON boolean true: a number 1 or a text "1" does not
// equal true here. A map that passes through this helper with the expected keys has therefore also
// been shown to hold real booleans.
QStringList verdaderas(const Json &mapa) {
    QStringList claves;
    for (auto it = mapa.begin(); it != mapa.end(); ++it) {
        if (it.value() == true)
            claves << QString::fromStdString(it.key());
    }
    return claves;
}

// Returns granted and refused keys alike, in iteration order, so one comparison with the catalogue
// proves that no key is missing, extra or out of place.
QStringList ordenCatalogo(const Json &mapa) {
    QStringList claves;
    for (auto it = mapa.begin(); it != mapa.end(); ++it)
        claves << QString::fromStdString(it.key());
    return claves;
}

// The ids are a number and a text on purpose, as both forms must match a user's sucursal_id. The
// first branch has no "activa" and the second has it as "1", and both count as active. Ids 1 and 2
// are the only ones on offer in the form tests.
const Json kSucursales = J(R"([{"id":1,"nombre":"Centro"},{"id":"2","nombre":"Norte","activa":"1"}])");

} // namespace

// Qt Test finds the private slots through the meta-object, which is why the moc output is included
// at the end of this source file. A slot named like another plus "_data" runs first and supplies
// the rows its partner fetches.
class TestUsuariosPc final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roles_data() {
        QTest::addColumn<QString>("rol");
        QTest::addColumn<QString>("normal");
        QTest::addColumn<QString>("texto");
        // The blanks, the capital and the short form must all be absorbed: " Caja " becomes
        // "cajero".
        QTest::newRow("caja") << " Caja "
                              << "cajero"
                              << "Cajero";
        QTest::newRow("administrador") << "ADMINISTRADOR"
                                       << "admin"
                                       << "Administrador";
        QTest::newRow("encargado") << "encargado"
                                   << "encargado"
                                   << "Encargado";
        // As a role text "propietario" is unknown and falls back to "cajero", the same as an empty
        // text. Ownership comes from the record's es_propietario_farmacia flag, not from the role.
        QTest::newRow("propietario") << "propietario"
                                     << "cajero"
                                     << "Cajero";
        QTest::newRow("vacio") << ""
                               << "cajero"
                               << "Cajero";
    }
    void roles() {
        QFETCH(QString, rol);
        QFETCH(QString, normal);
        QFETCH(QString, texto);
        QCOMPARE(normalizarRol(rol), normal);
        // textoRol and colorRol get the raw text, not the normalized one, so each must cope with
        // blanks, capitals and unknown roles by itself.
        QCOMPARE(textoRol(rol), texto);
        QCOMPARE(colorRol(rol), QColor(normal == QLatin1String("encargado") ? 0xFF059669 : 0xFF2563EB));
    }

    void plantillasCompletasEnOrdenDelCatalogo() {
        QStringList orden;
        for (const PermisoCatalogo &p : permisosDisponibles())
            orden << QString::fromLatin1(p.key);
        // The catalogue size is fixed here and again in reglasDelFormulario, so adding a
        // permission means updating both, and possibly the count of the "encargado" template
        // below.
        QCOMPARE(orden.size(), 16);
        for (const Json &mapa : {permisosBase(), plantillaCajero(), plantillaEncargado(), plantillaAdmin()})
            QCOMPARE(ordenCatalogo(mapa), orden);
        // "puede_ver_inventario" comes before "puede_ver_clientes", which alphabetical keys would
        // reverse: the maps must keep the order in which the catalogue lists them.
        QCOMPARE(verdaderas(plantillaCajero()),
                 QStringList({"puede_vender", "puede_ver_inventario", "puede_ver_clientes"}));
        QCOMPARE(verdaderas(plantillaEncargado()).size(), 10);
        QVERIFY(!verdaderas(plantillaEncargado()).contains("puede_editar_precios"));
        QVERIFY(!verdaderas(plantillaEncargado()).contains("puede_gestionar_usuarios"));
        QCOMPARE(verdaderas(plantillaAdmin()), orden);
    }

    // "si" passes the dashboard's reader but not this page's.
    void verdadEstrecha() {
        const Json u = J(R"({"puede_vender":true,"puede_ver_inventario":1,"puede_agregar_stock":"1",)"
                         R"("puede_agregar_ia":"TRUE","puede_corte_caja":"si","puede_ver_reportes":2,)"
                         R"("puede_ver_clientes":null})");
        // Of the seven values, true, 1, "1" and "TRUE" count; "si", 2 and null do not, which gives
        // 4.
        QCOMPARE(contarPermisosActivos(u), 4);
        // The map built from the user must turn the accepted 1, "1" and "TRUE" into real booleans,
        // otherwise verdaderas would list "puede_vender" alone.
        QCOMPARE(verdaderas(permisosDesdeUsuario(u)),
                 QStringList({"puede_vender", "puede_ver_inventario", "puede_agregar_stock", "puede_agregar_ia"}));
    }

    void permisoDeLaPagina() {
        // The second argument set to true grants everything to a signed-in user, as the cashier
        // below shows, but without a user record it grants nothing.
        QVERIFY(!tienePermiso(nullptr, true, "puede_vender"));
        QVERIFY(!puedeGestionarUsuarios(nullptr, true));
        QVERIFY(tienePermiso(J(R"({"rol":"cajero"})"), true, "puede_configuracion"));
        // The ownership flag in the record is enough by itself and is read with the same narrow
        // truth test: "1" grants a permission the record does not carry, "si" does not.
        QVERIFY(tienePermiso(J(R"({"es_propietario_farmacia":"1"})"), false, "puede_multisucursal"));
        QVERIFY(!tienePermiso(J(R"({"es_propietario_farmacia":"si"})"), false, "puede_multisucursal"));
        // Either right can open user management, so "puede_configuracion" alone is enough even
        // though "puede_gestionar_usuarios" is absent.
        QVERIFY(puedeGestionarUsuarios(J(R"({"rol":"cajero","puede_configuracion":true})"), false));
        QVERIFY(!puedeGestionarUsuarios(J(R"({"rol":"cajero","puede_gestionar_usuarios":"si"})"), false));
    }

    void sucursalesOfrecidasActivas() {
        // A branch with no "activa" key is offered, but one that has the key must pass the narrow
        // truth test. Of the five, "0", false and "si" drop out, leaving 1 and 4 with their
        // records unchanged.
        const Json lista = J(R"([{"id":1},{"id":2,"activa":"0"},{"id":3,"activa":false},{"id":4,"activa":true},)"
                             R"({"id":5,"activa":"si"}])");
        QCOMPARE(sucursalesOfrecidas(lista), J(R"([{"id":1},{"id":4,"activa":true}])"));
    }

    void valoresIniciales() {
        const FormularioUsuario nuevo = FormularioUsuario::desde(nullptr, kSucursales);
        QVERIFY(!nuevo.editando());
        QCOMPARE(nuevo.rol, QStringLiteral("cajero"));
        // A new user starts with no branch even though two are on offer, so the person filling in
        // the form has to choose one.
        QVERIFY(nuevo.activo && !nuevo.propietario && !nuevo.sucursalId);
        QCOMPARE(nuevo.permisos, plantillaCajero());

        // An edited user's permissions come from the record and not from the role's template: this
        // cashier ends with one permission where the template grants three. The text "2" becomes
        // the number 2 and matches the branch whose id is also text, while "si" leaves the user
        // inactive.
        const FormularioUsuario editado = FormularioUsuario::desde(
            J(R"({"id":9,"nombre":"Eva","usuario":"eva","rol":"caja","activo":"si","sucursal_id":"2",)"
              R"("puede_vender":true})"),
            kSucursales);
        QCOMPARE(editado.nombre, QStringLiteral("Eva"));
        QCOMPARE(editado.rol, QStringLiteral("cajero"));
        QVERIFY(!editado.activo);
        QCOMPARE(editado.sucursalId, std::optional<qint64>(2));
        QCOMPARE(verdaderas(editado.permisos), QStringList({"puede_vender"}));

        // The ownership flag wins over the role text, which alone would normalize to "cajero": the
        // form shows "admin" and every permission although the record lists none.
        const FormularioUsuario duenio = FormularioUsuario::desde(
            J(R"({"id":1,"rol":"propietario","es_propietario_farmacia":true,"sucursal_id":1})"), kSucursales);
        QCOMPARE(duenio.rol, QStringLiteral("admin"));
        QCOMPARE(duenio.permisos, plantillaAdmin());
    }

    // Each row is a branch id that must not survive loading: 7 is well formed but not in the list,
    // and the others cannot name a branch. The form then holds no branch, and validar asks for one
    // when the user is not an owner.
    void sucursalQueNoSeOfrece_data() {
        QTest::addColumn<QString>("sucursal");
        QTest::newRow("inactiva o ausente") << "7";
        QTest::newRow("cero") << "0";
        QTest::newRow("decimal") << "1.5";
        QTest::newRow("texto") << "centro";
    }
    void sucursalQueNoSeOfrece() {
        QFETCH(QString, sucursal);
        Json u = J(R"({"id":9,"nombre":"Eva"})");
        u["sucursal_id"] = sucursal.toStdString();
        QVERIFY(!FormularioUsuario::desde(u, kSucursales).sucursalId);
    }

    void reglasDelFormulario() {
        // As the pharmacy's owner edits.
        FormularioUsuario f = FormularioUsuario::desde(nullptr, kSucursales, true);
        // Choosing a role changes the role alone; the permissions stay those of the cashier until
        // a template is applied or ownership is turned on.
        f.elegirRol(QStringLiteral("admin"));
        QCOMPARE(f.rol, QStringLiteral("admin"));
        QVERIFY(!f.propietario);
        QCOMPARE(f.permisos, plantillaCajero());

        f.cambiarPropietario(true);
        QCOMPARE(f.permisos, plantillaAdmin());
        // Taking ownership away does not restore what was there before: the form started with the
        // cashier's permissions and now gets the role and template of "encargado".
        f.cambiarPropietario(false);
        QCOMPARE(f.rol, QStringLiteral("encargado"));
        QCOMPARE(f.permisos, plantillaEncargado());

        f.aplicarPlantilla(QStringLiteral("cajero"));
        f.marcarPermiso(QStringLiteral("puede_ver_reportes"), true);
        // Turning ownership off for someone who is not an owner must do nothing. Otherwise the
        // role would jump to "encargado", and permissions marked by hand could be replaced by its
        // template.
        f.cambiarPropietario(false);
        QCOMPARE(f.rol, QStringLiteral("cajero"));
        QVERIFY(f.permisos["puede_ver_reportes"] == true);

        // The "Administrador" template does not make an owner.
        f.aplicarPlantilla(QStringLiteral("admin"));
        QVERIFY(!f.propietario);
        QCOMPARE(f.rol, QStringLiteral("admin"));
        QCOMPARE(f.permisos, plantillaAdmin());
        // Applying a lower template to an owner also ends the ownership, since an owner with
        // reduced permissions would contradict itself.
        f.cambiarPropietario(true);
        f.aplicarPlantilla(QStringLiteral("encargado"));
        QVERIFY(!f.propietario);
        QCOMPARE(f.permisos, plantillaEncargado());
        // An unknown key is ignored and not added, so the map stays at the 16 catalogue keys.
        f.marcarPermiso(QStringLiteral("no_existe"), true);
        QCOMPARE(f.permisos.size(), std::size_t(16));
    }

    // Only the owner gives what carries user management: ownership, the
    // role "admin" and the configuration and users rights. Anyone else leaves
    // ownership and both rights as the edited user had them, and is offered
    // the role "admin" (by choice or template) only for a user who had it.
    void soloElPropietarioDaPropiedad_data() {
        // The last three columns state what the edited record already held, and the test expects a
        // non-owner's changes to leave exactly that.
        QTest::addColumn<Json>("editado");
        QTest::addColumn<bool>("gestionaba");
        QTest::addColumn<bool>("configuraba");
        QTest::addColumn<bool>("eraAdmin");
        QTest::newRow("nuevo") << Json() << false << false << false;
        QTest::newRow("con permiso de usuarios")
            << J(R"({"id":9,"nombre":"Eva","rol":"encargado","puede_gestionar_usuarios":true,"sucursal_id":1})") << true
            << false << false;
        QTest::newRow("con permiso de configuracion")
            << J(R"({"id":9,"nombre":"Eva","rol":"cajero","puede_configuracion":"1","sucursal_id":1})") << false << true
            << false;
        // Role and rights are tracked apart: this user has the role "admin" but neither management
        // right in the record, so the role stays available while both rights stay false.
        QTest::newRow("administrador") << J(R"({"id":9,"nombre":"Eva","rol":"Administrador","sucursal_id":1})") << false
                                       << false << true;
        QTest::newRow("sin permiso de usuarios")
            << J(R"({"id":9,"nombre":"Eva","rol":"cajero","sucursal_id":1})") << false << false << false;
    }
    void soloElPropietarioDaPropiedad() {
        QFETCH(Json, editado);
        QFETCH(bool, gestionaba);
        QFETCH(bool, configuraba);
        QFETCH(bool, eraAdmin);
        FormularioUsuario f = FormularioUsuario::desde(editado, kSucursales, false);
        QVERIFY(!f.puedeCambiarPropietario());
        for (const char *derecho : kDerechosDeGestion)
            QVERIFY(!f.puedeMarcar(QString::fromLatin1(derecho)));
        QVERIFY(f.puedeMarcar(QStringLiteral("puede_ver_reportes")));
        QCOMPARE(f.puedeElegirRol(QStringLiteral("admin")), eraAdmin);
        QCOMPARE(f.plantillaPermitida(QStringLiteral("admin")), eraAdmin);
        QVERIFY(f.plantillaPermitida(QStringLiteral("encargado")) && f.plantillaPermitida(QStringLiteral("cajero")));
        f.cambiarPropietario(true);
        QVERIFY(!f.propietario);
        // Each right is pushed to the opposite of what the record held, so both an attempt to give
        // it and an attempt to take it away must be ignored.
        f.marcarPermiso(QStringLiteral("puede_gestionar_usuarios"), !gestionaba);
        f.marcarPermiso(QStringLiteral("puede_configuracion"), !configuraba);
        // Templates would normally overwrite both rights; "encargado", for one, does not grant
        // "puede_gestionar_usuarios", yet the user who had it must keep it. "cajero" goes last so
        // that the role is known before the next step tries to raise it.
        for (const char *plantilla : {"admin", "encargado", "cajero"}) {
            f.aplicarPlantilla(QString::fromLatin1(plantilla));
            QVERIFY(!f.propietario);
            QCOMPARE(f.permisos["puede_gestionar_usuarios"], Json(gestionaba));
            QCOMPARE(f.permisos["puede_configuracion"], Json(configuraba));
        }
        QCOMPARE(f.rol, QStringLiteral("cajero"));
        f.elegirRol(QStringLiteral("administrador"));
        QCOMPARE(f.rol, eraAdmin ? QStringLiteral("admin") : QStringLiteral("cajero"));
        f.sucursalId = 1;
        // An empty text means that nothing is being granted beyond what the edited user had.
        QCOMPARE(f.otorgamientoIndebido(), QString());
        QCOMPARE(f.cuerpo().esPropietarioFarmacia, false);
        QCOMPARE(f.cuerpo().permisos["puede_gestionar_usuarios"], Json(gestionaba));
        QCOMPARE(f.cuerpo().permisos["puede_configuracion"], Json(configuraba));

        // The owner may give each of them.
        FormularioUsuario delDuenio = FormularioUsuario::desde(editado, kSucursales, true);
        for (const char *derecho : kDerechosDeGestion)
            QVERIFY(delDuenio.puedeMarcar(QString::fromLatin1(derecho)));
        QVERIFY(delDuenio.plantillaPermitida(QStringLiteral("admin")));
        delDuenio.aplicarPlantilla(QStringLiteral("admin"));
        QCOMPARE(delDuenio.rol, QStringLiteral("admin"));
        QCOMPARE(delDuenio.permisos, plantillaAdmin());
    }

    // The save checks the values it sends, however the form came to hold
    // them: a non-owner may send what the edited user had, and no more.
    void soloElPropietarioLoEnvia_data() {
        QTest::addColumn<QString>("cambio");
        for (const char *c : {"rol admin", "rol administrador", "rol propietario", "propietario", "puede_configuracion",
                              "puede_gestionar_usuarios", "puede_configuracion como 1"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }
    void soloElPropietarioLoEnvia() {
        QFETCH(QString, cambio);
        // Writes the fields directly, going round the methods that would refuse the change, so
        // that validar alone has to catch it. The "como 1" case stores a number, which the check
        // must still read as granted, and it has to be tested before the last branch, which would
        // take the whole text as a key.
        const auto aplicar = [&cambio](FormularioUsuario &f) {
            if (cambio.startsWith(QLatin1String("rol ")))
                f.rol = cambio.mid(4);
            else if (cambio == QLatin1String("propietario"))
                f.propietario = true;
            else if (cambio.endsWith(QLatin1String("como 1")))
                f.permisos["puede_configuracion"] = 1;
            else
                f.permisos[cambio.toStdString()] = true;
        };
        const Json cajera = J(R"({"id":9,"nombre":"Eva","usuario":"eva","rol":"cajero","sucursal_id":1})");
        FormularioUsuario f = FormularioUsuario::desde(cajera, kSucursales, false);
        // The untouched form must be valid first; only then does the error after the change prove
        // that the change caused it.
        QCOMPARE(f.validar(), QString());
        aplicar(f);
        QCOMPARE(f.validar(), kSoloPropietarioOtorga);

        FormularioUsuario delDuenio = FormularioUsuario::desde(cajera, kSucursales, true);
        aplicar(delDuenio);
        QCOMPARE(delDuenio.validar(), QString());

        // A user who already had it keeps it.
        Json loTenia = cajera;
        // Builds a record that already holds what the change would grant. For "puede_configuracion
        // como 1", section keeps the part before the first blank, so the record has true while the
        // form sends 1, and the two must count as the same right.
        if (cambio.startsWith(QLatin1String("rol ")))
            loTenia["rol"] = cambio.mid(4).toStdString();
        else if (cambio == QLatin1String("propietario"))
            loTenia["es_propietario_farmacia"] = true;
        else
            loTenia[cambio.section(QLatin1Char(' '), 0, 0).toStdString()] = true;
        FormularioUsuario mismo = FormularioUsuario::desde(loTenia, kSucursales, false);
        aplicar(mismo);
        QCOMPARE(mismo.validar(), QString());
    }

    // An owner's record is not another user's to reshape: the templates leave
    // it as it is, ownership included.
    void propietarioEditadoPorOtro() {
        // Editing an owner without being one freezes role, permissions and ownership; the calls
        // below are ignored silently and do not fail.
        FormularioUsuario f =
            FormularioUsuario::desde(J(R"({"id":1,"rol":"admin","es_propietario_farmacia":true})"), kSucursales, false);
        QVERIFY(!f.plantillasPermitidas());
        f.aplicarPlantilla(QStringLiteral("cajero"));
        f.cambiarPropietario(false);
        QVERIFY(f.propietario);
        QCOMPARE(f.rol, QStringLiteral("admin"));
        QCOMPARE(f.permisos, plantillaAdmin());
        const FormularioUsuario propio =
            FormularioUsuario::desde(J(R"({"id":1,"rol":"admin","es_propietario_farmacia":true})"), kSucursales, true);
        QVERIFY(propio.plantillasPermitidas() && propio.puedeCambiarPropietario());
    }

    void validacion_data() {
        QTest::addColumn<bool>("editando");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("usuario");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("propietario");
        QTest::addColumn<bool>("sucursal");
        QTest::addColumn<QString>("error");
        // The limits are inclusive: the rows accept 4, 5 and 6 digits and refuse 2 and 7.
        const QString pinMal = QStringLiteral("El PIN debe tener de 4 a 6 digitos");
        QTest::newRow("sin nombre") << false << "  "
                                    << "eva"
                                    << "1234" << false << true << "El nombre es obligatorio";
        QTest::newRow("sin usuario") << false << "Eva"
                                     << " "
                                     << "1234" << false << true << "El usuario es obligatorio";
        QTest::newRow("nuevo sin pin") << false << "Eva"
                                       << "eva"
                                       << "" << false << true << "La contraseña es obligatoria";
        // While editing, an empty PIN is accepted, as the row "editar sin pin" shows, but one that
        // is typed must still have a valid length.
        QTest::newRow("pin de dos") << true << "Eva"
                                    << "eva"
                                    << "12" << false << true << pinMal;
        QTest::newRow("pin de siete") << false << "Eva"
                                      << "eva"
                                      << "1234567" << false << true << pinMal;
        QTest::newRow("pin de cuatro") << false << "Eva"
                                       << "eva"
                                       << "1234" << false << true << "";
        QTest::newRow("pin de cinco") << false << "Eva"
                                      << "eva"
                                      << "12345" << false << true << "";
        QTest::newRow("pin de seis") << false << "Eva"
                                     << "eva"
                                     << "123456" << false << true << "";
        QTest::newRow("editar sin pin") << true << "Eva"
                                        << "eva"
                                        << "" << false << true << "";
        QTest::newRow("sin sucursal") << false << "Eva"
                                      << "eva"
                                      << "1234" << false << false << "Selecciona la sucursal asignada del usuario";
        // An owner is the exception to the branch rule: the same values without ownership give the
        // error of the row above.
        QTest::newRow("propietario sin sucursal") << false << "Eva"
                                                  << "eva"
                                                  << "1234" << true << false << "";
    }
    void validacion() {
        QFETCH(bool, editando);
        QFETCH(QString, nombre);
        QFETCH(QString, usuario);
        QFETCH(QString, pin);
        QFETCH(bool, propietario);
        QFETCH(bool, sucursal);
        QFETCH(QString, error);
        // An owner is made by the owner.
        FormularioUsuario f =
            FormularioUsuario::desde(editando ? J(R"({"id":3})") : Json(nullptr), kSucursales, propietario);
        f.nombre = nombre;
        f.usuario = usuario;
        f.pin = pin;
        f.propietario = propietario;
        if (sucursal)
            f.sucursalId = 1;
        QCOMPARE(f.validar(), error);
    }

    void cuerpoYRegistroDelPin() {
        FormularioUsuario f = FormularioUsuario::desde(
            J(R"({"id":"9","nombre":"Eva","usuario":"eva","correo":"eva@x.mx","sucursal_id":1})"), kSucursales);
        f.nombre = QStringLiteral(" Eva Ruiz ");
        f.pin = QStringLiteral("4321");
        const FormularioUsuario::Cuerpo c = f.cuerpo();
        // The body carries the id as a number even though the record had the text "9".
        QCOMPARE(c.id, std::optional<qint64>(9));
        QCOMPARE(c.nombre, QStringLiteral("Eva Ruiz"));
        QCOMPARE(c.password, QStringLiteral("4321"));
        QCOMPARE(c.sucursalId, std::optional<qint64>(1));

        // The record for the PIN merges three sources: the edited record gives the id and the
        // mail, the reply adds the photo, and the form gives the trimmed name. With no id in the
        // reply, the original "9" stays as text. The PIN itself must not end up in it.
        const Json sinId = f.registroParaPin(J(R"({"ok":true,"usuario":{"pin_configurado":false,"foto":"a"}})"));
        QCOMPARE(sinId["id"], Json("9"));
        QCOMPARE(sinId["correo"], Json("eva@x.mx"));
        QCOMPARE(sinId["foto"], Json("a"));
        QCOMPARE(sinId["nombre"], Json("Eva Ruiz"));
        QVERIFY(!sinId.contains("password") && !sinId.contains("pin"));
        QCOMPARE(f.registroParaPin(J(R"({"ok":true,"usuario_id":12})"))["id"], Json(12));
        // When the reply has both, "id" wins over "usuario_id", and either one wins over the id of
        // the edited record: 13 here, 12 in the line before.
        QCOMPARE(f.registroParaPin(J(R"({"ok":true,"id":13,"usuario_id":12})"))["id"], Json(13));

        const FormularioUsuario nuevo = FormularioUsuario::desde(nullptr, kSucursales);
        QVERIFY(!nuevo.cuerpo().id);
        QVERIFY(!nuevo.registroParaPin(J(R"({"ok":true})"))["sucursal_id"].is_number());
    }

    // The users list read after a save whose answer never came: a new user
    // is found by login in any case; an edited one shows the save only when
    // every value sent that its record carries is there.
    void guardadoEnLaLista_data() {
        QTest::addColumn<QString>("lista");
        QTest::addColumn<bool>("editando");
        QTest::addColumn<bool>("guardado");
        QTest::newRow("nuevo, otro login") << R"([{"id":3,"usuario":"eva"}])" << false << false;
        // Blanks and capitals in the listed login are ignored, so " ZOE " matches the "zoe" that
        // was sent.
        QTest::newRow("nuevo, su login") << R"([{"id":3,"usuario":" ZOE "}])" << false << true;
        // Values are compared by meaning and not by JSON type: the text "9" matches id 9, "caja"
        // matches "cajero", and "1" matches both the active flag and branch 1.
        QTest::newRow("editado, como se envio")
            << R"([{"id":"9","nombre":"Eva Ruiz","usuario":"eva","rol":"caja","activo":"1","sucursal_id":"1",
                    "puede_vender":true}])"
            << true << true;
        // A key missing from the listed record cannot contradict the save, so an id alone is
        // enough to count as saved.
        QTest::newRow("editado, lo que no trae no cuenta") << R"([{"id":9}])" << true << true;
        QTest::newRow("editado, nombre anterior") << R"([{"id":9,"nombre":"Eva"}])" << true << false;
        QTest::newRow("editado, otra sucursal") << R"([{"id":9,"sucursal_id":2}])" << true << false;
        QTest::newRow("editado, otro permiso") << R"([{"id":9,"puede_vender":false}])" << true << false;
        QTest::newRow("editado, no listado") << R"([{"id":4}])" << true << false;
    }
    void guardadoEnLaLista() {
        QFETCH(QString, lista);
        QFETCH(bool, editando);
        FormularioUsuario f = FormularioUsuario::desde(
            editando ? J(R"({"id":9,"nombre":"Eva","usuario":"eva","rol":"caja","activo":"1","sucursal_id":1,
                             "puede_vender":true})")
                     : Json(nullptr),
            kSucursales);
        // The new name is what tells the save apart from the old state: a listed "Eva" means the
        // save did not take effect.
        f.nombre = editando ? QStringLiteral("Eva Ruiz") : QStringLiteral("Zoe");
        if (!editando) {
            f.usuario = QStringLiteral("zoe");
            f.sucursalId = 1;
        }
        // The function returns the matching record, or null when the list does not show the save.
        // QTEST reads the expected value from the "guardado" column itself, which is why that
        // column is not fetched above.
        QTEST(!guardadoEnLista(Json::parse(lista.toStdString()), f.cuerpo()).is_null(), "guardado");
    }

    void activoEnLaLista() {
        const Json lista = J(R"([{"id":"9","activo":"1"},{"id":4,"activo":"si"}])");
        QVERIFY(activoEnLista(lista, 9) == std::optional<bool>(true));
        QVERIFY(activoEnLista(lista, 4) == std::optional<bool>(false));
        // The negation tests for a missing value, not for false: a user who is not listed gives no
        // answer, while user 4 above is listed and inactive.
        QVERIFY(!activoEnLista(lista, 5));
    }

    void textosDeSesion_data() {
        QTest::addColumn<QString>("fecha");
        QTest::addColumn<QString>("texto");
        // A date without a zone is taken as local time and shown with the hour it carries.
        QTest::newRow("con blanco, local") << "2025-03-04 17:05:00"
                                           << "04/03 17:05";
        QTest::newRow("vacia") << "  "
                               << "Sin actividad";
        QTest::newRow("null") << "null"
                              << "Sin actividad";
        // Text that is not a date is not replaced by the "no activity" text; the part before the
        // dot is shown.
        QTest::newRow("no es fecha") << "ayer.tarde"
                                     << "ayer";
    }
    void textosDeSesion() {
        QFETCH(QString, fecha);
        QFETCH(QString, texto);
        QCOMPARE(textoFechaSesion(Json(fecha.toStdString())), texto);
    }

    void fechaConZonaSeMuestraLocal() {
        const QDateTime utc(QDate(2025, 3, 4), QTime(17, 5), Qt::UTC);
        // The expected text is computed through the machine's own zone so the test holds anywhere:
        // six hours behind UTC, for example, it would be "04/03 11:05".
        QCOMPARE(textoFechaSesion(Json("2025-03-04T17:05:00Z")),
                 utc.toLocalTime().toString(QStringLiteral("dd/MM HH:mm")));
        QCOMPARE(textoFechaSesion(nullptr), QStringLiteral("Sin actividad"));
    }

    void plataformas() {
        QCOMPARE(textoPlataforma(Json(" WINDOWS ")), QStringLiteral("PC"));
        QCOMPARE(textoPlataforma(Json("android")), QStringLiteral("Android"));
        QCOMPARE(textoPlataforma(Json("macos")), QStringLiteral("Mac"));
        // An unrecognized platform gives the same generic text as a missing one, so the row always
        // has something to show.
        QCOMPARE(textoPlataforma(Json("web")), QStringLiteral("Dispositivo"));
        QCOMPARE(textoPlataforma(nullptr), QStringLiteral("Dispositivo"));
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestUsuariosPc)
#include "test_usuarios_pc.moc"
