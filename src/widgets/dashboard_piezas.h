#pragma once

// The small display pieces of the dashboard's sections: badges, status pills,
// table texts, label-and-value boxes, activity rows, product thumbnails and
// the user's avatar. They show what they are given and keep no state.

#include "widgets/iconos.h"
#include "widgets/tarjeta.h"
#include "widgets/texto_recortado.h"

#include <QColor>
#include <QFrame>
#include <QString>

#include <optional>

class ImagenRed;
class QLabel;

namespace dashboard {

// What an activity row shows; `asset` is an optional picture path.
struct Activity {
    QString titulo;
    QString subtitulo;
    iconos::Icono icono;
    QColor color;
    QString asset;
};

// An icon on a tinted square (or circle when `radio` is half the size); the
// tinted shape alone without an icon.
class InsigniaIcono final : public QWidget {
    Q_OBJECT
public:
    InsigniaIcono(std::optional<iconos::Icono> icono, const QColor &colorIcono, const QColor &fondo, int tamano,
                  int radio, QWidget *parent = nullptr);
    std::optional<iconos::Icono> icono() const { return _icono; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<iconos::Icono> _icono;
    QColor _colorIcono;
    QColor _fondo;
    int _radio;
};

// The header badge: blue bold text on a pale blue box, one line, at most 260 wide.
class BigBadge final : public QFrame {
    Q_OBJECT
public:
    explicit BigBadge(const QString &texto, QWidget *parent = nullptr);
    EtiquetaRecortada *etiqueta() const { return _texto; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EtiquetaRecortada *_texto;
};

// A rounded pill with the text in the status colour, at most 180 wide.
class StatusPill final : public QFrame {
    Q_OBJECT
public:
    StatusPill(const QString &texto, const QColor &color, QWidget *parent = nullptr);
    EtiquetaRecortada *etiqueta() const { return _texto; }
    QColor color() const { return _color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EtiquetaRecortada *_texto;
    QColor _color;
};

// A table cell text: at most two lines, at most 240 wide; bold is darker.
class TableText final : public EtiquetaRecortada {
    Q_OBJECT
public:
    explicit TableText(const QString &texto, bool negrita = false, QWidget *parent = nullptr);
};

// A grey label in a 130-wide column and the bold value in the rest.
class InfoRow final : public QWidget {
    Q_OBJECT
public:
    InfoRow(const QString &etiqueta, const QString &valor, QWidget *parent = nullptr);
    EtiquetaRecortada *valor() const { return _valor; }

private:
    EtiquetaRecortada *_valor;
};

// A 220-wide box: the icon in blue, a small grey label above the bold value.
class InfoPill final : public Tarjeta {
    Q_OBJECT
public:
    InfoPill(iconos::Icono icono, const QString &etiqueta, const QString &valor, QWidget *parent = nullptr);
    EtiquetaRecortada *valor() const { return _valor; }

private:
    EtiquetaRecortada *_valor;
};

// A light row: the activity's picture (46 by 46) or a round badge with its
// icon, the bold title (one line) above the grey subtitle (two lines).
class ActivityRow final : public Tarjeta {
    Q_OBJECT
public:
    explicit ActivityRow(const Activity &actividad, QWidget *parent = nullptr);
    bool muestraAsset() const { return _conAsset; }
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }

private:
    bool _conAsset = false;
    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
};

// Activity rows stacked 10 apart.
QWidget *filasActividad(const QList<Activity> &actividades, QWidget *parent = nullptr);

// The product picture, 46 by 46 with rounded corners; a round placeholder
// with a medicine icon without a source (fuente_foto::fuenteFoto), a
// broken-picture one when the picture cannot be loaded.
class ProductThumb final : public QWidget {
    Q_OBJECT
public:
    enum class Vista { SinImagen, Imagen, ImagenRota };
    explicit ProductThumb(const QString &direccion, QWidget *parent = nullptr);
    // The picture at `direccion` in place of the one shown: a card showing
    // another product keeps its thumbnail (a new one shown would lay out
    // the whole window again).
    void mostrar(const QString &direccion);
    Vista vista() const { return _vista; }
    ImagenRed *imagen() const { return _imagen; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Vista _vista = Vista::SinImagen;
    ImagenRed *_imagen = nullptr;
};

// The user's round avatar: the profile photo when there is one
// (fuente_foto::fuenteFoto), else the first letter of the name in upper case
// ("A" for no name).
class AvatarUsuario final : public QWidget {
    Q_OBJECT
public:
    AvatarUsuario(const QString &nombre, const QString &fotoPerfil, int radio = 20, QWidget *parent = nullptr);
    QString inicial() const { return _inicial; }
    bool muestraFoto() const;
    ImagenRed *imagen() const { return _imagen; }

    // Where the photo is loaded from; empty when there is none to load.
    static QUrl fuenteFoto(const QString &fotoPerfil);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _inicial;
    ImagenRed *_imagen = nullptr;
};

} // namespace dashboard
