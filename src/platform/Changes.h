// The one change monitor. The 1 ms input ticks are pure polling: a tick whose round changed
// nothing (no widget, no state of the model, no call with an outside effect such as a click, a
// key, a wait or a sound) and saw no change of the key table would, repeated, do exactly the same
// again. So every such change counts here, and the platform parks the input ticks after a round
// that counted nothing, until the key table or this count moves again. Forgetting to count a
// change would make the program miss a tick; counting too much only costs a wake-up.
#pragma once

#include <cstdint>

namespace tappero::platform {

// How many changes were counted since the start; read and counted on the GUI thread.
uint64_t ChangeCount();
void NoteChange();

}  // namespace tappero::platform
