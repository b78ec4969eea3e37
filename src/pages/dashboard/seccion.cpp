#include "pages/dashboard/seccion.h"

#include "core/lectores.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "widgets/dashboard_kit.h"

#include <QVBoxLayout>

PcDashboardSeccion::PcDashboardSeccion(PcDashboardPage &pagina, QWidget *parent) : QWidget(parent), _pagina(pagina) {
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (!(partes & _partes))
            return;
        _cambiadas = partes;
        refrescar();
    });
}

PcDashboardPageState &PcDashboardSeccion::estado() const {
    return _pagina.estado();
}

SeccionProvisional::SeccionProvisional(PcDashboardPage &pagina, Forma forma, QWidget *parent)
    : PcDashboardSeccion(pagina, parent), _forma(std::move(forma)), _encabezado(nullptr) {
    _encabezado = dashboard::_sectionHeader(_forma.titulo, _forma.subtitulo, badgeActual());
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(dashboard::_pageScroll({_encabezado}));
}

QString SeccionProvisional::badgeActual() const {
    if (!_forma.lista)
        return _forma.badgeFijo;
    qsizetype cuantos = 0;
    if (_forma.lista == &PcDashboardPageState::productosInventario) {
        cuantos = estado().inventarioDerivado().contar(estado().busquedaGlobal);
    } else {
        const Json visibles = lectores::_filtrar(estado().*_forma.lista, estado().busquedaGlobal);
        cuantos = visibles.is_array() ? static_cast<qsizetype>(visibles.size()) : 0;
    }
    return QString::number(cuantos) + QLatin1Char(' ') + _forma.nombreRegistros;
}

QString SeccionProvisional::textoBadge() const {
    const auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing());
    return badge ? badge->etiqueta()->texto() : QString();
}

void SeccionProvisional::refrescar() {
    if (auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing()))
        badge->etiqueta()->setTexto(badgeActual());
}
