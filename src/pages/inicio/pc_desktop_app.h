#pragma once

// The application window "Boticel PC": the program's theme, and a stack of
// pages whose home is the start-up gate. The dashboard's logout comes back
// here and replaces every page with a new gate that allows no direct start.

#include "pages/inicio/seleccion_usuario_page.h"

#include <QCoro/QCoroTask>
#include <QMainWindow>
#include <QRect>

#include <functional>

class PageHost;

class BoticelPcApp final : public QMainWindow {
    Q_OBJECT
public:
    // Builds the dashboard; its logout calls `volverAlInicio`.
    using VolverAlInicio = std::function<void(bool permitirInicioDirecto)>;
    using ConstructorDashboard = std::function<QWidget *(VolverAlInicio volverAlInicio)>;

    explicit BoticelPcApp(QWidget *parent = nullptr);
    // Test seam: another dashboard and other time limits of the start.
    explicit BoticelPcApp(ConstructorDashboard constructorDashboard, LimitesInicio limites = {},
                          QWidget *parent = nullptr);

    PageHost *host() const { return _host; }

    // A new start-up gate with this window's builders.
    InicioFarmaciaInstalada *nuevoInicio(bool permitirInicioDirecto);
    // Replaces every page with a new gate.
    void volverAlInicio(bool permitirInicioDirecto);

    // Shows the window in front of the others (a second start asked for it).
    void traerAlFrente();

    // Where the window opens on a screen whose free area is `disponible`:
    // at its own size, centred, where that and the frame fit; otherwise
    // maximised, with `geometria` as its size once restored.
    struct Apertura {
        QRect geometria;
        bool maximizada = false;
    };
    static Apertura apertura(const QRect &disponible);
    // Shows the window for the first time, inside its screen's free area.
    void mostrarAlAbrir();

    // The program's dashboard, started once it shows in its page host.
    static QWidget *construirDashboard(VolverAlInicio volverAlInicio);

protected:
    // The first close ends every dashboard and lets the pages go after the
    // event; the window closes at once when no in-use mark is pending, else
    // once the last one has reached the server or its wait is over.
    void closeEvent(QCloseEvent *event) override;

private:
    void terminarPaginas();
    QCoro::Task<> cerrarTrasMarcasFinales();
    void aplicarTema();
    QWidget *construirDashboardAqui();
    QWidget *construirLogin();

    ConstructorDashboard _constructorDashboard;
    LimitesInicio _limites;
    PageHost *_host;
    bool _cerrando = false;
    bool _esperandoMarcas = false;
};
