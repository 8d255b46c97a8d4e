#pragma once
// What the features do when a hotkey is pressed and when the game's focus
// changes: the dispatcher's action table and the focus loop's subscribers.
// Kept here, at the top, so that the hotkeys and the focus loop name no
// feature and no feature names another to be told of these.
#include "core/feature_states.h"
#include "focus/focus_loop.h"
#include "hotkeys/dispatcher.h"

namespace morvi {

// Every hotkey action with the feature's work it starts.
HotkeyActions hotkey_actions();

// The shortcuts are registered only while the game is in front (on the main
// thread, in the order the changes came).
void register_hotkeys_with_focus(App& app, const FocusChange& change);

// The recorder runs only while the game is in front.
void run_recorder_with_focus(App& app, const FocusChange& change);

// Both of the above, in that order.
FocusSubscribers focus_subscribers();

// The features that own threads, made in this order; stop_all ends them
// latest made first, so the focus loop, which drives the others, stops first.
void put_threaded_features(FeatureStates& features);

}  // namespace morvi
