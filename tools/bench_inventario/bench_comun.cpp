/*
 * Builds the generated pharmacy the benchmark parts run on, and holds their helpers for timing,
 * printing and waiting. Rows come from one of two generators, picked by a process-wide setting, so
 * the shape has to be chosen before the products or the inventory reply are built. The random
 * sequence restarts on each call, which makes rows repeat from run to run; only the expiry dates
 * move, as they count from today. Times are in milliseconds throughout, and the waiting helpers
 * drive the event loop themselves.
 */
#include "bench_comun.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace bench {

namespace {

const char *const kPalabras[] = {"Paracetamol", "Ibuprofeno", "Amoxicilina", "Omeprazol", "Loratadina",
                                 "Metformina",  "Naproxeno",  "Ácido",       "Fólico",    "Vitamina",
                                 "Niño",        "Jarabe",     "Tabletas",    "Cápsulas",  "Suspensión",
                                 "Pomada",      "Gotas",      "Óptico",      "Ampolleta", "Crema"};
const char *const kLaboratorios[] = {"Laboratorios Norte", "Farmacéutica Sol", "Genéricos Unión", "Química del Valle",
                                     "Bioquímica Río"};
const char *const kCategorias[] = {"Analgésicos", "Antibióticos", "Antiácidos",
                                   "Vitaminas",   "Dermatología", "Pediatría"};

// Each row draws from the shared generator, so adding, removing or moving a draw changes this row
// and the ones after it.
Json producto(int i, QRandomGenerator &azar) {
    auto palabra = [&] { return std::string(kPalabras[azar.bounded(int(std::size(kPalabras)))]); };
    const std::string nombre = palabra() + ' ' + palabra() + ' ' + std::to_string(azar.bounded(5, 1000)) + " mg";
    // From 200 days ago to 899 days ahead, so part of the stock has already expired.
    const QDate caducidad = QDate::currentDate().addDays(azar.bounded(-200, 900));
    Json p{
        {"id", 100000 + i},
        {"farmacia_id", 9},
        {"sucursal_id", 3},
        {"codigo", codigo(i).toStdString()},
        {"nombre", nombre},
        {"principio_activo", palabra()},
        {"laboratorio", kLaboratorios[azar.bounded(int(std::size(kLaboratorios)))]},
        {"marca", palabra()},
        {"presentacion", "Caja con " + std::to_string(azar.bounded(6, 60)) + " piezas"},
        {"categoria", kCategorias[azar.bounded(int(std::size(kCategorias)))]},
    };
    // Drawn in cents: 500 to 249,999 becomes 5.00 to 2499.99.
    const double precio = azar.bounded(500, 250000) / 100.0;
    // Every fourth row carries its price as text with two decimals ("12.50"), so readers of the
    // rows have to cope with both types.
    if (i % 4 == 0)
        p["precio_venta"] = QString::number(precio, 'f', 2).toStdString();
    else
        p["precio_venta"] = precio;
    p["precio_compra"] = precio * 0.6;
    p["existencia"] = azar.bounded(0, 200);
    p["stock_minimo"] = azar.bounded(5, 20);
    p["caducidad"] = caducidad.toString(Qt::ISODate).toStdString();
    p["lote"] = QStringLiteral("L%1").arg(azar.bounded(10000, 99999)).toStdString();
    // The optional keys are left out, not set to null. Row 6 has both description and picture, row
    // 3 only the picture, row 1 neither.
    if (i % 2 == 0)
        p["descripcion"] = "Uso según indicación médica.";
    if (i % 3 == 0)
        p["imagen_url"] = "/uploads/productos/" + std::to_string(100000 + i) + ".jpg";
    p["activo"] = true;
    return p;
}

// Used as printf formats with a single int argument, so each entry must hold exactly one %d.
const char *const kPresentaciones[] = {"Caja con %d tabletas", "Frasco con %d ml de suspensión oral",
                                       "Caja con %d cápsulas de liberación prolongada", "Tubo con %d g de crema",
                                       "Caja con %d ampolletas de 2 ml", "Frasco gotero con %d ml"};

// The shape the server's inventory rows have in the field: 15 keys, the
// picture on 60 % of them, about 390 bytes of JSON each.
Json productoReal(int i, QRandomGenerator &azar) {
    auto palabra = [&] { return std::string(kPalabras[azar.bounded(int(std::size(kPalabras)))]); };
    const std::string nombre = palabra() + ' ' + palabra() + ' ' + std::to_string(azar.bounded(5, 1000)) + " mg";
    const QDate caducidad = QDate::currentDate().addDays(azar.bounded(-200, 900));
    char presentacion[96];
    // snprintf cuts what doesn't fit in the buffer. Sizes count UTF-8 bytes, two for an accented
    // letter, so a much longer format needs a larger buffer.
    std::snprintf(presentacion, sizeof presentacion,
                  kPresentaciones[azar.bounded(int(std::size(kPresentaciones)))], azar.bounded(6, 120));
    // The LL factors keep the barcode in 64 bits: for i = 49,999 the product alone is
    // 5,236,345,271, too large for a 32-bit int.
    Json p{
        {"id", 100000 + i},
        {"codigo", codigo(i).toStdString()},
        {"codigo_barras", QString::number(7501000000000LL + i * 104729LL).toStdString()},
        {"nombre", nombre},
        {"principio_activo", palabra() + ' ' + palabra()},
        {"laboratorio", kLaboratorios[azar.bounded(int(std::size(kLaboratorios)))]},
        {"categoria", kCategorias[azar.bounded(int(std::size(kCategorias)))]},
        {"presentacion", presentacion},
        {"precio_venta", azar.bounded(500, 250000) / 100.0},
        {"existencia", azar.bounded(0, 200)},
        {"stock_minimo", azar.bounded(5, 20)},
        {"caducidad", caducidad.toString(Qt::ISODate).toStdString()},
    };
    // Rows 0, 1 and 2 of every five get the picture and so have 15 keys; the other two have 14.
    if (i % 5 < 3)
        p["imagen"] = "/uploads/productos/" + std::to_string(100000 + i) + ".jpg";
    p["sucursal_id"] = 3;
    p["farmacia_id"] = 9;
    return p;
}

Forma gForma = Forma::propia;

} // namespace

