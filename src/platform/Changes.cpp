#include "platform/Changes.h"

namespace tappero::platform {

namespace {
uint64_t g_changes = 0;
}  // namespace

uint64_t ChangeCount() { return g_changes; }
void NoteChange() { ++g_changes; }

}  // namespace tappero::platform
