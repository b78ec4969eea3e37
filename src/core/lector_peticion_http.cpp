/*
 * Reads one HTTP request from bytes that arrive in pieces of whatever size. alimentar gathers them
 * in _buffer until the blank line, has leerEncabezados check the header section and fill
 * _peticion, then waits for as many body bytes as were declared. A refusal goes through rechazar,
 * which stores the status, and both end states make later calls return unchanged. The form
 * decoding at the top is separate from the reader: paresFormulario splits the text, then decodes
 * names and values.
 */
#include "core/lector_peticion_http.h"

#include <QStringDecoder>

#include <algorithm>
#include <cctype>

namespace {

// The ranges are written out, so no locale widens them. Blank and ":" fail, which is what makes a
// header name with a blank before its colon fail too.
bool esTchar(char c) {
    static constexpr QByteArrayView extras("!#$%&'*+-.^_`|~");
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extras.contains(c);
}

bool esToken(QByteArrayView texto) {
    return !texto.isEmpty() && std::all_of(texto.begin(), texto.end(), esTchar);
}

// Visible ASCII but "#": a fragment is never sent.
bool esDestino(QByteArrayView texto) {
    return texto.startsWith('/') && std::all_of(texto.begin(), texto.end(), [](char c) {
               const auto u = static_cast<unsigned char>(c);
               return u > 0x20 && u < 0x7f && c != '#';
           });
}

bool esValorEncabezado(QByteArrayView texto) {
    return std::all_of(texto.begin(), texto.end(), [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // fail; as written they pass, while CR, NUL and the other controls but tab are refused.
        const auto u = static_cast<unsigned char>(c);
        return c == '\t' || (u >= 0x20 && u != 0x7f);
    });
}

QByteArrayView sinBlancos(QByteArrayView texto) {
    while (!texto.isEmpty() && (texto.front() == ' ' || texto.front() == '\t'))
        texto = texto.sliced(1);
    while (!texto.isEmpty() && (texto.back() == ' ' || texto.back() == '\t'))
        texto.chop(1);
    return texto;
}

// Where the header section ends (past its blank line), or -1. A bare LF
// ends a line as well as CRLF does.
qsizetype finEncabezados(const QByteArray &buffer) {
    // This pattern starts at the LF that ends the last header line, so it also finds a blank CRLF
    // line after a bare LF. Whichever ending comes first wins, since the body may hold the other
    // one.
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    if (crlf < 0 && lf < 0)
        return -1;
    if (lf < 0 || (crlf >= 0 && crlf < lf))
        return crlf + 3;
    return lf + 2;
}

int valorHex(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<QString> decodificarComponente(QByteArrayView texto) {
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char c = texto[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the text, so "%4" at the end is refused. "%2B" gives 2 *
            // 16 + 11 = 43, a literal "+" that is not turned into a blank.
            const int alto = i + 2 < texto.size() ? valorHex(texto[i + 1]) : -1;
            const int bajo = alto < 0 ? -1 : valorHex(texto[i + 2]);
            if (bajo < 0)
                return std::nullopt;
            bytes += static_cast<char>(alto * 16 + bajo);
            i += 2;
        } else {
            bytes += c;
        }
    }
    // UTF-8 is checked once all bytes are joined: "%C3%B1" is one letter, though neither byte is
    // valid alone.
    return utf8Estricto(bytes);
}

} // namespace

