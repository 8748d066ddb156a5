// Early return of an error from a std::expected-returning expression, for
// every layer: the error travels up unchanged (it is already the user-facing
// text), the value is moved out under the given name.
//
//   VTRY(conn, db::open(path));           // conn is the opened connection
//   VTRY_VOID(conn.exec(kSchemaSql));     // an expected<void, E>
//
// The enclosing function returns a std::expected whose error type takes the
// expression's error.
#pragma once

#include <expected>
#include <utility>

#define VENNIC_CAT2(a, b) a##b
#define VENNIC_CAT(a, b) VENNIC_CAT2(a, b)

#define VTRY(var, expr)                                                                         \
  auto VENNIC_CAT(var, _try) = (expr);                                                          \
  if (!VENNIC_CAT(var, _try)) return std::unexpected(std::move(VENNIC_CAT(var, _try).error())); \
  auto var = std::move(*VENNIC_CAT(var, _try))

#define VTRY_VOID(expr)                                             \
  do {                                                              \
    if (auto vennic_try_result = (expr); !vennic_try_result)        \
      return std::unexpected(std::move(vennic_try_result.error())); \
  } while (false)
