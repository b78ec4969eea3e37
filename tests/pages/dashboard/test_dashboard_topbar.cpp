// The dashboard's top bar and its layouts on each side of 900 pixels: the
// search hint, the server chip, the bell, the signed-in user and the
// profile photo, and the sizes of the rail and the bar.

#include "core/app_config.h"
#include "support/gui/tablero_prueba.h"
#include "pages/dashboard/contenido.h"
#include "pages/dashboard/topbar.h"
#include "support/principal_pruebas.h"
#include "support/test_env.h"
#include "support/widgets_prueba.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/paleta.h"
#include "widgets/texto_recortado.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

using tablero::abrir;
using tablero::asentar;

namespace {

// Draws a small valid PNG in memory, so the tests need no picture file on disk. The same bytes
// serve for the server's reply and for local files.
QByteArray pngDePrueba() {
    QImage imagen(8, 8, QImage::Format_ARGB32);
    imagen.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    imagen.save(&buffer, "PNG");
    return bytes;
}

// Returns false when the file can't be opened, for instance because its folder does not exist, as
// QFile creates no folders. The file is closed on return, so the caller can read it straight away.
bool crearArchivo(const QString &ruta) {
    QFile archivo(ruta);
    return archivo.open(QIODevice::WriteOnly) && archivo.write(pngDePrueba()) > 0;
}

// Runs a test in a folder of its own, so relative paths stand for this PC's files.
class CarpetaActual {
public:
    // Both members are initialised before the body runs, so _anterior holds the folder in use
    // before the switch.
    CarpetaActual() : _anterior(QDir::currentPath()) { QDir::setCurrent(_carpeta.path()); }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // temporary folder by the time QTemporaryDir removes it. Some systems refuse to delete a
    // folder that is still current.
    ~CarpetaActual() { QDir::setCurrent(_anterior); }

private:
    QTemporaryDir _carpeta;
    QString _anterior;
};

} // namespace

// Most tests sign a user in, open a page with abrir, change fields of its state and call
// notificar, then read the widgets back through the page's accessors. Table-driven tests take
// their rows from the matching _data function. The signed-in user belongs to ApiService and not to
// the page, so it carries over between tests unless cleared.
class TestDashboardTopbar final : public QObject {
    Q_OBJECT
    StandInServer server;

private Q_SLOTS:
    void initTestCase() { QVERIFY(testenv::usarServidor(server)); }
    // Clears the replies and requests of the previous test, so request counts start from zero.
    void init() { server.reset(); }
    // Signs the user out after every row as well as every test, so a case that applies no user
    // does not inherit the last one.
    void cleanup() { ApiService::aplicarUsuarioActual(nullptr); }

