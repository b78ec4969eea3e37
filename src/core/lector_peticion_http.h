#pragma once

// A strict reader of one HTTP/1.1 request from a peer that is not trusted.
// It takes the bytes as they arrive, holds the header section and the body
// to their limits, and says when the request is complete or which status
// refuses it. Only what a small endpoint needs: a body of a declared length,
// no transfer codings, no continuation lines.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

struct PeticionHttp {
    QByteArray metodo;
    QByteArray ruta;    // the target's path, as sent
    QByteArray query;   // after "?", as sent; empty when none
    QByteArray version; // "HTTP/1.1" or "HTTP/1.0"
    // Names in lower case, values without their surrounding blanks, in order.
    QList<std::pair<QByteArray, QByteArray>> encabezados;
    QByteArray cuerpo;

    // The first value under `nombre` (lower case); empty when absent.
    QByteArray encabezado(QByteArrayView nombre) const;
    qsizetype cuantos(QByteArrayView nombre) const;
    bool tiene(QByteArrayView nombre) const { return cuantos(nombre) > 0; }
};

class LectorPeticionHttp {
public:
    struct Limites {
        qsizetype encabezados = 8 * 1024; // request line and headers, blank line included
        qsizetype cuerpo = 4 * 1024;
    };

    enum class Estado { leyendoEncabezados, leyendoCuerpo, completa, rechazada };

    LectorPeticionHttp() : LectorPeticionHttp(Limites{}) {}
    explicit LectorPeticionHttp(Limites limites) : _limites(limites) {}

    // Bytes after a complete or refused request are ignored.
    Estado alimentar(QByteArrayView datos);

    Estado estado() const { return _estado; }
    // The status that refuses the request (400, 413, 417, 501, 505).
    int estadoRechazo() const { return _rechazo; }
    // Headers and, once complete, the body.
    const PeticionHttp &peticion() const { return _peticion; }
    // The client waits for "100 Continue" before it sends its body.
    bool esperaContinuar() const;

private:
    Estado rechazar(int status);
    bool leerEncabezados(QByteArrayView seccion);

    Limites _limites;
    Estado _estado = Estado::leyendoEncabezados;
    int _rechazo = 0;
    qsizetype _largoCuerpo = 0;
    QByteArray _buffer;
    PeticionHttp _peticion;
};

// "OK", "Not Found" and the like.
QByteArray textoEstadoHttp(int status);

// The bytes as UTF-8 text; none when they are not valid UTF-8.
std::optional<QString> utf8Estricto(QByteArrayView bytes);

// A query or form body by hand (QUrlQuery would read "+" as itself): pairs
// joined by "=" and separated by "&", "+" a blank, "%XX" a byte, every name
// and value valid UTF-8. None when any of them is not.
using ParesFormulario = QList<std::pair<QString, QString>>;
std::optional<ParesFormulario> paresFormulario(QByteArrayView texto);
