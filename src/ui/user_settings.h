#pragma once
#include <memory>

class QSettings;

// The choices the program remembers for the user from one start to the
// next (View > Trails), in $XDG_CONFIG_HOME/orbelin/orbelin.conf (by default
// ~/.config/orbelin/orbelin.conf), beside the program's other folders of
// the user's.
std::unique_ptr<QSettings> UserSettings();
