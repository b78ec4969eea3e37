#pragma once

// The medicines reference catalogue: the base list shipped with the program
// joined with the entries the server's global catalogue has approved, kept to
// pharmacy items and cached for the life of the process. It is read-only and
// shares no id with the inventory; the controlled-medicines screen searches,
// filters and counts it.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// One reference medicine. Every text is present (empty when the source has
// nothing).
struct CatalogoMedicamento {
    QString id;
    QString grupo;
    QString nombre;
    QString sustancia;
    QString concentracion;
    QString forma;
    QString via;
    QString categoria;
    QString subcategoria;
    bool requiereReceta = false;
    bool controlado = false;
    QString fraccion; // as the source writes it, e.g. "IV / receta - validar"
    QString tipo;
    QString descripcion;
    QString palabrasClave;
    QString nombresComerciales;
    QString fuente;
    QString estadoRevision;
    QString nombreGlobal;
    QString laboratorio;
    QString imagenUrl; // absolute; empty without a picture
    QString origen;    // "base" or "global"

    // An entry of the base asset's "medicamentos" list.
    static CatalogoMedicamento fromJson(const Json &mapa);
    // An entry of the global catalogue's "productos" list.
    static CatalogoMedicamento fromGlobal(const Json &mapa);

    // `nombre`, else `sustancia`, else `id`.
    QString nombrePrincipal() const;
    // The Roman fraction named in `fraccion` ("I" to "VI"). When none is, "VI"
    // for a free-sale entry and fraccionPorValidar for a controlled or
    // prescription one, which is never free sale.
    QString fraccionCorta() const;
    static inline const QString fraccionPorValidar = QStringLiteral("Validar");
    // The review state in words ("Global Sin Foto Aprobada"); "Pendiente" when unset.
    QString estadoLabel() const;
    // Whether the entry belongs under a category chip of the screen; a label
    // the catalogue does not know keeps every entry.
    bool coincideCategoria(const QString &categoria) const;

    friend bool operator==(const CatalogoMedicamento &, const CatalogoMedicamento &) = default;
};

using ListaCatalogo = QList<CatalogoMedicamento>;

class CatalogoMedicamentosService final {
public:
    CatalogoMedicamentosService() = delete;

    static constexpr const char *rutaBase = "assets/data/catalogo_boticel_base.json";
    // The largest global reply read: some hundred times what 300 entries take.
    static constexpr qint64 limiteCuerpoGlobal = qint64(8) * 1024 * 1024;

    // The global entries, then the base entries, that are pharmacy items.
    // Built once per process: a failed global request is not repeated. A call
    // made while the first load runs waits for it.
    static QCoro::Task<ListaCatalogo> cargarBoticel();
    // Why the global entries are missing from the combined list, for the
    // user; empty when they came or when nothing needs telling.
    static QString avisoCatalogo();
    static QString avisoGlobalDemasiadoGrande();
    // The base asset's entries; the two built-in entries when it cannot be read.
    static QCoro::Task<ListaCatalogo> cargarBase();
    // The server's approved global entries; empty on any failure, a reply
    // past limiteCuerpoGlobal included.
    static QCoro::Task<ListaCatalogo> cargarGlobalAprobado();

    static QString normalizar(const QString &texto);
    static bool _esSi(const QString &texto);
    // The text names an antibiotic-type medicine.
    static bool requiereRecetaSanitaria(const QString &texto);
    static bool _esProductoFarmacia(const CatalogoMedicamento &entrada);

    // The entries matching the search text, the category chip and the
    // fraction ("Todas" for any), sorted by name.
    static ListaCatalogo filtrar(const ListaCatalogo &entradas, const QString &busqueda, const QString &categoria,
                                 const QString &fraccion);
    static int _compararPorNombre(const CatalogoMedicamento &a, const CatalogoMedicamento &b);
    static int contarControlados(const ListaCatalogo &entradas);
    static int contarRequierenReceta(const ListaCatalogo &entradas);
    // The rule of the "Venta libre" chip: neither a prescription nor controlled.
    static int contarVentaLibre(const ListaCatalogo &entradas);

    static const ListaCatalogo &_basePorDefecto();

    // Test-only: where the base list is read from instead of the shipped
    // asset (empty restores it), and empty caches (no load running) as at start.
    static void _fijarRutaBase(const QString &ruta);
    static void _vaciarCaches();
};
