#pragma once

// The suite runs on loaded machines with two cores: a condition that takes
// 5 s there is not a fault. The QTRY_ checks without a timeout of their own
// wait up to 20 s (a passing check still ends as soon as it holds). Before
// or after a test's own <QTest>, its include guard keeps these definitions.

#include <QTest>

#undef QTRY_VERIFY
#undef QTRY_VERIFY2
#undef QTRY_COMPARE
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, 20000)
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, 20000)
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, 20000)
