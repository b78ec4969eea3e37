#pragma once

// The assistant as a full-window page of its own, pushed over the page that
// opens it with a greeting of that page. It answers on the PC only a request
// for a support ticket and the fixed quick answers; every other question goes
// to the server's assistant with the conversation so far. The conversation
// lives only while the page is open.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class CampoChatIa;
class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

class ChatIaPage final : public QWidget {
    Q_OBJECT
public:
    // A blank greeting gives the page's own.
    explicit ChatIaPage(QString mensajeInicial = QString(), QWidget *parent = nullptr);

    // {"rol": "usuario" or "ia", "texto"} in order.
    const Json &mensajes() const { return _mensajes; }
    bool enviando() const { return _enviando; }
    CampoChatIa *entrada() const { return _entrada; }
    QToolButton *botonEnviar() const { return _enviar; }
    QScrollArea *lista() const { return _lista; }

    // Sends the field's text; one question at a time.
    QCoro::Task<> enviarMensaje();
    // 250 ms later, when the list is on screen, to its end.
    void bajarScroll();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void agregar(const QString &rol, const QString &texto);
    void ponerEnviando(bool enviando);
    void ajustarAnchos();

    Json _mensajes = Json::array();
    bool _enviando = false;
    QScrollArea *_lista;
    QVBoxLayout *_columna;
    QLabel *_respondiendo;
    CampoChatIa *_entrada;
    QToolButton *_enviar;
};
