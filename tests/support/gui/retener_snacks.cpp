// Linked into every GUI test: messages on the bar stay until replaced, so a
// check made after a long wait on a loaded machine still reads the message
// the action showed. Tests of the bar's own timing switch this off.

#include "widgets/snack_bar.h"

#include <QtGlobal>

namespace {
void retenerSnacks() {
    SnackBar::retenerHastaReemplazo(true);
}
} // namespace

Q_CONSTRUCTOR_FUNCTION(retenerSnacks)
