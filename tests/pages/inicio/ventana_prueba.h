#pragma once

// What the tests of the whole program window share: the page the user sees,
// a click on a named button, the two ways in of the sample pharmacy's users,
// and the local ids of the sales sent.

#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/inicio/inicio_prueba.h"
#include "pages/inicio/pc_desktop_app.h"
#include "pages/inicio/pc_login_page.h"
#include "pages/inicio/seleccion_usuario_page.h"
#include "support/servidor_demo.h"
#include "support/stand_in_server.h"
#include "support/widgets_prueba.h"
#include "widgets/page_host.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QTest>

namespace ventana_prueba {

// The page the user sees: what the gate chose, or the page on top.
inline QWidget *visible(const BoticelPcApp &ventana) {
    QWidget *arriba = ventana.host()->current();
    if (auto *gate = qobject_cast<InicioFarmaciaInstalada *>(arriba))
        return gate->paginaElegida();
    return arriba;
}

template <typename T> T *visibleComo(const BoticelPcApp &ventana) {
    return qobject_cast<T *>(visible(ventana));
}

inline void pulsar(QWidget *raiz, const char *nombre) {
    auto *boton = raiz->findChild<QAbstractButton *>(QString::fromLatin1(nombre));
    QVERIFY2(boton, nombre);
    QTest::mouseClick(boton, Qt::LeftButton);
}

// The sample pharmacy's administrator signs in with the password, up to
// the dashboard.
inline void entrarConPassword(BoticelPcApp &ventana, int espera) {
    QTRY_VERIFY(visibleComo<PcLoginPage>(ventana));
    auto *login = visibleComo<PcLoginPage>(ventana);
    QTest::keyClicks(PRESENTE(login->findChild<QLineEdit *>(QStringLiteral("correoField"))), QStringLiteral("admin"));
    QTest::keyClicks(PRESENTE(login->findChild<QLineEdit *>(QStringLiteral("passwordField"))),
                     ServidorDemo::administrador().password);
    pulsar(login, "entrarButton");
    QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana), espera);
}

// The card at `tarjeta` on the selection screen (of two) and its PIN, up to
// the dashboard.
inline void entrarConPin(BoticelPcApp &ventana, int tarjeta, const QString &pin, int espera) {
    QTRY_VERIFY_WITH_TIMEOUT(visibleComo<SeleccionUsuarioPage>(ventana), espera);
    auto *seleccion = visibleComo<SeleccionUsuarioPage>(ventana);
    QTRY_VERIFY_WITH_TIMEOUT(seleccion->grid() && seleccion->grid()->tarjetas().size() == 2, espera);
    QTest::mouseClick(seleccion->grid()->tarjetas().at(tarjeta), Qt::LeftButton);
    QTRY_VERIFY(inicio_prueba::dialogoVisible(QStringLiteral("pinDialog")));
    auto *campo = PRESENTE(inicio_prueba::dialogoVisible(QStringLiteral("pinDialog")))
                      ->findChild<QLineEdit *>(QStringLiteral("pinField"));
    QTest::keyClicks(campo, pin);
    QTest::keyClick(campo, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(visibleComo<PcDashboardPage>(ventana), espera);
}

// The "uuid_venta_local" of every sale registration the server received.
inline QStringList uuidsDeVentas(const StandInServer &server) {
    QStringList uuids;
    for (const RecordedRequest &r : server.requestsTo(QStringLiteral("/api/ventas/registrar")))
        uuids << json::texto(json::campo(r.json(), "uuid_venta_local"));
    return uuids;
}

} // namespace ventana_prueba
