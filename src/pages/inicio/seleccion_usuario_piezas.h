#pragma once

// The pieces of the user-selection screen: the grid of user cards, one card,
// the PIN dialog and the "Cambiar farmacia" question.

#include "core/json.h"
#include "widgets/disposicion_adaptable.h"

#include <QCoro/QCoroTask>
#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// What the PIN dialog answers: the trimmed PIN, 4 to 6 digits.
struct AccesoUsuario {
    QString pin;
};

// Asks `usuario` for a PIN in a modal dialog over `contexto`'s window; no
// value when it was cancelled.
QCoro::Task<std::optional<AccesoUsuario>> _pedirAccesoUsuarioDialog(QWidget *contexto, Json usuario);

// Asks whether this PC should leave its pharmacy. With sales of this
// pharmacy still waiting to be sent, it says how many and asks whether to
// keep them for a later sign-in to it or to delete them with the rest.
enum class CambioFarmacia { cancelado, borrarVentas, conservarVentas };
QCoro::Task<CambioFarmacia> _confirmarCambioFarmacia(QWidget *contexto, int ventasPendientes = 0);

// Where a profile photo text is loaded from (fuente_foto::fuenteFoto).
QUrl _imagenPerfilUsuario(const QString &foto);

// Columns of the users grid for the width available to it.
int _columnasUsuarios(double ancho);

// The users grid: 1, 2 or 3 columns by width (_columnasUsuarios), cells 1.35
// times as wide as high, 14 apart; its height follows its width.
CuadriculaAdaptable *crearCuadriculaUsuarios(QWidget *parent = nullptr);

// One user: avatar, name, role, PIN badge and a chevron. The whole card
// reacts to a click (or Enter and Space while it has the focus).
class _UsuarioCard final : public QWidget {
    Q_OBJECT
public:
    explicit _UsuarioCard(Json usuario, QWidget *parent = nullptr);

    const Json &usuario() const { return _usuario; }
    bool aspectoAdministrador() const { return _administrador; }
    QString textoInsignia() const;
    // The photo being shown, or empty while the disc shows.
    QUrl foto() const { return _foto; }

Q_SIGNALS:
    void tocado(const Json &usuario);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> cargarFoto();

    Json _usuario;
    bool _administrador;
    QWidget *_avatar;
    QLabel *_insignia;
    QUrl _foto;
};

// The users in order, one card each; without users a white card saying so.
class _UsuariosGrid final : public QScrollArea {
    Q_OBJECT
public:
    explicit _UsuariosGrid(const Json &usuarios, QWidget *parent = nullptr);

    QList<_UsuarioCard *> tarjetas() const { return _tarjetas; }
    CuadriculaAdaptable *cuadricula() const { return _cuadricula; }

Q_SIGNALS:
    void usuarioElegido(const Json &usuario);

private:
    QList<_UsuarioCard *> _tarjetas;
    CuadriculaAdaptable *_cuadricula = nullptr;
};
