/*
 * Turns changes of the page state into refreshes of a section. The base class drops changes to
 * parts the section doesn't show and holds the rest back while one of its own drop-downs is open;
 * eventFilter notices the list closing and delivers the held parts in one refresh.
 * SeccionProvisional is the simplest user: its refresh rewrites the badge in the header and
 * rebuilds nothing.
 */
#include "pages/dashboard/seccion.h"

#include "core/lectores.h"
#include "pages/dashboard/pc_dashboard_page.h"
#include "pages/dashboard/state.h"
#include "widgets/dashboard_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

PcDashboardSeccion::PcDashboardSeccion(PcDashboardPage &pagina, QWidget *parent) : QWidget(parent), _pagina(pagina) {
    connect(&pagina.estado(), &PcDashboardPageState::cambio, this, [this](PcDashboardPageState::Partes partes) {
        if (!(partes & _partes))
            return;
        // A rebuild would close a drop-down the user has open: the change
        // waits until the list closes.
        if (QWidget *lista = listaAbierta()) {
            // Parts add up over several changes, and the filter is installed once per popup,
            // however many changes arrive meanwhile.
            _aplazadas |= partes;
            if (_listaVigilada != lista) {
                _listaVigilada = lista;
                lista->installEventFilter(this);
            }
            return;
        }
        _aplazadas = {};
        _cambiadas = partes;
        refrescar();
    });
}

// The popup of a QComboBox is a child of the combo, so its parent tells whose list it is. Menus
// and the drop-downs of other widgets give null and don't delay a refresh.
QWidget *PcDashboardSeccion::listaAbierta() const {
    QWidget *emergente = QApplication::activePopupWidget();
    const auto *lista = emergente ? qobject_cast<QComboBox *>(emergente->parentWidget()) : nullptr;
    return lista && isAncestorOf(lista) ? emergente : nullptr;
}

bool PcDashboardSeccion::eventFilter(QObject *objeto, QEvent *evento) {
    if (evento->type() == QEvent::Hide && objeto == _listaVigilada) {
        objeto->removeEventFilter(this);
        _listaVigilada = nullptr;
        // After the list has finished closing (and its choice has been
        // handled, which may itself have refreshed the section).
        QTimer::singleShot(0, this, [this] {
            if (!_aplazadas || listaAbierta())
                return;
            // The held set is emptied before refrescar runs, so parts held during that refresh
            // start a new set.
            _cambiadas = std::exchange(_aplazadas, {});
            refrescar();
        });
    }
    return QWidget::eventFilter(objeto, evento);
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

// The inventory is counted by its derived data; other lists are filtered here and count as 0
// unless the result is an array.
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
    // The badge is found through the header, and the cast gives null if another kind of widget
    // sits there.
    const auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing());
    return badge ? badge->etiqueta()->texto() : QString();
}

void SeccionProvisional::refrescar() {
    if (auto *badge = qobject_cast<dashboard::BigBadge *>(_encabezado->trailing()))
        badge->etiqueta()->setTexto(badgeActual());
}
