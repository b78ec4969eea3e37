#pragma once

// The frame of the pages pushed over the dashboard: a blue header band with
// the title, a back arrow or the logo and the page's actions; a faint logo
// behind the content; and a translucent card and a section title for their
// bodies. None of them holds state.

#include "widgets/texto_recortado.h"

#include <QFrame>
#include <QList>
#include <QMargins>
#include <QPixmap>

class QPushButton;
class QVBoxLayout;

// The faint logo, fitted in a square of `tamano`; it takes no pointer input,
// so whatever lies under it stays clickable.
class ZQLogoWatermark final : public QWidget {
    Q_OBJECT
public:
    explicit ZQLogoWatermark(double opacidad, int tamano = 420, Qt::Alignment alineacion = Qt::AlignCenter,
                             QWidget *parent = nullptr);
    double opacidad() const { return _opacidad; }
    // Where the logo is drawn in the current size.
    QRect areaLogo() const;

    // "assets/icons/boticel_logo_soft.png", else the logo drawn in code.
    static QPixmap logoSuave();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _opacidad;
    int _tamano;
    Qt::Alignment _alineacion;
};

// The blue header band: the back arrow (which closes the page it is on) or
// the logo, the title on one line with an ellipsis, and the actions.
class ZQFormalHeader final : public QWidget {
    Q_OBJECT
public:
    explicit ZQFormalHeader(const QString &titulo, const QList<QWidget *> &acciones = {}, bool mostrarVolver = true,
                            QWidget *parent = nullptr);

    EtiquetaRecortada *titulo() const { return _titulo; }
    QPushButton *botonVolver() const { return _volver; }
    QWidget *logo() const { return _logo; }
    QList<QWidget *> acciones() const { return _acciones; }

    // "assets/icons/boticel_logo_header.png", else the logo drawn in code.
    static QPixmap logoEncabezado();

Q_SIGNALS:
    // The back arrow was pressed; the page has already been asked to close.
    void volver();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    EtiquetaRecortada *_titulo;
    QPushButton *_volver = nullptr;
    QWidget *_logo = nullptr;
    QList<QWidget *> _acciones;
};

// A pushed page: the header over the body, on a very light background with
// the watermark behind everything.
class ZQFormalPage final : public QWidget {
    Q_OBJECT
public:
    ZQFormalPage(const QString &titulo, QWidget *contenido, const QList<QWidget *> &acciones = {},
                 bool mostrarVolver = true, QWidget *parent = nullptr);

    ZQFormalHeader *encabezado() const { return _encabezado; }
    QWidget *contenido() const { return _contenido; }
    ZQLogoWatermark *marcaDeAgua() const { return _marca; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ZQLogoWatermark *_marca;
    ZQFormalHeader *_encabezado;
    QWidget *_contenido;
};

// A translucent white card with rounded corners holding a column of pieces.
// (Widgets cannot blur what lies behind them; the card is translucent only.)
class ZQGlassCard final : public QFrame {
    Q_OBJECT
public:
    explicit ZQGlassCard(const QList<QWidget *> &contenido, int relleno = 18, const QMargins &margen = {},
                         QWidget *parent = nullptr);
    QVBoxLayout *columna() const { return _columna; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_columna;
    QMargins _margen;
};

// A large heavy title with a grey subtitle under it.
class ZQSectionTitle final : public QWidget {
    Q_OBJECT
public:
    ZQSectionTitle(const QString &titulo, const QString &subtitulo, QWidget *parent = nullptr);
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }

private:
    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
};
