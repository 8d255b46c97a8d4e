#pragma once
// A loopback HTTP server for the web-API tests: every request is recorded
// and answered by the test's handler.
#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace morvi::test {

struct SeenRequest {
  std::string method;
  std::string target;  // raw path and query, as sent
  std::string body;
  std::string content_type;
  std::string user_agent;
  std::string accept_encoding;
  std::string accept;
};

class MockServer {
 public:
  using Handler = std::function<void(const SeenRequest&, httplib::Response&)>;

  explicit MockServer(Handler handler) : handler_(std::move(handler)) {
    auto any = [this](const httplib::Request& req, httplib::Response& res) {
      SeenRequest seen{req.method,
                       req.target,
                       req.body,
                       req.get_header_value("Content-Type"),
                       req.get_header_value("User-Agent"),
                       req.get_header_value("Accept-Encoding"),
                       req.get_header_value("Accept")};
      {
        std::lock_guard l(m_);
        seen_.push_back(seen);
      }
      handler_(seen, res);
    };
    // Enough threads that a burst of requests is answered as it arrives.
    server_.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server_.Get(".*", any);
    server_.Post(".*", any);
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket listens from bind on; early connections wait in its backlog.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the accept loop runs would be lost.
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~MockServer() {
    server_.stop();
    thread_.join();
  }

  std::string base(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<SeenRequest> seen() {
    std::lock_guard l(m_);
    return seen_;
  }
  std::size_t count() {
    std::lock_guard l(m_);
    return seen_.size();
  }

 private:
  Handler handler_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex m_;
  std::vector<SeenRequest> seen_;
};

}  // namespace morvi::test
