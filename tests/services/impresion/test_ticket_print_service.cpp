/*
 * Checks the printed sale tickets and till reports on their real output: JSON goes in, a
 * ModeloTicket comes out, and its PDF bytes are read back for page size, page count and text.
 * Small builders make the input, and one fixed date keeps the printed lines stable. The printing
 * coroutines run against a dialog that records what it is handed. Decoded logos are shared between
 * tests through the service, so the tests that need a slow decode use picture sizes of their own.
 * The last test replaces the program's clock while it runs.
 */
#include "services/impresion/ticket_print_service.h"

#include "core/app_config.h"
#include "core/reloj.h"
#include "support/principal_pruebas.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QtTest>

#include <QCoro/QCoroTask>

using impresion::FilaTicket;
using impresion::ModeloTicket;
using impresion::TicketPrintService;

namespace {

// What is read back from a PDF: its page count, and the size in millimetres and the text of the
// first page. Zero pages also stands for bytes that didn't load, and then the size and the text
// stay unset.
struct PdfLeido {
    int paginas = 0;
    QSizeF mm;
    QString texto;
};

PdfLeido leerPdf(const QByteArray &bytes) {
    // Declared before the document so that it is destroyed after it: QPdfDocument reads from the
    // device it was given and doesn't copy it up front.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument documento;
    documento.load(&buffer);
    PdfLeido leido;
    leido.paginas = documento.pageCount();
    if (leido.paginas > 0) {
        const QSizeF pt = documento.pagePointSize(0);
        // PDF sizes are in points, 72 to the inch, and an inch is 25.4 mm. A page 136 pt wide
        // gives 136 * 25.4 / 72 = 47.98 mm, which is why the tests compare with a tolerance.
        leido.mm = QSizeF(pt.width() * 25.4 / 72.0, pt.height() * 25.4 / 72.0);
        leido.texto = documento.getAllText(0).text();
    }
    return leido;
}

// Sale lines numbered from 1, each one unit at 10 with no subtotal, so the amount has to be worked
// out from quantity and price.
Json lineas(int n) {
    Json l = Json::array();
    for (int i = 1; i <= n; ++i)
        l.push_back(Json{{"nombre", QStringLiteral("Producto %1").arg(i)}, {"cantidad", 1}, {"precio_venta", 10}});
    return l;
}

// Sales with ids from 101 on, so the number after # in a report tells which rows were listed.
Json ventas(int n) {
    Json l = Json::array();
    for (int i = 1; i <= n; ++i)
        l.push_back(Json{{"id", 100 + i}, {"metodo_pago", "Tarjeta"}, {"total", 5}});
    return l;
}

// Day and month differ and both are below ten, as is the hour, so a swapped order or a lost
// leading zero shows up in "07/03/2026 09:05".
const QDateTime kFecha(QDate(2026, 3, 7), QTime(9, 5));

// Builds a sale ticket with usable defaults. The total is fixed at 1250 cents and is not the sum
// of the lines, so finding "$12.50" proves that the ticket prints the total it was given.
ModeloTicket venta(const Json &config, const Json &l, qint64 id = 57, bool offline = false,
                   const QString &cliente = QStringLiteral("Ana")) {
    return TicketPrintService::modeloTicketVenta(cliente, Json{{"nombre_farmacia", "Farmacia Sol"}}, config,
                                                 QStringLiteral("Efectivo"), l, id, Dinero::deCentavos(1250),
                                                 offline, kFecha);
}

// Every text must appear in `texto` after the previous one.
void verificarEnOrden(const QString &texto, const QStringList &esperados) {
    // The search resumes after each match, so a text listed twice needs two separate appearances.
    // A failed QVERIFY2 returns from this helper alone: the test is marked as failed, but the
    // calling slot runs on.
    qsizetype desde = 0;
    for (const QString &e : esperados) {
        const qsizetype en = texto.indexOf(e, desde);
        QVERIFY2(en >= 0, qPrintable(QStringLiteral("missing in order: ") + e + QStringLiteral("\n--\n") + texto));
        desde = en + e.size();
    }
}

// Encodes a picture of one flat colour, which PNG packs so well that even 4096 x 4096 stays under
// the limit on the logo's text. The format can be chosen because a 5000 x 5000 picture takes about
// 100 MB at 32 bits per pixel but about 3 MB at one bit.
QByteArray pngBase64(int ancho = 40, int alto = 20, QImage::Format formato = QImage::Format_RGB32) {
    QImage imagen(ancho, alto, formato);
    imagen.fill(Qt::red);
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, "PNG");
    return png.toBase64();
}

