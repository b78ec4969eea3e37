#pragma once

// A picture loaded from an address (http, https or a local file URL) with a
// plain request: no bearer token and none of the server's common headers are
// ever sent with it. Loaded pictures are kept in memory for the process, so a
// screen that is rebuilt does not fetch them again.

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

class ImagenRed final : public QWidget {
    Q_OBJECT
public:
    enum class Estado { Vacia, Cargando, Lista, Fallida };
    enum class Ajuste { Cubrir, Contener };

    explicit ImagenRed(QWidget *parent = nullptr);
    ~ImagenRed() override;

    void setUrl(const QUrl &url);
    QUrl url() const { return _url; }
    Estado estado() const { return _estado; }
    QImage imagen() const { return _imagen; }

    void setAjuste(Ajuste ajuste);
    void setRadio(int radio); // rounded corners
    void setCircular(bool circular);

    // The one manager behind every picture request.
    static QNetworkAccessManager *red();
    static void vaciarCache();

Q_SIGNALS:
    void estadoCambiado(ImagenRed::Estado estado);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void cambiarEstado(Estado estado);
    void alTerminar(QNetworkReply *respuesta);
    void cancelar();

    QUrl _url;
    Estado _estado = Estado::Vacia;
    QImage _imagen;
    QPointer<QNetworkReply> _respuesta;
    Ajuste _ajuste = Ajuste::Cubrir;
    int _radio = 0;
    bool _circular = false;
};