    // 899 and 900 pin the exact cut: 900 itself already gets the wide layout. 600 and 1400 check
    // widths well away from it.
    void disposicionPorAncho_data() {
        QTest::addColumn<int>("ancho");
        QTest::addColumn<bool>("compacto");
        QTest::newRow("600") << 600 << true;
        QTest::newRow("899") << 899 << true;
        QTest::newRow("900") << 900 << false;
        QTest::newRow("1400") << 1400 << false;
    }
    void disposicionPorAncho() {
        QFETCH(int, ancho);
        QFETCH(bool, compacto);
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir(ancho, 760);
        asentar();
        QCOMPARE(pagina->compacto(), compacto);

        PcDashboardRail *rail = pagina->rail();
        const int anchoRail = compacto ? 92 : 254;
        QCOMPARE(rail->geometry(), QRect(0, 0, anchoRail, 760));
        PcDashboardTopbar *barra = pagina->topbar();
        // The bar takes whatever the rail leaves. At 899 it starts at 92 and is 807 wide and 68
        // high; at 900 it starts at 254 and is 646 wide and 78 high.
        QCOMPARE(pruebagui::rectEn(barra, pagina.get()), QRect(anchoRail, 0, ancho - anchoRail, compacto ? 68 : 78));
        QCOMPARE(pruebagui::rectEn(pagina->contenido(), pagina.get()).top(), compacto ? 68 : 78);

        QCOMPARE(pagina->busquedaGlobalController()->placeholderText(),
                 compacto ? QStringLiteral("Buscar...") : QStringLiteral("Buscar en inicio..."));
        QCOMPARE(barra->chip()->texto(), compacto ? QStringLiteral("Online") : QStringLiteral("Servidor online"));
        QCOMPARE(barra->chip()->maximumWidth(), compacto ? 96 : 180);
        QVERIFY(barra->chip()->width() <= barra->chip()->maximumWidth());
        QCOMPARE(barra->bloqueUsuario()->isVisible(), !compacto);
        QVERIFY(barra->botonRecargar()->isVisible());
        QVERIFY(barra->botonCerrarSesion()->isVisible());
        // QRect::right() is left + width - 1, the last pixel inside, so being below the bar's
        // width means the button is not cut off at the edge.
        QVERIFY(pruebagui::rectEn(barra->botonCerrarSesion(), barra).right() < barra->width());

        QCOMPARE(rail->marcaAncha()->isVisible(), !compacto);
        QCOMPARE(rail->marcaCompacta()->isVisible(), compacto);
        QCOMPARE(PRESENTE(rail->findChild<QLabel *>("textoEstadoServidor"))->isVisible(), !compacto);
        QVERIFY(PRESENTE(rail->findChild<QLabel *>("iconoEstadoServidor"))->isVisible());
        QCOMPARE(rail->botonDesplazar()->height(), compacto ? 42 : 46);
        QCOMPARE(PRESENTE(rail->findChild<QWidget *>("finMenuInferior"))->height(), compacto ? 50 : 56);
        QCOMPARE(rail->menuInferiorScroll()->verticalScrollBarPolicy(),
                 compacto ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn);
        const auto entradas = rail->entradas();
        QCOMPARE(entradas.size(), 10);
        // QRect::bottom() is also the last pixel inside, hence the extra 1. An entry from 0 with
        // height 40 has bottom 39; if the next starts at 48, the gap is 48 - 39 - 1 = 8.
        QCOMPARE(entradas[1]->geometry().top() - entradas[0]->geometry().bottom() - 1, compacto ? 7 : 8);
        const int lado = compacto ? 28 : 26;
        QCOMPARE(entradas[0]->imagen()->size(), QSize(lado, lado));
        for (const auto *entrada : entradas)
            QVERIFY(entrada->width() <= anchoRail);
    }

    // Crossing 900 rebuilds the frame and keeps the section and the search.
    void cruzarElCorte() {
        // The rail, the bar and the search field are asked for again after each resize. Pointers
        // kept from before the cut could belong to a frame that has been replaced.
        ApiService::aplicarUsuarioActual(tablero::administrador());
        auto pagina = abrir(1200, 760);
        pagina->cambiarSeccion(PcSection::ventas);
        QTest::keyClicks(pagina->busquedaGlobalController(), QStringLiteral("ibu"));
        pagina->resize(899, 760);
        asentar();
        QVERIFY(pagina->compacto());
        QCOMPARE(pagina->rail()->width(), 92);
        QVERIFY(pagina->rail()->entrada(PcSection::ventas)->actual());
        QCOMPARE(pagina->busquedaGlobalController()->text(), QStringLiteral("ibu"));
        // The clear button must follow the text carried over, although nothing was typed into the
        // rebuilt bar.
        QVERIFY(pagina->topbar()->botonLimpiar()->isVisible());
        pagina->resize(900, 760);
        asentar();
        QVERIFY(!pagina->compacto());
        QCOMPARE(pagina->topbar()->height(), 78);
        QCOMPARE(pagina->busquedaGlobalController()->placeholderText(), QStringLiteral("Buscar en ventas..."));
    }

