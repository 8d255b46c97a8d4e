#include "app/run.h"

#include <pthread.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "app/setup.h"
#include "config/app_config.h"
#include "evaluate/evaluate.h"
#include "focus/focus_loop.h"
#include "hotkeys/key_release.h"
#include "log/start_watch.h"
#include "overlay/commands.h"
#include "core/app_state.h"
#include "core/events.h"
#include "core/feature_states.h"
#include "app/commands.h"
#include "app/leftovers.h"
#include "app/wiring.h"
#include "core/router.h"
#include "core/window_labels.h"
#include "platform/x11/allocator.h"
#include "platform/x11/session_bus.h"
#include "platform/x11/x11_platform.h"
#include "rates/rates.h"
#include "replay/recorder.h"
#include "screenshot/screenshot.h"
#include "shell/scheme.h"
#include "shell/embedded.h"
#include "shell/fonts.h"
#include "shell/commands.h"
#include "shell/shell.h"
#include "update/commands.h"
#include "update/service.h"
#include "update/updater.h"
#include "shell/single_instance.h"
#include "toast/toast.h"
#include "trade2/trade2.h"

namespace morvi {

namespace {

// How long quit waits for the features' threads.
constexpr auto kQuitBound = std::chrono::milliseconds(1500);

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// The configuration is built on a thread with a large stack, as start-up
// always has; it only reads constants.
void build_configuration() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  auto body = +[](void*) -> void* {
    (void)config::configured_windows();
    (void)config::setup_windows();
    (void)command_table();
    return nullptr;
  };
  if (pthread_create(&thread, &attr, body, nullptr) != 0) fatal("unable to create thread with 8MiB stack");
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

// SIGTERM and SIGINT (a session logging out, a test harness) end the loop
// as the tray's quit item does.
int signal_pipe[2] = {-1, -1};

void install_termination_handler(shell::Shell& shell) {
  if (pipe(signal_pipe) != 0) return;
  auto handler = +[](int) {
    char c = 1;
    [[maybe_unused]] auto n = write(signal_pipe[1], &c, 1);
  };
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, &shell);
  QObject::connect(notifier, &QSocketNotifier::activated, &shell, [&shell] {
    char c;
    [[maybe_unused]] auto n = read(signal_pipe[0], &c, 1);
    shell.request_quit();
  });
}

// The game runs on X11 (XWayland on a Wayland session), and only there does
// the program see its window, its keys and its clipboard: a Wayland session
// gets the X11 toolkit whatever plugins are installed or asked for. Answers
// the player's own setting, to put back once the toolkit has chosen, so that
// the programs the player opens from here are not told.
std::optional<std::string> choose_x11_on_wayland() {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* type = std::getenv("XDG_SESSION_TYPE");
  if (!(wayland && *wayland) && !(type && std::string_view(type) == "wayland")) return std::nullopt;
  // Checked before: an X server answers on DISPLAY.
  const char* display = std::getenv("DISPLAY");
  std::fprintf(stderr, "Wayland session: running on X11 through XWayland (DISPLAY=%s), beside the game\n", display);
  const char* own = std::getenv("QT_QPA_PLATFORM");
  std::string before = own ? own : "";
  qputenv("QT_QPA_PLATFORM", "xcb");
  return before;
}

// The process's settings that must stand before the toolkit starts: the
// renderer's, the page scheme's and the name the desktop knows us by.
void prepare_toolkit() {
  // Chromium's sandbox cannot run as root (as in CI); a normal user keeps it.
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  shell::start_font_check();
  shell::use_one_renderer();
  shell::choose_scene_graph();
  shell::register_app_scheme();
  // The application's name is its identifier: it is the class in WM_CLASS
  // (X11) and, as the desktop file's name, the app id (Wayland), so docks
  // and task switchers find the launcher entry com.morvi.overlay.desktop;
  // and every folder the toolkit derives from it is the program's own.
  QApplication::setApplicationName(QString::fromUtf8(config::identifier.data(), config::identifier.size()));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(config::identifier.data(), config::identifier.size()));
  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The application, on the heap: it is torn down on purpose after the loop,
// before the process ends (see end_process).
QApplication* make_application(int& argc, char** argv) {
  const auto players_platform = choose_x11_on_wayland();
  auto* qapp = new QApplication(argc, argv);
  if (players_platform) {
    if (players_platform->empty())
      qunsetenv("QT_QPA_PLATFORM");
    else
      qputenv("QT_QPA_PLATFORM", players_platform->c_str());
  }
  QApplication::setApplicationVersion(QString::fromUtf8(config::version.data(), config::version.size()));
  QApplication::setQuitOnLastWindowClosed(false);
  // The icon is one of the embedded files: the tray, every window and the
  // task bar show it.
  if (auto icon = serve_embedded("/icon.png")) {
    QPixmap pixmap;
    if (pixmap.loadFromData(reinterpret_cast<const uchar*>(icon->bytes.data()), static_cast<uint>(icon->bytes.size())))
      QApplication::setWindowIcon(QIcon(pixmap));
  }
  return qapp;
}

// The long-lived features, each owning its state and threads; they are
// stopped in the reverse order.
void make_features(FeatureStates& features) {
  auto trade2 = make_trade2();
  if (!trade2) fatal("http client: " + trade2.error());
  features.put<Trade2>(std::shared_ptr<Trade2>(std::move(*trade2)));
  auto rates = make_rates_state();
  if (!rates) fatal("http client: " + rates.error());
  features.put<RatesState>(std::shared_ptr<RatesState>(std::move(*rates)));
  put_threaded_features(features);
}

// After the loop and the threads: the web engine is shut down in order, its
// pages, its profile, then the application that owns its context, which
// writes local storage to disk. A restart the page asked for starts the
// program again in this process's place.
[[noreturn]] void end_process(int code, QApplication* qapp, shell::Shell& shell,
                              std::unique_ptr<x11::SessionBus> session_bus) {
  shell.close_web_views();
  std::vector<std::string> args;
  for (const QString& a : QCoreApplication::arguments()) args.push_back(a.toStdString());
  const bool restart = shell.restart_requested();
  delete qapp;
  return_lent_keys();
  if (restart) {
    if (session_bus) session_bus->end();
    std::fflush(nullptr);
    // Only returns when the new program could not be started.
    auto r = update::restart_program(shell.executable(), args);
    std::fprintf(stderr, "%s\n", r ? "restart failed" : r.error().c_str());
    std::_Exit(1);
  }
  session_bus.reset();
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace

int run(int argc, char** argv) {
  x11::tune_allocator();
  // Without an X server the toolkit would abort with a page of advice; one
  // line says what is missing.
  if (auto why = display_unavailable()) {
    std::fprintf(stderr, "%s cannot start: %s; it needs an X11 session, or a Wayland session with XWayland\n",
                 std::string(config::product_name).c_str(), why->c_str());
    return 1;
  }
  // Before anything that may talk to the bus starts.
  auto session_bus = x11::start_session_bus_if_none();
  prepare_toolkit();
  QApplication* qapp = make_application(argc, argv);

  static AppState state;
  static FeatureStates features;
  make_features(features);

  // A second start shows the running copy's main window and ends.
  std::unique_ptr<shell::Shell> shell_ptr;
  std::unique_ptr<shell::SingleInstance> instance;
  if (auto dir = shell::user_data_dir()) {
    bool another_runs = false;
    instance = shell::SingleInstance::claim(
        *dir,
        [&shell_ptr] {
          if (shell_ptr) shell_ptr->show_main_window();
        },
        another_runs);
    if (another_runs) {
      delete qapp;
      return 0;
    }
  }

  auto platform = make_x11_platform([&shell_ptr](std::function<void()> f) {
    if (shell_ptr) shell_ptr->post(std::move(f));
  });
  {
    // The shell's profile starts the web engine and with it the process
    // that every renderer is forked from.
    x11::HelperAllocatorSettings helpers;
    shell_ptr = std::make_unique<shell::Shell>(state, features, *platform);
  }
  shell::Shell& shell = *shell_ptr;

  // What a killed earlier run left half written goes, off the main thread
  // (finding the game's documents folder reads Steam's files); anything
  // written from now on is this run's own.
  Jobs startup;
  startup.start([data = shell::user_data_dir(), exe = shell.executable(), started = std::time(nullptr)](
                    std::stop_token) { remove_interrupted_writes(leftover_places(data, exe), started); });

  update::UpdateService updates(
      shell.executable(), [&shell](std::function<void()> f) { shell.post(std::move(f)); },
      [&shell](const OrderedJson& p) { shell.emit_to(kMainWindow, events::updater_progress, p); });

  Router router(shell, command_table());
  register_all_commands(router);
  shell::register_shell_commands(router, shell);
  update::register_update_commands(router, updates);
  // A row of the table that nothing answers would be "not found" to pages.
  if (auto missing = router.unanswered(); !missing.empty()) fatal("command without a handler: " + missing.front());
  shell.set_router(&router);
  // Presses only; releases never reach the dispatcher.
  platform->set_shortcut_handler(
      [&shell, actions = hotkey_actions()](const Shortcut& s) { run_hotkey_action(shell, actions, s); });

  build_configuration();
  install_termination_handler(shell);

  QTimer::singleShot(0, &shell, [&shell] {
    prepare_app(shell);
    shell.create_configured_windows([&shell] {
      if (auto r = setup_app(shell); !r) fatal("setup failed: " + r.error());
    });
  });
  const int code = qapp->exec();
  // The threads end first, while everything they use still stands; one
  // held up (a request in the network) is not waited for past the bound,
  // and the process ends around it.
  const Deadline quit_deadline = std::chrono::steady_clock::now() + kQuitBound;
  features.stop_all(quit_deadline);
  platform->stop_jobs(quit_deadline);
  updates.stop(quit_deadline);
  startup.stop(quit_deadline);
  shell.stop_secret_worker(quit_deadline);
  router.stop_workers(quit_deadline);
  end_process(code, qapp, shell, std::move(session_bus));
}

}  // namespace morvi
