#pragma once

// Labels for text that comes from records: always plain text, wrapped up to a
// number of lines with an ellipsis on the last one, or shrunk to fit.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <utility>

class EtiquetaRecortada : public QWidget {
    Q_OBJECT
public:
    // maxLineas 0 wraps without limit.
    explicit EtiquetaRecortada(const QString &texto = QString(), int maxLineas = 1, QWidget *parent = nullptr);

    QString texto() const { return _texto; }
    void setTexto(const QString &texto);
    int maxLineas() const { return _maxLineas; }
    void setMaxLineas(int maxLineas);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    void setEstilo(int pixeles, QFont::Weight peso);
    void setAlineacion(Qt::Alignment alineacion);

    // What is drawn at the current width, and whether text was cut.
    QStringList lineasVisibles() const { return disponer(width(), font(), _maxLineas).lineas; }
    bool recortado() const { return disponer(width(), font(), _maxLineas).recortado; }

    // While the text is cut, its whole value as the tooltip (for values of
    // any length, such as an e-mail address); no tooltip while it fits.
    void setAyudaSiRecorta(bool activa);

    // The height this text needs at `ancho` with another font or line limit.
    int alturaCon(int ancho, const QFont &fuente, int maxLineas) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void ponerAyuda();

    struct Disposicion {
        QStringList lineas;
        bool recortado = false;
    };
    // Laid out again only for another text, width, font or line limit: a
    // layout pass asks the same few widths over and over.
    const Disposicion &disponer(int ancho, const QFont &fuente, int maxLineas) const;
    Disposicion medir(int ancho, const QFont &fuente, int maxLineas) const;
    void olvidarMedidas();

    struct Medida {
        int ancho;
        int maxLineas;
        QFont fuente;
        Disposicion disposicion;
    };
    mutable QList<Medida> _medidas; // the latest first
    mutable std::optional<std::pair<QFont, int>> _anchoNatural;

    QString _texto;
    int _maxLineas;
    QColor _color;
    Qt::Alignment _alineacion = Qt::AlignLeft;
    bool _ayudaSiRecorta = false;
};

// One line whose font shrinks until the text fits its width.
class TextoAjustado final : public QWidget {
    Q_OBJECT
public:
    explicit TextoAjustado(const QString &texto = QString(), QWidget *parent = nullptr);

    QString texto() const { return _texto; }
    void setTexto(const QString &texto);
    void setColor(const QColor &color);
    void setEstilo(int pixeles, QFont::Weight peso);
    // The factor the font is drawn at, 1 when the text fits.
    double escala() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _texto;
    QColor _color;
};

// A one-line plain-text label in the given size, weight and colour.
QLabel *etiquetaPlana(const QString &texto, int pixeles, QFont::Weight peso, const QColor &color,
                      QWidget *parent = nullptr);

// The same, wrapping to as many lines as it needs.
QLabel *etiquetaPlanaAjustada(const QString &texto, int pixeles, QFont::Weight peso, const QColor &color,
                              QWidget *parent = nullptr);

// A plain-text label in the widget's own font.
QLabel *etiquetaTextoPlano(const QString &texto, QWidget *parent = nullptr);

// Record text in the given size, weight and colour, up to `lineas` lines (0
// wraps without limit).
EtiquetaRecortada *etiquetaRecortada(const QString &texto, int lineas, int pixeles, QFont::Weight peso,
                                     const QColor &color, QWidget *parent = nullptr);
