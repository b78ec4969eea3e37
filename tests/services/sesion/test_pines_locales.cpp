// A PIN save that stops at any step of its writes to the secure store (the
// program killed there) leaves the user one PIN on this PC: the old one or
// the new one, never both; the next save and forgetting everything still
// work from what it left.

#include "support/almacenes_prueba.h"
#include "support/principal_pruebas.h"

#include <QCoro/QCoroTask>

using pruebas::FalloAlmacenSeguro;

namespace {

const QString kCero = QStringLiteral("0000");
const QString kViejo = QStringLiteral("1111");
const QString kNuevo = QStringLiteral("2222");
const QString kDespues = QStringLiteral("3333");

bool abre(const QStringList &claves, const QString &pin) {
    return QCoro::waitFor(PinesLocales::coincide(claves, pin));
}

// Runs the save as a process killed after `hechas` changes to the store
// would: from then on nothing reaches the store. True when it stopped there.
bool guardarHasta(const QStringList &claves, const QString &pin, int hechas) {
    int cambios = 0;
    bool muerto = false;
    QString error;
    {
        FalloAlmacenSeguro corte([&](SecureStore::Operacion operacion, const QString &) {
            if (!muerto && operacion != SecureStore::Operacion::Leer && cambios++ >= hechas)
                muerto = true;
            return muerto;
        });
        error = pruebas::errorAlTerminar(PinesLocales::guardar(claves, pin));
    }
    return !error.isEmpty();
}

} // namespace

class TestPinesLocales final : public QObject {
    Q_OBJECT
    pruebas::Almacenes almacenes;

    // The store as the row starts from: `antes` holding kViejo, saved whole,
    // or saved up to the point where it took effect and no further.
    bool preparar(const QStringList &antes, bool pendiente) {
        QCoro::waitFor(PinesLocales::olvidarTodos());
        if (!pendiente) {
            QCoro::waitFor(PinesLocales::guardar(antes, kViejo));
            return abre(antes, kViejo);
        }
        for (int hechas = enEfecto < 0 ? 0 : enEfecto; hechas < 100; ++hechas) {
            QCoro::waitFor(PinesLocales::olvidarTodos());
            QCoro::waitFor(PinesLocales::guardar(antes, kCero));
            if (!guardarHasta(antes, kViejo, hechas))
                return false; // it never stopped after taking effect
            if (abre(antes, kViejo)) {
                enEfecto = hechas;
                return !abre(antes, kCero);
            }
        }
        return false;
    }
    int enEfecto = -1; // changes after which a save has taken effect

private Q_SLOTS:
    void init() { almacenes.reiniciar(); }
    void cleanup() { SecureStore::_fijarFalloDePruebas({}); }

    void guardadoInterrumpido_data() {
        QTest::addColumn<QStringList>("antes");   // keys holding the old PIN
        QTest::addColumn<QStringList>("claves");  // keys the new PIN is saved under
        QTest::addColumn<bool>("pendiente");      // the old PIN's own save stopped after taking effect
        const QStringList tres{"id:5", "usuario:luis", "correo:luis@botica.mx"};
        QTest::newRow("las mismas claves") << tres << tres << false;
        QTest::newRow("una clave mas") << tres.mid(0, 2) << tres << false;
        QTest::newRow("el guardado anterior a medias") << tres << tres << true;
    }
    void guardadoInterrumpido() {
        QFETCH(QStringList, antes);
        QFETCH(QStringList, claves);
        QFETCH(bool, pendiente);
        bool termino = false;
        int cortes = 0;
        for (int hechas = 0; !termino && hechas < 100; ++hechas) {
            QVERIFY2(preparar(antes, pendiente), "the starting state could not be made");
            termino = !guardarHasta(claves, kNuevo, hechas);
            const QByteArray donde = "stopped after " + QByteArray::number(hechas) + " changes";
            const bool viejo = abre(claves, kViejo);
            const bool nuevo = abre(claves, kNuevo);
            QVERIFY2(viejo != nuevo, donde.constData());
            QVERIFY2(!abre(claves, kCero), donde.constData());
            if (termino)
                QVERIFY2(nuevo, donde.constData());
            else
                ++cortes;
            // From what it left, the next save replaces whichever PIN held.
            QCoro::waitFor(PinesLocales::guardar(claves, kDespues));
            QVERIFY2(abre(claves, kDespues), donde.constData());
            QVERIFY2(!abre(claves, kViejo) && !abre(claves, kNuevo), donde.constData());
            // And nothing is left that forgetting every PIN could not find.
            QCoro::waitFor(PinesLocales::olvidarTodos());
            QCOMPARE(QCoro::waitFor(PinesLocales::_entradasSeguras()), QStringList());
        }
        QVERIFY(termino);
        QVERIFY(cortes > 2);
    }
};

BOTICEL_PRUEBA_GUILESS_MAIN(TestPinesLocales)
#include "test_pines_locales.moc"
