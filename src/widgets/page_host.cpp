/*
 * Keeps the pages in order in _entradas, the last one being the top, beside a stacked layout that
 * does the showing. Pages enter through agregar and leave through quitar, or through the destroyed
 * handler when something else deletes them; mostrarSuperior then brings the new top into view.
 * Each entry carries a completion that receives the page's result, which is what pushAndWait waits
 * on.
 */
#include "widgets/page_host.h"

#include <QStackedLayout>

PageHost::PageHost(QWidget *parent) : QWidget(parent), _pila(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("pageHost"));
    _pila->setContentsMargins(0, 0, 0, 0);
}

PageHost::~PageHost() {
    // Waiters learn that their pages are gone; they resume from the event
    // loop, after the pages (children of this host) have been deleted.
    for (Entrada &entrada : _entradas) {
        // The base destructor deletes the pages after _entradas is gone; a handler still connected
        // would then use a dead list.
        if (entrada.pagina)
            entrada.pagina->disconnect(this);
        entrada.cierre.completar(QVariant());
    }
}

PageHost *PageHost::of(const QWidget *dentro) {
    // The search starts at the parent, so a host passed in finds the host around it, not itself.
    for (QWidget *w = dentro ? dentro->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *host = qobject_cast<PageHost *>(w))
            return host;
    return nullptr;
}

bool PageHost::closePageOf(const QWidget *dentro, const QVariant &resultado) {
    for (const QWidget *w = dentro; w; w = w->parentWidget()) {
        auto *host = qobject_cast<PageHost *>(w->parentWidget());
        // Starting at `dentro` itself lets a page pass its own pointer. The nearest host that
        // lists the page decides: if it refuses, no outer host is tried.
        if (host && host->indiceDe(w) >= 0)
            return host->close(const_cast<QWidget *>(w), resultado);
    }
    return false;
}

qsizetype PageHost::indiceDe(const QWidget *pagina) const {
    for (qsizetype i = 0; i < _entradas.size(); ++i)
        if (_entradas[i].pagina == pagina)
            return i;
    return -1;
}

PageHost::Entrada &PageHost::agregar(QWidget *pagina) {
    // A page paints its whole area: nothing of the page beneath, or of what
    // was drawn there before, shows through a part it leaves unpainted.
    pagina->setAutoFillBackground(true);
    _entradas.append(Entrada{pagina, {}});
    _pila->addWidget(pagina);
    // A page deleted by someone else closes without a result.
    connect(pagina, &QObject::destroyed, this, [this](QObject *objeto) {
        for (qsizetype i = 0; i < _entradas.size(); ++i) {
            // QPointers are cleared before destroyed is emitted, so the null test is normally the
            // one that finds the entry.
            if (_entradas[i].pagina.isNull() || _entradas[i].pagina == objeto) {
                Entrada entrada = _entradas.takeAt(i);
                entrada.cierre.completar(QVariant());
                mostrarSuperior();
                return;
            }
        }
    });
    return _entradas.last();
}

void PageHost::push(QWidget *pagina) {
    if (!pagina || indiceDe(pagina) >= 0)
        return;
    agregar(pagina);
    mostrarSuperior();
}

QCoro::Task<QVariant> PageHost::pushAndWait(QWidget *pagina) {
    if (!pagina || indiceDe(pagina) >= 0)
        co_return QVariant();
    // Taken before mostrarSuperior, whose signal may lead to a change in _entradas and leave the
    // reference from agregar dangling.
    EsperaUnica<QVariant> cierre = agregar(pagina).cierre;
    mostrarSuperior();
    co_return co_await cierre;
}

void PageHost::replace(QWidget *pagina) {
    if (!pagina || indiceDe(pagina) >= 0)
        return;
    // The new page is appended and shown before the old one goes, so the page beneath never comes
    // up in between. With A, B and a new C, `anterior` is 1: B is removed and A, C remain.
    const qsizetype anterior = _entradas.size() - 1;
    agregar(pagina);
    mostrarSuperior();
    if (anterior >= 0)
        quitar(anterior, QVariant());
}

void PageHost::replaceAll(QWidget *pagina) {
    if (!pagina || indiceDe(pagina) >= 0)
        return;
    agregar(pagina);
    mostrarSuperior();
    // The entry just under the new page goes each time: A, B, C, N closes C, then B, then A.
    while (_entradas.size() > 1)
        quitar(_entradas.size() - 2, QVariant());
}

bool PageHost::pop(const QVariant &resultado) {
    if (_entradas.size() <= 1)
        return false;
    quitar(_entradas.size() - 1, resultado);
    return true;
}

bool PageHost::close(QWidget *pagina, const QVariant &resultado) {
    const qsizetype indice = indiceDe(pagina);
    if (indice < 0 || _entradas.size() <= 1)
        return false;
    quitar(indice, resultado);
    return true;
}

void PageHost::quitar(qsizetype indice, const QVariant &resultado) {
    // The entry leaves the list first, so mostrarSuperior already sees the new top. Disconnecting
    // keeps the later deletion from reaching the destroyed handler. The result is delivered last,
    // once the host is consistent again.
    Entrada entrada = _entradas.takeAt(indice);
    if (QWidget *pagina = entrada.pagina) {
        pagina->disconnect(this);
        _pila->removeWidget(pagina);
        pagina->hide();
        pagina->deleteLater();
    }
    mostrarSuperior();
    entrada.cierre.completar(resultado);
}

void PageHost::mostrarSuperior() {
    QWidget *superior = current();
    // Closing a page under the top changes nothing on screen, so the focus stays put and no signal
    // is sent.
    if (!superior || superior == _mostrada)
        return;
    _mostrada = superior;
    _pila->setCurrentWidget(superior);
    superior->setFocus();
    Q_EMIT currentChanged(superior);
}

QWidget *PageHost::current() const {
    return _entradas.isEmpty() ? nullptr : _entradas.last().pagina.data();
}

QList<QWidget *> PageHost::pages() const {
    QList<QWidget *> paginas;
    for (const Entrada &e : _entradas)
        paginas.append(e.pagina.data());
    return paginas;
}
