#pragma once

// The taxes settings ("impuestos"): whether sales apply a tax, its name and
// general rate, how prices and tickets treat it, and which product
// categories are taxed. The client only stores the module.

#include "pages/ajustes/pagina_modulo.h"

class QVBoxLayout;

namespace ajustes {

class CampoFormal;
class SwitchFormal;

class ImpuestosPage final : public PaginaModulo {
    Q_OBJECT
public:
    explicit ImpuestosPage(QWidget *parent = nullptr);

    Json toJson() const override;
    QCoro::Task<> cargarConfiguracion() { return cargar(); }
    QCoro::Task<> guardarConfiguracion() { return guardar(); }

    // The 18 categories of a new page: "categoria", "descripcion",
    // "gravado", "activo".
    static Json categoriasPorDefecto();
    // The categories of a stored value: a list of maps, those without a name
    // dropped; nullopt when the value is not a list. Throws when an element
    // is not a map.
    static std::optional<Json> _categoriasDesde(const Json &valor);

    const Json &categorias() const { return _categorias; }

protected:
    void aplicar(const Json &datos) override;
    QString revisar() const override;
    void refrescarVista() override;

private:
    void pintarCategorias();

    SwitchFormal *_aplicar;
    CampoFormal *_nombre;
    CampoFormal *_porcentaje;
    SwitchFormal *_preciosIncluyen;
    SwitchFormal *_exentos;
    SwitchFormal *_mostrarTicket;
    CampoFormal *_nota;
    QVBoxLayout *_filasCategorias = nullptr;
    Json _categorias;
};

} // namespace ajustes
