// The update dialog and the start-up check, against a loopback server that
// serves the manifest and the package.

#include "support/widgets_prueba.h"
#include "widgets/pc_update_dialog.h"

#include "support/principal_pruebas.h"
#include "support/stand_in_server.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoro/QCoroTask>

namespace {

// Both constants are bare paths. They are joined to the server's origin to form a URL, and used as
// they stand as keys when a test scripts, holds, releases or counts requests.
const QString kManifiesto = QStringLiteral("/descargas/boticel-pc-update.json");
const QString kPaquete = QStringLiteral("/paquetes/boticel-pc.zip");

// The size matters: the progress test sends the first 1000 bytes and declares a length of 4000,
// which gives its 25%. Change one and the others must follow.
QByteArray paquete() { return QByteArray(4000, 'z'); }

// The digest comes out as lowercase hex, since toHex writes lowercase. exitoSaleDelPrograma
// upper-cases it to show that the comparison ignores case.
QString sha256(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Hidden dialogs are skipped, so null means that none is on screen, not that none exists. The
// caller does not own the pointer.
_PcUpdateDialog *dialogoAbierto() {
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<_PcUpdateDialog *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// A missing label, a hidden one and an empty one all give an empty string, so a misspelt name
// looks like a hidden label. isVisibleTo asks whether the label would show together with its
// window, so it does not depend on the window being shown.
QString textoDe(const QWidget *raiz, const char *nombre) {
    const auto *l = raiz->findChild<QLabel *>(QString::fromLatin1(nombre));
    return l && l->isVisibleTo(raiz->window()) ? l->text() : QString();
}

QPushButton *boton(const QWidget *raiz, const char *nombre) {
    return raiz->findChild<QPushButton *>(QString::fromLatin1(nombre));
}

// False also when no widget has that name, so a negated check passes on a typo. Names checked as
// hidden should also be checked as visible somewhere.
bool visible(const QWidget *raiz, const char *nombre) {
    const auto *w = raiz->findChild<QWidget *>(QString::fromLatin1(nombre));
    return w && w->isVisibleTo(raiz->window());
}

// Only the fixed start of the message; tests append the error code and its detail, as in
// "DescargaFallida: ...".
const QString kNoSePudo = QStringLiteral(
    "No se pudo descargar automaticamente. Abri la liga de descarga si esta disponible. Detalle: ");

} // namespace

// Each test gets a freshly reset service whose outside effects are replaced by callbacks: links to
// open and exit codes land in lists, and launching does nothing. Tests of the dialog build it
// directly from info(), while tests of the start-up check publish a manifest and go through
// PcUpdateService. The server can hold or stall a reply, which keeps a download or check in an
// intermediate state long enough to inspect.
class TestPcUpdateDialog final : public QObject {
    Q_OBJECT

    StandInServer _server;
    QTemporaryDir _temporal;
    QList<QUrl> _abiertos;
    // Exit codes the service asked for. Recording them keeps a successful update from ending the
    // test process.
    QList<int> _salidas;
    // Parent of the dialogs, and the page handed to the start-up check. Dialogs built inside a
    // test are destroyed before cleanup() deletes it, so they are not deleted twice.
    std::unique_ptr<QWidget> _pagina;

    PcUpdateInfo info(const QString &digest, bool requerida = false) const {
        PcUpdateInfo i;
        i.version = QStringLiteral("1.0.1");
        i.build = 88;
        i.urlDescarga = _server.origin() + kPaquete;
        i.sha256 = digest;
        i.requerida = requerida;
        return i;
    }

    // Publishes the same version, build and URL as info(), but through the manifest, for tests
    // that run the whole check.
    void publicar(const QString &digest) {
        Json manifiesto{{"version", "1.0.1"},
                        {"build", 88},
                        {"url", (_server.origin() + kPaquete).toStdString()},
                        {"sha256", digest.toStdString()}};
        _server.on("GET", kManifiesto, ScriptedReply::json(manifiesto));
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(_server.listen()); }

    void init() {
        _server.reset();
        // Must come before the settings below. The "dialog shown" flag lasts for the whole
        // process, so without a reset the test after revisionUnaVezPorProceso would find its check
        // already spent.
        PcUpdateService::_restablecer();
        // Taken by reference: the assignments change the environment the service itself uses, not
        // a copy.
        PcUpdateEntorno &e = PcUpdateService::entorno();
        e.direccionManifiesto = [this] { return _server.origin() + kManifiesto; };
        e.carpetaTemporal = [this] { return _temporal.path(); };
        // Reports success without starting anything, so a verified package carries on to the exit
        // step.
        e.lanzar = [](const QString &, const QStringList &) { return true; };
        e.abrirSistema = [this](const QUrl &u) {
            _abiertos.append(u);
            return true;
        };
        e.salir = [this](int codigo) { _salidas.append(codigo); };
        e.pausaSalida = std::chrono::milliseconds(10);
        e.aceptarHttpLocal = true;
        _abiertos.clear();
        _salidas.clear();
        // This removes the folder itself as well as its contents, hence the mkpath after it. A
        // leftover package would break the empty-folder check in fallos().
        QDir(_temporal.path()).removeRecursively();
        QDir().mkpath(_temporal.path());
        _pagina = std::make_unique<QWidget>();
        _pagina->resize(800, 600);
        _pagina->show();
        // The page has to be really on screen, because the start-up check opens no dialog over a
        // hidden page.
        QVERIFY(QTest::qWaitForWindowExposed(_pagina.get()));
    }

    void cleanup() {
        // Deleting the page also deletes any dialog still parented to it. The wait then makes sure
        // none leaks into the next test, where dialogoAbierto() would find it.
        _pagina.reset();
        QTRY_VERIFY(!dialogoAbierto());
    }

    // The callbacks capture this object, so they are dropped before it is destroyed.
    void cleanupTestCase() { PcUpdateService::_restablecer(); }

    void contenido() {
        PcUpdateInfo i = info(QString());
        // Six notes go in and the dialog is expected to list only the first five, so "seis" must
        // not appear.
        i.notas = QStringList{"uno", "dos", "tres", "cuatro", "cinco", "seis"};
        _PcUpdateDialog d(i, false, _pagina.get());
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Actualizacion disponible"));
        QCOMPARE(d.width(), 430);
        QCOMPARE(textoDe(&d, "actualizacionMensaje"), QStringLiteral("Hay una nueva version de Boticel PC: 1.0.1+88."));
        // The installed version does not come from info(); this text has to change together with
        // the program's own version.
        QCOMPARE(textoDe(&d, "actualizacionInstalada"), QStringLiteral("Version instalada: 1.0.0+87."));
        QCOMPARE(textoDe(&d, "actualizacionCambios"), QStringLiteral("Cambios:"));
        QCOMPARE(textoDe(&d, "actualizacionNotas"), QStringLiteral("- uno\n- dos\n- tres\n- cuatro\n- cinco"));
        QVERIFY(!visible(&d, "actualizacionProgreso"));
        QVERIFY(!visible(&d, "actualizacionError"));
        QCOMPARE(PRESENTE(boton(&d, "actualizacionAhora"))->text(), QStringLiteral("Actualizar ahora"));
        // Manifest text is never read as markup.
        QCOMPARE(PRESENTE(d.findChild<QLabel *>(QStringLiteral("actualizacionNotas")))->textFormat(), Qt::PlainText);
    }

    // "Despues" is offered at the start only when the update is neither required nor automatic.
    void despuesSoloSiPuedeEsperar_data() {
        QTest::addColumn<bool>("requerida");
        QTest::addColumn<bool>("automatico");
        QTest::addColumn<bool>("despues");
        QTest::newRow("manual opcional") << false << false << true;
        QTest::newRow("manual requerida") << true << false << false;
        QTest::newRow("automatico") << false << true << false;
    }

    void despuesSoloSiPuedeEsperar() {
        QFETCH(bool, requerida);
        QFETCH(bool, automatico);
        QFETCH(bool, despues);
        // Held, so the automatic dialog's own start stays in its download.
        _server.hold(kPaquete);
        auto d = std::make_unique<_PcUpdateDialog>(info(QString(), requerida), automatico, _pagina.get());
        // open() returns at once, unlike exec(), so the test can go on driving the dialog.
        d->open();
        if (automatico)
            QTRY_VERIFY(d->descargando());
        QCOMPARE(visible(d.get(), "actualizacionDespues"), despues);
        // Escape closes only what "Despues" would.
        QTest::keyClick(d.get(), Qt::Key_Escape);
        QCOMPARE(d->isVisible(), !despues);
        if (automatico) {
            // Wait until the request has reached the server; before that there is no held request
            // to release.
            QTRY_COMPARE(_server.heldCount(kPaquete), 1);
            QVERIFY(_server.release(kPaquete, ScriptedReply::raw(404, "", "text/plain")));
            QTRY_VERIFY(!d->error().isEmpty());
            // The same key that was ignored during the download closes the dialog once there is an
            // error, so a failed automatic update does not trap the user.
            QTest::keyClick(d.get(), Qt::Key_Escape);
            QVERIFY(!d->isVisible());
        }
    }

    void progresoConYSinLongitud_data() {
        QTest::addColumn<bool>("conLongitud");
        QTest::addColumn<QString>("texto");
        // A maximum of 0, with a minimum of 0, is how QProgressBar shows a busy indicator, used
        // when the total size is unknown.
        QTest::addColumn<int>("maximo");
        QTest::newRow("con longitud") << true << "Descargando actualizacion 25%" << 1000;
        QTest::newRow("sin longitud") << false << "Descargando actualizacion..." << 0;
    }

    // A body that stalls: the dialog shows the progress, then gives up after
    // the limit and can be closed.
    void progresoConYSinLongitud() {
        QFETCH(bool, conLongitud);
        QFETCH(QString, texto);
        QFETCH(int, maximo);
        ScriptedReply r = ScriptedReply::raw(200, paquete().left(1000), "application/zip");
        // Set for both rows, so the only length announced is the 4000 added below. With 1000 bytes
        // sent, the dialog computes 1000 / 4000 = 25%.
        r.withoutLength = true;
        if (conLongitud)
            r.headers.append({QByteArray("Content-Length"), QByteArray("4000")});
        r.stallAfterBody = true;
        _server.on("GET", kPaquete, r);
        // Long enough to look at the progress before the limit ends the download.
        PcUpdateService::entorno().limiteSinDatos = std::chrono::milliseconds(1500);

        _PcUpdateDialog d(info(sha256(paquete())), false, _pagina.get());
        d.show();
        QTest::mouseClick(PRESENTE(boton(&d, "actualizacionAhora")), Qt::LeftButton);
        QTRY_VERIFY(d.descargando());
        QTRY_COMPARE(textoDe(&d, "actualizacionEstadoDescarga"), texto);
        auto *barra = d.findChild<QProgressBar *>(QStringLiteral("actualizacionProgreso"));
        QTRY_COMPARE(barra->maximum(), maximo);
        QVERIFY(!PRESENTE(boton(&d, "actualizacionAhora"))->isEnabled());
        QCOMPARE(PRESENTE(boton(&d, "actualizacionAhora"))->text(), QStringLiteral("Descargando..."));
        QVERIFY(!visible(&d, "actualizacionDespues"));

        QTRY_VERIFY(!d.descargando());
        QVERIFY2(textoDe(&d, "actualizacionError").startsWith(kNoSePudo + "DescargaFallida: La descarga se detuvo"),
                 qPrintable(textoDe(&d, "actualizacionError")));
        QVERIFY(visible(&d, "actualizacionDespues"));
        QVERIFY(PRESENTE(boton(&d, "actualizacionAhora"))->isEnabled());
        // A failed download falls back to opening the package link, exactly once.
        QCOMPARE(_abiertos, QList<QUrl>{QUrl(_server.origin() + kPaquete)});
    }

    void textoDelPorcentaje_data() {
        QTest::addColumn<double>("fraccion");
        QTest::addColumn<QString>("texto");
        QTest::newRow("0") << 0.0 << "Descargando actualizacion 0%";
        // 0.675 is 67.5%, which rounds up to 68; truncating would give 67. The next two rows are
        // clamped: 1.7 to 100% and -0.2 to 0%.
        QTest::newRow("redondeo") << 0.675 << "Descargando actualizacion 68%";
        QTest::newRow("mas de 1") << 1.7 << "Descargando actualizacion 100%";
        QTest::newRow("negativo") << -0.2 << "Descargando actualizacion 0%";
    }

    void textoDelPorcentaje() {
        QFETCH(double, fraccion);
        // QTEST reads the expected value from the "texto" column itself, so that column needs no
        // QFETCH.
        QTEST(_PcUpdateDialog::textoProgreso(fraccion), "texto");
    }

    void fallos_data() {
        QTest::addColumn<int>("estado");
        QTest::addColumn<QString>("digest");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("ligaAbierta");
        QString otro = sha256(paquete());
        // Swapping the first digit keeps a well-formed digest of the right length that is sure to
        // differ, whatever the real first digit is.
        otro[0] = otro[0] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
        const QString rechazado = QStringLiteral(
            "El paquete descargado no paso la verificacion y se borro; no se instalo nada. Detalle: "
            "HashInvalido: El archivo descargado no coincide con el hash.");
        // The body and digest are valid here, so the failure comes from the status alone. Only a
        // failed download opens the link; a package that fails the hash check does not.
        QTest::newRow("404") << 404 << sha256(paquete())
                             << kNoSePudo + "DescargaFallida: Descarga no disponible (404)." << true;
        QTest::newRow("otro digest") << 200 << otro << rechazado << false;
        QTest::newRow("sin digest") << 200 << "" << rechazado << false;
    }

    void fallos() {
        QFETCH(int, estado);
        QFETCH(QString, digest);
        QFETCH(bool, ligaAbierta);
        _server.on("GET", kPaquete, ScriptedReply::raw(estado, paquete(), "application/zip"));
        // Required: after a failure it can be closed all the same.
        _PcUpdateDialog d(info(digest, true), false, _pagina.get());
        d.show();
        QVERIFY(!visible(&d, "actualizacionDespues"));
        QTest::mouseClick(PRESENTE(boton(&d, "actualizacionAhora")), Qt::LeftButton);
        QTRY_VERIFY(!textoDe(&d, "actualizacionError").isEmpty());
        QTEST(textoDe(&d, "actualizacionError"), "error");
        QCOMPARE(PRESENTE(d.findChild<QLabel *>(QStringLiteral("actualizacionError")))->palette().color(QPalette::WindowText),
                 QColor(0xFFDC2626));
        QCOMPARE(_abiertos.size(), ligaAbierta ? 1 : 0);
        // No file may remain after a failure, including a package that arrived whole and was then
        // rejected.
        QCOMPARE(QDir(_temporal.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(visible(&d, "actualizacionDespues"));
        QTest::mouseClick(PRESENTE(boton(&d, "actualizacionDespues")), Qt::LeftButton);
        QVERIFY(!d.isVisible());
        // A failure leaves the program running: no exit was requested.
        QCOMPARE(_salidas, QList<int>());
    }

    void exitoSaleDelPrograma() {
        _server.on("GET", kPaquete, ScriptedReply::raw(200, paquete(), "application/zip"));
        _PcUpdateDialog d(info(sha256(paquete()).toUpper()), false, _pagina.get());
        d.show();
        QTest::mouseClick(PRESENTE(boton(&d, "actualizacionAhora")), Qt::LeftButton);
        // The exit comes after a pause, so it is waited for. The list must hold a single 0.
        QTRY_COMPARE(_salidas, QList<int>{0});
        QVERIFY(_abiertos.isEmpty());
    }

    // Nothing newer at the login page: the dashboard's check asks again.
    // Once a dialog has been shown no check runs again in this process.
    void revisionUnaVezPorProceso() {
        _server.on("GET", kManifiesto, ScriptedReply::raw(404, "{}", "application/json"));
        // waitFor runs the event loop until the check ends. It returns here because no dialog
        // opens to keep the check waiting.
        QCoro::waitFor(PcUpdateService::revisarEnInicio(_pagina.get()));
        QCoro::waitFor(PcUpdateService::revisarEnInicio(_pagina.get()));
        QCOMPARE(_server.count(kManifiesto), 2);
        QVERIFY(!PcUpdateService::dialogoMostrado);
        QVERIFY(!PcUpdateService::revisando);

        // The automatic dialog starts by itself; the package is missing.
        publicar(sha256(paquete()));
        _server.on("GET", kPaquete, ScriptedReply::raw(404, "", "text/plain"));
        bool terminada = false;
        // The coroutine reaches its captures through the lambda object, so the lambda needs a name
        // and must outlive the task. Calling a temporary lambda would leave the references
        // dangling after the first suspension.
        auto revisar = [&]() -> QCoro::Task<> {
            co_await PcUpdateService::revisarEnInicio(_pagina.get());
            terminada = true;
        };
        // The task starts running on the call and is not waited for: it finishes only after the
        // dialog is closed, further down.
        auto tarea = revisar();
        QTRY_VERIFY(dialogoAbierto());
        _PcUpdateDialog *d = dialogoAbierto();
        QVERIFY(d->automatico());
        QVERIFY(PcUpdateService::revisando);
        QVERIFY(PcUpdateService::dialogoMostrado);
        // A second check while the first one runs asks nothing.
        QCoro::waitFor(PcUpdateService::revisarEnInicio(_pagina.get()));
        // Two requests from the checks without a dialog plus one from the check still running; the
        // overlapping call added none.
        QCOMPARE(_server.count(kManifiesto), 3);

        QTRY_VERIFY(!d->error().isEmpty());
        // One request means that the failed download was not retried.
        QCOMPARE(_server.count(kPaquete), 1);
        // Closing the dialog lets the first check finish and clear its "running" flag.
        QTest::mouseClick(PRESENTE(boton(d, "actualizacionDespues")), Qt::LeftButton);
        QTRY_VERIFY(terminada);
        QVERIFY(!PcUpdateService::revisando);

        // No check is running any more, so what stops this one is the "dialog shown" flag; the
        // count stays at 3.
        QCoro::waitFor(PcUpdateService::revisarEnInicio(_pagina.get()));
        QCOMPARE(_server.count(kManifiesto), 3);
        QVERIFY(!dialogoAbierto());
    }

    void paginaYaNoMostrada() {
        publicar(sha256(paquete()));
        // Holding the manifest opens a gap between request and answer in which the page can be
        // hidden.
        _server.hold(kManifiesto);
        bool terminada = false;
        auto revisar = [&]() -> QCoro::Task<> {
            co_await PcUpdateService::revisarEnInicio(_pagina.get());
            terminada = true;
        };
        auto tarea = revisar();
        QTRY_COMPARE(_server.heldCount(kManifiesto), 1);
        _pagina->hide();
        QVERIFY(_server.release(kManifiesto));
        QTRY_VERIFY(terminada);
        QVERIFY(!dialogoAbierto());
        // As no dialog appeared, the flag stays clear and a later check may still ask.
        QVERIFY(!PcUpdateService::dialogoMostrado);
        QVERIFY(!PcUpdateService::revisando);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so moc's output has to be included after it.
BOTICEL_PRUEBA_MAIN(TestPcUpdateDialog)
#include "test_pc_update_dialog.moc"
