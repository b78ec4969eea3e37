#pragma once

// QCOMPARE on two Json values compares their compact text, so a failure
// prints both records and key order counts.

#include "core/json.h"

#include <QTest>
#include <QtCore/qfloat16.h>

namespace QTest {
inline bool qCompare(const Json &actual, const Json &expected, const char *actualExpr, const char *expectedExpr,
                     const char *file, int line) {
    return qCompare(QString::fromStdString(actual.dump()), QString::fromStdString(expected.dump()), actualExpr,
                    expectedExpr, file, line);
}
} // namespace QTest
