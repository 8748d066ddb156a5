// The one RAII shape for handles of C libraries: a std::unique_ptr whose
// deleter calls the library's own free function, named once at the type.
//
//   models::Owned<GHashTable, g_hash_table_unref> table(g_hash_table_new(...));
//   using Decoder = models::Owned<void, tjDestroy>;  // tjhandle is void*
//
// A null handle is never passed to the free function (unique_ptr's rule),
// so a failed constructor call needs no check before the holder goes. A
// free that takes more than the handle gets a small named function of its
// own as `Free`.
#pragma once

#include <memory>

namespace vennic::models {

template <auto Free>
struct FreeWith {
  template <class T>
  void operator()(T* handle) const noexcept {
    Free(handle);
  }
};

template <class T, auto Free>
using Owned = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace vennic::models
