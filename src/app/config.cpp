/*
 * Builds the start-up configuration only after test-serving "/", so a table with an unreadable
 * page fails here.
 */
#include "app/config.h"

namespace vennic::app {

std::expected<AppConfig, std::string> build_config(assets::Table table) {
  auto page = assets::serve(table, "/");
  // A broken page could still fall through to a key such as "/index.html.html", so the served path
  // is checked too.
  if (!page || page->path != assets::kPagePath)
    return std::unexpected(std::string("the embedded page index.html cannot be read"));
  AppConfig config;
  config.assets = table;
  return config;
}

}  // namespace vennic::app
