#pragma once
// One running copy per data folder. A second start would bring a second
// overlay that fights over the hotkeys and a second writer of the same
// documents; instead it asks the running copy to show its main window and
// ends.
#include <QObject>
#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;

namespace morvi::shell {

class SingleInstance : public QObject {
  Q_OBJECT
 public:
  ~SingleInstance() override;

  // The first copy for `data_dir` gets an instance that calls `on_show`
  // whenever a later start asks; a later copy tells the running one and
  // gets nothing (it should end). A folder that cannot hold the lock lets
  // the program run as before.
  static std::unique_ptr<SingleInstance> claim(const std::filesystem::path& data_dir, std::function<void()> on_show,
                                               bool& another_runs);

 private:
  SingleInstance(int lock_fd, std::function<void()> on_show);
  bool listen(const QString& name);

  static constexpr int kMostOpen = 8;
  static constexpr int kIdleMs = 2000;

  int lock_fd_ = -1;
  std::function<void()> on_show_;
  QLocalServer* server_ = nullptr;
};

}  // namespace morvi::shell
