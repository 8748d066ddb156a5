// A fake of the product's web host on 127.0.0.1, run inside the test
// process: update manifest, release history and heartbeat.
//
// Each route ("GET /updates/latest.json") answers its scripted reply, the
// same one every time until it is changed; a route without one answers 404.
// A reply may wait before its status line (a slow server). Every request
// is recorded with its method, path, headers and body bytes, in arrival
// order, whatever its route.
//
// Thread-safety: every member may be called from the test thread while the
// host answers on its own threads.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_model_service.h"

namespace vennic::test {

class FakeWebHost {
 public:
  FakeWebHost();
  ~FakeWebHost();
  FakeWebHost(const FakeWebHost&) = delete;
  FakeWebHost& operator=(const FakeWebHost&) = delete;

  // "http://127.0.0.1:PORT".
  [[nodiscard]] std::string origin() const;

  // The reply of `method` + `path` from now on.
  void set(const std::string& method, const std::string& path, ScriptedReply reply);
  // The route answers 404 again.
  void clear(const std::string& method, const std::string& path);

  [[nodiscard]] std::vector<RecordedRequest> requests() const;
  // The recorded requests of one path.
  [[nodiscard]] std::vector<RecordedRequest> requests_to(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::map<std::string, ScriptedReply> routes_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace vennic::test
