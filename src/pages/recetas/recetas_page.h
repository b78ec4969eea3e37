#pragma once

// The prescriptions saved on the server, pushed over the dashboard from the
// home view: the list, a prescription typed by hand, and a picture of one
// that the server analyses and saves. It checks no permission itself.

#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QProgressBar;
class QPushButton;
class QVBoxLayout;

class RecetasPage final : public QWidget {
    Q_OBJECT
public:
    explicit RecetasPage(QWidget *parent = nullptr);

    QCoro::Task<> cargarRecetas();
    QCoro::Task<> registrarManual();
    QCoro::Task<> escanearReceta();

    bool cargando() const { return _cargando; }
    bool procesando() const { return _procesando; }
    // The last load failed: the list says so instead of showing it empty.
    bool cargaFallida() const { return _cargaFallida; }
    const Json &recetas() const { return _recetas; }

    // What a card shows of an entry: patient ("Receta sin paciente" when
    // blank), doctor, number and notes, each trimmed.
    struct Vista {
        QString paciente;
        QString medico;
        QString folio;
        QString notas;
    };
    static Vista vistaReceta(const Json &receta);

private:
    void aplicarEstado();
    void redibujarLista();

    bool _cargando = true;
    bool _procesando = false;
    bool _cargaFallida = false;
    quint64 _cargaActual = 0;
    Json _recetas = Json::array();
    QPushButton *_actualizar;
    QPushButton *_escanear;
    QPushButton *_registrar;
    QProgressBar *_progreso;
    QVBoxLayout *_lista;
};
