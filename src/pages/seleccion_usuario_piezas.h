#pragma once

// The pieces of the user-selection screen: the grid of user cards, one card,
// the PIN dialog and the "Cambiar farmacia" question.

#include "core/json.h"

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

// Asks whether this PC should leave its pharmacy; true only on "Continuar".
QCoro::Task<bool> _confirmarCambioFarmacia(QWidget *contexto);

// Where a profile photo text is loaded from: an address, a path on the
// default server, or a local file that exists; empty when there is none.
QUrl _imagenPerfilUsuario(const QString &foto);

// Columns of the users grid for the width available to it.
int _columnasUsuarios(double ancho);

// Cells in rows of as many columns as the width allows, 1.35 times as wide as
// high, 14 apart. Its height follows its width.
class CuadriculaUsuarios final : public QLayout {
    Q_OBJECT
public:
    static constexpr int espacio = 14;
    static constexpr double aspecto = 1.35;

    explicit CuadriculaUsuarios(QWidget *parent = nullptr);
    ~CuadriculaUsuarios() override;

    int columnas() const { return _columnasUsuarios(contentsRect().width()); }

    void addItem(QLayoutItem *item) override;
    int count() const override { return static_cast<int>(_items.size()); }
    QLayoutItem *itemAt(int indice) const override;
    QLayoutItem *takeAt(int indice) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect &area) override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int ancho) const override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    QList<QLayoutItem *> _items;
};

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
    CuadriculaUsuarios *cuadricula() const { return _cuadricula; }

Q_SIGNALS:
    void usuarioElegido(const Json &usuario);

private:
    QList<_UsuarioCard *> _tarjetas;
    CuadriculaUsuarios *_cuadricula = nullptr;
};