std::optional<QString> utf8Estricto(QByteArrayView bytes) {
    // Stateless makes a sequence cut off at the end an error instead of being held for a next
    // call. The decoding happens on conversion to QString, so hasError() means something only
    // after the next line.
    QStringDecoder decodificador(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = decodificador.decode(bytes);
    if (decodificador.hasError())
        return std::nullopt;
    return texto;
}

std::optional<ParesFormulario> paresFormulario(QByteArrayView texto) {
    ParesFormulario pares;
    // inicio may equal the size: an empty text or a final "&" then yields an empty piece, which is
    // skipped like the one in "a&&b".
    for (qsizetype inicio = 0; inicio <= texto.size();) {
        qsizetype fin = texto.indexOf('&', inicio);
        if (fin < 0)
            fin = texto.size();
        const QByteArrayView par = texto.sliced(inicio, fin - inicio);
        inicio = fin + 1;
        if (par.isEmpty())
            continue;
        const qsizetype igual = par.indexOf('=');
        // Only the first "=" splits: "a=b=c" is "a" with "b=c", and "a" alone has an empty value.
        const auto nombre = decodificarComponente(igual < 0 ? par : par.first(igual));
        const auto valor = decodificarComponente(igual < 0 ? QByteArrayView() : par.sliced(igual + 1));
        if (!nombre || !valor)
            return std::nullopt;
        pares.append({*nombre, *valor});
    }
    return pares;
}

// Compares exactly, so `nombre` must be in lower case, as leerEncabezados stores the names. An
// empty result may also be a header sent without a value; cuantos tells the two apart.
QByteArray PeticionHttp::encabezado(QByteArrayView nombre) const {
    for (const auto &[n, v] : encabezados) {
        if (n == nombre)
            return v;
    }
    return {};
}

qsizetype PeticionHttp::cuantos(QByteArrayView nombre) const {
    return std::count_if(encabezados.begin(), encabezados.end(), [&](const auto &e) { return e.first == nombre; });
}

LectorPeticionHttp::Estado LectorPeticionHttp::rechazar(int status) {
    _rechazo = status;
    // The views held by leerEncabezados point into this buffer, so a caller there must return at
    // once after refusing.
    _buffer.clear();
    return _estado = Estado::rechazada;
}

LectorPeticionHttp::Estado LectorPeticionHttp::alimentar(QByteArrayView datos) {
    if (_estado == Estado::completa || _estado == Estado::rechazada)
        return _estado;
    _buffer.append(datos);
    if (_estado == Estado::leyendoEncabezados) {
        const qsizetype fin = finEncabezados(_buffer);
        // An unfinished section of exactly the limit may still wait for more; one byte over is
        // refused, so the buffer cannot grow without end.
        if (fin < 0)
            return _buffer.size() > _limites.encabezados ? rechazar(413) : _estado;
        if (fin > _limites.encabezados)
            return rechazar(413);
        // rechazar has already set the state and the status.
        if (!leerEncabezados(QByteArrayView(_buffer).first(fin)))
            return _estado;
        // What stays is the start of the body. Control goes on to the body check in the same call,
        // so a request without a body completes here and does not wait for more bytes.
        _buffer.remove(0, fin);
        _estado = Estado::leyendoCuerpo;
    }
    if (_buffer.size() >= _largoCuerpo) {
        _peticion.cuerpo = _buffer.first(_largoCuerpo);
        _buffer.clear();
        _estado = Estado::completa;
    }
    return _estado;
}

bool LectorPeticionHttp::leerEncabezados(QByteArrayView seccion) {
    QList<QByteArrayView> lineas;
    for (qsizetype inicio = 0; inicio < seccion.size();) {
        // The section ends in LF, so one is found for every line. Only one CR is cut; another left
        // in the line fails the checks below.
        const qsizetype fin = seccion.indexOf('\n', inicio);
        QByteArrayView linea = seccion.sliced(inicio, fin - inicio);
        if (linea.endsWith('\r'))
            linea.chop(1);
        lineas << linea;
        inicio = fin + 1;
    }
    // The last line is the blank one that ends the section.
    lineas.removeLast();
    if (lineas.isEmpty()) {
        rechazar(400);
        return false;
    }

    // Splits at each single blank and keeps empty parts, so two blanks in a row give four parts
    // and a 400.
    const QList<QByteArrayView> partes = [&] {
        QList<QByteArrayView> p;
        for (qsizetype inicio = 0;;) {
            const qsizetype espacio = lineas.front().indexOf(' ', inicio);
            p << lineas.front().sliced(inicio, (espacio < 0 ? lineas.front().size() : espacio) - inicio);
            if (espacio < 0)
                return p;
            inicio = espacio + 1;
        }
    }();
    if (partes.size() != 3 || !esToken(partes[0]) || !esDestino(partes[1])) {
        rechazar(400);
        return false;
    }
    const QByteArrayView version = partes[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        // Well-formed but other versions get 505, such as "HTTP/2.0"; "HTTP/2" or "http/1.1" gets
        // 400.
        const bool otraVersion = version.size() == 8 && version.startsWith("HTTP/") && version[6] == '.' &&
                                 std::isdigit(static_cast<unsigned char>(version[5])) &&
                                 std::isdigit(static_cast<unsigned char>(version[7]));
        rechazar(otraVersion ? 505 : 400);
        return false;
    }
    // Copies are needed here: alimentar removes the section from _buffer afterwards.
    _peticion.metodo = partes[0].toByteArray();
    _peticion.version = version.toByteArray();
    const qsizetype pregunta = partes[1].indexOf('?');
    _peticion.ruta = partes[1].first(pregunta < 0 ? partes[1].size() : pregunta).toByteArray();
    _peticion.query = pregunta < 0 ? QByteArray() : partes[1].sliced(pregunta + 1).toByteArray();

    for (qsizetype i = 1; i < lineas.size(); ++i) {
        const QByteArrayView linea = lineas[i];
        const qsizetype dosPuntos = linea.indexOf(':');
        // No continuation lines and no blank before the colon.
        if (dosPuntos < 0 || !esToken(linea.first(dosPuntos)) || !esValorEncabezado(linea.sliced(dosPuntos + 1))) {
            rechazar(400);
            return false;
        }
        _peticion.encabezados.append({linea.first(dosPuntos).toByteArray().toLower(),
                                      sinBlancos(linea.sliced(dosPuntos + 1)).toByteArray()});
    }

    // Two Host headers are refused in either version; none is accepted only for HTTP/1.0.
    const qsizetype hosts = _peticion.cuantos("host");
    if (hosts > 1 || (hosts == 0 && _peticion.version == "HTTP/1.1")) {
        rechazar(400);
        return false;
    }
    // Refused before any length is read, so Content-Length alone decides where the body ends.
    if (_peticion.tiene("transfer-encoding")) {
        rechazar(501);
        return false;
    }
    if (_peticion.tiene("expect") && _peticion.encabezado("expect").toLower() != "100-continue") {
        rechazar(417);
        return false;
    }
    // Null means no length seen yet, as an accepted value has at least one digit. Repeats must
    // match as text: "5" twice passes, "5" and "05" get 400.
    QByteArray largo;
    for (const auto &[nombre, valor] : _peticion.encabezados) {
        if (nombre != "content-length")
            continue;
        const bool digitos = !valor.isEmpty() && std::all_of(valor.begin(), valor.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (!digitos || (!largo.isNull() && valor != largo)) {
            rechazar(400);
            return false;
        }
        largo = valor;
    }
    if (!largo.isNull()) {
        // More digits than any allowed length has: too large, whatever it says.
        bool ok = false;
        // Past 12 digits `ok` stays false and the answer is 413, leading zeros counted; up to 12
        // digits fit in the integer.
        const qlonglong n = largo.size() > 12 ? -1 : largo.toLongLong(&ok);
        if (!ok || n > _limites.cuerpo) {
            rechazar(413);
            return false;
        }
        _largoCuerpo = static_cast<qsizetype>(n);
    }
    return true;
}

// False once the body came along with the headers, because the state is then already completa.
// HTTP/1.0 clients are never told to continue.
bool LectorPeticionHttp::esperaContinuar() const {
    return _estado == Estado::leyendoCuerpo && _peticion.version == "HTTP/1.1" &&
           _peticion.encabezado("expect").toLower() == "100-continue";
}

QByteArray textoEstadoHttp(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 501: return "Not Implemented";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}
