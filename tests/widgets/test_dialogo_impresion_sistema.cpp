// The ticket's system print dialog: it opens over the window under the
// ticket's title, and closing it prints nothing. On a Windows PC without
// printers, where that dialog would never open nor close, the print ends at
// once with the reason.

#include "widgets/dialogo_impresion_sistema.h"
#include "support/esperas.h"
#include "support/principal_pruebas.h"

#include <QPrintDialog>
#include <QPrinterInfo>
#include <QTest>

#include <optional>

class TestDialogoImpresionSistema final : public QObject {
    Q_OBJECT
    std::optional<QString> fin; // empty once done, else the error

    QCoro::Task<> imprimir(DialogoImpresionSistema &dialogo) {
        impresion::ModeloTicket modelo;
        modelo.nombreArchivo = QStringLiteral("ticket_7.pdf");
        modelo.filas.append(impresion::FilaTicket{.texto = QStringLiteral("Venta 7")});
        try {
            co_await dialogo.imprimirPdf(modelo.nombreArchivo, [] { return QByteArray(); }, modelo, QString(), 1);
            fin = QString();
        } catch (const std::exception &e) {
            fin = QString::fromStdString(e.what());
        }
    }

private Q_SLOTS:
    void ticket() {
        QWidget ventana;
        ventana.show();
        DialogoImpresionSistema dialogo(&ventana);
        const bool conImpresoras = !QPrinterInfo::availablePrinterNames().isEmpty();
#ifdef Q_OS_WIN
        if (conImpresoras)
            QSKIP("Windows' own print dialog, over an installed printer, cannot be answered from a test");
        imprimir(dialogo);
        QTRY_COMPARE(fin, std::optional<QString>(QStringLiteral("esta PC no tiene impresoras instaladas")));
        QVERIFY(!ventana.findChild<QPrintDialog *>());
#else
        (void)conImpresoras; // without one Qt's dialog prints to a PDF file
        imprimir(dialogo);
        QPrintDialog *abierto = nullptr;
        QTRY_VERIFY((abierto = ventana.findChild<QPrintDialog *>()));
        QTRY_VERIFY(abierto->isVisible());
        QCOMPARE(abierto->windowTitle(), QStringLiteral("Imprimir ticket"));
        QVERIFY(!fin);
        abierto->reject();
        QTRY_COMPARE(fin, std::optional<QString>(QString()));
#endif
    }
};

BOTICEL_PRUEBA_MAIN(TestDialogoImpresionSistema)
#include "test_dialogo_impresion_sistema.moc"
