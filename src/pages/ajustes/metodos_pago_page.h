#pragma once

// The payment methods settings ("metodos_pago"): which methods are allowed,
// the outside terminal, the payment reference and its ticket line. No checks:
// every method may be switched off.

#include "pages/ajustes/pagina_modulo.h"

namespace ajustes {

class CampoFormal;
class SwitchFormal;

class MetodosPagoPage final : public PaginaModulo {
    Q_OBJECT
public:
    explicit MetodosPagoPage(QWidget *parent = nullptr);

    Json toJson() const override;

protected:
    void aplicar(const Json &datos) override;

private:
    struct Interruptor {
        const char *clave;
        bool respaldo;
        SwitchFormal *tile;
    };
    QList<Interruptor> _interruptores;
    CampoFormal *_terminal;
    CampoFormal *_nota;
};

} // namespace ajustes
