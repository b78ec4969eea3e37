// Before main(): every address the program uses goes to the stand-in
// (server, map tiles, geocoding; no update check).
#include "core/app_config.h"

namespace {

const bool kServidorLocal = [] {
    AppConfig::usarServidorDePruebas(QStringLiteral(BOTICEL_SERVIDOR_LOCAL));
    return true;
}();

} // namespace
