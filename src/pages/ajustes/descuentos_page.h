#pragma once

// The discounts settings ("descuentos"): whether discounts are allowed,
// their limits, which kinds, and whether they need authorisation, a reason
// and a ticket line. While discounts are off the limits and the five rules
// are disabled (and keep their values).

#include "pages/ajustes/pagina_modulo.h"

namespace ajustes {

class CampoFormal;
class SwitchFormal;

class DescuentosPage final : public PaginaModulo {
    Q_OBJECT
public:
    explicit DescuentosPage(QWidget *parent = nullptr);

    Json toJson() const override;

protected:
    void aplicar(const Json &datos) override;
    QString revisar() const override;
    void refrescarVista() override;

private:
    SwitchFormal *_activos;
    CampoFormal *_maximo;
    CampoFormal *_monto;
    SwitchFormal *_porcentaje;
    SwitchFormal *_montoFijo;
    SwitchFormal *_requiereAdmin;
    SwitchFormal *_motivo;
    SwitchFormal *_ticket;
    CampoFormal *_nota;
};

} // namespace ajustes
