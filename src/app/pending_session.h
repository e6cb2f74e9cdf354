// TODO(session): the session main() makes does not reach the hot keys, the
// command prompt and the unattended run yet; until it does, their commands
// run on this one.
#pragma once

#include "core/session.h"

inline Session& pending_session() {
    static Session session;
    return session;
}
