// First cut; the tones' own layer fills this in.
#include "platform/speaker.h"

namespace platform {
namespace {
bool g_record = false;
std::vector<SpeakerEvent> g_log;
}  // namespace

void Sound(uint16_t hertz) {
  if (g_record) g_log.push_back({SpeakerEvent::kSound, hertz});
}
void NoSound() {
  if (g_record) g_log.push_back({SpeakerEvent::kNoSound, 0});
}
void Delay(uint16_t ms) {
  if (g_record) g_log.push_back({SpeakerEvent::kDelay, ms});
}
void RecordSpeaker(bool on) { g_record = on; }
const std::vector<SpeakerEvent>& SpeakerLog() { return g_log; }
void ClearSpeakerLog() { g_log.clear(); }

}  // namespace platform
