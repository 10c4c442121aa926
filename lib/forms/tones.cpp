/*
 * Each tone moves the speaker's frequency by one per step and ends by switching the sound off.
 */
#include "forms/tones.h"

#include "platform/pc/speaker.h"

namespace forms {

void FallingTone() {
  for (uint16_t f = 750; f >= 110; --f) platform::Sound(f);
  platform::NoSound();
}

void RisingTone() {
  for (uint16_t f = 440; f <= 880; ++f) platform::Sound(f);
  platform::Sound(440);
  platform::Delay(10);
  platform::NoSound();
}

}  // namespace forms
