#pragma once

// The test programs hold several tests each, one per file, so the files of
// a program compile together: each test still runs in a process of its own,
// the one its name asks for (`boticel_pruebas_core test_dinero -v2`).
// Every test compares records the same way (support/json_compare.h), batched
// beside other files or not.

#include "support/json_compare.h"
#include "services/salida/terminar_programa.h"
#include "support/principal/registro_pruebas.h"

#include <QTest>

// What QTEST_MAIN and its kin do, as a function the program's main calls.
#define BOTICEL_PRUEBA_CON_APLICACION(TestObject, ...)                                            \
    namespace {                                                                                   \
    int principal_##TestObject(int argc, char *argv[]) {                                          \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                        \
        __VA_ARGS__                                                                               \
        /* The program's own end, once the test has gone and before its application. */         \
        ::salida::AlSalir alSalir;                                                                \
        TestObject tc;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                \
        return QTest::qExec(&tc, argc, argv);                                                     \
    }                                                                                             \
    const bool registrada_##TestObject = ::pruebas::registrar(__FILE__, principal_##TestObject);   \
    }

#define BOTICEL_PRUEBA_MAIN(TestObject) BOTICEL_PRUEBA_CON_APLICACION(TestObject, QTEST_MAIN_SETUP())
#define BOTICEL_PRUEBA_GUILESS_MAIN(TestObject) \
    BOTICEL_PRUEBA_CON_APLICACION(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define BOTICEL_PRUEBA_APPLESS_MAIN(TestObject) BOTICEL_PRUEBA_CON_APLICACION(TestObject)

// A test that needs its own main: `funcion` takes the arguments a program's
// main would.
#define BOTICEL_PRUEBA_PROPIA(funcion)                                                            \
    namespace {                                                                                   \
    const bool registrada_##funcion = ::pruebas::registrar(__FILE__, funcion);                      \
    }
