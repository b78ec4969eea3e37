#pragma once

// The printer and ticket settings of the pharmacy ("impresoras"): printer
// name, header and footer, paper, connection, the pharmacy's logo (sent once
// to the server, which removes its background) and the printing options.
// It sends back what it shows: a blank header or footer stays blank (the
// tickets fill it in when they print, from the pharmacy's name and message,
// which the fields give as their hint), and a stored paper or connection
// outside its choices stays until another is picked.

#include "pages/ajustes/pagina_modulo.h"
#include "services/impresion/configuracion_impresion.h"

#include <QFrame>
#include <QImage>

class QComboBox;
class QLabel;
class QPushButton;
class IndicadorProgreso;

namespace ajustes {

class CampoFormal;
class SwitchFormal;

// The logo's preview, its name and the buttons to choose or remove it.
class LogoFarmaciaCard final : public QFrame {
    Q_OBJECT
public:
    explicit LogoFarmaciaCard(QWidget *parent = nullptr);

    void mostrar(const QString &base64, const QString &nombre, bool procesando);

    QString titulo() const;
    // Whether the preview shows a decoded picture (else an icon or the spinner).
    bool muestraImagen() const { return _conImagen; }
    QPushButton *botonElegir() const { return _elegir; }
    QPushButton *botonQuitar() const { return _quitar; }

Q_SIGNALS:
    void elegir();
    void quitar();

private:
    // Decodes the preview on the pool; the newest logo shown wins.
    QCoro::Task<> decodificarVista(QString base64);

    QLabel *_vista;
    IndicadorProgreso *_progreso;
    QLabel *_titulo;
    QPushButton *_elegir;
    QPushButton *_quitar;
    bool _conImagen = false;
    QString _base64Vista; // the logo text _imagenVista is (being) decoded from
    QImage _imagenVista;
    bool _vistaLista = false; // _imagenVista holds _base64Vista's decode
    // What mostrar was last asked to show, drawn again when the preview lands.
    QString _nombreMostrado;
    bool _procesandoMostrado = false;
    QString _base64Mostrado;
};

class ImpresorasPage final : public PaginaModulo {
    Q_OBJECT
public:
    // `farmacia` is the pharmacy configuration the dashboard loaded: a blank
    // header or footer prints its name or its ticket message.
    explicit ImpresorasPage(const Json &farmacia = Json(), QWidget *parent = nullptr);

    Json toJson() const override;

    // Chooses a picture, checks it and has the server remove its background;
    // the new logo reaches the module with the next save.
    QCoro::Task<> seleccionarLogoFarmacia();
    // Forgets the logo and turns its printing off; nothing is sent.
    void quitarLogoFarmacia();

    bool procesandoLogo() const { return _procesandoLogo; }
    QString logoBase64() const { return _logoBase64; }
    QString logoNombre() const { return _logoNombre; }
    LogoFarmaciaCard *tarjetaLogo() const { return _tarjetaLogo; }
    QComboBox *selectorTamano() const { return _tamano; }
    QComboBox *selectorConexion() const { return _conexion; }

protected:
    void aplicar(const Json &datos) override;
    void refrescarVista() override;

private:
    Json _farmacia;
    CampoFormal *_nombre;
    CampoFormal *_encabezado;
    CampoFormal *_pie;
    QComboBox *_tamano;
    QComboBox *_conexion;
    SwitchFormal *_logo;
    SwitchFormal *_codigo;
    SwitchFormal *_cortar;
    SwitchFormal *_cajon;
    LogoFarmaciaCard *_tarjetaLogo;
    QLabel *_copiasNota;
    int _copias = 1;
    QString _logoBase64;
    QString _logoUrl;
    QString _logoNombre;
    bool _procesandoLogo = false;
};

} // namespace ajustes
