#pragma once
// The names of the events pages listen for: those the native side sends,
// then the two that pages send each other. The pages declare the same names
// in frontend/assets/events.js.
namespace morvi::events {

// Sent by the native side.
inline constexpr char game_focus[] = "game-focus";
inline constexpr char game_running[] = "game-running";
inline constexpr char game_state[] = "game-state";
inline constexpr char log_event[] = "log-event";
inline constexpr char locked[] = "locked";
inline constexpr char open_page[] = "open-page";
inline constexpr char evaluate_item[] = "evaluate-item";
inline constexpr char evaluate_error[] = "evaluate-error";
inline constexpr char screenshot_taken[] = "screenshot-taken";
inline constexpr char screenshot_error[] = "screenshot-error";
inline constexpr char clip_saved[] = "clip-saved";
inline constexpr char replay_state[] = "replay-state";
inline constexpr char replay_error[] = "replay-error";
inline constexpr char toast[] = "toast";
inline constexpr char updater_progress[] = "updater-progress";
inline constexpr char quit_requested[] = "quit-requested";
inline constexpr char window_resized[] = "window-resized";

// Sent by the main window's pages to the others.
inline constexpr char lang_changed[] = "lang-changed";
inline constexpr char progress_reset[] = "progress-reset";

}  // namespace morvi::events
