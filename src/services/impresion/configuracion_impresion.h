#pragma once

// The tickets' reading of the "impresoras" settings module: the dashboard
// lays its tickets out with it. The printer page reads the module its own
// way (services/ajustes/modulo_impresoras.h); an absent key prints the same
// either way.

#include "core/json.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

namespace impresion {

struct ConfiguracionImpresion {
    QString nombreImpresora;
    QString encabezado = QStringLiteral("Boticel");
    QString pie = QStringLiteral("Gracias por su compra");
    QString tamano = QStringLiteral("58mm");
    QString conexion = QStringLiteral("USB");
    int copias = 1;
    bool imprimirLogo = true;
    QString logoBase64;
    QString logoUrl;
    QString logoNombre;
    bool logoSinFondo = false;
    bool codigoBarras = true;
    bool abrirCajon = false;
    bool cortarPapel = true;

    // The module's 14 keys, in the order the page sends them.
    Json toJson() const;
};

// The paper sizes and connections a module may hold; anything else reads as
// the first of its list.
inline const QStringList kTamanosTicket{QStringLiteral("58mm"), QStringLiteral("80mm")};
inline const QStringList kTiposConexion{QStringLiteral("USB"), QStringLiteral("Bluetooth"), QStringLiteral("Red")};

// A blank header or footer prints these: the pharmacy's name, else
// "Boticel"; the pharmacy's ticket message, else "Gracias por su compra".
QString encabezadoPorDefecto(const Json &farmacia);
QString piePorDefecto(const Json &farmacia);

// Reads a stored module (any value; a missing module reads as the defaults).
// `farmacia` is the pharmacy configuration, for the header and footer.
ConfiguracionImpresion leerConfiguracionImpresion(const Json &modulo, const Json &farmacia);

// The module's flag reading: missing or blank gives `respaldo`; a flag as it
// is; a number is true unless 0; a text is true when, trimmed and in lower
// case, it is "true", "1", "si", "sí", "yes" or "activo".
bool banderaImpresion(const Json &valor, bool respaldo);

// The picture of a logo's Base64 text (the part after its last comma, so a
// data address is allowed), read within the bounds of every picture from
// outside (imagen_segura) and scaled down to fit in `caja`; null when empty,
// past what a ticket takes, not strict Base64 or not a picture.
QImage decodificarLogo(const QString &base64, QSize caja = QSize(1024, 1024));
// The same on the thread pool, so the window does not wait for it.
QCoro::Task<QImage> decodificarLogoAparte(QString base64, QSize caja);
inline constexpr qsizetype kLogoMaximoBase64 = 1024 * 1024;

// Why a chosen file cannot be sent as the logo (over 5 MiB, unreadable, or
// a picture that does not decode); empty when it can.
QString revisarArchivoLogo(const QString &ruta);
// The same on the thread pool.
QCoro::Task<QString> revisarArchivoLogoAparte(QString ruta);
inline constexpr qint64 kLogoMaximoBytes = 5 * 1024 * 1024;

} // namespace impresion
