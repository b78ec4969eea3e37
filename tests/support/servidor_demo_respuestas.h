#pragma once

// The sample pharmacy's two reply shapes, shared by every group of routes.

#include "support/stand_in_server.h"

#include "core/json.h"

namespace demo {

// The body with "ok": true.
inline ScriptedReply ok(Json cuerpo = Json::object(), int status = 200) {
    cuerpo["ok"] = true;
    return ScriptedReply::json(cuerpo, status);
}

// "ok": false with the server's "error" text, after any fields of `extra`.
inline ScriptedReply rechazo(const char *error, int status, Json extra = Json::object()) {
    extra["ok"] = false;
    extra["error"] = error;
    return ScriptedReply::json(extra, status);
}

} // namespace demo
