#pragma once

// The pieces every settings page is drawn with: the white card, the switch
// tile and the outlined field with its label and icon.

#include "widgets/iconos.h"

#include <QFrame>
#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace ajustes {

// A white, slightly translucent card with rounded corners and a thin slate
// border around a column of pieces.
class FormalCard final : public QFrame {
    Q_OBJECT
public:
    explicit FormalCard(const QList<QWidget *> &piezas, QWidget *parent = nullptr);
    QVBoxLayout *columna() const { return _columna; }
    // A thin line between two pieces of the card.
    static QFrame *divisor();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *_columna;
};

// A switch tile: a round light-blue badge with the icon, the title in bold,
// the subtitle in grey and the switch. A tile without a change handler
// (`setConManejador(false)`) is disabled and drawn slate grey; pages use it
// for switches that depend on another one. Its value stays.
class SwitchFormal final : public QFrame {
    Q_OBJECT
public:
    SwitchFormal(bool valor, iconos::Icono icono, const QString &titulo, const QString &subtitulo,
                 QWidget *parent = nullptr);

    bool valor() const;
    // Sets the value without telling `cambiado`.
    void setValor(bool valor);
    void setConManejador(bool conManejador);
    bool conManejador() const { return _conManejador; }
    // When set, the tile is never drawn grey (the taxes and security pages).
    void setSiempreColor(bool siempre);

    QCheckBox *interruptor() const { return _interruptor; }
    QString titulo() const;
    QColor colorIcono() const { return _colorIcono; }

Q_SIGNALS:
    void cambiado(bool valor);

private:
    void pintar();

    iconos::Icono _icono;
    QLabel *_insignia;
    QLabel *_titulo;
    QLabel *_subtitulo;
    QCheckBox *_interruptor;
    QColor _colorIcono;
    bool _conManejador = true;
    bool _siempreColor = false;
};

// An outlined field with its label above and a blue icon at its start. A
// number field accepts any text: the page's checks decide. `lineas` above 1
// gives a multi-line field.
class CampoFormal final : public QFrame {
    Q_OBJECT
public:
    CampoFormal(const QString &etiqueta, iconos::Icono icono, const QString &inicial = QString(), int lineas = 1,
                QWidget *parent = nullptr);

    QString texto() const;
    void setTexto(const QString &texto);
    QString etiqueta() const;
    // The editor that takes the focus and the keys: a QLineEdit or, with
    // several lines, a QPlainTextEdit.
    QWidget *editor() const;
    QLineEdit *linea() const { return _linea; }
    // The grey hint the empty editor shows.
    void setPista(const QString &pista);
    QString pista() const;
    // A unit shown after a one-line field ("días"); null until set.
    void setSufijo(const QString &sufijo);
    QLabel *sufijo() const { return _sufijo; }

private:
    QLabel *_etiqueta;
    QLabel *_sufijo = nullptr;
    QLineEdit *_linea = nullptr;
    QPlainTextEdit *_varias = nullptr;
};

// The amber band "Configuración cargada." of the pages that show whether the
// module came from the local copy.
QWidget *bannerOffline();

} // namespace ajustes
