// The busy timeout of new connections: how long a statement waits for
// another connection's write lock before failing with SQLite's "database
// is locked". 5 s; tests shorten it so that none waits it out for real.
//
// Thread-safety: both functions may be called from any thread; a change
// applies to connections opened after it.
#pragma once

#include <chrono>

namespace vennic::db {

[[nodiscard]] std::chrono::milliseconds busy_timeout();
void set_busy_timeout(std::chrono::milliseconds timeout);

}  // namespace vennic::db
