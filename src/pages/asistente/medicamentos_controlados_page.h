#pragma once

// The controlled-medicines screen of the catalogue section: the medicines
// reference catalogue with its metric cards, category and fraction filters, a
// paged table with a detail dialog, and the pending-validation, fraction,
// information and regulations panels. Inside the dashboard (`embebido`) it is
// given the loaded inventory and the top-bar search as its query, and is
// handed them again when they change. It sends nothing and changes no data.

#include "core/json.h"
#include "services/medicamentos/catalogo_medicamentos_service.h"
#include "services/medicamentos/controlados_metricas.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <vector>

class FilaAdaptable;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dashboard {
class TablaLimitada;
}

class MedicamentosControladosPage final : public QWidget {
    Q_OBJECT
public:
    enum class Disposicion { Ancha, Media, Angosta };

    MedicamentosControladosPage(bool embebido, const Json &productos, const QString &busqueda,
                                QWidget *parent = nullptr);
    // Reads the products where they are, without a copy of them: `productos`
    // outlives the page, and actualizar is called with it after each change.
    MedicamentosControladosPage(bool embebido, const Json *productos, const QString &busqueda,
                                QWidget *parent = nullptr);

    // `productos` is copied unless it is the list the page already reads.
    void actualizar(const Json &productos, const QString &busqueda);
    // The query alone, for a change that left the products as they were.
    void actualizarBusqueda(const QString &busqueda);
    // Where the pending products of `lista` were already worked out (the
    // dashboard's derived data, made on the pool): used while the page
    // reads `lista`, instead of a pass over every product at each rebuild.
    void usarPendientesDe(const Json *lista, std::function<std::vector<std::size_t>()> pendientes);

    bool embebido() const { return _embebido; }
    const Json &productos() const { return *_productos; }
    QString busqueda() const { return _busqueda; }

    static constexpr int filasPorPagina = 12;
    static const QStringList &categorias();
    static const QStringList &fracciones();
    // Wide from 1020 of width, medium from 720, else narrow.
    static Disposicion disposicionPara(int ancho);

    bool cargando() const { return !_cargado; }
    const ListaCatalogo &catalogo() const { return _catalogo; }
    const ListaCatalogo &filtrados() const { return _filtrados; }
    const ControladosMetrics &metricas() const { return _metricas; }
    QString categoriaSeleccionada() const { return _categoria; }
    QString fraccionSeleccionada() const { return _fraccion; }
    int paginaActual() const { return _pagina; }
    int paginaMostrada() const { return _paginaMostrada; }
    int paginas() const { return _paginas; }
    Disposicion disposicion() const { return _disposicion; }
    dashboard::TablaLimitada *tabla() const { return _tabla; }

    // What approving or rejecting a pending product tells: not recorded.
    static QString textoDecisionPendiente();

    void elegirCategoria(const QString &categoria);
    void elegirFraccion(const QString &fraccion);
    void irAPagina(int pagina);
    QCoro::Task<> verMedicamento(CatalogoMedicamento entrada);

Q_SIGNALS:
    // The catalogue arrived and the screen shows it.
    void catalogoListo();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QCoro::Task<> cargar();
    void construirCuerpo();
    void reconstruir();
    void aplicarDisposicion();
    void reconstruirMetricas();
    void reconstruirFiltros();
    void reconstruirListado();
    void reconstruirPaginador(int total, int filas, int inicio);
    void reconstruirColumnaDerecha();
    void _showSnack(const QString &texto);
    void _showActionSnack();
    QCoro::Task<> _mostrarPendientesIa();
    QCoro::Task<> _mostrarNormativaCompleta();
    QCoro::Task<> _mostrarLeyGeneral();
    QWidget *construirTitulo();
    QWidget *construirListado();

    void construir();

    bool _embebido;
    Json _propios;                      // a copy given to the page
    const Json *_productos = &_propios; // the products read
    const Json *_listaDePendientes = nullptr;
    std::function<std::vector<std::size_t>()> _pendientesDe;
    QString _busqueda;
    bool _cargado = false;
    ListaCatalogo _catalogo;
    QString _categoria = QStringLiteral("Todos");
    QString _fraccion = QStringLiteral("Todas");
    int _pagina = 0;

    ListaCatalogo _filtrados;
    ListaCatalogo _filasPagina;
    ControladosMetrics _metricas;
    int _paginaMostrada = 0;
    int _paginas = 1;
    Disposicion _disposicion = Disposicion::Angosta;

    QScrollArea *_desplazable = nullptr;
    QVBoxLayout *_columna = nullptr;
    QWidget *_iconoTitulo = nullptr;
    QWidget *_cargandoPanel = nullptr;
    QWidget *_cuerpo = nullptr;
    QVBoxLayout *_metricasCaja = nullptr;
    QList<QPushButton *> _chips;
    QList<QPushButton *> _botonesFraccion;
    QLabel *_etiquetaFiltrados = nullptr;
    dashboard::TablaLimitada *_tabla = nullptr;
    QWidget *_vacio = nullptr;
    QLabel *_mostrando = nullptr;
    QWidget *_paginador = nullptr;
    QVBoxLayout *_columnaDerecha = nullptr;
    FilaAdaptable *_filaTabla = nullptr;
    FilaAdaptable *_filaInferior = nullptr;
};
