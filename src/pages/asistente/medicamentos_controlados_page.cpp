#include "pages/asistente/medicamentos_controlados_page.h"

#include "widgets/dashboard_kit.h"

#include <QVBoxLayout>

MedicamentosControladosPage::MedicamentosControladosPage(bool embebido, const Json &productos, const QString &busqueda,
                                                         QWidget *parent)
    : QWidget(parent), _embebido(embebido), _productos(productos), _busqueda(busqueda.trimmed()), _encabezado(nullptr) {
    setObjectName(QStringLiteral("medicamentosControladosPage"));
    _encabezado = dashboard::_sectionHeader(QStringLiteral("Catalogo de medicamentos"),
                                            QStringLiteral("Medicamentos de referencia y controlados."), textoBadge());
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(dashboard::_pageScroll({_encabezado}));
}

QString MedicamentosControladosPage::textoBadge() const {
    const qsizetype cuantos = _productos.is_array() ? static_cast<qsizetype>(_productos.size()) : 0;
    return QString::number(cuantos) + QStringLiteral(" productos");
}

void MedicamentosControladosPage::actualizar(const Json &productos, const QString &busqueda) {
    _productos = productos;
    _busqueda = busqueda.trimmed();
    if (auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing()))
        badge->etiqueta()->setTexto(textoBadge());
}

void MedicamentosControladosPage::actualizarBusqueda(const QString &busqueda) {
    _busqueda = busqueda.trimmed();
}
