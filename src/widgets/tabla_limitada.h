#pragma once

// A dashboard table that shows at most a fixed number of rows of a filtered
// list, from a model: a new filter replaces the model's rows (copies of at
// most `limite` records) and repaints; no widget is built per row, so a list
// of 50,000 records filters at the speed of its search. Cells are texts,
// bold texts, coloured pills, product pictures or painted icon buttons.

#include "core/json.h"
#include "widgets/iconos.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class ImagenRed;
class QStackedLayout;

namespace dashboard {

// An icon button of an actions cell.
struct AccionFila {
    QString id; // what accionActivada reports
    iconos::Icono icono;
    QColor color;
    QString texto; // tooltip and accessible name
};

struct ColumnaTabla {
    enum class Tipo { Texto, Negrita, Pill, Imagen, Acciones };
    QString titulo;
    Tipo tipo = Tipo::Texto;
    // Texto, Negrita, Pill: the text. Imagen: the picture's address.
    // Acciones: the text shown when the row has no buttons.
    std::function<QString(const Json &)> texto;
    std::function<QColor(const Json &)> color;               // Pill
    std::function<QList<AccionFila>(const Json &)> acciones; // Acciones
    int ancho = 120;                                         // minimum width
    // Imagen: the icon and its colour shown without a picture (a grey medicine by default).
    std::function<std::pair<iconos::Icono, QColor>(const Json &)> sinImagen;
    // 0: always shown. Otherwise the column gives way while the table is
    // narrower than its columns, lowest number first, so the last columns
    // stay in view instead of behind the horizontal scroll.
    int cedeEspacio = 0;
};

class ModeloTablaLimitada final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Rol { RolColor = Qt::UserRole + 1, RolDireccion };

    ModeloTablaLimitada(QList<ColumnaTabla> columnas, int limite, QObject *parent = nullptr);

    // The first `limite` records of `lista` at `posiciones`, in that order
    // (in the list's order without positions); non-records are skipped.
    void mostrar(const Json &lista, const std::optional<std::vector<std::size_t>> &posiciones = std::nullopt);

    int limite() const { return _limite; }
    const QList<ColumnaTabla> &columnas() const { return _columnas; }
    const Json &registro(int fila) const;
    QString texto(int fila, int columna) const;
    QList<AccionFila> acciones(int fila, int columna) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Celda {
        QString texto;
        QColor color;
        QList<AccionFila> acciones;
    };
    QList<ColumnaTabla> _columnas;
    int _limite;
    std::vector<Json> _registros;
    std::vector<std::vector<Celda>> _celdas;
};

// The table, as tall as its rows (the page around it scrolls), or the
// "Sin resultados" card when no row passes the filter.
class TablaLimitada final : public QWidget {
    Q_OBJECT
public:
    TablaLimitada(QList<ColumnaTabla> columnas, int limite, QWidget *parent = nullptr);

    ModeloTablaLimitada *modelo() const { return _modelo; }
    QTableView *vista() const { return _vista; }
    void mostrar(const Json &lista, const std::optional<std::vector<std::size_t>> &posiciones = std::nullopt);
    int filas() const { return _modelo->rowCount(); }
    bool vacia() const { return filas() == 0; }

    // Where button `indice` of an actions cell is, in the view's viewport.
    QRect rectAccion(int fila, int columna, int indice) const;

    static constexpr int altoFila = 62;

    // The width of the columns that never give way.
    int anchoImprescindible() const;

    // The picture of an address shown in an Imagen cell: null until loaded.
    QImage miniatura(const QString &direccion) const;
    bool miniaturaFallida(const QString &direccion) const;

Q_SIGNALS:
    // A row's button was pressed; `registro` is that row's record.
    void accionActivada(const QString &id, const Json &registro);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void ajustarAlto();
    void cederColumnas();
    void prepararMiniaturas();

    ModeloTablaLimitada *_modelo;
    QTableView *_vista;
    QStackedLayout *_pila;
    QWidget *_vacio;
    // One loader per picture of the rows shown (they keep no widget on screen).
    QHash<QString, QPointer<ImagenRed>> _miniaturas;
    friend class DelegadoTablaLimitada;
};

} // namespace dashboard
