#include "core/memoria.h"
#include "support/principal_pruebas.h"

#include <QTest>

#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Large blocks keep pages of their own, given back when freed, even after a
// larger block was freed (which makes glibc raise its own threshold).
class TestMemoria final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bloqueGrandeConPaginasPropias_data() {
        QTest::addColumn<int>("mb");
        QTest::newRow("2 MB") << 2;
        QTest::newRow("16 MB") << 16;
    }
    void bloqueGrandeConPaginasPropias() {
#if defined(__GLIBC__)
        QFETCH(int, mb);
        memoria::ajustarAsignador();
        // A freed 24 MB block would lift the threshold above anything smaller.
        void *previo = std::malloc(24u << 20);
        QVERIFY(previo);
        std::memset(previo, 1, 24u << 20);
        std::free(previo);
        const auto antes = mallinfo2().hblks;
        void *bloque = std::malloc(std::size_t(mb) << 20);
        QVERIFY(bloque);
        const auto durante = mallinfo2().hblks;
        std::free(bloque);
        QCOMPARE(durante, antes + 1);
        QCOMPARE(mallinfo2().hblks, antes);
#else
        QSKIP("the threshold is glibc's");
#endif
    }
};

BOTICEL_PRUEBA_APPLESS_MAIN(TestMemoria)
#include "test_memoria.moc"
