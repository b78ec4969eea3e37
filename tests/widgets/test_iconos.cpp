// The icons on a PC whose fonts carry none of them: this test runs with a
// font configuration that holds no font at all, so every icon must come from
// the font the program ships. Each icon of the program's set is the font's
// glyph of that name and renders; the screens draw no symbol from another font.

#include "support/gui/tablero_prueba.h"
#include "pages/dashboard/ia_flotante.h"
#include "pages/dashboard/topbar.h"
#include "pages/inicio/pc_login_page.h"
#include "pages/inicio/seleccion_usuario_piezas.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "widgets/dashboard_kit.h"
#include "widgets/dashboard_panels.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/iconos.h"
#include "widgets/paleta.h"
#include "widgets/zq_formal_ui.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QRawFont>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The font's own table: ligature name to codepoint.
QHash<QString, char32_t> codigosDeLaFuente() {
    QHash<QString, char32_t> codigos;
    QFile archivo(QStringLiteral(BOTICEL_CODIGOS_ICONOS));
    // An empty table stands for an unreadable file; cadaIcono checks for it and reports the path.
    if (!archivo.open(QIODevice::ReadOnly))
        return codigos;
    // Takes pairs of a quoted name and a bare hexadecimal number: "home": e88a gives home and
    // 0xE88A.
    static const QRegularExpression fila(QStringLiteral("\"([a-z0-9_]+)\"\\s*:\\s*([0-9a-f]+)"));
    const QString texto = QString::fromUtf8(archivo.readAll());
    for (auto m = fila.globalMatch(texto); m.hasNext();) {
        const auto encontrada = m.next();
        codigos.insert(encontrada.captured(1), encontrada.captured(2).toUInt(nullptr, 16));
    }
    return codigos;
}

// Reads the font straight from the program's resources, past the font database, so cadaIcono can
// compare what the file holds with what the application really uses. A resource that cannot be
// opened gives an invalid font.
QRawFont fuenteDelRecurso() {
    QFile archivo(QString::fromLatin1(iconos::rutaFuente));
    if (!archivo.open(QIODevice::ReadOnly))
        return {};
    return QRawFont(archivo.readAll(), 24);
}

// Tells whether a character is a drawing rather than text. ASCII is let through first because
// signs such as + and < are mathematical symbols too. Beyond that the Unicode category decides:
// U+2713, a check mark, is a symbol, while é and the bullet U+2022 are not.
bool esSimbolo(char32_t c) {
    if (c < 0x80)
        return false;
    // Everything past the basic plane counts, whatever its category.
    if (c > 0xFFFF)
        return true; // pictographs and emoji
    const auto categoria = QChar::category(c);
    return categoria == QChar::Symbol_Other || categoria == QChar::Symbol_Math;
}

// What in `raiz` shows a glyph its font lacks, or a symbol that is not the
// icon font's: one line per fault.
QStringList glifosAjenos(const QWidget *raiz) {
    QStringList fallos;
    // findChildren returns descendants only, so the root is added by hand.
    QList<const QWidget *> piezas{raiz};
    for (const QWidget *w : raiz->findChildren<QWidget *>())
        piezas.append(w);
    for (const QWidget *w : piezas) {
        QString texto;
        // Labels and buttons are the widgets whose text is read; for others it stays empty and the
        // loop below does nothing.
        if (const auto *label = qobject_cast<const QLabel *>(w))
            texto = label->text();
        else if (const auto *boton = qobject_cast<const QAbstractButton *>(w))
            texto = boton->text();
        const QString donde = QStringLiteral("%1 \"%2\"").arg(w->objectName(), texto);
        // toUcs4 joins surrogate pairs, so an emoji is examined as one character and not as two
        // meaningless halves.
        for (char32_t c : texto.toUcs4()) {
            // U+E000 to U+F8FF is Unicode's private use area, where each font decides what a code
            // draws. The same code in another family would be a different picture or none.
            const bool deIconos = c >= 0xE000 && c <= 0xF8FF;
            if (deIconos) {
                // QFontInfo names the family really in use, not the one asked for, so a silent
                // substitution shows up here.
                if (QFontInfo(w->font()).family() != iconos::familia())
                    fallos << donde + QStringLiteral(": icon in family ") + QFontInfo(w->font()).family();
                else if (!QRawFont::fromFont(w->font()).supportsCharacter(c))
                    fallos << donde + QStringLiteral(": no glyph U+") + QString::number(c, 16);
            } else if (esSimbolo(c)) {
                // Such a symbol may look right on one PC and be an empty box on another, hence a
                // fault even if some font has it.
                fallos << donde + QStringLiteral(": symbol U+") + QString::number(c, 16) +
                              QStringLiteral(" from the fonts of the PC");
            }
        }
    }
    return fallos;
}

} // namespace

