#pragma once

// What the tests of the cash register's record pages share: the stand-in
// behind the server routines with the local stores in a throwaway folder, a
// window whose page host holds the page under test, and the texts a user
// would read on it.

#include "services/almacenes/local_db.h"
#include "services/almacenes/preferencias.h"
#include "services/api/api_llamada.h"
#include "services/api/api_usuario_actual.h"
#include "support/test_env.h"
#include "widgets/page_host.h"
#include "widgets/snack_bar.h"
#include "widgets/texto_recortado.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace registrosprueba {

inline bool usarEntorno(StandInServer &server, const QTemporaryDir &carpeta) {
    if (!carpeta.isValid() || !testenv::usarServidor(server))
        return false;
    Preferencias::_usarArchivoDePruebas(carpeta.filePath(QStringLiteral("boticel.ini")));
    LocalDb::fijarCarpeta(carpeta.path());
    ApiService::_fijarSalidaLog([](const QString &) {});
    return true;
}

inline Json administrador() {
    return Json::parse(R"({"id":1,"nombre":"Ana Torres","rol":"admin","farmacia_id":1,"sucursal_id":1})");
}
inline Json cajero() {
    return Json::parse(R"({"id":2,"nombre":"Luis Caja","rol":"cajero","farmacia_id":1,"sucursal_id":1})");
}

// A shown window whose host has a base page under the page being tested.
struct Ventana {
    std::unique_ptr<PageHost> host = std::make_unique<PageHost>();
    Ventana() {
        host->push(new QWidget);
        host->resize(900, 800);
        host->show();
    }
    template <typename Pagina> Pagina *abrir(Pagina *pagina) {
        host->push(pagina);
        return pagina;
    }
};

// Every label text (plain and elided) under `raiz`, in tree order.
inline QStringList textos(const QWidget *raiz) {
    QStringList todos;
    for (const QWidget *pieza : raiz->findChildren<QWidget *>()) {
        if (const auto *etiqueta = qobject_cast<const QLabel *>(pieza))
            todos << etiqueta->text();
        else if (const auto *recortada = qobject_cast<const EtiquetaRecortada *>(pieza))
            todos << recortada->texto();
        else if (const auto *ajustado = qobject_cast<const TextoAjustado *>(pieza))
            todos << ajustado->texto();
    }
    return todos;
}

inline bool muestra(const QWidget *raiz, const QString &texto) {
    return textos(raiz).contains(texto);
}

inline QPushButton *boton(const QWidget *raiz, const QString &nombre) {
    return raiz->findChild<QPushButton *>(nombre);
}

inline QString snack(const QWidget *pagina) {
    const SnackBar *barra = SnackBar::currentOn(pagina);
    return barra ? barra->texto() : QString();
}

} // namespace registrosprueba