// Looks at the row's type, not at its picture: a logo that can't be used must leave no row behind.
bool tieneLogo(const ModeloTicket &m) {
    return std::any_of(m.filas.begin(), m.filas.end(), [](const FilaTicket &f) { return f.tipo == FilaTicket::Tipo::Logo; });
}

// Takes the place of the print dialog and keeps the arguments of the last call. An empty nombre
// means that it hasn't been called yet, which the logo tests rely on.
class DialogoCapturado final : public impresion::DialogoImpresionPdf {
public:
    QCoro::Task<> imprimirPdf(QString nombreArchivo, std::function<QByteArray()> documento, ModeloTicket dispuesto,
                              QString nombreImpresora, int numeroCopias) override {
        nombre = nombreArchivo;
        // The document is asked for twice, as a dialog that previews and then prints would, so the
        // two results can be compared.
        bytes = documento();
        segundaLectura = documento();
        modelo = dispuesto;
        impresora = nombreImpresora;
        copias = numeroCopias;
        // Makes this a coroutine; it has nothing to wait for, so it ends within the call.
        co_return;
    }
    QString nombre;
    QByteArray bytes;
    QByteArray segundaLectura;
    ModeloTicket modelo;
    QString impresora;
    // Starts at 0, a count the tests don't expect, so a later 1 must have come from the service.
    int copias = 0;
};

} // namespace

