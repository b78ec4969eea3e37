#pragma once

// The band a settings page shows while its last load failed: saving is off
// so that blanks and defaults never replace what the server keeps, the band
// says so and offers to load again. The page decides when to show it and
// keeps its save button disabled meanwhile.

#include <QFrame>

class QLabel;
class QPushButton;

class AvisoCargaFallida final : public QFrame {
    Q_OBJECT
public:
    explicit AvisoCargaFallida(QWidget *parent = nullptr);

    // The reason under the fixed first line; empty hides it.
    void setDetalle(const QString &detalle);
    QString texto() const;
    QPushButton *botonReintentar() const { return _reintentar; }

    static inline const QString kTexto =
        QStringLiteral("No se pudo cargar la configuración guardada. Guardar está desactivado para no "
                       "reemplazarla con valores vacíos; vuelve a cargarla.");

Q_SIGNALS:
    void reintentar();

private:
    QLabel *_texto;
    QLabel *_detalle;
    QPushButton *_reintentar;
};
