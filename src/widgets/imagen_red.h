#pragma once

// A picture loaded from an address (http or https on the program's server, or
// a local file URL) with a plain request: no bearer token and none of the
// server's common headers are ever sent with it, and redirects stay on the
// same origin. The reply is cut off past a few MiB and decoded on the
// pictures' lane within the limits of imagen_segura, scaled to the size shown. Loaded
// pictures are kept in memory for the process, so a screen that is rebuilt
// does not fetch them again. One address is fetched once at a time: a
// picture asked for while it loads waits for that load, and a load goes on
// when the picture that asked moves to another address (a card given another
// product as the cashier types), so coming back does not fetch it again. An
// address that gave no picture is not asked again for a minute.

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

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
    // Forgets the pictures kept and the addresses that failed; loads on their
    // way land for those still waiting, but are not kept.
    static void vaciarCache();
    // The thread that decoded the last picture (for tests).
    static QThread *_hiloDeLaUltimaDecodificacion();

    // A load on its way, shared by the pictures of its address.
    struct Carga;

Q_SIGNALS:
    void estadoCambiado(ImagenRed::Estado estado);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void cambiarEstado(Estado estado);
    void cargar();
    static void alTerminar(const std::shared_ptr<Carga> &carga, QNetworkReply *respuesta);
    static void alDecodificar(const std::shared_ptr<Carga> &carga, const QImage &imagen);
    void cancelar();
    int ladoMostrado() const;

    QUrl _url;
    Estado _estado = Estado::Vacia;
    QImage _imagen;
    std::shared_ptr<Carga> _carga; // the load this picture waits for
    Ajuste _ajuste = Ajuste::Cubrir;
    int _radio = 0;
    bool _circular = false;
};
