#pragma once

// The screen through which a PC without an installation joins a pharmacy
// account: e-mail or user name and password (the account of the mobile app).
// A successful sign-in stores the installation and the dashboard replaces
// this page, so nothing leads back to it.

#include "core/json.h"
#include "services/sesion/inicio_google_pc.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class IndicadorProgreso;
class Tarjeta;

class PcLoginPage final : public QWidget {
    Q_OBJECT
public:
    // From this width on the brand panel stands beside the form.
    static constexpr int corteDosColumnas = 860;

    explicit PcLoginPage(std::function<QWidget *()> dashboardBuilder, QWidget *parent = nullptr);

    // The password sign-in. While one runs, another does nothing.
    QCoro::Task<> iniciarSesion();
    // The desktop sign-in with Google through the system browser.
    QCoro::Task<> iniciarConGooglePc();
    // Stores the installation of this PC after a sign-in; true when done.
    QCoro::Task<bool> prepararInstalacionPc(Json respuesta);
    // Every message of the page: red, at the bottom of the window.
    void mostrarMensaje(const QString &texto);

    // The browser opener and time limits of the Google sign-in (tests).
    void fijarOpcionesGoogle(InicioGooglePc::Opciones opciones) { _opcionesGoogle = std::move(opciones); }

    bool cargando() const { return _cargando; }
    bool ocultarPassword() const { return _ocultarPassword; }
    bool enDosColumnas() const { return _dosColumnas; }

    // Run once, after the page's first frame, while it is still shown: the
    // start-up update check. The application window fills it, so a page
    // built alone checks nothing.
    std::function<QCoro::Task<>()> revisarActualizacionEnInicio;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setCargando(bool cargando);
    void setOcultarPassword(bool ocultar);
    void aplicarAncho(int ancho);
    // After a sign-in the server accepted: the installation, then the dashboard.
    QCoro::Task<> entrarConRespuesta(Json respuesta);
    void _mostrarConfigGooglePcPendiente();

    std::function<QWidget *()> _dashboardBuilder;
    QLineEdit *_correo;
    QLineEdit *_password;
    QAction *_ojo;
    QPushButton *_entrar;
    IndicadorProgreso *_spinner;
    QPushButton *_google;
    Tarjeta *_tarjeta;
    QBoxLayout *_caja;
    QWidget *_marca;
    QWidget *_formulario;
    InicioGooglePc::Opciones _opcionesGoogle;
    bool _cargando = false;
    // The client id is being fetched; `cargando` is not set yet then.
    bool _buscandoClienteGoogle = false;
    bool _ocultarPassword = true;
    bool _dosColumnas = false;
};
