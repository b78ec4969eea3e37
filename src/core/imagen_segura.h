#pragma once

// Pictures from data the program does not control are read within limits:
// the reply's bytes, the picture's declared size before any pixel is
// decoded (for a GIF, also the screen its frames are painted on), what its
// decode holds at its peak (read off the picture's own headers: libjpeg's
// coefficients, a reader that decodes whole and scales after), a JPEG's
// scans, and the size it is decoded to. A picture whose file holds fewer
// pixels than it declares (a BMP's runs or rows, a JPEG scan cut short) is
// refused, so no pixel shown is one the file did not give. Only the
// formats these rules know are read. Pictures decode on
// aparte::carrilImagenes().

#include <QByteArray>
#include <QImage>
#include <QSize>

class QIODevice;

namespace imagen_segura {

// A reply past this is cut off.
inline constexpr qint64 kBytesMaximos = 4 * 1024 * 1024;
// A picture declaring more pixels than this is not decoded at all.
inline constexpr qint64 kPixelesMaximos = 4096LL * 4096;
// Longest side a picture is decoded to when no smaller one is asked for.
inline constexpr int kLadoMaximo = 1024;
// What the decode of one picture may hold at its peak, in MiB:
// kPixelesMaximos at four bytes a pixel; also every image reader's own
// allocation limit. A header that understates the size (an icon's entry, a
// GIF's first frame) cannot take the decode past it.
inline constexpr int kMegasDecodificacion = static_cast<int>(kPixelesMaximos * 4 / (1024 * 1024));

// The picture of `bytes`, scaled down (never up) so its longest side is at
// most `lado`; null when the bytes are no picture, its size cannot be read
// from its header, it declares more than kPixelesMaximos pixels, its
// decode would hold more than kMegasDecodificacion, it has more scans than
// a JPEG needs, or its file holds fewer pixels than it declares. Thread-safe.
QImage decodificar(const QByteArray &bytes, int lado = kLadoMaximo);
// The same, scaled down to fit in `caja` (each side at most kLadoMaximo).
QImage decodificar(const QByteArray &bytes, QSize caja);
// The same reading all of an open device, whatever its length: the caller
// bounds what it hands over (a file of a size it accepts, for one).
QImage leer(QIODevice &dispositivo, QSize caja);

} // namespace imagen_segura
