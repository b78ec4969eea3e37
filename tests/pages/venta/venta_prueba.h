#pragma once

// What the tests of the sale's widgets share: the stand-in behind the server
// routines with the preferences and local stores in a throwaway folder, and
// the dashboard opened on the sales section.

#include "support/gui/tablero_prueba.h"
#include "services/api/api_llamada.h"
#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/impresion/ticket_print_service.h"
#include "support/test_env.h"

#include <QTemporaryDir>

#include <memory>

namespace ventaprueba {

inline bool usarEntorno(StandInServer &server, const QTemporaryDir &carpeta) {
    if (!carpeta.isValid() || !testenv::usarServidor(server))
        return false;
    Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
    LocalDb::fijarCarpeta(carpeta.path());
    ApiService::_fijarSalidaLog([](const QString &) {});
    return true;
}

// Keeps the texts of what would have gone to the printer.
class DialogoCaptura final : public impresion::DialogoImpresionPdf {
public:
    QList<QStringList> impresos;
    QCoro::Task<> imprimirPdf(QString, std::function<QByteArray()>, impresion::ModeloTicket modelo, QString,
                              int) override {
        impresos.append(modelo.textos());
        co_return;
    }
};

// The dashboard of `quien` on the sales section, with `sucursales` loaded and
// the first of them as the working branch.
inline std::unique_ptr<PcDashboardPage> enVentas(const Json &quien, const Json &sucursales) {
    return tablero::enSeccion(PcSection::ventas, quien, [&sucursales](PcDashboardPage &p) {
        p.estado().listaSucursales = sucursales;
        p.estado().sucursalVentaPc = sucursales.empty() ? Json() : sucursales[0];
    });
}

} // namespace ventaprueba
