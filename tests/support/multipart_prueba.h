#pragma once

// Reads back the parts of a multipart request the stand-in recorded: the
// tests check each part, the sample pharmacy takes the picture it was sent.

#include "support/stand_in_server.h"

#include <QByteArray>
#include <QList>

#include <optional>

struct Parte {
    QList<QByteArray> encabezados;
    QByteArray cuerpo;
    QByteArray encabezado(const QByteArray &nombre) const {
        for (const QByteArray &linea : encabezados) {
            if (linea.toLower().startsWith(nombre.toLower() + ':'))
                return linea.mid(nombre.size() + 1).trimmed();
        }
        return {};
    }
    // The value of `clave` in the Content-Disposition header ("name",
    // "filename"), empty when it has none.
    QByteArray disposicion(const QByteArray &clave) const {
        const QByteArray valor = encabezado("Content-Disposition");
        const QByteArray marca = "; " + clave + "=\"";
        const qsizetype i = valor.indexOf(marca);
        if (i < 0)
            return {};
        const qsizetype desde = i + marca.size();
        const qsizetype hasta = valor.indexOf('"', desde);
        return hasta < 0 ? QByteArray() : valor.mid(desde, hasta - desde);
    }
};

inline QList<Parte> partesMultipart(const RecordedRequest &r) {
    const QByteArray tipo = r.header("Content-Type");
    const qsizetype i = tipo.indexOf("boundary=");
    if (i < 0)
        return {};
    QByteArray limite = tipo.mid(i + 9);
    if (limite.startsWith('"'))
        limite = limite.mid(1, limite.size() - 2);
    QList<Parte> partes;
    const QByteArray separador = "--" + limite;
    QList<QByteArray> trozos;
    qsizetype desde = r.body.indexOf(separador);
    while (desde >= 0) {
        const qsizetype inicio = desde + separador.size();
        const qsizetype siguiente = r.body.indexOf(separador, inicio);
        if (siguiente < 0)
            break;
        trozos << r.body.mid(inicio, siguiente - inicio);
        desde = siguiente;
    }
    for (QByteArray trozo : trozos) {
        if (trozo.startsWith("\r\n"))
            trozo = trozo.mid(2);
        if (trozo.endsWith("\r\n"))
            trozo.chop(2);
        const qsizetype fin = trozo.indexOf("\r\n\r\n");
        Parte p;
        p.encabezados = trozo.left(fin).split('\n');
        for (QByteArray &linea : p.encabezados)
            linea = linea.trimmed();
        p.cuerpo = trozo.mid(fin + 4);
        partes << p;
    }
    return partes;
}

// The part named `campo`, if the request has one.
inline std::optional<Parte> parteMultipart(const RecordedRequest &r, const QByteArray &campo) {
    for (const Parte &p : partesMultipart(r))
        if (p.disposicion("name") == campo)
            return p;
    return std::nullopt;
}
