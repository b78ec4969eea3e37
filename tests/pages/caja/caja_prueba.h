#pragma once

// What the tests of the cash pages share: the stand-in behind the server
// routines, a window with a page host, the snack bar on display.

#include "support/gui/tablero_prueba.h"
#include "pages/venta/venta_prueba.h"
#include "widgets/page_host.h"
#include "widgets/snack_bar.h"

#include <QApplication>
#include <QPushButton>

#include <memory>

namespace cajaprueba {

// A host with a root page under `pagina`, shown.
inline std::unique_ptr<PageHost> enHost(QWidget *pagina, int ancho = 900, int alto = 900) {
    auto host = std::make_unique<PageHost>();
    host->push(new QWidget);
    host->push(pagina);
    host->resize(ancho, alto);
    host->show();
    QApplication::processEvents();
    return host;
}

inline QString snack(const QWidget *dentro) {
    const SnackBar *s = SnackBar::currentOn(dentro);
    return s ? s->texto() : QString();
}

inline QColor colorSnack(const QWidget *dentro) {
    const SnackBar *s = SnackBar::currentOn(dentro);
    return s ? s->fondo() : QColor();
}

inline void cerrarSnack(const QWidget *dentro) {
    if (SnackBar *s = SnackBar::currentOn(dentro))
        s->dismiss();
}

} // namespace cajaprueba
