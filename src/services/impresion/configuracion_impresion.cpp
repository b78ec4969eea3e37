/*
 * Turns the stored printer settings, held as loose JSON, into a struct whose values are ready to
 * print with, and checks logo pictures. Reading replaces blank texts, unlisted choices and low
 * copy counts with usable values, and toJson writes the struct back under the same keys. Logo text
 * and logo files reach the imagen_segura decoders only after a length or size check. The two
 * coroutine versions run the same plain functions on the image lane, so both ways give the same
 * answer.
 */
#include "services/impresion/configuracion_impresion.h"

#include "core/aparte.h"
#include "core/imagen_segura.h"
#include "core/lectores.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <initializer_list>
#include <limits>

namespace impresion {

namespace {

using lectores::_texto;

// The match is exact and case-sensitive, so "80MM" reads as "58mm". The list must not be empty,
// because its first entry is the fallback.
QString deLista(const QString &valor, const QStringList &lista) {
    return lista.contains(valor) ? valor : lista.first();
}

} // namespace

Json ConfiguracionImpresion::toJson() const {
    return Json{{"nombre_impresora", nombreImpresora},
                {"encabezado_ticket", encabezado},
                {"pie_ticket", pie},
                {"tamano_ticket", tamano},
                {"tipo_conexion", conexion},
                {"copias", copias},
                {"imprimir_logo", imprimirLogo},
                {"logo_base64", logoBase64},
                {"logo_url", logoUrl},
                {"logo_nombre", logoNombre},
                {"logo_sin_fondo", logoSinFondo},
                {"imprimir_codigo_barras", codigoBarras},
                {"abrir_cajon", abrirCajon},
                {"cortar_papel", cortarPapel}};
}

QString encabezadoPorDefecto(const Json &farmacia) {
    return lectores::_primerTexto(farmacia, {"nombre_farmacia", "nombre", "farmacia"}, QStringLiteral("Boticel"));
}

QString piePorDefecto(const Json &farmacia) {
    return lectores::_primerTexto(farmacia, {"mensaje_ticket", "mensaje_gracias"},
                                  QStringLiteral("Gracias por su compra"));
}

bool banderaImpresion(const Json &valor, bool respaldo) {
    // The accented form is settled here, whatever its case; everything else goes to
    // lectores::_bool with the same fallback.
    if (valor.is_string() && _texto(valor).toLower() == QStringLiteral("sí"))
        return true;
    return lectores::_bool(valor, respaldo);
}

ConfiguracionImpresion leerConfiguracionImpresion(const Json &modulo, const Json &farmacia) {
    const auto texto = [&modulo](const char *clave) { return _texto(json::campo(modulo, clave)); };
    const auto bandera = [&modulo](const char *clave, bool respaldo) {
        return banderaImpresion(json::campo(modulo, clave), respaldo);
    };
    ConfiguracionImpresion c;
    c.nombreImpresora = texto("nombre_impresora");
    const QString encabezado = texto("encabezado_ticket");
    c.encabezado = encabezado.isEmpty() ? encabezadoPorDefecto(farmacia) : encabezado;
    const QString pie = texto("pie_ticket");
    c.pie = pie.isEmpty() ? piePorDefecto(farmacia) : pie;
    c.tamano = deLista(texto("tamano_ticket"), kTamanosTicket);
    c.conexion = deLista(texto("tipo_conexion"), kTiposConexion);
    // Clamped while still 64 bits wide, so a huge count becomes the largest int instead of
    // wrapping in the cast; 0 and negative counts become 1.
    c.copias = static_cast<int>(
        std::clamp<qint64>(lectores::_entero(json::campo(modulo, "copias")), 1, std::numeric_limits<int>::max()));
    c.imprimirLogo = bandera("imprimir_logo", true);
    c.logoBase64 = texto("logo_base64");
    c.logoUrl = texto("logo_url");
    c.logoNombre = texto("logo_nombre");
    c.logoSinFondo = bandera("logo_sin_fondo", false);
    c.codigoBarras = bandera("imprimir_codigo_barras", true);
    c.abrirCajon = bandera("abrir_cajon", false);
    c.cortarPapel = bandera("cortar_papel", true);
    return c;
}

QImage decodificarLogo(const QString &texto, QSize caja) {
    QString base64 = texto.trimmed();
    // "data:image/png;base64,AAAA" leaves "AAAA"; with no comma the index is -1 and the whole text
    // is used. The length limit below therefore counts the picture's text without its prefix.
    const qsizetype coma = base64.lastIndexOf(QLatin1Char(','));
    if (coma >= 0)
        base64 = base64.mid(coma + 1);
    // A picture past 1 MiB of text, or text that is not strict base64, is
    // never handed to the image decoders.
    if (base64.isEmpty() || base64.size() > kLogoMaximoBase64)
        return {};
    // Characters outside Latin-1 become "?", which is not Base64, so strict decoding refuses them
    // too, as it does line breaks inside the text.
    const auto decodificado =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decodificado || decodificado.decoded.isEmpty())
        return {};
    return imagen_segura::decodificar(decodificado.decoded, caja);
}

QCoro::Task<QImage> decodificarLogoAparte(QString base64, QSize caja) {
    // The text is moved into the job, which then owns it, so the caller's string may go away
    // before the decode runs.
    return aparte::enCarril<QImage>(
        aparte::carrilImagenes(), [base64 = std::move(base64), caja] { return decodificarLogo(base64, caja); },
        aparte::kPrioridadLogo);
}

QCoro::Task<QString> revisarArchivoLogoAparte(QString ruta) {
    return aparte::enCarril<QString>(aparte::carrilImagenes(),
                                     [ruta = std::move(ruta)] { return revisarArchivoLogo(ruta); });
}

QString revisarArchivoLogo(const QString &ruta) {
    const QFileInfo info(ruta);
    if (!info.isFile() || !info.isReadable())
        return QStringLiteral("No se pudo leer el archivo del logo.");
    // Judged from the file's metadata before opening it, so an oversized file is not read at all;
    // exactly 5 MiB still passes.
    if (info.size() > kLogoMaximoBytes)
        return QStringLiteral("El logo pesa más de 5 MB. Elige una imagen más ligera.");
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly))
        return QStringLiteral("No se pudo leer el archivo del logo.");
    // Judged by decoding it, not by its name or its first bytes: a header
    // with nothing after it, or a picture cut short, is no logo.
    constexpr int kLadoPrueba = 64;
    if (imagen_segura::leer(archivo, QSize(kLadoPrueba, kLadoPrueba)).isNull())
        return QStringLiteral("El archivo elegido no es una imagen.");
    return QString();
}

} // namespace impresion
