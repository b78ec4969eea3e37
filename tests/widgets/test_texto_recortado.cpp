// A record label keeps what it measured for a width: after each change of
// its text, font, line limit or width it reads as a label built afresh in
// that state would.

#include "widgets/texto_recortado.h"
#include "support/principal_pruebas.h"

#include <QTest>

#include <functional>
#include <memory>

namespace {

// Compares a label that has been changed with one built from scratch in the same final state. Each
// data row is a function that alters the live label and records the same alteration in a plain
// description; the test then builds the second label from that description. Both are reduced to
// one string of measurements, so any leftover from before the change shows as a difference.
const QString kCorto = QStringLiteral("Paracetamol 500 mg");
const QString kLargo = QStringLiteral("Amoxicilina con acido clavulanico suspension pediatrica 250 mg frasco");

struct Forma {
    QString texto = kCorto;
    int lineas = 2;
    int pixeles = 14;
    int ancho = 120;
};

std::unique_ptr<EtiquetaRecortada> construir(const Forma &f) {
    auto etiqueta = std::make_unique<EtiquetaRecortada>(f.texto, f.lineas);
    etiqueta->setEstilo(f.pixeles, QFont::Bold);
    etiqueta->resize(f.ancho, 60);
    return etiqueta;
}

// What a label shows and asks for, at its width and at a few others.
QString medidas(const EtiquetaRecortada &e) {
    QStringList partes{e.lineasVisibles().join(QLatin1Char('|')), QString::number(e.recortado()),
                       QString::number(e.sizeHint().width()), QString::number(e.sizeHint().height())};
    // Asking for widths other than the label's own exposes a height kept for one width and
    // returned for another.
    for (const int ancho : {60, 120, 300})
        partes << QString::number(e.heightForWidth(ancho));
    return partes.join(QLatin1Char(';'));
}

using Cambio = std::function<void(EtiquetaRecortada &, Forma &)>;

} // namespace

class TestTextoRecortado final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void igualQueNueva_data() {
        QTest::addColumn<Cambio>("cambio");
        QTest::newRow("longer text") << Cambio([](EtiquetaRecortada &e, Forma &f) {
            f.texto = kLargo;
            e.setTexto(f.texto);
        });
        // Every change has to touch both the label and the description; updating one alone would
        // compare two different states.
        QTest::newRow("empty text") << Cambio([](EtiquetaRecortada &e, Forma &f) {
            f.texto.clear();
            e.setTexto(f.texto);
        });
        QTest::newRow("larger font") << Cambio([](EtiquetaRecortada &e, Forma &f) {
            f.pixeles = 22;
            e.setEstilo(f.pixeles, QFont::Bold);
        });
        QTest::newRow("one line") << Cambio([](EtiquetaRecortada &e, Forma &f) {
            f.lineas = 1;
            e.setMaxLineas(f.lineas);
        });
        QTest::newRow("no limit") << Cambio([](EtiquetaRecortada &e, Forma &f) {
            // Zero lines means no limit.
            f.lineas = 0;
            e.setMaxLineas(f.lineas);
        });
        QTest::newRow("narrower") << Cambio([](EtiquetaRecortada &e, Forma &f) {
            f.ancho = 60;
            e.resize(f.ancho, 60);
        });
    }
    void igualQueNueva() {
        QFETCH(Cambio, cambio);
        for (const QString &texto : {kCorto, kLargo}) {
            Forma forma;
            forma.texto = texto;
            auto etiqueta = construir(forma);
            // This reading also makes the label measure itself before the change. Without it
            // nothing would have been kept yet, and a stale value could not show up.
            const QString antes = medidas(*etiqueta);
            QCOMPARE(antes, medidas(*construir(forma)));
            cambio(*etiqueta, forma);
            QCOMPARE(medidas(*etiqueta), medidas(*construir(forma)));
        }
    }
};

BOTICEL_PRUEBA_MAIN(TestTextoRecortado)
#include "test_texto_recortado.moc"
