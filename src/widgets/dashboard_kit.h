#pragma once

// The view kit every dashboard section is built with: the scrolling section
// page, the section header, the data table, the metric grid, the responsive
// grid and split, the button pair, the amber notice, the avatar and the
// feedback snack bar. Each piece arranges itself by the width it gets.

#include "widgets/dashboard_panels.h"
#include "widgets/dashboard_piezas.h"
#include "widgets/disposicion_adaptable.h"
#include "widgets/tarjeta.h"

#include <QList>
#include <QScrollArea>
#include <QStringList>

#include <functional>

class QGridLayout;
class QVBoxLayout;

namespace dashboard {

// One metric of a metric grid.
struct MetricData {
    QString etiqueta;
    QString valor;
    iconos::Icono icono;
    QColor color;
    QString asset;
};

// The margin of a section page: 12 below 620 of width, 18 below 900, else 28.
int margenPagina(int ancho);

inline int _gridColumns(int maximoColumnas, double ancho, double minimoCelda) {
    return columnasCuadricula(maximoColumnas, ancho, minimoCelda);
}

// The header card of a section page. Below 620 of width it is compact (a
// 22-pixel title of up to six lines, the subtitle up to eight, the trailing
// piece on its own line under them); from 620 up the title is 28 pixels (up
// to four lines), the subtitle up to four and the trailing piece at the right.
class HeroPanel final : public Tarjeta {
    Q_OBJECT
public:
    HeroPanel(const QString &titulo, const QString &subtitulo, QWidget *trailing, QWidget *parent = nullptr);

    static constexpr int corteCompacto = 620;
    bool compacto() const { return width() < corteCompacto; }
    EtiquetaRecortada *titulo() const { return _titulo; }
    EtiquetaRecortada *subtitulo() const { return _subtitulo; }
    QWidget *trailing() const { return _trailing; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Medidas {
        QRect titulo, subtitulo, trailing;
        int alto = 0;
    };
    Medidas medir(int ancho) const;

    EtiquetaRecortada *_titulo;
    EtiquetaRecortada *_subtitulo;
    QWidget *_trailing;
};

// A section page: a vertical scrolling column of pieces with an even margin
// that follows the page's width.
class PaginaSeccion final : public QScrollArea {
    Q_OBJECT
public:
    // The strip the dashboard leaves under its sections for the assistant's
    // launcher, which floats over the bottom right corner.
    static constexpr int kEspacioAsistente = 84;

    explicit PaginaSeccion(const QList<QWidget *> &piezas, QWidget *parent = nullptr);
    void agregar(QWidget *pieza);
    QVBoxLayout *columna() const { return _columna; }
    int margen() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *_columna;
};

// A table with bold headings on a light grey row and one row per given row;
// where it is wider than its space its texts give way, down to a few
// letters, and only then it scrolls sideways, with its scroll bar always
// shown.
class TablaDatos final : public QWidget {
    Q_OBJECT
public:
    TablaDatos(const QStringList &titulos, const QList<QList<QWidget *>> &filas, QWidget *parent = nullptr);
    int filas() const { return _filas; }
    int columnas() const { return static_cast<int>(_titulos.size()); }
    QStringList titulos() const { return _titulos; }
    QWidget *celda(int fila, int columna) const; // fila 0 is the first data row
    DesplazableHorizontal *desplazable() const { return _desplazable; }

private:
    QStringList _titulos;
    int _filas = 0;
    QGridLayout *_rejilla;
    DesplazableHorizontal *_desplazable;
};

PaginaSeccion *_pageScroll(const QList<QWidget *> &piezas);
HeroPanel *_sectionHeader(const QString &titulo, const QString &subtitulo, const QString &badge);
// The table, or without rows the "Sin resultados" card.
QWidget *_dataTable(const QStringList &titulos, const QList<QList<QWidget *>> &filas);
QWidget *_responsiveGrid(const std::function<QWidget *(int)> &constructor, int cantidad, double aspecto,
                         double minimoCelda, double aspectoUnaColumna, int maximoColumnas = 4, int espacio = 14);
QWidget *_metricsInline(const QList<MetricData> &metricas);
QWidget *_responsiveSplit(QWidget *primero, QWidget *segundo, int corte = 760, int partePrimero = 1,
                          int parteSegundo = 1);
// Two buttons side by side in equal parts from 520 of width, else stacked.
QWidget *_buttonPair(QWidget *primero, QWidget *segundo);
// A full-width amber notice with the icon and the text.
QWidget *_alertaPc(const QString &texto, iconos::Icono icono);
AvatarUsuario *_avatarUsuarioPc(const QString &nombre, const QString &fotoPerfil, int radio = 20);
// Blank space of `alto` between pieces of a page.
QWidget *_espacio(int alto);

// Feedback at the bottom of the page's window for 4 seconds: red for an
// error, green otherwise.
void _snack(QWidget *pagina, const QString &mensaje, bool error = false);

} // namespace dashboard
