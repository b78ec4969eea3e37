#pragma once

// The two selectors of the sales section's cart panel, side by side from 720
// of width: the client of the sale (with "Nuevo" for those who may create
// clients) and the working branch (with "Nueva" for a chain administrator,
// or an amber notice when no branch is active). Both follow every change of
// the dashboard's state and never show a stale choice.

#include "pages/venta/venta_piezas.h"

#include <QList>
#include <QWidget>

#include <optional>

class PcDashboardPage;
class QComboBox;
class QPushButton;

namespace venta {

class SelectorVentaPc : public QWidget {
    Q_OBJECT
public:
    VentaSelectorBlock *bloque() const { return _bloque; }
    QPushButton *accion() const { return _accion; }
    // The drop-down, or null while the notice stands in its place.
    QComboBox *campo() const { return _campo; }
    VentaNotice *aviso() const { return _aviso; }

protected:
    struct Opcion {
        qint64 id = 0;
        QString etiqueta;
        bool operator==(const Opcion &) const = default;
    };

    SelectorVentaPc(PcDashboardPage &pagina, const QString &titulo, const QString &subtitulo,
                    const QString &etiquetaCampo, QPushButton *accion, QWidget *parent);
    // Called by the subclass's constructor once it can answer the questions below.
    void empezar();

    PcDashboardPage &pagina() const { return _pagina; }
    virtual QList<Opcion> opciones() const = 0;
    virtual std::optional<qint64> seleccionada() const = 0;
    virtual bool conAccion() const = 0;
    // The notice shown when there is nothing to choose; empty keeps the field.
    virtual QString textoSinOpciones() const { return QString(); }
    // Whether a choice may be made now; the field and the action are off
    // while it may not.
    virtual bool disponible() const { return true; }
    virtual void elegir(qint64 id) = 0;

private:
    void refrescar();

    PcDashboardPage &_pagina;
    QString _etiquetaCampo;
    QPushButton *_accion;
    VentaSelectorBlock *_bloque;
    QComboBox *_campo = nullptr;
    VentaNotice *_aviso = nullptr;
    QList<Opcion> _mostradas;
};

class SelectorSucursalVentaPc final : public SelectorVentaPc {
    Q_OBJECT
public:
    explicit SelectorSucursalVentaPc(PcDashboardPage &pagina, QWidget *parent = nullptr);

protected:
    QList<Opcion> opciones() const override;
    std::optional<qint64> seleccionada() const override;
    bool conAccion() const override;
    QString textoSinOpciones() const override;
    // Off while a charge waits, as the cart's buttons are.
    bool disponible() const override;
    void elegir(qint64 id) override;
};

class SelectorClienteVentaPc final : public SelectorVentaPc {
    Q_OBJECT
public:
    explicit SelectorClienteVentaPc(PcDashboardPage &pagina, QWidget *parent = nullptr);

protected:
    QList<Opcion> opciones() const override;
    std::optional<qint64> seleccionada() const override;
    bool conAccion() const override;
    void elegir(qint64 id) override;
};

SelectorSucursalVentaPc *_selectorSucursalVentaPc(PcDashboardPage &pagina);
SelectorClienteVentaPc *_selectorClienteVentaPc(PcDashboardPage &pagina);
// The client selector and the branch selector, in two equal columns 12 apart
// from 720 of width, else one above the other.
QWidget *_clienteSucursalVentaPcPanel(PcDashboardPage &pagina);

} // namespace venta