    // Three states are covered: online is green, offline with the offline mode on is amber, and
    // offline without it is red. Width shortens only the chip's text; the rail's text stays the
    // same in both layouts.
    void chipDelServidor_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<int>("ancho");
        QTest::addColumn<QString>("texto");
        QTest::addColumn<QColor>("punto");
        QTest::addColumn<QString>("textoRail");
        QTest::newRow("online") << true << false << 1200 << "Servidor online" << QColor(paleta::verde)
                                << "Servidor online";
        QTest::newRow("online compacto") << true << false << 800 << "Online" << QColor(paleta::verde)
                                         << "Servidor online";
        QTest::newRow("modo offline") << false << true << 1200 << "Servidor offline" << QColor(paleta::ambar)
                                      << "Sin conexion";
        QTest::newRow("modo offline compacto")
            << false << true << 800 << "Offline" << QColor(paleta::ambar) << "Sin conexion";
        QTest::newRow("offline sin modo")
            << false << false << 1200 << "Servidor offline" << QColor(paleta::rojo) << "Sin conexion";
    }
    void chipDelServidor() {
        QFETCH(bool, online);
        QFETCH(bool, offline);
        QFETCH(int, ancho);
        QFETCH(QString, texto);
        QFETCH(QColor, punto);
        QFETCH(QString, textoRail);
        auto pagina = abrir(ancho);
        pagina->estado().servidorOnline = online;
        pagina->estado().modoOffline = offline;
        // The fields are plain data, so the widgets follow them only once notificar is called.
        pagina->estado().notificar();
        QCOMPARE(pagina->topbar()->chip()->texto(), texto);
        QCOMPARE(pagina->topbar()->chip()->colorPunto(), punto);
        QCOMPARE(pagina->rail()->textoEstadoServidor(), textoRail);
        // The rail's label has two colours where the chip's dot has three: it is amber whenever
        // the server is offline, with or without the offline mode.
        QCOMPARE(PRESENTE(pagina->rail()->findChild<QLabel *>("textoEstadoServidor"))->palette().color(QPalette::WindowText),
                 online ? QColor(Qt::white) : QColor(paleta::ambar));
    }

    // The bell needs both a user entitled to the notices and at least one notice, so each
    // condition is made to fail on its own.
    void campana_data() {
        QTest::addColumn<Json>("registro");
        QTest::addColumn<int>("avisos");
        QTest::addColumn<bool>("visible");
        QTest::newRow("administrador con avisos") << tablero::administrador() << 3 << true;
        QTest::newRow("administrador sin avisos") << tablero::administrador() << 0 << false;
        QTest::newRow("cajero con avisos") << tablero::cajero() << 3 << false;
        // The role alone would hide the bell, as in the cashier's row above; the ownership flag,
        // given as the number 1, is what shows it.
        QTest::newRow("propietaria") << tablero::usuario({{"rol", "cajero"}, {"es_propietario_farmacia", 1}}) << 2
                                     << true;
        QTest::newRow("sin usuario") << Json() << 2 << false;
    }
    void campana() {
        QFETCH(Json, registro);
        QFETCH(int, avisos);
        QFETCH(bool, visible);
        ApiService::aplicarUsuarioActual(registro);
        auto pagina = abrir();
        Json lista = Json::array();
        for (int i = 0; i < avisos; ++i)
            lista.push_back({{"id", i + 1}, {"titulo", "Stock bajo"}});
        pagina->estado().notificacionesAdmin = lista;
        pagina->estado().notificar();
        QToolButton *boton = pagina->topbar()->botonNotificaciones();
        QCOMPARE(boton->isVisible(), visible);
        QCOMPARE(boton->toolTip(), QStringLiteral("Notificaciones"));
        if (visible) {
            QCOMPARE(pagina->topbar()->badgeNotificaciones()->text(), QString::number(avisos));
            // The badge's geometry is compared with the button's own rect, so it must lie wholly
            // inside the button or part of the count would be clipped.
            QVERIFY(boton->rect().contains(pagina->topbar()->badgeNotificaciones()->geometry()));
        }
        // Emptying the list must hide a bell that was already showing, not just keep it hidden on
        // a new page.
        pagina->estado().notificacionesAdmin = Json::array();
        pagina->estado().notificar();
        QVERIFY(!boton->isVisible());
    }

    void botonesDeLaBarra() {
        auto pagina = abrir();
        QCOMPARE(pagina->topbar()->botonRecargar()->toolTip(), QStringLiteral("Recargar"));
        QCOMPARE(pagina->topbar()->botonCerrarSesion()->toolTip(), QStringLiteral("Cerrar sesion"));
        // Always enabled, even while a load runs.
        pagina->estado().cargando = true;
        pagina->estado().notificar();
        QVERIFY(pagina->topbar()->botonRecargar()->isEnabled());
    }

    // The account line prefers the mail and falls back to the user name, then to nothing. The name
    // falls back to "Administrador", and the initial is taken from the name actually shown, in
    // upper case.
    void usuarioEnLaBarra_data() {
        QTest::addColumn<Json>("registro");
        QTest::addColumn<QString>("nombre");
        QTest::addColumn<QString>("cuenta");
        QTest::addColumn<QString>("inicial");
        QTest::newRow("nombre y correo") << tablero::usuario({{"rol", "admin"},
                                                              {"nombre", " maria "},
                                                              {"correo", "maria@f.test"},
                                                              {"usuario", "maria1"}})
                                         << "maria"
                                         << "maria@f.test"
                                         << "M";
        QTest::newRow("sin correo") << tablero::usuario({{"rol", "admin"}, {"nombre", "Luis"}, {"usuario", "luis"}})
                                    << "Luis"
                                    << "luis"
                                    << "L";
        // The text "null" counts as no name and a mail of only spaces as no mail, so both
        // fallbacks apply at once.
        QTest::newRow("nombre null")
            << tablero::usuario({{"rol", "admin"}, {"nombre", "null"}, {"correo", "  "}, {"usuario", "caja2"}})
            << "Administrador"
            << "caja2"
            << "A";
        QTest::newRow("sin nada") << tablero::usuario({{"rol", "admin"}}) << "Administrador"
                                  << ""
                                  << "A";
        QTest::newRow("sin usuario") << Json() << "Administrador"
                                     << ""
                                     << "A";
        // Markup in a name must appear letter by letter, so the initial is the "<" itself.
        QTest::newRow("texto con marcas")
            << tablero::usuario({{"rol", "admin"}, {"nombre", "<b>Eva</b>"}}) << "<b>Eva</b>"
            << ""
            << "<";
    }
    void usuarioEnLaBarra() {
        QFETCH(Json, registro);
        QFETCH(QString, nombre);
        QFETCH(QString, cuenta);
        QFETCH(QString, inicial);
        ApiService::aplicarUsuarioActual(registro);
        auto pagina = abrir();
        PcDashboardTopbar *barra = pagina->topbar();
        QCOMPARE(barra->nombreUsuario()->texto(), nombre);
        QCOMPARE(barra->cuenta()->texto(), cuenta);
        // The width stays at 170 for every row, from "A"-style fallbacks to names with markup, so
        // the length of a name does not move the rest of the bar.
        QCOMPARE(barra->nombreUsuario()->width(), 170);
        QCOMPARE(barra->avatar()->inicial(), inicial);
        QVERIFY(!barra->avatar()->muestraFoto());
    }

    void imagenDePerfil_data() {
        QTest::addColumn<QString>("foto");
        QTest::addColumn<QString>("archivo"); // created first when not empty
        // A third form, "servidor:" followed by a path, stands for that path completed with the
        // server's address. An empty value means that no picture is to be loaded.
        QTest::addColumn<QString>("fuente");  // "local:" + a path of the folder, or an address
        QTest::newRow("vacia") << "  "
                               << ""
                               << "";
        // Only the program's server is asked for a picture.
        QTest::newRow("direccion del servidor") << " " + AppConfig::urlCompleta(QStringLiteral("/u1.png")) + " "
                                                << "" << AppConfig::urlCompleta(QStringLiteral("/u1.png"));
        QTest::newRow("direccion de otro host") << " https://cdn.test/u1.png "
                                                << ""
                                                << "";
        QTest::newRow("http de otro host") << "http://cdn.test/u1.png"
                                           << ""
                                           << "";
        QTest::newRow("ruta del servidor") << "/uploads/u1.png"
                                           << ""
                                           << "servidor:/uploads/u1.png";
        QTest::newRow("archivo que existe") << "fotos/u1.png"
                                            << "fotos/u1.png"
                                            << "local:fotos/u1.png";
        QTest::newRow("archivo que no existe") << "fotos/no.png"
                                               << ""
                                               << "";
        // The helper gives a file to create where this system can hold one under that name, or an
        // empty text where it can't. With the file really there, the empty result comes from
        // refusing the share and not from a missing file.
        QTest::newRow("carpeta compartida") << "\\\\srv\\fotos\\u1.png"
                                            << pruebagui::archivoDeCompartida("\\\\srv\\fotos\\u1.png")
                                            << "";
        // One backslash and one slash also begin a share path, so a check for two equal characters
        // would let this one through.
        QTest::newRow("compartida con barras mezcladas") << "\\/srv/u1.png"
                                                         << pruebagui::archivoDeCompartida("\\/srv/u1.png")
                                                         << "";
    }
    void imagenDePerfil() {
        QFETCH(QString, foto);
        QFETCH(QString, archivo);
        QFETCH(QString, fuente);
        // Must come before any file is created, since the paths in the rows are relative to the
        // current folder.
        CarpetaActual carpeta;
        if (!archivo.isEmpty()) {
            // crearArchivo can't make the parent folder, so "fotos/u1.png" needs "fotos" to exist
            // first.
            QDir().mkpath(QFileInfo(archivo).path());
            QVERIFY(crearArchivo(archivo));
            // Confirms that the text given as the photo reaches the file just created, so an empty
            // result can't be blamed on a wrong path.
            QVERIFY(QFileInfo(foto).isFile());
        }
        // Worked out here and not in the rows, because an absolute local path depends on the
        // temporary folder, which does not exist when the rows are built. The prefixes "local:"
        // and "servidor:" are cut off by their lengths, 6 and 9.
        QUrl esperada;
        if (fuente.startsWith(QStringLiteral("local:")))
            esperada = QUrl::fromLocalFile(QFileInfo(fuente.mid(6)).absoluteFilePath());
        else if (fuente.startsWith(QStringLiteral("servidor:")))
            esperada = QUrl(AppConfig::urlCompleta(fuente.mid(9)));
        else if (!fuente.isEmpty())
            esperada = QUrl(fuente);
        QCOMPARE(dashboard::_imagenPerfilPc(foto), esperada);
    }

    // A server path loads from the server address, without the session's headers.
    void fotoDelServidor() {
        // The reply is registered before the page opens, so it is ready whenever the avatar asks
        // for it.
        server.on("GET", QStringLiteral("/uploads/u1.png"), ScriptedReply::raw(200, pngDePrueba(), "image/png"));
        ApiService::aplicarUsuarioActual(tablero::usuario({{"rol", "admin"}, {"nombre", "maria"}}));
        auto pagina = abrir();
        pagina->estado().fotoPerfil = QStringLiteral(" /uploads/u1.png ");
        pagina->estado().notificar();
        // The picture arrives over the network, so the check is repeated until it shows. The count
        // after it makes sure that one change of photo cost one request.
        QTRY_VERIFY(pagina->topbar()->avatar()->muestraFoto());
        QCOMPARE(server.count(QStringLiteral("/uploads/u1.png")), 1);
        QVERIFY(!server.requestsTo(QStringLiteral("/uploads/u1.png")).first().hasHeader("Authorization"));
    }

    // This PC's own file shows; a file on a network share is never opened.
    void fotoLocal() {
        CarpetaActual carpeta;
        QVERIFY(crearArchivo(QStringLiteral("u1.png")));
        const QString compartida = QStringLiteral("\\\\srv\\u1.png");
        // Where the system allows it, a real picture is put under the share's name, so the avatar
        // would have something to show if it did open it.
        if (!pruebagui::archivoDeCompartida(compartida).isEmpty())
            QVERIFY(crearArchivo(compartida));
        ApiService::aplicarUsuarioActual(tablero::usuario({{"rol", "admin"}, {"nombre", "maria"}}));
        auto pagina = abrir();
        pagina->estado().fotoPerfil = QStringLiteral("u1.png");
        pagina->estado().notificar();
        // Seeing the local photo first gives the second half its meaning: the share's path has to
        // take away a picture that was on screen.
        QTRY_VERIFY(pagina->topbar()->avatar()->muestraFoto());

        pagina->estado().fotoPerfil = compartida;
        pagina->estado().notificar();
        // The check that follows is for something that must not appear, so the page is given time
        // to settle first; a repeated check would pass at once and prove nothing.
        asentar();
        QVERIFY(!pagina->topbar()->avatar()->imagen());
        QCOMPARE(pagina->topbar()->avatar()->inicial(), QStringLiteral("M"));
        // Changing the photo must not leave an earlier avatar behind in the bar.
        QCOMPARE(pagina->topbar()->findChildren<dashboard::AvatarUsuario *>().size(), 1);
    }
};

BOTICEL_PRUEBA_MAIN(TestDashboardTopbar)
#include "test_dashboard_topbar.moc"
