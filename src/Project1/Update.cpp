#include "Project1/Program.h"

namespace tappero {

// No update server is configured yet, so there is never anything to install.
bool CheckForUpdate(Program&) { return false; }

}  // namespace tappero