class TestIconos final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(testenv::usarServidor(server));
        // fontconfig's generic names stay, naming no font.
        const QStringList genericas = {QStringLiteral("Monospace"), QStringLiteral("Sans Serif"),
                                       QStringLiteral("Serif"), iconos::familia()};
        // Confirms that the empty configuration took effect, since with a system font in reach the
        // later checks would prove less.
        for (const QString &familia : QFontDatabase::families())
            QVERIFY2(genericas.contains(familia), qPrintable(familia + QStringLiteral(" is a font of the system")));
    }
    // The signed-in user is global to the program, so the one set by a dashboard row is removed
    // after each test.
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    // The shipped font loads from the program's resources.
    void fuenteIncluida() {
        QVERIFY(QFile::exists(QString::fromLatin1(iconos::rutaFuente)));
        QCOMPARE(iconos::familia(), QStringLiteral("Material Icons"));
        QVERIFY(QFontDatabase::families().contains(iconos::familia()));
        // Asks for the family in use: a font that failed to load would be replaced without any
        // error.
        QCOMPARE(QFontInfo(iconos::fuente(24)).family(), iconos::familia());
        QCOMPARE(QFontInfo(iconos::fuente(24)).pixelSize(), 24);
    }

    // Each icon is the glyph the font gives its name, and it renders.
    void cadaIcono_data() {
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<uint>("codigo");
        QSet<char32_t> vistos;
        for (const iconos::Icono &icono : iconos::todos()) {
            // Two icons under one code would draw the same glyph, so a repeated code stops the
            // table here.
            QVERIFY2(!vistos.contains(icono.codigo), icono.nombre);
            vistos.insert(icono.codigo);
            QTest::newRow(icono.nombre) << QString::fromLatin1(icono.nombre) << uint(icono.codigo);
        }
    }
    void cadaIcono() {
        QFETCH(QString, nombre);
        QFETCH(uint, codigo);
        // Static, so the file is read and parsed once for the whole table and not for each icon.
        static const QHash<QString, char32_t> codigos = codigosDeLaFuente();
        QVERIFY2(!codigos.isEmpty(), BOTICEL_CODIGOS_ICONOS);
        QVERIFY2(codigos.contains(nombre), qPrintable(nombre));
        // Compares the code written in the program with the one the font's table gives for that
        // name; a mistyped code could still draw some other icon.
        QCOMPARE(uint(codigos.value(nombre)), codigo);

        static const QRawFont enRecurso = fuenteDelRecurso();
        QVERIFY(enRecurso.isValid());
        QVERIFY(enRecurso.supportsCharacter(codigo));
        // The font as the application gets it; the family must match the one read directly from
        // the resource.
        const QRawFont usada = QRawFont::fromFont(iconos::fuente(24));
        QCOMPARE(usada.familyName(), enRecurso.familyName());
        QVERIFY(usada.supportsCharacter(codigo));
        QVERIFY(QFontMetrics(iconos::fuente(24)).inFontUcs4(codigo));

        const iconos::Icono icono{"", char32_t(codigo)};
        // 24 by 24 at a pixel ratio of 2 asks for an image of up to 48 by 48 pixels.
        const QImage dibujo = iconos::qicon(icono, Qt::black, 24).pixmap(QSize(24, 24), 2.0).toImage();
        // Counts the pixels more than half opaque. A blank drawing gives 0, while the low limit of
        // 20 leaves room for thin icons.
        int tinta = 0;
        for (int y = 0; y < dibujo.height(); ++y)
            for (int x = 0; x < dibujo.width(); ++x)
                tinta += qAlpha(dibujo.pixel(x, y)) > 128 ? 1 : 0;
        QVERIFY2(tinta > 20, qPrintable(QStringLiteral("%1 pixels drawn").arg(tinta)));
    }

    // The dashboard in every state that changes an icon, wide and compact.
    void dashboardSinGlifosAjenos_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("vista");
        QTest::newRow("ancho online") << 1280 << true << "";
        // 800 pixels is the compact width, and being offline is the other state that changes what
        // is shown.
        QTest::newRow("compacto offline") << 800 << false << "";
        QTest::newRow("error de carga") << 1280 << true << "error";
        QTest::newRow("sin permiso") << 1280 << true << "sinPermiso";
    }
    void dashboardSinGlifosAjenos() {
        QFETCH(int, ancho);
        QFETCH(bool, online);
        QFETCH(QString, vista);
        // The user is set before the page is opened, so the page is built with that user's
        // permissions.
        ApiService::aplicarUsuarioActual(vista == QLatin1String("sinPermiso") ? tablero::cajero(false)
                                                                              : tablero::administrador());
        auto pagina = tablero::abrir(ancho, 800);
        pagina->estado().servidorOnline = online;
        // From here on the state is filled so that parts with icons of their own are on screen: a
        // notice, a search under way and the floating chat, open and not minimized.
        pagina->estado().notificacionesAdmin = Json::array({{{"id", 1}, {"titulo", "Aviso"}}});
        pagina->estado().busquedaGlobal = QStringLiteral("ibu");
        pagina->estado().chatIaFlotanteAbierto = true;
        pagina->estado().chatIaFlotanteMinimizado = false;
        if (vista == QLatin1String("error"))
            pagina->estado().errorCarga = QStringLiteral("No se pudo cargar la informacion: prueba");
        // The cashier is sent to the sales section, so that the view for a missing permission is
        // the one examined.
        if (vista == QLatin1String("sinPermiso"))
            pagina->estado().seccionActual = PcSection::ventas;
        // One notification after all the assignments, so the page takes the whole state together;
        // the texts are read only once it has settled.
        pagina->estado().notificar();
        tablero::asentar();
        const QStringList fallos = glifosAjenos(pagina.get());
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QLatin1Char('\n'))));
    }

    void inicioSinGlifosAjenos() {
        PcLoginPage login([] { return nullptr; });
        login.resize(1280, 800);
        login.show();
        // Faults from the login page, the user cards and the access dialog gather in one list, so
        // a failure reports them all and not just the first.
        QStringList fallos = glifosAjenos(&login);

        // Both roles are tried, since the card is built from the user's role.
        for (bool administrador : {true, false}) {
            Json usuario{{"id", 3}, {"nombre", "Ana"}, {"rol", administrador ? "admin" : "cajero"}};
            _UsuarioCard tarjeta(usuario);
            tarjeta.show();
            fallos << glifosAjenos(&tarjeta);
        }

        QWidget contexto;
        contexto.show();
        // The task is kept because it ends only when the dialog is answered, which happens further
        // down.
        auto pedir = _pedirAccesoUsuarioDialog(&contexto, Json{{"id", 3}, {"nombre", "Ana"}});
        QDialog *dialogo = nullptr;
        // The assignment inside the condition repeats at each try, so the pointer is the dialog
        // found last; being found is not enough, it must be visible as well.
        QTRY_VERIFY((dialogo = contexto.findChild<QDialog *>(QStringLiteral("pinDialog"))) && dialogo->isVisible());
        fallos << glifosAjenos(dialogo);
        // Closing the dialog lets the task finish, and waiting for it keeps `contexto` alive until
        // the coroutine no longer needs it.
        dialogo->reject();
        QCoro::waitFor(std::move(pedir));
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QLatin1Char('\n'))));
    }

    // The view kit's pieces that carry an icon.
    void piezasSinGlifosAjenos() {
        QWidget raiz;
        // The layout makes each added piece a child of `raiz`, which is how glifosAjenos reaches
        // them and how they are deleted.
        auto *columna = new QVBoxLayout(&raiz);
        // A table with a column but no rows, so that its empty state is what gets drawn.
        columna->addWidget(dashboard::_dataTable({QStringLiteral("Nombre")}, {}));
        columna->addWidget(dashboard::_alertaPc(QStringLiteral("Sin conexion"), iconos::advertencia));
        columna->addWidget(new dashboard::InfoPill(iconos::informacion, QStringLiteral("Folio"), QStringLiteral("12")));
        columna->addWidget(new dashboard::MetricCard(iconos::ventas, QStringLiteral("Ventas"), QStringLiteral("3"), {},
                                                     QColor(paleta::azul), QString()));
        columna->addWidget(new ZQFormalHeader(QStringLiteral("Titulo")));
        raiz.show();
        const QStringList fallos = glifosAjenos(&raiz);
        QVERIFY2(fallos.isEmpty(), qPrintable(fallos.join(QLatin1Char('\n'))));
    }
};

