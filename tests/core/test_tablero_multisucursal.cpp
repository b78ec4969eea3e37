// How the multi-branch board reads the server's board map, requests,
// recommendations and transfers: the alternative keys, the summary at the top
// level, the lists that are not lists, what counts as pending, the identity
// of a recommendation and who may receive a transfer.

#include "core/lectores.h"
#include "core/tablero_multisucursal.h"
#include "support/principal_pruebas.h"

#include <QTest>

using namespace multisucursal;

namespace {

Json J(const char *texto) {
    return Json::parse(texto);
}

// The dump is compact and shows the keys in the order the value holds them, so expected texts must
// match in key order as well as in content.
QString d(const Json &valor) {
    return QString::fromStdString(valor.dump());
}

// Ids run from 1 to cuantas and each entry has its own product name, so no two share an identity
// unless a test adds a copy. Starting from an explicit array keeps the result a list even for zero
// entries.
Json recomendaciones(int cuantas) {
    Json lista = Json::array();
    for (int i = 1; i <= cuantas; ++i)
        lista.push_back(Json{{"id", i}, {"producto", "P" + std::to_string(i)}, {"cantidad", 1}});
    return lista;
}

} // namespace

// Most tests feed a small JSON board to one reader and compare what it returns. The later ones
// combine readers: the identity key drives the dismissals, and the outcome of a write is judged
// from a freshly read board.
class TestTableroMultisucursal final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void resumen_data() {
        QTest::addColumn<QString>("tablero");
        QTest::addColumn<QString>("ventas");
        QTest::addColumn<qint64>("transferencias");
        QTest::newRow("texto en resumen") << R"({"resumen":{"ventas_hoy":"1500.5","transferencias_pendientes":3}})"
                                          << "$1500.50" << qint64(3);
        QTest::newRow("sin resumen, del mapa") << R"({"ventas_hoy":20,"transferencias_pendientes":"2"})"
                                               << "$20.00" << qint64(2);
        // The top level is read only when resumen is missing. Here it is present but is a list, so
        // the figures are zero and the 20 beside it is ignored.
        QTest::newRow("resumen que no es mapa") << R"({"resumen":[1],"ventas_hoy":20})"
                                                << "$0.00" << qint64(0);
        QTest::newRow("tablero fallido") << R"({"error":"Sin tablero"})"
                                         << "$0.00" << qint64(0);
        QTest::newRow("vacio") << "{}"
                               << "$0.00" << qint64(0);
    }
    void resumen() {
        QFETCH(QString, tablero);
        QFETCH(QString, ventas);
        QFETCH(qint64, transferencias);
        const Json t = Json::parse(tablero.toStdString());
        // The amount is compared after formatting, which pins the two decimals as well: the text
        // "1500.5" becomes $1500.50.
        QCOMPARE(lectores::_dinero(ventasHoyTablero(t)), ventas);
        QCOMPARE(transferenciasPendientesTablero(t), transferencias);
    }

    void listasAlternativas_data() {
        QTest::addColumn<QString>("tablero");
        QTest::addColumn<QString>("productos");
        QTest::addColumn<QString>("sucursales");
        QTest::newRow("primera llave") << R"({"ranking_productos":[1],"productos_mas_vendidos":[2]})"
                                       << "[1]"
                                       << "[]";
        // A null under the first key counts as missing, so the second key is read. In the next row
        // the first key holds a map: that stops the search and gives an empty list instead of [2].
        QTest::newRow("primera nula") << R"({"ranking_productos":null,"productos_mas_vendidos":[2]})"
                                      << "[2]"
                                      << "[]";
        QTest::newRow("primera es mapa") << R"({"ranking_productos":{"a":1},"productos_mas_vendidos":[2]})"
                                         << "[]"
                                         << "[]";
        QTest::newRow("sucursales alternativas") << R"({"ventas_sucursales":[{"sucursal":"Norte"}]})"
                                                 << "[]"
                                                 << R"([{"sucursal":"Norte"}])";
    }
    void listasAlternativas() {
        QFETCH(QString, tablero);
        const Json t = Json::parse(tablero.toStdString());
        QTEST(d(rankingProductosMultisucursalPc(t)), "productos");
        QTEST(d(rankingSucursalesMultisucursalPc(t)), "sucursales");
    }

    void otrasLlaves() {
        QCOMPARE(d(transferenciasPendientesMultisucursalPc(J(R"({"transferencias_pendientes_lista":[3]})"))),
                 QStringLiteral("[3]"));
        // When both keys hold lists, transferencias wins and the lists are not merged.
        QCOMPARE(d(transferenciasPendientesMultisucursalPc(
                     J(R"({"transferencias":[2],"transferencias_pendientes_lista":[3]})"))),
                 QStringLiteral("[2]"));
        QCOMPARE(d(balanceadorMultisucursalPc(J(R"({"sugerencias_balanceo":null,"recomendaciones":[4]})"))),
                 QStringLiteral("[4]"));
        // A board that is itself a list has no keys to look up and gives an empty list rather than
        // an error.
        QCOMPARE(d(balanceadorMultisucursalPc(J(R"([1,2])"))), QStringLiteral("[]"));
    }

    void solicitudesPendientesCuentan() {
        // Five of the seven are pending: the one without a state, "En revision", "PENDIENTE" in
        // capitals, the empty state and the bare 7. Only aprobada and rechazada are left out.
        const Json lista = J(R"([{"id":1},{"estado":"En revision"},{"estado":"aprobada"},{"estado":"PENDIENTE"},
                                 {"estado":"rechazada"},{"estado":""},7])");
        // Without a state (blank, or not even a map) a request is pending.
        QCOMPARE(solicitudesPendientes(lista), qint64(5));
        QVERIFY(!solicitudPendiente(J(R"({"estado":"aprobada"})")));
    }

    void solicitudLeida() {
        // An empty map still gives a request that can be shown: the texts get fixed defaults, the
        // state becomes pendiente and the quantity is 0.
        const Solicitud vacia = leerSolicitud(J("{}"));
        QCOMPARE(vacia.estado, QStringLiteral("pendiente"));
        QCOMPARE(vacia.producto, QStringLiteral("Producto"));
        QCOMPARE(vacia.sucursal, QStringLiteral("Sucursal"));
        QCOMPARE(vacia.cantidad, qint64(0));
        // Each value falls back on its own: the empty producto gives way to producto_nombre, the
        // null cantidad_solicitada to cantidad, and the null requesting id to the destination id,
        // whose text "2" is read as a number.
        const Solicitud otra =
            leerSolicitud(J(R"({"producto":"","producto_nombre":"Ibuprofeno","cantidad_solicitada":null,
            "cantidad":4,"sucursal_destino":"Norte","sucursal_solicitante_id":null,"sucursal_destino_id":"2"})"));
        QCOMPARE(otra.producto, QStringLiteral("Ibuprofeno"));
        QCOMPARE(otra.cantidad, qint64(4));
        QCOMPARE(otra.sucursal, QStringLiteral("Norte"));
        QCOMPARE(otra.sucursalSolicitanteId, qint64(2));
    }

    void llave_data() {
        QTest::addColumn<QString>("recomendacion");
        QTest::addColumn<QString>("llave");
        // The key joins id, product, medicine id, origin, destination and quantity in that order.
        // A change in any of these gives a different key, so an earlier dismissal no longer
        // matches.
        QTest::newRow("completa")
            << R"({"id":15,"producto":"Paracetamol","medicamento_id":42,"sucursal_origen_id":1,"sucursal_destino_id":3,"cantidad":10})"
            << "15|Paracetamol|42|1|3|10";
        // Missing texts leave their places empty and missing numbers become 0, so the key always
        // has six parts. Recommendations that carry no data therefore share one key.
        QTest::newRow("vacia") << "{}"
                               << "||0|0|0|0";
        // The id is kept as text, so "a" is valid, while the quantity is cut to a whole number:
        // 2.9 becomes 2.
        QTest::newRow("producto_id cuando medicamento_id es nulo")
            << R"({"id":"a","medicamento_id":null,"producto_id":"9","cantidad":2.9})"
            << "a||9|0|0|2";
    }
    void llave() {
        QFETCH(QString, recomendacion);
        QTEST(llaveRecomendacionBalancePc(Json::parse(recomendacion.toStdString())), "llave");
    }

    // Hiding one of the first 8 brings the ninth into view; two with the
    // same identity are both hidden by one dismissal.
    void recomendacionesDescartadas() {
        Json lista = recomendaciones(9);
        // The board offers nine recommendations, but at most eight are shown.
        QCOMPARE(recomendacionesVisibles(Json{{"balanceador", lista}}, {}).size(), std::size_t(8));
        const QString segunda = llaveRecomendacionBalancePc(lista[1]);
        // Dismissed entries are removed before the cut to eight. Were the cut made first, only
        // seven would remain here and id 9 would never appear.
        const Json visibles = recomendacionesVisibles(Json{{"balanceador", lista}}, {segunda});
        QCOMPARE(visibles.size(), std::size_t(8));
        QCOMPARE(d(visibles.back()["id"]), QStringLiteral("9"));
        // The copy of the first entry makes ten. Dismissing the first key hides two of them and
        // the second key one more, which leaves seven.
        lista.push_back(lista[0]);
        const Json sinPrimera =
            recomendacionesVisibles(Json{{"balanceador", lista}}, {llaveRecomendacionBalancePc(lista[0]), segunda});
        QCOMPARE(sinPrimera.size(), std::size_t(7));
    }

    void transferenciasQueSeListan() {
        // Only pending transfers and those in transit are listed, whatever the capitals and with a
        // space or an underscore. Transfer 5 has no state and is left out, unlike a request, which
        // counts as pending without one.
        const Json tablero = J(R"({"transferencias":[{"id":1,"estado":"Pendiente"},{"id":2,"estado":"En transito"},
            {"id":3,"estado":"recibido"},{"id":4,"estado":"cancelado"},{"id":5},{"id":6,"estado":"en_transito"}]})");
        QStringList ids;
        for (const Json &t : transferenciasListadas(tablero))
            ids << QString::number(leerTransferencia(t).id);
        QCOMPARE(ids, (QStringList{"1", "2", "6"}));
    }

    void transferenciaLeida() {
        // A null id or quantity falls through to the alternative key, and the missing names get
        // fixed words so that the row can still be shown.
        const Transferencia t =
            leerTransferencia(J(R"({"id":null,"transferencia_id":"8","cantidad":null,"cantidad_enviada":4})"));
        QCOMPARE(t.id, qint64(8));
        QCOMPARE(t.cantidad, qint64(4));
        QCOMPARE(t.producto, QStringLiteral("Transferencia"));
        QCOMPARE(t.origen, QStringLiteral("Origen"));
        QCOMPARE(t.destino, QStringLiteral("Destino"));
        // The approved quantity is read before the sent one, so 3 wins over 4.
        QCOMPARE(leerTransferencia(J(R"({"cantidad_aprobada":3,"cantidad_enviada":4})")).cantidad, qint64(3));
    }

    // Receiving moves stock: a chain administrator may receive any transfer,
    // anyone else only one bound for their own branch.
    void quienRecibe_data() {
        QTest::addColumn<QString>("transferencia");
        QTest::addColumn<bool>("administrador");
        QTest::addColumn<qint64>("propia");
        QTest::addColumn<bool>("recibe");
        QTest::newRow("administrador") << R"({"sucursal_destino_id":5})" << true << qint64(0) << true;
        QTest::newRow("a su sucursal") << R"({"sucursal_destino_id":"2"})" << false << qint64(2) << true;
        QTest::newRow("a otra sucursal") << R"({"sucursal_destino_id":3})" << false << qint64(2) << false;
        // A destination given only by name is not enough: the permission compares ids and never
        // guesses from the text.
        QTest::newRow("sin destino") << R"({"destino":"Norte"})" << false << qint64(2) << false;
        // Both ids are 0 here, which means unknown on each side. Equal zeros must not count as a
        // match, or an operator without a branch could receive transfers that have no destination.
        QTest::newRow("sin sucursal propia") << R"({"sucursal_destino_id":0})" << false << qint64(0) << false;
    }
    void quienRecibe() {
        QFETCH(QString, transferencia);
        QFETCH(bool, administrador);
        QFETCH(qint64, propia);
        QTEST(puedeRecibirTransferencia(Json::parse(transferencia.toStdString()), administrador, propia), "recibe");
    }

    // An operator who is no chain administrator keeps only the transfers
    // bound for their branch: no figures, rankings or recommendations.
    void tableroDeUnOperador() {
        const Json tablero = J(R"({"resumen":{"ventas_hoy":900,"transferencias_pendientes":2},
            "ranking_productos":[{"producto":"A"}],"balanceador":[{"id":1}],
            "transferencias":[{"id":1,"sucursal_destino_id":2,"estado":"pendiente"},
                              {"id":2,"sucursal_destino_id":3,"estado":"pendiente"}]})");
        const Json propio = tableroDeOperador(tablero, 2);
        // The result is a new map with a single key, so whatever the server adds to the board
        // later stays hidden from an operator unless it is let through on purpose.
        QCOMPARE(
            d(propio),
            QStringLiteral(
                R"({"transferencias_pendientes_detalle":[{"id":1,"sucursal_destino_id":2,"estado":"pendiente"}]})"));
        QCOMPARE(ventasHoyTablero(propio), 0.0);
        // The pending count comes from the summary figures, which were removed, and not from the
        // length of the list; it is 0 although one transfer is kept.
        QCOMPARE(transferenciasPendientesTablero(propio), qint64(0));
        // With no transfer for branch 4 the key itself is left out, rather than holding an empty
        // list.
        QCOMPARE(d(tableroDeOperador(tablero, 4)), QStringLiteral("{}"));
    }

    // After a preparation whose answer never came: a transfer the board did
    // not list before that may be the recommendation's shows it done, also
    // when the server still recommends it; else the recommendation still
    // listed shows it not done.
    void recomendacionTrasPreparar_data() {
        QTest::addColumn<QString>("tablero");
        QTest::addColumn<int>("resultado");
        const QString rec = QStringLiteral(R"({"id":15,"producto":"Paracetamol","medicamento_id":42,
            "sucursal_origen_id":1,"sucursal_destino_id":2,"cantidad":10,"origen":"Matriz","destino":"Norte"})");
        // Every board built here still lists the recommendation, so without a fitting new transfer
        // the answer is sigue. A row that expects hecha thus shows that the transfer outweighs the
        // recommendation.
        auto con = [&rec](const char *transferencias) {
            return QStringLiteral(R"({"balanceador":[%1],"transferencias":%2})")
                .arg(rec, QLatin1String(transferencias));
        };
        // The enum travels through the table as int. The column type, the row values and the value
        // given to QTEST must all be the same type.
        const int sigue = int(TrasEscritura::sigue), hecha = int(TrasEscritura::hecha);
        // Product and branches all match, but id 3 was on the board before the preparation, so it
        // proves nothing.
        QTest::newRow("solo la que ya estaba")
            << con(R"([{"id":3,"medicamento_id":42,"sucursal_origen_id":1,"sucursal_destino_id":2}])") << sigue;
        // The quantity is not part of the match: 8 against the recommended 10 still counts as
        // done.
        QTest::newRow("nueva por ids")
            << con(R"([{"id":30,"medicamento_id":42,"sucursal_origen_id":1,"sucursal_destino_id":2,"cantidad":8}])")
            << hecha;
        // Without ids the names are compared, and capitals do not matter.
        QTest::newRow("nueva por nombres")
            << con(R"([{"id":30,"producto_nombre":"paracetamol","origen":"Matriz","destino":"Norte"}])") << hecha;
        // Only a contradiction rules a new transfer out. One that carries nothing but its id may
        // be the right one, so it counts as done; the next rows each differ in one known value and
        // do not.
        QTest::newRow("nueva sin datos") << con(R"([{"id":30}])") << hecha;
        QTest::newRow("nueva de otro producto") << con(R"([{"id":30,"producto_id":43}])") << sigue;
        QTest::newRow("nueva a otra sucursal")
            << con(R"([{"id":30,"medicamento_id":42,"sucursal_destino_id":3}])") << sigue;
        QTest::newRow("nueva desde otro origen")
            << con(R"([{"id":30,"producto":"Paracetamol","origen":"Sur"}])") << sigue;
        QTest::newRow("sin recomendacion ni transferencia") << R"({"balanceador":[]})" << int(TrasEscritura::ausente);
    }
    void recomendacionTrasPreparar() {
        QFETCH(QString, tablero);
        // This must stay equal to the recommendation in the data slot, since the boards there are
        // built around that one.
        const Json rec = J(R"({"id":15,"producto":"Paracetamol","medicamento_id":42,"sucursal_origen_id":1,
            "sucursal_destino_id":2,"cantidad":10,"origen":"Matriz","destino":"Norte"})");
        // The namespace is spelled out because this slot has the same name and would hide the
        // function. The last argument holds the ids known before the preparation.
        QTEST(int(multisucursal::recomendacionTrasPreparar(Json::parse(tablero.toStdString()), rec, {3})), "resultado");
    }

    void trasOtrasEscrituras() {
        // The seventh pending transfer is not listed on screen, but still waits.
        const Json tablero = J(R"({"transferencias":[{"id":1,"estado":"pendiente"},{"id":2,"estado":"pendiente"},
            {"id":3,"estado":"pendiente"},{"id":4,"estado":"pendiente"},{"id":5,"estado":"pendiente"},
            {"id":6,"estado":"pendiente"},{"id":7,"estado":"En transito"},{"id":8,"estado":"recibido"}]})");
        QCOMPARE(transferenciaTrasEscritura(tablero, 7), TrasEscritura::sigue);
        // A received transfer is still on the board, and its state shows the step was done. An id
        // that is not there at all gives ausente, which is kept apart from done.
        QCOMPARE(transferenciaTrasEscritura(tablero, 8), TrasEscritura::hecha);
        QCOMPARE(transferenciaTrasEscritura(tablero, 9), TrasEscritura::ausente);
        // The ids are collected whatever the state, so even the received transfer 8 counts as
        // known.
        QCOMPARE(idsTransferencias(tablero).size(), 8);

        const Json solicitudes = J(R"([{"id":4},{"id":5,"estado":"Aprobada"}])");
        QString estado;
        // The state comes back through the pointer: a missing one as pendiente, a present one as
        // the server wrote it, with its capital. The pointer may be left out, as in the last call.
        QCOMPARE(solicitudTrasDecision(solicitudes, 4, &estado), TrasEscritura::sigue);
        QCOMPARE(estado, QStringLiteral("pendiente"));
        QCOMPARE(solicitudTrasDecision(solicitudes, 5, &estado), TrasEscritura::hecha);
        QCOMPARE(estado, QStringLiteral("Aprobada"));
        QCOMPARE(solicitudTrasDecision(solicitudes, 6), TrasEscritura::ausente);

        const Json sucursales = J(R"([{"id":1},{"id":2,"activa":false},{"id":2,"activa":true}])");
        QCOMPARE(sucursalTrasActivacion(sucursales, 1, true), TrasEscritura::sigue);
        QCOMPARE(sucursalTrasActivacion(sucursales, 2, true), TrasEscritura::hecha);
        QCOMPARE(sucursalTrasActivacion(sucursales, 3, true), TrasEscritura::ausente);
    }
};

BOTICEL_PRUEBA_MAIN(TestTableroMultisucursal)
#include "test_tablero_multisucursal.moc"
