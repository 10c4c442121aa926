// The two signal tones of the full-screen programs, swept on the PC speaker.
#pragma once

namespace forms {

void FallingTone();  // the error tone
void RisingTone();   // end of a run; a character refused in a full field

}  // namespace forms
