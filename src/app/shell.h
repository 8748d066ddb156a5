// What the core knows of the desktop shell (or of the black-box tool that
// stands in for it): sending application events.
//
// Thread-safety: `emit` may be called from any thread; the shell marshals
// it to the page. A send that fails is dropped (event sends are best effort).
#pragma once

#include <string_view>

#include "models/json.h"

namespace vennic::app {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  virtual void emit(std::string_view event, const json::OrderedJson& payload) = 0;
};

}  // namespace vennic::app
