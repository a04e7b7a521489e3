// What the parts of ScrivletWindow share.
#pragma once

#include <string>

#include <OS.h>

class BEntry;
struct Window_Data;

namespace scrivlet_window {

void TellUser(const std::string& text);
std::string LeafOf(BEntry* entry);
// Frees a launch record once its runner thread has ended (at once when it has).
void DiscardRecord(Window_Data* record, thread_id thread);

}  // namespace scrivlet_window