namespace {

// A PC with no fonts: fontconfig (or, on Windows, the offscreen platform's
// font folder) is pointed at an empty folder before the application starts.
int principalIconos(int argc, char **argv) {
    // Declared before the application, and so destroyed after it: the folder outlasts everything
    // that may read fonts from it.
    QTemporaryDir carpeta;
    const QString vacia = carpeta.filePath(QStringLiteral("fuentes"));
    QDir().mkpath(vacia);
    const QString configuracion = carpeta.filePath(QStringLiteral("fonts.conf"));
    QFile archivo(configuracion);
    if (!archivo.open(QIODevice::WriteOnly))
        return 1;
    // The only font folder listed is the empty one. The cache goes to the temporary folder too, so
    // the run neither uses nor changes the user's own.
    archivo.write(QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>%1</dir><cachedir>%2</cachedir>"
                                 "</fontconfig>\n")
                      .arg(vacia, carpeta.filePath(QStringLiteral("cache")))
                      .toUtf8());
    // Closing writes out what is still buffered; fontconfig opens the file by its path and would
    // otherwise find it incomplete.
    archivo.close();
    qputenv("FONTCONFIG_FILE", configuracion.toLocal8Bit());
    // Qt's offscreen platform on Windows reads its fonts from one folder instead.
    qputenv("QT_QPA_FONTDIR", QDir::toNativeSeparators(vacia).toLocal8Bit());
    // Both variables must be set by now, because the platform's fonts are set up along with the
    // application.
    QApplication app(argc, argv);
    TestIconos prueba;
    return QTest::qExec(&prueba, argc, argv);
}

} // namespace

// This test brings its own main function, as the environment has to change before any QApplication
// exists.
BOTICEL_PRUEBA_PROPIA(principalIconos)

#include "test_iconos.moc"
