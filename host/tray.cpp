#include "tray.hpp"

namespace zt {

// The tray icon and its menu come with the tray backend; until then the hook
// has nothing to set up.
kiln::Result<> setup_tray(kiln::App&) { return {}; }

}  // namespace zt
