#pragma once

// The floating assistant over the whole dashboard: its launcher at the
// bottom right while the chat is closed or minimised, else the chat panel
// with the conversation and the question field. A question is answered on
// the PC when a local rule applies, else by the server's assistant with the
// conversation so far. It reads and writes the floating-chat fields of the
// state.

#include "asistente/reportes_ventas_ia.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include <QSize>

class CampoChatIa;
class IndicadorProgreso;
class PcDashboardPage;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class IaFloatingSurface final : public QWidget {
    Q_OBJECT
public:
    explicit IaFloatingSurface(PcDashboardPage &pagina, QWidget *parent = nullptr);

    // Places the surface in the dashboard's space (its bottom-right corner).
    void colocar(bool compacto, const QSize &espacio);

    bool panelAbierto() const;
    QToolButton *lanzador() const { return _lanzador; }
    QFrame *panel() const { return _panel; }
    CampoChatIa *entrada() const { return _entrada; }
    QToolButton *botonEnviar() const { return _enviar; }
    QScrollArea *lista() const { return _lista; }
    int mensajesMostrados() const { return _mostrados; }

    void abrirChatIaFlotante();
    void minimizarChatIaFlotante();
    void cerrarChatIaFlotante();
    // Sends the field's text; one question at a time.
    QCoro::Task<> enviarChatIaFlotante();
    // After the next frame, when the list is on screen, to its end.
    void desplazarChatIaAlFinal();

private:
    void refrescar();
    void reponerMensajes();
    void mostrarEspera(bool esperando);
    QFrame *cabecera();
    QWidget *filaEntrada();

    PcDashboardPage &_pagina;
    bool _compacto = false;
    QSize _espacio;
    QToolButton *_lanzador;
    IndicadorProgreso *_giroLanzador;
    QFrame *_panel;
    QScrollArea *_lista;
    QVBoxLayout *_columnaMensajes = nullptr;
    QWidget *_consultando = nullptr;
    CampoChatIa *_entrada = nullptr;
    QToolButton *_enviar = nullptr;
    IndicadorProgreso *_giroEnviar = nullptr;
    int _mostrados = 0;
};

// The surface for the dashboard, given the compact flag and its space.
IaFloatingSurface *_iaFloatingSurface(PcDashboardPage &pagina, bool compacto, const QSize &espacio, QWidget *parent);

// What the assistant's reports read of the dashboard now.
asistente::DatosAsistentePc _datosAsistentePc(const PcDashboardPage &pagina);