class TestTicketPrintService final : public QObject {
    Q_OBJECT

private slots:
    // The page is narrower than the paper it is named after: 48 mm for 58mm and 72 mm for 80mm.
    // Sizes other than 80mm fall back to the narrow page.
    void paginaDeVenta_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("tamano");
        QTest::addColumn<double>("ancho");
        QTest::addColumn<double>("alto");
        QTest::newRow("no lines") << 0 << "58mm" << 48.0 << 130.0;
        QTest::newRow("one line") << 1 << "58mm" << 48.0 << 141.0;
        // 420 mm is not a ceiling: ventaLargaImprimeTodo expects 60 lines to go past it.
        QTest::newRow("23 lines reach the roll size") << 23 << "58mm" << 48.0 << 420.0;
        QTest::newRow("80mm") << 1 << "80mm" << 72.0 << 141.0;
        // Capitals are accepted for the page width, whereas leerConfiguracionImpresion reads the
        // same stored text as 58mm.
        QTest::newRow("80 in capitals") << 1 << "80MM" << 72.0 << 141.0;
        QTest::newRow("empty size") << 1 << "" << 48.0 << 141.0;
        QTest::newRow("other size") << 1 << "A4" << 48.0 << 141.0;
    }
    void paginaDeVenta() {
        QFETCH(int, n);
        QFETCH(QString, tamano);
        QFETCH(double, ancho);
        QFETCH(double, alto);
        const ModeloTicket m = venta(Json{{"tamano_ticket", tamano}}, lineas(n));
        // The model's sizes are compared exactly and the PDF's within half a millimetre, because
        // the PDF page goes through points.
        QCOMPARE(m.anchoMm, ancho);
        QCOMPARE(m.altoMm, alto);
        const PdfLeido pdf = leerPdf(TicketPrintService::pdf(m));
        QCOMPARE(pdf.paginas, 1);
        QVERIFY(qAbs(pdf.mm.width() - ancho) < 0.5);
        QVERIFY(qAbs(pdf.mm.height() - alto) < 0.5);
        verificarEnOrden(pdf.texto, {QStringLiteral("TOTAL"), QStringLiteral("$12.50")});
        // The notice stands in for the list of lines, so it has to appear with no lines and be
        // gone from the first one on.
        QCOMPARE(pdf.texto.contains(QLatin1String("Detalle no disponible")), n == 0);
    }

    void ventaCompletaEnOrden() {
        // The header is blank, so the pharmacy's name takes its place; the footer is set and wins.
        Json config{{"encabezado_ticket", "  "}, {"pie_ticket", "Vuelva pronto"}};
        Json l = Json::array();
        // A subtotal of 0 next to a quantity and a price counts as missing: 3 x 2.50 prints $7.50,
        // not $0.00.
        l.push_back(Json{{"producto", "Paracetamol"}, {"subtotal", 0}, {"cantidad", 3}, {"precio_venta", 2.5}});
        // Tests the line's fallbacks: no name prints "Producto", a quantity of "0" counts as 1,
        // and the price is read from "precio" even as text, giving 1 x $4.00.
        l.push_back(Json{{"cantidad", "0"}, {"precio", "4"}});
        const ModeloTicket m = venta(config, l);
        const QStringList esperados{QStringLiteral("Farmacia Sol"),
                                    QStringLiteral("Ticket de venta"),
                                    QStringLiteral("Venta #57"),
                                    QStringLiteral("Cliente: Ana"),
                                    QStringLiteral("Fecha: 07/03/2026 09:05"),
                                    QStringLiteral("Pago: Efectivo"),
                                    QStringLiteral("Codigo/Folio: 57"),
                                    QStringLiteral("Paracetamol"),
                                    QStringLiteral("3 x $2.50"),
                                    QStringLiteral("$7.50"),
                                    QStringLiteral("Producto"),
                                    QStringLiteral("1 x $4.00"),
                                    QStringLiteral("$4.00"),
                                    QStringLiteral("TOTAL"),
                                    QStringLiteral("$12.50"),
                                    QStringLiteral("Vuelva pronto")};
        const QStringList modelo = m.textos();
        // Then the server's host, which depends on the build.
        const QString servidor = TicketPrintService::lineaServidor(AppConfig::baseUrl());
        // The model is compared as a complete list, so an extra or missing row fails. The server's
        // row is counted just when the build's address yields one.
        QCOMPARE(modelo.size(), esperados.size() + (servidor.isEmpty() ? 0 : 1));
        QCOMPARE(modelo.mid(0, esperados.size()), esperados);
        if (!servidor.isEmpty())
            QCOMPARE(modelo.last(), servidor);
        QCOMPARE(m.nombreArchivo, QStringLiteral("ticket_venta_57.pdf"));
        // Text taken out of a PDF has its own spacing and line breaks, so here the order is
        // checked and not equality.
        verificarEnOrden(leerPdf(TicketPrintService::pdf(m)).texto, esperados);
    }

    // A customer reads the service's name under the footer, never the
    // address of a server on this PC or the local network.
    void lineaServidor_data() {
        // An empty expected line means that no server row is printed. The scheme, port and path
        // are dropped from a public address.
        QTest::addColumn<QString>("direccion");
        QTest::addColumn<QString>("linea");
        QTest::newRow("servicio") << QStringLiteral("https://api.boticel.mx") << QStringLiteral("api.boticel.mx");
        QTest::newRow("con puerto y ruta")
            << QStringLiteral("https://api.boticel.mx:8443/v1") << QStringLiteral("api.boticel.mx");
        QTest::newRow("esta PC") << QStringLiteral("http://127.0.0.1:8765") << QString();
        QTest::newRow("localhost") << QStringLiteral("http://LocalHost:8765") << QString();
        QTest::newRow("red local") << QStringLiteral("http://192.168.1.20:3000") << QString();
        QTest::newRow("IPv6") << QStringLiteral("http://[::1]:8765") << QString();
        // Without a scheme there is no host to pick out, so the text is returned whole.
        QTest::newRow("sin host") << QStringLiteral("servidor-boticel") << QStringLiteral("servidor-boticel");
    }
    void lineaServidor() {
        QFETCH(QString, direccion);
        // QTEST compares with this row's "linea" column directly, so no QFETCH is needed for it.
        QTEST(TicketPrintService::lineaServidor(direccion), "linea");
    }

    // Three results that follow different inputs: the title needs an id and no offline flag, the
    // file name looks at the id alone, and the folio row needs an id and the barcode setting.
    void variantesDeVenta_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("codigoBarras");
        QTest::addColumn<QString>("titulo");
        QTest::addColumn<bool>("conFolio");
        QTest::addColumn<QString>("archivo");
        QTest::newRow("registered") << qint64(57) << false << true << "Venta #57" << true << "ticket_venta_57.pdf";
        QTest::newRow("barcode off") << qint64(57) << false << false << "Venta #57" << false << "ticket_venta_57.pdf";
        QTest::newRow("kept offline") << qint64(0) << true << true << "Venta offline" << false << "ticket_offline.pdf";
        QTest::newRow("id 0 without flag") << qint64(0) << false << true << "Venta offline" << false << "ticket_offline.pdf";
        // This row separates the rules: the flag changes the title to "Venta offline", while the
        // id still gives the folio row and the numbered file name.
        QTest::newRow("offline flag with id") << qint64(57) << true << true << "Venta offline" << true << "ticket_venta_57.pdf";
    }
    void variantesDeVenta() {
        QFETCH(qint64, id);
        QFETCH(bool, offline);
        QFETCH(bool, codigoBarras);
        QFETCH(QString, titulo);
        QFETCH(bool, conFolio);
        QFETCH(QString, archivo);
        const ModeloTicket m = venta(Json{{"imprimir_codigo_barras", codigoBarras}}, lineas(1), id, offline);
        QCOMPARE(m.nombreArchivo, archivo);
        const QString texto = leerPdf(TicketPrintService::pdf(m)).texto;
        QVERIFY(texto.contains(titulo));
        QCOMPARE(texto.contains(QLatin1String("Codigo/Folio: ")), conFolio);
    }

    // A long sale is not cut off: the roll grows and the total is printed.
    void ventaLargaImprimeTodo() {
        const ModeloTicket m = venta(Json::object(), lineas(60));
        // Growth is checked on the model first, then the PDF must have that same height on a
        // single page, so the paper isn't split partway through the sale.
        QVERIFY(m.altoMm > 420.0);
        const PdfLeido pdf = leerPdf(TicketPrintService::pdf(m));
        QCOMPARE(pdf.paginas, 1);
        QVERIFY(qAbs(pdf.mm.height() - m.altoMm) < 0.5);
        verificarEnOrden(pdf.texto, {QStringLiteral("Producto 59"), QStringLiteral("Producto 60"),
                                     QStringLiteral("TOTAL"), QStringLiteral("$12.50"),
                                     QStringLiteral("Gracias por su compra")});
    }

    // Server text is printed as it stands, never as markup.
    void textoDelServidorLiteral() {
        // Read as rich text, the tags would vanish and the entity would turn into a bare
        // ampersand; the check wants both exactly as typed.
        const ModeloTicket m = venta(Json::object(), lineas(0), 5, false, QStringLiteral("<b>Ana</b> &amp;"));
        QVERIFY(leerPdf(TicketPrintService::pdf(m)).texto.contains(QLatin1String("Cliente: <b>Ana</b> &amp;")));
    }

    void logo_data() {
        QTest::addColumn<QString>("base64");
        QTest::addColumn<bool>("imprimirLogo");
        QTest::addColumn<bool>("conLogo");
        const QString png = QString::fromLatin1(pngBase64());
        QTest::newRow("data url") << QStringLiteral("data:image/png;base64,") + png << true << true;
        QTest::newRow("bare base64") << png << true << true;
        // The picture itself is valid here, so the switch alone keeps it off the ticket.
        QTest::newRow("logo off") << png << false << false;
        // The two @ signs are outside the base64 alphabet and sit inside the picture's data.
        // Skipping them would give back the valid picture, so an absent logo shows that the
        // decoding is strict.
        QTest::newRow("broken base64") << QStringLiteral("data:image/png;base64,") + png.left(10) + "@@" + png.mid(10)
                                       << true << false;
        QTest::newRow("not a picture") << QString::fromLatin1(QByteArray("hola mundo").toBase64()) << true << false;
        // The limit applies to the encoded text: a good picture followed by 1,048,576 more
        // characters is over it and is dropped.
        QTest::newRow("past 1 MiB") << png + QString(1024 * 1024, QLatin1Char('A')) << true << false;
        QTest::newRow("empty") << QString() << true << false;
    }
    void logo() {
        QFETCH(QString, base64);
        QFETCH(bool, imprimirLogo);
        QFETCH(bool, conLogo);
        const Json config{{"imprimir_logo", imprimirLogo}, {"logo_base64", base64}};
        const ModeloTicket m = venta(config, lineas(1));
        QCOMPARE(tieneLogo(m), conLogo);
        // The till report goes through the same cases, since both kinds of ticket must agree on
        // when a logo is printed.
        const ModeloTicket corte = TicketPrintService::modeloCorteCaja(Json::object(), config, QString(),
                                                                       Json::object(), ventas(0), kFecha);
        QCOMPARE(tieneLogo(corte), conLogo);
        const PdfLeido pdf = leerPdf(TicketPrintService::pdf(m));
        // A logo that can't be used must not cost the ticket: it still comes out as one page with
        // its total.
        QCOMPARE(pdf.paginas, 1);
        QVERIFY(pdf.texto.contains(QLatin1String("TOTAL")));
    }

    // The logo is read as every picture from outside is: its declared size
    // first (past the bound it is not decoded at all), then decoded at the
    // size of its box on the ticket, once for every ticket of the module.
    void logoAcotado_data() {
        QTest::addColumn<QByteArray>("base64");
        QTest::addColumn<QSize>("tamano");
        // Both sides shrink by the same factor: 3000 x 1500 becomes 662 x 331, still two to one.
        // The next row is smaller than the box and is not enlarged.
        QTest::newRow("mas grande que su caja") << pngBase64(3000, 1500) << QSize(662, 331);
        QTest::newRow("mas pequeno que su caja") << pngBase64(40, 20) << QSize(40, 20);
        // 25 million declared pixels are over the bound and give a null image, whose size is 0 x
        // 0. The 4096 x 4096 picture used further down, about 16.8 million, is still accepted.
        QTest::newRow("declara demasiados pixeles") << pngBase64(5000, 5000, QImage::Format_Mono) << QSize(0, 0);
    }
    void logoAcotado() {
        QFETCH(QByteArray, base64);
        QFETCH(QSize, tamano);
        const Json config{{"imprimir_logo", true}, {"logo_base64", QString::fromLatin1(base64)}};
        const QImage logo = TicketPrintService::logoTicket(config);
        QCOMPARE(logo.size(), tamano);
        if (logo.isNull())
            return;
        // Two tickets of the same module share one decoded picture.
        QCOMPARE(TicketPrintService::logoTicket(config).cacheKey(), logo.cacheKey());
        // Stays at its default if the ticket has no logo row, and the comparison below then fails.
        FilaTicket fila;
        for (const FilaTicket &f : venta(config, lineas(1)).filas) {
            if (f.tipo == FilaTicket::Tipo::Logo)
                fila = f;
        }
        QCOMPARE(fila.logo.cacheKey(), logo.cacheKey());
    }

    // A logo the decoder takes a while on is decoded on the pool: the print
    // gives the window back at once, waits for the logo and prints it.
    void logoFueraDelHiloDeLaVentana_data() {
        QTest::addColumn<bool>("corte");
        QTest::newRow("ticket de venta") << false;
        QTest::newRow("corte de caja") << true;
    }
    void logoFueraDelHiloDeLaVentana() {
        QFETCH(bool, corte);
        // Each row its own picture, so neither finds the other's decode.
        const QSize tamanio(4096, corte ? 4000 : 4096);
        const Json config{{"imprimir_logo", true},
                          {"logo_base64", QString::fromLatin1(pngBase64(tamanio.width(), tamanio.height()))}};
        // Declared before the task because the print keeps using the dialog after its first
        // suspension, so the dialog has to outlive it.
        DialogoCapturado dialogo;
        QCoro::Task<> impresion =
            corte ? TicketPrintService::imprimirCorteCaja(dialogo, Json::object(), config, QString(), Json::object(),
                                                          ventas(1))
                  : TicketPrintService::imprimirTicketVenta(dialogo, QStringLiteral("Ana"), Json::object(), config,
                                                            QStringLiteral("Efectivo"), lineas(1), 57,
                                                            Dinero::deCentavos(1000), false);
        // The call has returned with the print still waiting for the logo, and the dialog hasn't
        // been opened. Both checks must come before waitFor, which runs the event loop until the
        // print ends.
        QVERIFY(!impresion.isReady());
        QVERIFY(dialogo.nombre.isEmpty());
        QCoro::waitFor(std::move(impresion));
        QVERIFY(!dialogo.nombre.isEmpty());
        FilaTicket fila;
        for (const FilaTicket &f : dialogo.modelo.filas) {
            if (f.tipo == FilaTicket::Tipo::Logo)
                fila = f;
        }
        // The expected size is worked out from the box, so it follows a change of the box. For the
        // square picture it is a square with the box's shorter side.
        QCOMPARE(fila.logo.size(), tamanio.scaled(TicketPrintService::cajaLogoPx(), Qt::KeepAspectRatio));
        // The next ticket of the module prints the same decoded picture.
        QCOMPARE(TicketPrintService::logoTicket(config).cacheKey(), fila.logo.cacheKey());
    }

    // The dashboard starts the decode when it applies a module; a newer
    // module's logo asked for meanwhile keeps its place when the older decode
    // ends last, and a ticket of the older module still gets its own logo.
    void logoMasNuevoGana() {
        // A size no other test uses, so this decode can't be found already done. For the same
        // reason the newer logo is 41 x 21 and not the usual 40 x 20.
        const QSize grande(4096, 3000);
        const Json viejo{{"imprimir_logo", true},
                         {"logo_base64", QString::fromLatin1(pngBase64(grande.width(), grande.height()))}};
        const Json nuevo{{"imprimir_logo", true}, {"logo_base64", QString::fromLatin1(pngBase64(41, 21))}};
        // The order of calls is the test: the older decode starts, a ticket asks for it and is
        // left waiting, and then the newer module arrives while that decode is still running.
        TicketPrintService::prepararLogoTicket(viejo);
        QCoro::Task<QImage> delViejo = TicketPrintService::logoTicketAparte(viejo);
        QVERIFY(!delViejo.isReady());
        TicketPrintService::prepararLogoTicket(nuevo);
        const QImage logoNuevo = QCoro::waitFor(TicketPrintService::logoTicketAparte(nuevo));
        QCOMPARE(logoNuevo.size(), QSize(41, 21));
        // The waiting ticket still gets the older picture at its scaled size, although a newer
        // module has been applied since.
        const QImage logoViejo = QCoro::waitFor(std::move(delViejo));
        QCOMPARE(logoViejo.size(), grande.scaled(TicketPrintService::cajaLogoPx(), Qt::KeepAspectRatio));
        // Asked for after the older decode has been collected. The same key as before shows that
        // the late result didn't push the newer logo out.
        QCOMPARE(TicketPrintService::logoTicket(nuevo).cacheKey(), logoNuevo.cacheKey());
        // Not printed: nothing is decoded.
        QVERIFY(QCoro::waitFor(TicketPrintService::logoTicketAparte(Json{{"imprimir_logo", false},
                                                                        {"logo_base64", viejo["logo_base64"]}}))
                    .isNull());
    }

    // Each listed sale adds 13 mm to the 258 mm of an empty report: 258 + 5 * 13 = 323, and 258 +
    // 12 * 13 = 414 once the list stops at twelve.
    void paginaDeCorte_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("alto");
        QTest::addColumn<int>("listadas");
        QTest::newRow("no sales") << 0 << 258.0 << 0;
        QTest::newRow("5 sales") << 5 << 323.0 << 5;
        // Sized by the 12 rows it lists, not by the 30 sales.
        QTest::newRow("30 sales") << 30 << 414.0 << 12;
    }
    void paginaDeCorte() {
        QFETCH(int, n);
        QFETCH(double, alto);
        QFETCH(int, listadas);
        // The summary is independent of the list, so "Ventas: 30" is printed even with no rows. It
        // mixes key names and a total stored as text, and has no transfer amount, which must print
        // as $0.00. The pharmacy has no name, so the header is "Boticel", and its message is the
        // footer.
        const ModeloTicket m = TicketPrintService::modeloCorteCaja(
            Json{{"mensaje_ticket", "Hasta luego"}}, Json{{"tamano_ticket", "58mm"}}, QStringLiteral("   "),
            Json{{"numero_ventas", 30}, {"total_ventas", "150.5"}, {"total_efectivo", 100}, {"tarjeta", 50.5}}, ventas(n),
            kFecha);
        QCOMPARE(m.nombreArchivo, QStringLiteral("corte_caja.pdf"));
        QCOMPARE(m.altoMm, alto);
        const PdfLeido pdf = leerPdf(TicketPrintService::pdf(m));
        QVERIFY(qAbs(pdf.mm.width() - 48.0) < 0.5);
        QVERIFY(qAbs(pdf.mm.height() - alto) < 0.5);
        QStringList esperados{QStringLiteral("Boticel"), QStringLiteral("Corte de caja"),
                              QStringLiteral("Fecha: 07/03/2026 09:05"), QStringLiteral("Ventas: 30"),
                              QStringLiteral("Total ventas"), QStringLiteral("$150.50"), QStringLiteral("Efectivo"),
                              QStringLiteral("$100.00"), QStringLiteral("Tarjeta"), QStringLiteral("$50.50"),
                              QStringLiteral("Transferencia"), QStringLiteral("$0.00"), QStringLiteral("Ventas del dia")};
        if (n == 0)
            esperados << QStringLiteral("Sin ventas cargadas");
        for (int i = 1; i <= listadas; ++i)
            esperados << QStringLiteral("#%1 Tarjeta").arg(100 + i) << QStringLiteral("$5.00");
        esperados << QStringLiteral("Hasta luego");
        verificarEnOrden(pdf.texto, esperados);
        // Looks for the first sale that must not be there: with 30 sales the list ends at #112, so
        // #113 has to be missing.
        QVERIFY(!pdf.texto.contains(QStringLiteral("#%1").arg(100 + listadas + 1)));
        QCOMPARE(pdf.texto.contains(QLatin1String("Sin ventas cargadas")), n == 0);
        // The observations passed in are just spaces, which must not leave an empty "Obs:" row.
        QVERIFY(!pdf.texto.contains(QLatin1String("Obs:")));
    }

    // Every amount prints whole, on both papers, up to $999,999.99: its
    // column widens, or the amount takes a row of its own.
    void montosEnteros_data() {
        QTest::addColumn<QString>("tamano");
        QTest::addColumn<qint64>("precio");
        QTest::addColumn<qint64>("cantidad");
        for (const char *tamano : {"58mm", "80mm"}) {
            // Starts a row named after the paper and the amount and fills in the first column. It
            // returns the row so that each call below can append the price in cents and the
            // quantity.
            const auto fila = [tamano](const char *caso) -> QTestData & {
                return QTest::newRow(
                           qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(tamano), QLatin1String(caso))))
                       << QString::fromLatin1(tamano);
            };
            fila("$7.50") << qint64(250) << qint64(3);
            fila("$12,345.67") << qint64(1234567) << qint64(1);
            fila("$123,456.78") << qint64(12345678) << qint64(1);
            fila("$999,999.99") << qint64(99999999) << qint64(1);
            // A long unit price and a long amount in one line: 8,333,333 cents times 12 is
            // 99,999,996, so $83,333.33 and $999,999.96 both have to fit.
            fila("12 x $83,333.33") << qint64(8333333) << qint64(12);
        }
    }
    void montosEnteros() {
        QFETCH(QString, tamano);
        QFETCH(qint64, precio);
        QFETCH(qint64, cantidad);
        const Json config{{"tamano_ticket", tamano}};
        const Dinero unitario = Dinero::deCentavos(precio);
        const Dinero total = unitario * cantidad;
        const QString texto = total.texto();

        Json l = Json::array();
        l.push_back(Json{{"nombre", "Insulina"},
                         {"cantidad", cantidad},
                         {"precio_venta", unitario.monto()},
                         {"subtotal", total.monto()}});
        const ModeloTicket m = TicketPrintService::modeloTicketVenta(
            QStringLiteral("Ana"), Json::object(), config, QStringLiteral("Efectivo"), l, 57, total, false, kFecha);
        const PdfLeido ticket = leerPdf(TicketPrintService::pdf(m));
        QCOMPARE(ticket.paginas, 1);
        const QString linea = QStringLiteral("%1 x %2").arg(cantidad).arg(unitario.texto());
        verificarEnOrden(ticket.texto, {QStringLiteral("Insulina"), linea, texto, QStringLiteral("TOTAL"), texto,
                                        QStringLiteral("Gracias por su compra")});
        // The line's unit price, its amount and the total.
        QCOMPARE(ticket.texto.count(texto), cantidad == 1 ? 3 : 2);

        Json v = Json::array();
        // The two sales keep their amount under different keys, total_con_impuesto and total, and
        // both must be read.
        v.push_back(Json{{"id", 101}, {"metodo_pago", "Efectivo"}, {"total_con_impuesto", total.monto()}});
        v.push_back(Json{{"id", 102}, {"metodo_pago", "Transferencia"}, {"total", total.monto()}});
        // These are the short key names; paginaDeCorte uses longer ones for the count, the total
        // and the cash.
        const Json resumen{{"ventas", 2},
                           {"total", total.monto()},
                           {"efectivo", total.monto()},
                           {"tarjeta", total.monto()},
                           {"transferencia", total.monto()}};
        const ModeloTicket corte =
            TicketPrintService::modeloCorteCaja(Json::object(), config, QString(), resumen, v, kFecha);
        const PdfLeido cortePdf = leerPdf(TicketPrintService::pdf(corte));
        QCOMPARE(cortePdf.paginas, 1);
        verificarEnOrden(cortePdf.texto, {QStringLiteral("Total ventas"), texto, QStringLiteral("Efectivo"), texto,
                                          QStringLiteral("Tarjeta"), texto, QStringLiteral("Transferencia"), texto,
                                          QStringLiteral("#101 Efectivo"), texto, QStringLiteral("#102 Transferencia"),
                                          texto, QStringLiteral("Gracias por su compra")});
        // Six whole appearances: the total, the three payment methods and the two listed sales.
        QCOMPARE(cortePdf.texto.count(texto), 6);
    }

    void corteConObservaciones() {
        Json v = Json::array();
        // A sale without an id shows its folio, and one without a payment method shows "Pago". The
        // empty sale after it goes down to "#- Pago" and $0.00 instead of being left out.
        v.push_back(Json{{"folio", "F-9"}, {"total_con_impuesto", 3}});
        v.push_back(Json::object());
        const ModeloTicket m = TicketPrintService::modeloCorteCaja(Json::object(), Json::object(),
                                                                   QStringLiteral("  faltan 5 pesos "), Json::object(),
                                                                   v, kFecha);
        // The order also fixes where the remark goes: trimmed, after the payment totals and before
        // the list of sales.
        verificarEnOrden(leerPdf(TicketPrintService::pdf(m)).texto,
                         {QStringLiteral("Transferencia"), QStringLiteral("Obs: faltan 5 pesos"),
                          QStringLiteral("Ventas del dia"), QStringLiteral("#F-9 Pago"), QStringLiteral("$3.00"),
                          QStringLiteral("#- Pago"), QStringLiteral("$0.00")});
    }

    // The dialog gets the same laid-out bytes on every request, the file
    // name and the printer and copies of the settings.
    void entregaAlDialogo() {
        // The print calls take no date, so the clock is fixed to make the printed one predictable.
        // This has to come before the call, because the ticket is dated while it is being printed.
        reloj::usarFuente([] { return kFecha; });
        DialogoCapturado dialogo;
        QCoro::waitFor(TicketPrintService::imprimirTicketVenta(
            dialogo, QStringLiteral("Ana"), Json::object(),
            Json{{"nombre_impresora", "Termica 1"}, {"copias", 2}}, QStringLiteral("Tarjeta"), lineas(2), 57,
            Dinero::deCentavos(2000), false));
        QCOMPARE(dialogo.nombre, QStringLiteral("ticket_venta_57.pdf"));
        QCOMPARE(dialogo.impresora, QStringLiteral("Termica 1"));
        QCOMPARE(dialogo.copias, 2);
        QVERIFY(dialogo.bytes.startsWith("%PDF"));
        // Compares the two requests byte for byte, so a document laid out again with any
        // difference would fail.
        QCOMPARE(dialogo.segundaLectura, dialogo.bytes);
        verificarEnOrden(leerPdf(dialogo.bytes).texto,
                         {QStringLiteral("Fecha: 07/03/2026 09:05"), QStringLiteral("Pago: Tarjeta"),
                          QStringLiteral("TOTAL"), QStringLiteral("$20.00")});

        // The same dialog is used again on purpose: it still holds "Termica 1" and 2 copies, so an
        // empty printer and a single copy must come from this second call. Zero stored copies
        // become one.
        QCoro::waitFor(TicketPrintService::imprimirCorteCaja(dialogo, Json::object(), Json{{"copias", 0}},
                                                             QString(), Json::object(), ventas(1)));
        QCOMPARE(dialogo.nombre, QStringLiteral("corte_caja.pdf"));
        QCOMPARE(dialogo.copias, 1);
        QVERIFY(dialogo.impresora.isEmpty());
        // Takes the fixed clock out again, since the source is shared by the whole program and
        // would otherwise date whatever runs next.
        reloj::usarFuente({});
    }
};

BOTICEL_PRUEBA_MAIN(TestTicketPrintService)
#include "test_ticket_print_service.moc"
