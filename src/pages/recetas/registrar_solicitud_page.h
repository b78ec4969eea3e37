#pragma once

// A product a customer asked for and the pharmacy does not stock, recorded
// on the server for the signed-in user's branch. Pushed over the dashboard
// from the inventory's actions; it checks no permission itself.

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>
#include <QWidget>

class IndicadorProgreso;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class RegistrarSolicitudPage final : public QWidget {
    Q_OBJECT
public:
    explicit RegistrarSolicitudPage(QWidget *parent = nullptr);

    static const QStringList &categorias();
    // The trimmed text as a whole number; unreadable or below 1 gives 1.
    static int cantidadSolicitada(const QString &texto);

    QCoro::Task<> guardarSolicitud();
    void seleccionarCategoria(const QString &categoria);
    bool guardando() const { return _guardando; }
    // The chip marked as the category, or null.
    QPushButton *chipMarcado() const;

private:
    void marcarChips();
    void aplicarGuardando();

    QLineEdit *_producto;
    QLineEdit *_categoria;
    QLineEdit *_cantidad;
    QLineEdit *_cliente;
    QLineEdit *_telefono;
    QPlainTextEdit *_notas;
    QList<QPushButton *> _chips;
    QPushButton *_guardar;
    IndicadorProgreso *_spinner;
    bool _guardando = false;
    qint64 _sucursalDestinoId = 0;
};
