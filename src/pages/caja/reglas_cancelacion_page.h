#pragma once

// The cancellation and return rules of the pharmacy (the settings module
// "cancelaciones_devoluciones"): who may cancel or return, whether a reason
// is asked for, what a return does to stock and records, and the time limits.
// The cancellations page reads what is saved here. Only who may configure
// (an administrator, the owner or "puede_configuracion") sees and saves the
// rules; anyone else sees a lock screen.

#include "pages/ajustes/pagina_modulo.h"

#include <array>

namespace ajustes {
class CampoFormal;
class SwitchFormal;
} // namespace ajustes

class CancelacionesDevolucionesPage final : public ajustes::PaginaModulo {
    Q_OBJECT
public:
    explicit CancelacionesDevolucionesPage(QWidget *parent = nullptr);

    static inline const QString kModulo = QStringLiteral("cancelaciones_devoluciones");

    Json toJson() const override;

    // The switches in the module's order.
    const std::array<ajustes::SwitchFormal *, 7> &interruptores() const { return _interruptores; }
    ajustes::CampoFormal *campoHoras() const { return _horas; }
    ajustes::CampoFormal *campoDias() const { return _dias; }
    ajustes::CampoFormal *campoNota() const { return _nota; }
    // The lock screen, shown in place of the rules to a user without the right.
    QWidget *sinPermiso() const { return _sinPermiso; }

protected:
    void aplicar(const Json &datos) override;
    QString revisar() const override;

private:
    std::array<ajustes::SwitchFormal *, 7> _interruptores{};
    ajustes::CampoFormal *_horas;
    ajustes::CampoFormal *_dias;
    ajustes::CampoFormal *_nota;
    QWidget *_sinPermiso = nullptr;
};
