#pragma once

// The stack of pages of a window: pages are pushed on top of each other,
// replaced, or all replaced by one; the page on top is the one shown. A page
// that is closed is deleted, and whoever pushed it with pushAndWait gets the
// page's result (a null value when it closed without one).

#include "core/espera_unica.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

class QStackedLayout;

class PageHost final : public QWidget {
    Q_OBJECT
public:
    explicit PageHost(QWidget *parent = nullptr);
    ~PageHost() override;

    // The host a widget is shown in (its nearest ancestor host), or null.
    static PageHost *of(const QWidget *dentro);
    // Closes the page that holds `dentro` in its host; false when there is
    // none or it is the only page.
    static bool closePageOf(const QWidget *dentro, const QVariant &resultado = {});

    void push(QWidget *pagina);
    // Pushes `pagina` and completes with its result once it has closed.
    QCoro::Task<QVariant> pushAndWait(QWidget *pagina);
    // Shows `pagina` in place of the page on top, which closes.
    void replace(QWidget *pagina);
    // Leaves `pagina` as the only page; all the others close.
    void replaceAll(QWidget *pagina);
    // Closes the page on top; refused (false) for the last page.
    bool pop(const QVariant &resultado = {});
    // Closes `pagina` wherever it stands; refused for the last page.
    bool close(QWidget *pagina, const QVariant &resultado = {});

    QWidget *current() const;
    QList<QWidget *> pages() const;
    int count() const { return static_cast<int>(_entradas.size()); }

Q_SIGNALS:
    void currentChanged(QWidget *pagina);

private:
    struct Entrada {
        QPointer<QWidget> pagina;
        EsperaUnica<QVariant> cierre;
    };
    Entrada &agregar(QWidget *pagina);
    void quitar(qsizetype indice, const QVariant &resultado);
    void mostrarSuperior();
    qsizetype indiceDe(const QWidget *pagina) const;

    QStackedLayout *_pila;
    QList<Entrada> _entradas;
    QPointer<QWidget> _mostrada;
};
