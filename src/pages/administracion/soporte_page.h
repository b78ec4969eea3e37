#pragma once

// The support page: a ticket or a WhatsApp contact request sent to the
// support team, the pharmacy's recent tickets, and the way to the assistant
// chat page, which can open a ticket itself.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class SoportePage final : public QWidget {
    Q_OBJECT
public:
    // Loads the tickets at once.
    explicit SoportePage(QWidget *parent = nullptr);

    bool cargando() const { return _cargando; }
    bool enviando() const { return _enviando; }
    const Json &tickets() const { return _tickets; }
    QString prioridad() const;

    QCoro::Task<> cargarTickets();
    // `canal` "ticket" or "whatsapp".
    QCoro::Task<> crearTicket(QString canal = QStringLiteral("ticket"));
    void pedirWhatsapp();
    void abrirIaSoporte();

    // The key's text, trimmed, empty when missing.
    static QString textoTicket(const Json &ticket, const char *clave);

private:
    void ponerEnviando(bool enviando);
    void mostrarTickets();
    QWidget *tarjetaTicket(const Json &ticket) const;

    QLineEdit *_asunto;
    QPlainTextEdit *_mensaje;
    QLineEdit *_contacto;
    QComboBox *_prioridad;
    QPushButton *_enviar;
    QPushButton *_whatsapp;
    QVBoxLayout *_lista;
    bool _enviando = false;
    bool _cargando = true;
    Json _tickets = Json::array();
};
