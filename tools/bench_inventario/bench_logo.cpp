// How long the window's thread is held by a ticket logo: a small PNG that
// declares 4096x4096 pixels, as the dashboard applies a loaded module with
// it and as the printer page shows its preview, beside the decode those
// steps did on the window's thread before (the baseline). Each step gets a
// logo text it has not seen, so none finds a decode already done.

#include "bench_comun.h"

#include "core/aparte.h"
#include "pages/ajustes/impresoras_page.h"
#include "pages/dashboard/state.h"
#include "services/impresion/configuracion_impresion.h"
#include "services/impresion/ticket_print_service.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QThreadPool>

#include <cstdio>

namespace bench {

namespace {

// A 4096x4096 picture of one colour (a few tens of KB as PNG); `n` changes
// one pixel, so every text is new.
QString logoGrande(int n) {
    QImage imagen(4096, 4096, QImage::Format_RGB32);
    imagen.fill(Qt::darkBlue);
    imagen.setPixel(n % 4096, 0, qRgb(255, n % 256, 0));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

} // namespace

int logo() {
    constexpr int kVeces = 3;
    std::printf("logo: a %lld-byte PNG declaring 4096x4096\n\n", static_cast<long long>(logoGrande(0).size() * 3 / 4));
    int n = 0;
    const double decodificar = mejor(kVeces, [&] {
        (void)impresion::decodificarLogo(logoGrande(++n), impresion::TicketPrintService::cajaLogoPx());
    });
    // The step alone, without building the logo's text or waiting for the pool.
    std::vector<double> enLaVentana;
    for (int i = 0; i < kVeces; ++i) {
        PcDashboardPageState estado;
        estado.configuracionImpresion = Json{{"imprimir_logo", true}, {"logo_base64", logoGrande(++n)}};
        QElapsedTimer reloj;
        reloj.start();
        estado._aplicarConfigImpresionPc(estado.configuracionImpresion);
        enLaVentana.push_back(double(reloj.nsecsElapsed()) / 1e6);
        aparte::piscina().waitForDone();
        asentar();
    }
    linea("dashboard applies the module (window thread)", mediana(enLaVentana), "decode at the ticket's size", decodificar);

    const double vista = mejor(kVeces, [&] {
        (void)impresion::decodificarLogo(logoGrande(++n), QSize(2 * 86, 2 * 64));
    });
    std::vector<double> mostrar;
    ajustes::LogoFarmaciaCard tarjeta;
    for (int i = 0; i < kVeces; ++i) {
        const QString texto = logoGrande(++n);
        QElapsedTimer reloj;
        reloj.start();
        tarjeta.mostrar(texto, QStringLiteral("Logo"), false);
        mostrar.push_back(double(reloj.nsecsElapsed()) / 1e6);
        esperar([&] { return tarjeta.muestraImagen(); });
    }
    linea("printer page shows the preview (window thread)", mediana(mostrar), "decode at the preview's size", vista);
    return 0;
}

} // namespace bench
