#pragma once

// Layouts that arrange their pieces by the width they are given: a row that
// becomes a column below a breakpoint, and a grid whose column count follows
// the width. Heights follow the content (height-for-width), so they sit in a
// scrolling page without scrolling themselves.

#include <QLayout>

#include <QList>
#include <QScrollArea>
#include <functional>

// The whole number of minimum cells that fit in `ancho`, between 1 and
// `maximo`; 1 when there is no width.
int columnasCuadricula(int maximo, double ancho, double minimoCelda);

class FilaAdaptable final : public QLayout {
    Q_OBJECT
public:
    // From `corte` of width up the pieces stand in one row, below it in a column.
    explicit FilaAdaptable(int corte, QWidget *parent = nullptr);
    ~FilaAdaptable() override;

    // `parte` is the piece's share of the free width in a row (0: its natural
    // width). In a column a piece fills the width unless `enColumna` holds a
    // horizontal alignment, which keeps its natural width there.
    void agregar(QWidget *pieza, int parte = 0, Qt::Alignment enColumna = {});
    void setEspacios(int enFila, int enColumna);
    // Vertical placement of the pieces of a row (top or centre).
    void setAlineacionFila(Qt::Alignment alineacion);

    int corte() const { return _corte; }
    void setCorte(int corte) {
        _corte = corte;
        invalidate();
    }
    bool enFila() const { return geometry().width() >= _corte; }

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(_elementos.size()); }
    QLayoutItem *itemAt(int indice) const override;
    QLayoutItem *takeAt(int indice) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &area) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    struct Elemento {
        QLayoutItem *item;
        int parte;
        Qt::Alignment enColumna;
    };
    // Geometries of the items inside `area` (its height is ignored); the
    // height used is returned through `alto`.
    QList<QRect> disponer(const QRect &area, int *alto) const;

    QList<Elemento> _elementos;
    int _corte;
    int _espacioFila = 18;
    int _espacioColumna = 18;
    Qt::Alignment _alineacionFila = Qt::AlignTop;
};

// A layout that keeps its items in one list and owns them.
class DisposicionDeLista : public QLayout {
public:
    using QLayout::QLayout;
    ~DisposicionDeLista() override;

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem *itemAt(int indice) const override;
    QLayoutItem *takeAt(int indice) override;

protected:
    QList<QLayoutItem *> _items;
};

class CuadriculaAdaptable final : public DisposicionDeLista {
    Q_OBJECT
public:
    struct Medidas {
        double aspecto = 1.0;           // width / height of a cell
        double minimoCelda = 200;       // narrowest cell before a column is dropped
        double aspectoUnaColumna = 1.0; // with a single column
        int maximoColumnas = 4;
        int espacio = 14;
        // When set, the number of columns at a width, instead of the rule
        // above; and the width sizeHint() asks for.
        std::function<int(int ancho)> columnas;
        int anchoPreferido = 0;
    };
    explicit CuadriculaAdaptable(Medidas medidas, QWidget *parent = nullptr);
    ~CuadriculaAdaptable() override;

    int columnas() const;

    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &area) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    Medidas _m;
};

// A piece at its natural width that scrolls sideways when it is wider than
// the space it gets; as tall as the piece, plus the scroll bar when one shows.
class DesplazableHorizontal final : public QScrollArea {
    Q_OBJECT
public:
    explicit DesplazableHorizontal(QWidget *contenido, Qt::ScrollBarPolicy barra = Qt::ScrollBarAsNeeded,
                                   QWidget *parent = nullptr);

    // Starts (and stays, while it has not been scrolled) at the right end.
    void setDesdeDerecha(bool desdeDerecha);
    // The piece narrows down to its minimum before it scrolls (a table
    // whose texts give way, so its last column stays in view).
    void setComprimible(bool comprimible);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *event) override;

private:
    bool necesitaBarra(int ancho) const;
    void fijarAnchoNatural();
    bool _desdeDerecha = false;
    bool _comprimible = false;
};
