#pragma once

// The "Producto cercano" panel of the multi-branch board: which branches of
// the chain hold a product and how far they are from the branch chosen
// under "Buscar desde", as the server answers (its order, nothing dropped),
// with the origin and the nearest located branch on a map.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class FilaAdaptable;
class IndicadorProgreso;
class PcDashboardPage;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace dashboard {
class StatusPill;
}

// Searches `texto` from the chosen origin; every outcome is the panel's
// notice, never a snack bar. Nothing while a search runs. Completes when the
// reply is shown.
QCoro::Task<> buscarProductoCercanoPc(PcDashboardPage &pagina, QString texto);

class ProductoCercanoPanel final : public QWidget {
    Q_OBJECT
public:
    explicit ProductoCercanoPanel(PcDashboardPage &pagina, QWidget *parent = nullptr);

    QLineEdit *consulta() const { return _consulta; }
    QPushButton *buscar() const { return _buscar; }
    QComboBox *origen() const { return _origen; }
    dashboard::StatusPill *estadoServidor() const { return _estadoServidor; }
    QWidget *aviso() const { return _aviso; }
    QWidget *mapa() const { return _mapa; }
    QWidget *tabla() const { return _tabla; }

private:
    void refrescar();
    void construirOrigen();
    void construirResultados();

    PcDashboardPage &_pagina;
    QWidget *_trailing;
    dashboard::StatusPill *_estadoServidor = nullptr;
    bool _online = true;
    QComboBox *_origen;
    QLineEdit *_consulta;
    QPushButton *_buscar;
    IndicadorProgreso *_buscando;
    FilaAdaptable *_filaBusqueda;
    QVBoxLayout *_cajaAviso;
    QWidget *_aviso = nullptr;
    QString _textoAviso;
    QVBoxLayout *_cajaResultados;
    QWidget *_mapa = nullptr;
    QWidget *_tabla = nullptr;
    Json _resultados = Json::array();
    Json _activas = Json::array();
    qint64 _origenId = -1;
    qint64 _origenMapa = 0;
};

QWidget *_productoCercanoPcPanel(PcDashboardPage &pagina);