void usarForma(Forma forma) {
    gForma = forma;
}

Forma forma() {
    return gForma;
}

// Worked out from the index alone, so a part can look up a product without keeping the rows:
// product 1 is 7500000007919.
QString codigo(int i) {
    return QString::number(7500000000000LL + i * 7919LL);
}

Json productos(int cuantos) {
    // Seeded anew on each call, so in the same shape a short list equals the start of a longer
    // one.
    QRandomGenerator azar(20251216);
    Json filas = Json::array();
    for (int i = 0; i < cuantos; ++i)
        filas.push_back(gForma == Forma::real ? productoReal(i, azar) : producto(i, azar));
    return filas;
}

QByteArray respuestaInventario(int cuantos) {
    return json::aBytes(Json{{"ok", true}, {"medicamentos", productos(cuantos)}});
}

Json administrador() {
    return Json{{"id", 1},        {"nombre", "Ana"},  {"usuario", "ana"}, {"correo", "ana@farmacia.mx"},
                {"rol", "admin"}, {"farmacia_id", 9}, {"sucursal_id", 3}};
}

double mejor(int veces, const std::function<void()> &paso) {
    double minimo = 1e300;
    for (int i = 0; i < veces; ++i) {
        QElapsedTimer reloj;
        reloj.start();
        paso();
        minimo = std::min(minimo, double(reloj.nsecsElapsed()) / 1e6);
    }
    return minimo;
}

// Sorts its own copy. An even count gives the upper of the two middle values: 1, 2, 3, 4 gives 3.
// An empty list gives 0.
double mediana(std::vector<double> tiempos) {
    std::sort(tiempos.begin(), tiempos.end());
    return tiempos.empty() ? 0.0 : tiempos[tiempos.size() / 2];
}

void linea(const char *que, double ms, const char *base, double msBase) {
    // The last column is the time over its baseline, 30 ms against 10 ms being x3.00; a baseline
    // of zero prints x0.00 and avoids the division.
    std::printf("%-48s %9.2f ms   %-34s %9.2f ms   x%.2f\n", que, ms, base, msBase, msBase > 0 ? ms / msBase : 0.0);
    std::fflush(stdout);
}

// /proc/self/status: the peak resident size of this process image
// (getrusage would count the parent's from before exec).
long estadoKb(const char *clave) {
    QFile estado(QStringLiteral("/proc/self/status"));
    if (!estado.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &l : estado.readAll().split('\n')) {
        // `clave` is the whole name without its colon, which the + 1 skips: "VmRSS:   1234 kB"
        // becomes "1234 kB", then 1234. A missing key gives 0, as does a file that can't be
        // opened.
        if (l.startsWith(clave))
            return l.mid(qstrlen(clave) + 1).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

void asentar() {
    QCoreApplication::processEvents();
    // Deletions asked for during the first pass are carried out here; the second pass handles what
    // the destructors posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The condition is tested before the clock, so one that already holds succeeds whatever the limit.
// The limit is only looked at between passes, so a slow handler can overrun it. The loop polls
// without sleeping and keeps a core busy while it waits.
bool esperar(const std::function<bool()> &listo, int limiteMs) {
    QElapsedTimer reloj;
    reloj.start();
    while (!listo()) {
        if (reloj.elapsed() > limiteMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

} // namespace bench
