/*
 * Shows a fixed empty state in a formal page frame, saying that the search for sales to cancel or
 * return is not yet available on this PC; it reads no data.
 */
#include "pages/venta/cancelaciones_operacion_page.h"

#include "widgets/dashboard_kit.h"
#include "widgets/iconos.h"
#include "widgets/zq_formal_ui.h"

#include <QVBoxLayout>

CancelacionesOperacionPage::CancelacionesOperacionPage(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cancelacionesOperacionPage"));
    auto *vacio = new dashboard::EmptyState(iconos::devolucion, QStringLiteral("Cancelaciones y devoluciones"),
                                            QStringLiteral("La busqueda de ventas para cancelar o devolver todavia no "
                                                           "esta disponible en esta PC."));
    auto *pagina = new ZQFormalPage(QStringLiteral("Cancelaciones y devoluciones"), dashboard::_pageScroll({vacio}));
    // Zero margins let the frame fill the page, and adding it to this layout makes the page its
    // owner.
    auto *columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->addWidget(pagina);
}
