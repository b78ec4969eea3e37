#pragma once

// PIN digests for tests: few iterations, except while a test that checks the
// digest's own form holds IteracionesReales, and a stored digest with one
// byte of its key changed.

#include "services/sesion/digest_pin.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

inline void usarPocasIteraciones() {
    DigestPin::_fijarIteracionesParaPruebas(DigestPin::kIteracionesMinimas);
}

class IteracionesReales final {
public:
    IteracionesReales() { DigestPin::_fijarIteracionesParaPruebas(DigestPin::kIteraciones); }
    ~IteracionesReales() { usarPocasIteraciones(); }
    IteracionesReales(const IteracionesReales &) = delete;
    IteracionesReales &operator=(const IteracionesReales &) = delete;
};

// `digest` with byte `indice` of its key flipped; a negative index counts
// from the end (-1 is the last byte).
inline QString conByteCambiado(const QString &digest, qsizetype indice) {
    QStringList partes = digest.split(QLatin1Char('$'));
    if (partes.size() != 4)
        return digest;
    QByteArray clave = QByteArray::fromBase64(partes.at(3).toLatin1());
    const qsizetype i = indice < 0 ? clave.size() + indice : indice;
    if (i < 0 || i >= clave.size())
        return digest;
    clave[i] = static_cast<char>(clave.at(i) ^ 0x01);
    partes[3] = QString::fromLatin1(clave.toBase64());
    return partes.join(QLatin1Char('$'));
}

// Rows "primer byte" and "ultimo byte" of an int column "indice": a compare
// that looked at only part of a digest passes one of them.
inline void filasDeUnByteCambiado() {
    QTest::addColumn<int>("indice");
    QTest::newRow("primer byte") << 0;
    QTest::newRow("ultimo byte") << -1;
}
