#pragma once

// The floating assistant over the whole dashboard: its launcher at the
// bottom right while the chat is closed or minimised, else the chat panel
// listing the conversation. It reads and writes the floating-chat fields of
// the state.

#include <QFrame>
#include <QSize>

class PcDashboardPageState;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class IaFloatingSurface final : public QWidget {
    Q_OBJECT
public:
    explicit IaFloatingSurface(PcDashboardPageState &estado, QWidget *parent = nullptr);

    // Places the surface in the dashboard's space (its bottom-right corner).
    void colocar(bool compacto, const QSize &espacio);

    bool panelAbierto() const;
    QToolButton *lanzador() const { return _lanzador; }
    QFrame *panel() const { return _panel; }
    int mensajesMostrados() const { return _mostrados; }

private:
    void refrescar();
    void reponerMensajes();

    PcDashboardPageState &_estado;
    bool _compacto = false;
    QSize _espacio;
    QToolButton *_lanzador;
    QFrame *_panel;
    QScrollArea *_lista;
    QVBoxLayout *_columnaMensajes;
    int _mostrados = 0;
};

// The surface for the dashboard, given the compact flag and its space.
IaFloatingSurface *_iaFloatingSurface(PcDashboardPageState &estado, bool compacto, const QSize &espacio,
                                      QWidget *parent);
