#pragma once

// What the parts of the dashboard benchmark share: the generated pharmacy,
// the timing and the printing of a figure beside its baseline.

#include "core/json.h"

#include <QByteArray>

#include <functional>
#include <vector>

namespace bench {

constexpr int kProductos = 50000;

// The products' shape: this benchmark's own (many keys, some prices as
// text), or the one of the server's rows in the field ("--forma real").
enum class Forma { propia, real };
void usarForma(Forma forma);
Forma forma();

// `cuantos` generated products of branch 3 of pharmacy 9, always the same ones.
Json productos(int cuantos);
// The inventory route's reply holding them.
QByteArray respuestaInventario(int cuantos);
// The code of product `i` of productos().
QString codigo(int i);
// Pharmacy 9's administrator, of branch 3.
Json administrador();

// Best of `veces` runs, in milliseconds.
double mejor(int veces, const std::function<void()> &paso);
// The median of times the caller took, in milliseconds.
double mediana(std::vector<double> tiempos);
void linea(const char *que, double ms, const char *base, double msBase);
// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
long estadoKb(const char *clave);

// Handles what is pending, views replaced since included: outside a running
// event loop deleteLater would keep them, listening, for the whole run.
void asentar();
// Runs the event loop until `listo` holds (at most `limiteMs`); false on time-out.
bool esperar(const std::function<bool()> &listo, int limiteMs = 600000);

// The parts besides the loading path, each from its own entry point.
int registros(const QList<int> &cuantas);
int subida(int cuantas);
int ventana();
int arranque(int veces);
int logo();

} // namespace bench
